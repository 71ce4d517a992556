// What the player can read in each shot, measured from the drawn picture: the legibility meter
// counted against a head it can see whole, behind a screen, half behind it, behind glass,
// under the interface band and turned away; then every shot of the five levels through both
// answers of every event (paths 000 and 111), at the frame before the tap and at each shot's
// last frame on screen, for the share of each subject's head (and of the props the answers
// name) seen, the head's height and the person in need's facing. Faults still to be restaged
// are listed in AwaitingRestaging(); CROSSROADS_LEGIBILITY_LIST=1 prints the list as found, to
// paste, and CROSSROADS_LEGIBILITY_REPORT=1 every subject's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "app/core/legibility.h"
#include "app/core/session.h"
#include "app/view/legibility.h"
#include "app/window/shot_play.h"
#include "app/window/window_loop.h"
#include "engine/camera.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/world.h"
#include "game/game.h"
#include "render/figure.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

fs::path SaveDir(const std::string& name) {
  return fs::temp_directory_path() / ("crossroads-legibility-" + name + "-" + std::to_string(getpid()));
}

void UseOffscreenWithoutDisplay() {
  // No X server: SDL's offscreen driver renders through EGL on the same Mesa.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// The meter on a head the test places the camera before: Grandpa on his bench at the first
// frame of level 1, seen from 1.5 m in front of his face.
class Meter : public ::testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenWithoutDisplay();
    save_ = SaveDir("meter");
    fs::remove_all(save_);
    fs::create_directories(save_);
    Options options;
    options.frontend = Frontend::window;
    options.saveDir = save_;
    options.contentDir = CROSSROADS_CONTENT_DIR;
    options.fixedFrame = true;
    WindowSettings settings;
    settings.fixedFrame = true;
    settings.vsync = false;
    std::string error;
    loop_ = WindowLoop::Open(options, settings, error);
    if (!loop_) {
      if (error.starts_with("window:")) GTEST_SKIP() << error;
      FAIL() << error;
    }
    // Drawn as the game draws it: a context whose first draw is the id pass's leaves the GL
    // driver two blocks unfreed at exit, which fails the test under the leak checker.
    ASSERT_TRUE(loop_->Frame(true));
    grandpa_ = Game::Instance->levelObject()->Find("Stage0/Grandpa");
    ASSERT_NE(grandpa_, nullptr);
    const auto head = render::PosedHead(*grandpa_, loop_->renderer().figures());
    ASSERT_TRUE(head);
    centre_ = head->centre;
    forward_ = glm::normalize(engine::Vec3(head->matrix[2]));
    const engine::SceneObject* skull = grandpa_->Find("Model/Body/Hips/Spine/Chest/Neck/Head/Skull");
    ASSERT_NE(skull, nullptr);
    skullHeight_ = skull->GetComponent<engine::Shape>()->size.y * glm::length(engine::Vec3(head->matrix[1]));
  }
  void TearDown() override {
    loop_.reset();
    fs::remove_all(save_);
  }
  engine::World& world() { return loop_->session().world(); }
  void LookAtHeadFrom(float distance) {
    engine::SceneObject& eye = world().MainCamera()->object();
    eye.SetPosition(centre_ + forward_ * distance);
    eye.SetRotation(engine::LookRotation(-forward_ * distance));
  }
  // A box across the line of sight at `along` of the way to the camera, `aside` of it off it.
  void Screen(float along, float aside, float alpha) {
    engine::SceneObject& screen = world().CreateObject("Screen");
    screen.SetPosition(centre_ + forward_ * along);
    screen.SetRotation(engine::LookRotation(forward_));
    auto& shape = screen.AddComponent<engine::Shape>();
    shape.size = {0.5f, 0.5f, 0.02f};
    shape.offset = {aside, 0.0f, 0.0f};
    shape.color = {0.2f, 0.3f, 0.4f, alpha};
    screen_ = &screen;
  }
  Framed Measure(float bandBottom = 1130.0f) {
    ShotSample sample;
    sample.area.top = bandBottom;
    Framed f;
    f.who = "Grandpa";
    f.inNeed = true;
    sample.subjects.push_back(f);
    LegibilityMeter meter(loop_->renderer().scene(), loop_->renderer().figures());
    meter.Measure(world(), sample, {grandpa_});
    EXPECT_EQ(meter.error(), "");
    if (screen_) world().DestroyImmediate(screen_);
    screen_ = nullptr;
    return sample.subjects[0];
  }

  fs::path save_;
  std::unique_ptr<WindowLoop> loop_;
  engine::SceneObject* grandpa_ = nullptr;
  engine::SceneObject* screen_ = nullptr;
  engine::Vec3 centre_{0.0f}, forward_{0.0f, 0.0f, 1.0f};
  float skullHeight_ = 0.0f;  // world units, as posed
};

