// The words on screen in a window: the event's setup line from its start until its answers
// appear, the tapped answer's outcome until the next event or the level's end, the event's name
// on the banner, all from the level's Narration; the Subtitles setting hides the lines but not
// the banner; and every line of every level fits its box at its size through the renderer's
// own layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/shell/shell.h"
#include "app/shell/subtitles.h"
#include "app/window/window_loop.h"
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "render/font.h"
#include "ui/ui_controller.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

// A level's words as its content file has them.
struct Words {
  std::vector<std::string> events, titles;
  std::vector<std::vector<std::string>> outcomes;
};

Words ReadWords(int level) {
  const fs::path file = fs::path(CROSSROADS_CONTENT_DIR) / "levels" / ("level" + std::to_string(level) + ".json");
  std::ifstream in(file);
  const nlohmann::json root = nlohmann::json::parse(in);
  Words words;
  for (const auto& component : root.at("components")) {
    if (component.value("type", "") != "Narration") continue;
    words.events = component.at("events").get<std::vector<std::string>>();
    words.titles = component.at("titles").get<std::vector<std::string>>();
    words.outcomes = component.at("outcomes").get<std::vector<std::vector<std::string>>>();
  }
  return words;
}

struct Window {
  fs::path save;
  std::unique_ptr<WindowLoop> loop;
  std::string error;
  ~Window() {
    loop.reset();
    if (!save.empty()) fs::remove_all(save);
  }
};