TEST_F(Meter, CountsTheHeadAsDrawnAndWhatCoversIt) {
  LookAtHeadFrom(1.5f);
  const Framed whole = Measure();
  ASSERT_TRUE(whole.seen);
  EXPECT_GT(whole.seen->visible, 0.97f) << whole.seen->hiddenBy;
  // The skull 1.5 m away through the lens, in the 1280 units of the canvas's height (its
  // front is nearer, so a little more; a row of the id pass is 4 units).
  const float tanHalf = std::tan(glm::radians(world().MainCamera()->fieldOfView) * 0.5f);
  const float expected = skullHeight_ * 1280.0f / (2.0f * 1.5f * tanHalf);
  EXPECT_GT(whole.seen->height, expected - 8.0f);
  EXPECT_LT(whole.seen->height, expected * 1.15f + 8.0f);
  ASSERT_TRUE(whole.seen->facing);
  EXPECT_LT(*whole.seen->facing, 15.0f);
  EXPECT_TRUE(LegibilityProblems(Shot{}, whole).empty());

  struct Case {
    const char* what;
    float aside, alpha;
    float least, most;       // the share seen
    const char* hiddenBy;    // what the meter names first
  };
  const Case cases[] = {
      {"behind a screen", 0.0f, 1.0f, 0.0f, 0.02f, "Screen"},
      {"half behind it", 0.25f, 1.0f, 0.35f, 0.65f, "Screen"},
      {"behind glass", 0.0f, 0.5f, 0.97f, 1.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen(0.6f, c.aside, c.alpha);
    const Framed f = Measure();
    ASSERT_TRUE(f.seen);
    EXPECT_GE(f.seen->visible, c.least);
    EXPECT_LE(f.seen->visible, c.most);
    EXPECT_TRUE(f.seen->hiddenBy.starts_with(c.hiddenBy)) << f.seen->hiddenBy;
    EXPECT_NEAR(f.seen->height, whole.seen->height, 1.0f) << "the height is the head's alone";
  }
  const Framed hidden = [&] {
    Screen(0.6f, 0.0f, 1.0f);
    return Measure();
  }();
  const std::vector<Illegible> problems = LegibilityProblems(Shot{}, hidden);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].check, LegibilityCheck::seen);
  EXPECT_EQ(problems[0].text, "0% seen (Screen 100%)");
}