// The first level in a window, played by a scripted player; `prefs` are written first.
void Open(Window& w, const std::string& name, std::vector<int> answers, const nlohmann::json& prefs = {}) {
  w.save = fs::temp_directory_path() / ("crossroads-subtitles-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(w.save);
  fs::create_directories(w.save);
  if (!prefs.is_null()) std::ofstream(w.save / "prefs.json") << prefs.dump();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = w.save;
  options.contentDir = CROSSROADS_CONTENT_DIR;
  options.answers = std::move(answers);
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  w.loop = WindowLoop::Open(options, settings, w.error);
}

#define OPEN_OR_SKIP(w, ...)                                        \
  Window w;                                                         \
  Open(w, __VA_ARGS__);                                             \
  if (!w.loop) {                                                    \
    if (w.error.starts_with("window:")) GTEST_SKIP() << w.error;    \
    FAIL() << w.error;                                              \
  }

engine::SceneObject* ShellWidget(Shell& shell, const std::string& path) {
  engine::SceneObject* root = shell.menus().FindRoot("Shell");
  return root ? root->Find(path) : nullptr;
}

engine::ScreenRect RectOf(const engine::SceneObject* widget) {
  const auto* rect = widget ? widget->GetComponent<engine::RectTransform>() : nullptr;
  return rect ? rect->ScaledRect() : engine::ScreenRect{};
}

bool Overlap(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The moments the words change at, as the trace gives them.
struct Moment {
  std::string type;
  int id = -1;  // the event, the answer or the stage
};

// Plays the first level to its end and checks, after each frame with a moment, what the shell
// shows; between moments the words stay.
TEST(ShellSubtitles, TheSetupLineTheOutcomeAndTheBannerFollowThePlay) {
  const Words words = ReadWords(1);
  ASSERT_EQ(words.events.size(), 3u);
  const std::vector<int> answers{0, 1, 0};
  OPEN_OR_SKIP(w, "play", answers)
  Shell& shell = w.loop->shell();
  const Subtitles* subtitles = shell.subtitles();
  ASSERT_NE(subtitles, nullptr);
  engine::SceneObject* box = ShellWidget(shell, "Screens/Words/Box");
  engine::SceneObject* banner = ShellWidget(shell, "Screens/Words/Banner");
  ASSERT_TRUE(box && banner);
  const auto* line = box->GetComponentInChildren<engine::Text>();
  const auto* bannerText = banner->GetComponent<engine::Text>();

  std::vector<Moment> moments;
  w.loop->session().world().trace().AddListener([&moments](const nlohmann::json& r) {
    const std::string type = r.value("type", "");
    if (type == "level_event") moments.push_back({type, r.value("event", -1)});
    if (type == "choices") moments.push_back({type});
    if (type == "tap" && r.value("accepted", false)) moments.push_back({type, r.value("answer", -1)});
    if (type == "stage") moments.push_back({type, r.value("id", -1)});
  });

  int event = -1, answered = 0, bannersNamed = 0;
  bool levelEnded = false;
  Subtitles::Kind expected = Subtitles::Kind::none;
  std::string expectedWords;
  for (int frame = 0; frame < 4000 && !levelEnded; ++frame) {
    moments.clear();
    ASSERT_TRUE(w.loop->Frame(false));
    const UIController* hud = UIController::Instance;
    ASSERT_NE(hud, nullptr);
    for (const Moment& m : moments) {
      SCOPED_TRACE(m.type + " " + std::to_string(m.id) + " at frame " + std::to_string(frame));
      if (m.type == "level_event") {
        event = m.id;
        expected = Subtitles::Kind::setup;
        expectedWords = words.events.at(static_cast<std::size_t>(event));
        // Under the banner, which shows with it, inside the answers' band.
        const engine::ScreenRect shown = RectOf(box);
        EXPECT_LE(shown.max.y, RectOf(hud->stageInfo.get()).min.y);
        EXPECT_GE(shown.min.y, 0.0f);
      } else if (m.type == "choices") {
        expected = Subtitles::Kind::none;
        expectedWords.clear();
      } else if (m.type == "tap") {
        ASSERT_EQ(m.id, answers.at(static_cast<std::size_t>(answered++)));
        expected = Subtitles::Kind::outcome;
        expectedWords = words.outcomes.at(static_cast<std::size_t>(event)).at(static_cast<std::size_t>(m.id));
        // Clear of the chosen answer's button, which stays up a while, and of the free area.
        const engine::SceneObject* chosen = m.id == 0 ? hud->chooseButton1.get() : hud->chooseButton2.get();
        ASSERT_TRUE(chosen->ActiveInHierarchy());
        EXPECT_FALSE(Overlap(RectOf(box), RectOf(chosen))) << "the outcome covers the chosen answer";
        EXPECT_LE(RectOf(box).max.y, 355.0f);
      } else if (m.type == "stage") {
        ASSERT_TRUE(banner->ActiveInHierarchy()) << "the banner shows without its words";
        const bool past = m.id >= static_cast<int>(words.titles.size());
        EXPECT_EQ(bannerText->text, past ? subtitles->endBanner : words.titles.at(static_cast<std::size_t>(m.id)));
        bannersNamed += past ? 0 : 1;
        // The game's own banner says nothing: the shell's words are the only ones there.
        EXPECT_EQ(hud->stageInfo->GetComponentInChildren<engine::Text>()->text, "");
        if (past) {
          levelEnded = true;
          expected = Subtitles::Kind::none;
          expectedWords.clear();
        }
      }
    }
    ASSERT_EQ(subtitles->kind(), expected) << "at frame " << frame;
    ASSERT_EQ(box->ActiveInHierarchy(), expected != Subtitles::Kind::none) << "at frame " << frame;
    if (expected != Subtitles::Kind::none) {
      ASSERT_EQ(line->text, expectedWords) << "at frame " << frame;
    }
  }
  EXPECT_TRUE(levelEnded) << "the level did not end";
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(bannersNamed, 3);
}

// Off, no line shows, not even once switched off mid-line; the banner still names the event.
// Switched on again, the line of the moment shows at once.
TEST(ShellSubtitles, TheSettingHidesTheLinesButNotTheBanner) {
  OPEN_OR_SKIP(w, "off", {0, 1}, nlohmann::json{{"subtitlesOn", 0}})
  Shell& shell = w.loop->shell();
  ASSERT_FALSE(shell.settings().subtitles) << "the saved setting was not read";
  engine::SceneObject* box = ShellWidget(shell, "Screens/Words/Box");
  engine::SceneObject* banner = ShellWidget(shell, "Screens/Words/Banner");
  ASSERT_TRUE(box && banner);
  int bannerFrames = 0, lineFrames = 0;
  for (int frame = 0; frame < 1100; ++frame) {
    ASSERT_TRUE(w.loop->Frame(false));
    const bool named = banner->GetComponent<engine::Text>()->text == "The hungry old man";
    if (banner->ActiveInHierarchy() && named) ++bannerFrames;
    if (shell.subtitles()->kind() != Subtitles::Kind::none) ++lineFrames;
    ASSERT_FALSE(box->ActiveInHierarchy()) << "a line shows with subtitles off, at frame " << frame;
  }
  EXPECT_GT(bannerFrames, 60);
  EXPECT_GT(lineFrames, 600) << "the lines were not followed while hidden";

  // Now in event 1's introduction: on again, its line shows in the next frame.
  ASSERT_EQ(shell.subtitles()->kind(), Subtitles::Kind::setup);
  Settings on = shell.settings();
  on.subtitles = true;
  shell.ApplySettings(on);
  ASSERT_TRUE(w.loop->Frame(false));
  ASSERT_TRUE(box->ActiveInHierarchy());
  EXPECT_EQ(box->GetComponentInChildren<engine::Text>()->text, ReadWords(1).events.at(1));
  EXPECT_EQ(w.loop->session().world().prefs().GetInt(Settings::kSubtitlesKey), 1);
}

// Every setup and outcome line of every level keeps its font size within the lines the box
// allows at the slot it shows in, laid out by the renderer's own layout with its own face, and
// every event's name fits the banner at a size a phone reads (the canvas is drawn at half size
// on a 360-pixel-wide phone: 30 units are 15 pixels).
TEST(ShellSubtitles, EveryLineOfEveryLevelFitsItsBox) {
  OPEN_OR_SKIP(w, "fit", {0})
  Shell& shell = w.loop->shell();
  const Subtitles* subtitles = shell.subtitles();
  ASSERT_NE(subtitles, nullptr);
  ASSERT_NE(subtitles->line, nullptr);
  EXPECT_GE(subtitles->line->fontSize, 30.0f);
  const render::Renderer& renderer = shell.view().renderer();
  const render::Font& face = renderer.font(subtitles->line->bold);
  ASSERT_TRUE(w.loop->Frame(false));  // the game's banner, for its label's size
  const engine::SceneObject* stage = UIController::Instance->stageInfo.get();
  const engine::ScreenRect label = RectOf(&stage->GetComponentInChildren<engine::Text>()->object());
  const float bannerBottom = RectOf(stage).min.y;
  const engine::Text* bannerStyle = stage->GetComponentInChildren<engine::Text>();
  std::size_t longest = 0;
  for (int level = 1; level <= 5; ++level) {
    const Words words = ReadWords(level);
    ASSERT_EQ(words.events.size(), 3u) << "level " << level;
    ASSERT_EQ(words.outcomes.size(), 3u) << "level " << level;
    struct Line {
      std::string text;
      float slot;
      float below;  // the box's top stays under this
    };
    std::vector<Line> lines;
    for (std::size_t e = 0; e < 3; ++e) {
      lines.push_back({words.events[e], subtitles->lowSlot, bannerBottom});
      ASSERT_EQ(words.outcomes[e].size(), 2u);
      lines.push_back({words.outcomes[e][0], subtitles->lowSlot, subtitles->top});
      lines.push_back({words.outcomes[e][1], subtitles->highSlot, subtitles->top});
      const render::TextLayout title = render::LayoutText(renderer.font(bannerStyle->bold), words.titles.at(e),
                                                          label.Size(), bannerStyle->fontSize, bannerStyle->align);
      EXPECT_TRUE(title.fits && title.lines == 1 && title.size >= 30.0f)
          << "level " << level << ": \"" << words.titles[e] << "\" on the banner at " << title.size;
    }
    for (const Line& l : lines) {
      longest = std::max(longest, l.text.size());
      const Subtitles::Fit fit = subtitles->FitLine(face, l.text);
      EXPECT_TRUE(fit.fits) << "level " << level << ": \"" << l.text << "\" in " << fit.lines << " lines";
      EXPECT_LE(l.slot + fit.boxHeight, l.below) << "level " << level << ": \"" << l.text << "\"";
    }
  }
  EXPECT_GE(longest, 130u) << "the longest line was not among those checked";
  // A line too long is told, not hidden: it would shrink below the line's size.
  EXPECT_FALSE(subtitles->FitLine(face, std::string(400, 'w')).fits);
}

}  // namespace
}  // namespace crossroads