TEST_F(Meter, CountsTheInterfaceTheScreenEdgeAndTheFacing) {
  // The band's lowest edge at the canvas's middle, through the head's centre.
  LookAtHeadFrom(1.5f);
  const Framed band = Measure(640.0f);
  ASSERT_TRUE(band.seen);
  EXPECT_GT(band.seen->visible, 0.3f);
  EXPECT_LT(band.seen->visible, 0.7f);
  EXPECT_TRUE(band.seen->hiddenBy.starts_with("the interface")) << band.seen->hiddenBy;

  // From 0.3 m the skull is wider than the screen.
  LookAtHeadFrom(0.3f);
  const Framed close = Measure();
  ASSERT_TRUE(close.seen);
  EXPECT_LT(close.seen->visible, 0.6f);
  EXPECT_NE(close.seen->hiddenBy.find("the screen's edge"), std::string::npos) << close.seen->hiddenBy;

  // From behind: the whole head seen, the face turned away.
  LookAtHeadFrom(-1.5f);
  const Framed back = Measure();
  ASSERT_TRUE(back.seen && back.seen->facing);
  EXPECT_GT(*back.seen->facing, 165.0f);
  const std::vector<Illegible> problems = LegibilityProblems(Shot{}, back);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].check, LegibilityCheck::facing);
  // Only the person in need must face the camera.
  Framed other = back;
  other.inNeed = false;
  EXPECT_TRUE(LegibilityProblems(Shot{}, other).empty());
}

// A fault the check found in a shot that the levels' restaging is to mend: the path ("000",
// "111" or "both"), the shot, the sample ("end": its last frame on screen; "choice": the frame
// before the tap), the subject, the checks it fails and what was measured.
struct KnownFailure {
  const char* path;
  const char* shot;
  const char* when;
  const char* who;
  const char* checks;
  const char* measured;
};

// The faults still found after the levels' first restaging. Shrink it as the staging mends
// them: a test that passes an entry says so; CROSSROADS_LEGIBILITY_LIST=1 prints
// the list as found, ready to paste.
const std::vector<KnownFailure>& AwaitingRestaging() {
  // None now: every shot reads, or is meant not to (IntendedIllegible()).
  static const std::vector<KnownFailure> list{};
  return list;
}

struct Fault {
  std::string path, shot, when, who, checks, measured, detail;
  std::string Key() const { return shot + "|" + when + "|" + who + "|" + checks; }
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Figures(const Framed& f) {
  std::string out = "seen " + std::to_string(static_cast<int>(std::lround(f.seen->visible * 100.0f))) + "%";
  if (f.seen->head) out += ", head " + std::to_string(static_cast<int>(std::lround(f.seen->height)));
  if (f.seen->facing) out += ", facing " + std::to_string(static_cast<int>(std::lround(*f.seen->facing)));
  return out;
}

class Legibility : public ::testing::TestWithParam<int> {};

TEST_P(Legibility, EveryShotShowsItsSubjects) {
  UseOffscreenWithoutDisplay();
  const int level = GetParam();
  const bool report = std::getenv("CROSSROADS_LEGIBILITY_REPORT") != nullptr;
  std::vector<Fault> faults;
  std::set<std::string> intendedUsed;
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    const std::string path = {static_cast<char>('0' + answers[0]), static_cast<char>('0' + answers[1]),
                              static_cast<char>('0' + answers[2])};
    ShotPlay play;
    play.level = level;
    play.answers = answers;
    play.content = CROSSROADS_CONTENT_DIR;
    play.saveDir = SaveDir("level" + std::to_string(level));
    std::vector<Shot> shots;
    std::string error;
    if (!PlayShots(play, shots, error)) {
      if (error.starts_with("window:")) GTEST_SKIP() << error;
      FAIL() << error;
    }
    ASSERT_FALSE(shots.empty());
    int measured = 0;
    for (const Shot& shot : shots) {
      for (const auto* sample : {&shot.end, &shot.choice}) {
        if (!*sample) continue;
        const std::string when = sample == &shot.end ? "end" : "choice";
        for (const Framed& f : (*sample)->subjects) {
          if (!f.seen) continue;
          ++measured;
          if (report) {
            std::cout << "L" << level << " " << path << " " << shot.Id() << " " << when << " f" << (*sample)->frame
                      << " [" << shot.commands << "] " << f.who << (f.inNeed ? " (in need)" : "") << ": "
                      << Figures(f) << (f.seen->hiddenBy.empty() ? "" : "; covered by " + f.seen->hiddenBy) << '\n';
          }
          std::string checks, texts;
          for (const Illegible& i : LegibilityProblems(shot, f)) {
            if (i.intended) {
              intendedUsed.insert(shot.Id() + "|" + f.who + "|" + Name(i.check));
              continue;
            }
            checks += (checks.empty() ? "" : "+") + std::string(Name(i.check));
            texts += (texts.empty() ? "" : ", ") + i.text;
          }
          if (checks.empty()) continue;
          const std::string detail = "L" + std::to_string(level) + " answers " + path + ", " + shot.Id() + " " + when +
                                     " (frame " + std::to_string((*sample)->frame) + ", " + shot.commands + "): " +
                                     f.who + (f.inNeed ? " (in need)" : "") + ": " + texts + " [" + Figures(f) + "]";
          faults.push_back({path, shot.Id(), when, f.who, checks, texts, detail});
        }
      }
    }
    EXPECT_GT(measured, 0) << "nothing was measured on the path " << path;
  }

  // A fault alike on both paths is listed once.
  std::map<std::string, std::vector<Fault*>> byKey;
  for (Fault& f : faults) byKey[f.Key()].push_back(&f);
  std::vector<Fault> found;
  for (Fault& f : faults) {
    const auto& same = byKey[f.Key()];
    if (same.size() > 1 && same.front() != &f) continue;
    found.push_back(f);
    if (same.size() > 1) {
      found.back().path = "both";
      const std::string one = "answers " + f.path;
      found.back().detail.replace(found.back().detail.find(one), one.size(), "answers 000 and 111");
    }
  }
  const std::string prefix = "L" + std::to_string(level) + " ";
  std::set<const KnownFailure*> matched;
  int unexpected = 0;
  for (const Fault& f : found) {
    const KnownFailure* known = nullptr;
    for (const KnownFailure& k : AwaitingRestaging()) {
      if (f.shot == k.shot && f.when == k.when && f.who == k.who && f.checks == k.checks &&
          (f.path == k.path || std::string(k.path) == "both"))
        known = &k;
    }
    if (known) {
      matched.insert(known);
      continue;
    }
    ++unexpected;
    ADD_FAILURE() << f.detail;
  }
  if (unexpected > 0) {
    std::cout << "Restage what the shots frame, or, where a shot means it, add it to IntendedIllegible() "
                 "(app/core/legibility.cpp) with its reason.\n";
  }
  std::vector<std::string> passing;
  for (const KnownFailure& k : AwaitingRestaging()) {
    if (std::string(k.shot).starts_with(prefix) && !matched.contains(&k))
      passing.push_back(std::string(k.path) + " " + k.shot + " " + k.when + " " + k.who + " (" + k.checks + ")");
  }
  for (const std::string& p : passing) std::cout << "Legible now, take it off AwaitingRestaging(): " << p << '\n';
  if (unexpected > 0 || !passing.empty() || std::getenv("CROSSROADS_LEGIBILITY_LIST")) {
    std::cout << "// Level " << level << ", as found (paste into AwaitingRestaging()):\n";
    for (const Fault& f : found) {
      std::cout << "      {" << Quoted(f.path) << ", " << Quoted(f.shot) << ", " << Quoted(f.when) << ", " << Quoted(f.who)
                << ", " << Quoted(f.checks) << ", " << Quoted(f.measured) << "},\n";
    }
  }
  // The intended exceptions stay few and true: an entry whose shot now reads its subject goes.
  for (const LegibilityException& e : IntendedIllegible()) {
    if (!std::string(e.shot).starts_with(prefix)) continue;
    bool used = false;
    for (const std::string& key : intendedUsed) {
      used |= key.starts_with(std::string(e.shot) + "|" + (e.who ? std::string(e.who) + "|" : "")) &&
              key.ends_with(std::string("|") + Name(e.check));
    }
    EXPECT_TRUE(used) << e.shot << " reads " << (e.who ? e.who : "its subjects") << " after all (" << Name(e.check)
                      << "): take it off IntendedIllegible()";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Legibility, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace crossroads
