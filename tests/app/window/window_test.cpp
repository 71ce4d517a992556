// The game in a window, checked from its pixels: the first level played with real SDL mouse
// and touch events on the answer buttons, screenshots at the moments a player looks at (the
// first frame behind the fade, each event's introduction, the answers, each answer's first
// shot), faces drawn where the framing check projects the heads, below the interface band, and
// the `--screenshot` option of the command. Runs under Xvfb or SDL's offscreen
// driver with Mesa's software renderer; skips when no GL context can be made.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>  // reads back the command's screenshot

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>  // WEXITSTATUS
#include <unistd.h>  // getpid

#include <nlohmann/json.hpp>

#include "actors/character.h"
#include "app/core/framing.h"
#include "app/core/session.h"
#include "app/window/window_loop.h"
#include "engine/camera.h"
#include "engine/look.h"
#include "engine/prefs.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "ui/fade.h"
#include "ui/ui_controller.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::Vec4;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A frame read back from the window, rows top first.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  render::Viewport viewport;

  Rgb At(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixel bounds (top-down rows) of a canvas rectangle.
  void Bounds(const engine::ScreenRect& r, int& x0, int& y0, int& x1, int& y1) const {
    const Vec2 a = viewport.WindowPoint({r.min.x, r.max.y});
    const Vec2 b = viewport.WindowPoint({r.max.x, r.min.y});
    x0 = std::clamp(static_cast<int>(std::ceil(a.x)), 0, width - 1);
    y0 = std::clamp(static_cast<int>(std::ceil(a.y)), 0, height - 1);
    x1 = std::clamp(static_cast<int>(std::floor(b.x)) - 1, 0, width - 1);
    y1 = std::clamp(static_cast<int>(std::floor(b.y)) - 1, 0, height - 1);
  }
  template <class Fn>
  void ForEach(const engine::ScreenRect& r, Fn&& fn) const {
    int x0, y0, x1, y1;
    Bounds(r, x0, y0, x1, y1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) fn(At(x, y));
  }
  engine::ScreenRect Whole() const { return {{0.0f, 0.0f}, viewport.canvas}; }
};

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
Rgb ToRgb(const Vec4& c) {
  auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {channel(c.r), channel(c.g), channel(c.b)};
}
double FractionNear(const Shot& shot, const engine::ScreenRect& r, Rgb colour, int tolerance) {
  std::size_t near = 0, all = 0;
  shot.ForEach(r, [&](Rgb p) {
    near += Near(p, colour, tolerance);
    ++all;
  });
  return all ? static_cast<double>(near) / static_cast<double>(all) : 0.0;
}
double MaxBrightness(const Shot& shot, const engine::ScreenRect& r) {
  int brightest = 0;
  shot.ForEach(r, [&](Rgb p) { brightest = std::max({brightest, p.r, p.g, p.b}); });
  return brightest;
}
// Spread of the luminance and the number of distinct colours: a drawn scene has both.
void Variety(const Shot& shot, double& spread, std::size_t& colours) {
  double sum = 0, squares = 0;
  std::size_t n = 0;
  std::map<int, int> seen;
  shot.ForEach(shot.Whole(), [&](Rgb p) {
    const double y = 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
    sum += y;
    squares += y * y;
    ++n;
    if (seen.size() < 5000) seen[(p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3)]++;
  });
  const double mean = sum / static_cast<double>(n);
  spread = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
  colours = seen.size();
}

engine::ScreenRect RectOf(const engine::SceneObject& object) {
  return object.GetComponent<engine::RectTransform>()->ScaledRect();
}

// Opens the window as the tests want it, or says why it cannot.
std::unique_ptr<WindowLoop> OpenWindow(const Options& options, std::string& error) {
  // No X server: SDL's offscreen driver renders through EGL on the same Mesa.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  return WindowLoop::Open(options, settings, error);
}

fs::path FreshDir(const std::string& name) {
  // Per process, so that two builds' tests can run at once.
  const fs::path dir =
      fs::temp_directory_path() / ("crossroads-window-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

fs::path ContentDir() { return CROSSROADS_CONTENT_DIR; }

class WindowPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    saveDir_ = FreshDir("save");
    shotsDir_ = FreshDir("shots");
    Options options;
    options.frontend = Frontend::window;
    options.saveDir = saveDir_;
    options.contentDir = ContentDir();
    options.fixedFrame = true;
    std::string error;
    loop_ = OpenWindow(options, error);
    if (!loop_) {
      if (error.starts_with("window:")) GTEST_SKIP() << error;
      FAIL() << error;
    }
    loop_->session().world().trace().AddListener([this](const nlohmann::json& r) { records_.push_back(r); });
  }
  void TearDown() override {
    loop_.reset();
    fs::remove_all(saveDir_);
    // The screenshots stay to look at when something failed.
    if (HasFailure()) {
      std::printf("screenshots in %s\n", shotsDir_.c_str());
    } else {
      fs::remove_all(shotsDir_);
    }
  }

  Shot Take(const std::string& name) {
    Shot shot{loop_->width(), loop_->height(), loop_->ReadPixels(), loop_->viewport()};
    std::string error;
    EXPECT_TRUE(loop_->WriteScreenshot(shotsDir_ / (name + ".png"), error)) << error;
    return shot;
  }
  double Now() { return loop_->session().world().clock().realTime(); }

  // A finger on the screen at a canvas point, as SDL delivers it from a touch screen.
  void Touch(Vec2 canvasPoint) {
    const Vec2 at = loop_->WindowPointOf(canvasPoint);
    int width = 1, height = 1;
    loop_->window().WindowSize(&width, &height);
    for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
      SDL_Event event{};
      event.type = type;
      event.tfinger.touchId = 1;
      event.tfinger.fingerId = 1;
      event.tfinger.x = at.x / static_cast<float>(width);
      event.tfinger.y = at.y / static_cast<float>(height);
      event.tfinger.pressure = 1.0f;
      event.tfinger.windowID = SDL_GetWindowID(loop_->window().window());
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
  }

  // A left click at a canvas point, as SDL delivers it from a real mouse.
  void Click(Vec2 canvasPoint) {
    const Vec2 at = loop_->WindowPointOf(canvasPoint);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event event{};
      event.type = type;
      event.button.which = 0;
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      event.button.x = static_cast<Sint32>(std::lround(at.x));
      event.button.y = static_cast<Sint32>(std::lround(at.y));
      event.button.windowID = SDL_GetWindowID(loop_->window().window());
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
  }

  void ExpectSceneDrawn(const Shot& shot, const std::string& what) {
    double spread = 0;
    std::size_t colours = 0;
    Variety(shot, spread, colours);
    EXPECT_GT(spread, 12.0) << what << ": the image is nearly uniform";
    EXPECT_GT(colours, 40u) << what << ": too few colours for a drawn scene";
  }
  // Text pixels of the widget's colour inside its rectangle, centred in it.
  void ExpectTextIn(const Shot& shot, const engine::SceneObject& widget, const std::string& what) {
    const auto* text = widget.GetComponent<engine::Text>();
    ASSERT_NE(text, nullptr) << what;
    const engine::ScreenRect r = RectOf(widget);
    const double fraction = FractionNear(shot, r, ToRgb(text->color), 40);
    const double pixels = fraction * r.Size().x * r.Size().y * shot.viewport.scale * shot.viewport.scale;
    EXPECT_GT(pixels, 150.0) << what << ": no text drawn at its place (" << fraction << " of the rectangle)";
  }

  std::unique_ptr<WindowLoop> loop_;
  std::vector<nlohmann::json> records_;
  fs::path saveDir_, shotsDir_;
};

TEST_F(WindowPlay, FirstLevelWithMouseAndTouchTapsOnTheAnswers) {
  const std::vector<int> answers = {0, 1, 0};
  std::size_t seen = 0;
  int answered = 0;
  double introDue = -1, answersDue = -1, clickDue = -1, consequenceDue = -1;
  int event = -1;
  bool awaitingRelease = false;
  bool levelDone = false;
  int shots = 0;

  // Frame 1: the level starts behind the opaque fade.
  ASSERT_TRUE(loop_->Frame());
  {
    const Shot first = Take("00-first-frame");
    // Black above the answers' band, where the event's setup line is written over the fade.
    const engine::ScreenRect picture{{0.0f, 355.0f}, first.viewport.canvas};
    EXPECT_EQ(MaxBrightness(first, picture), 0.0) << "the fade should be black at the first frame";
  }

  const int frameLimit = 60 * 300;
  for (int frame = 1; frame < frameLimit && !levelDone; ++frame) {
    const double now = Now();
    const bool introNow = introDue >= 0 && now >= introDue;
    const bool answersNow = answersDue >= 0 && now >= answersDue;
    const bool consequenceNow = consequenceDue >= 0 && now >= consequenceDue;
    if (clickDue >= 0 && now >= clickDue) {
      const UIController* hud = UIController::Instance;
      ASSERT_NE(hud, nullptr);
      const engine::SceneObject* button =
          answers[answered] == 0 ? hud->chooseButton1.get() : hud->chooseButton2.get();
      // The second answer comes from a touch screen, the others from the mouse.
      if (answered == 1) {
        Touch(engine::CenterOf(*button));
      } else {
        Click(engine::CenterOf(*button));
      }
      clickDue = -1;
      consequenceDue = now + 1.5;
    }
    ASSERT_TRUE(loop_->Frame(introNow || answersNow || consequenceNow));

    const UIController* hud = UIController::Instance;
    ASSERT_NE(hud, nullptr);
    const std::string tag = "e" + std::to_string(event);
    if (introNow) {
      const Shot shot = Take(std::to_string(++shots) + "-" + tag + "-introduction");
      ExpectSceneDrawn(shot, tag + " introduction");
      ExpectTextIn(shot, hud->levelText->object(), tag + " caption");
      introDue = -1;
    }
    if (answersNow) {
      const Shot shot = Take(std::to_string(++shots) + "-" + tag + "-answers");
      ExpectSceneDrawn(shot, tag + " answers");
      for (const engine::SceneObject* button : {hud->chooseButton1.get(), hud->chooseButton2.get()}) {
        const auto* image = button->GetComponent<engine::Image>();
        const engine::ScreenRect r = RectOf(*button);
        EXPECT_NEAR(r.Size().x, button->GetComponent<engine::RectTransform>()->Rect().Size().x, 0.5f)
            << "the answer buttons should have grown to full size";
        if (image && image->sprite.empty()) {
          EXPECT_GT(FractionNear(shot, r, ToRgb(image->color), 10), 0.5) << tag << " " << button->name();
        }
        ExpectTextIn(shot, *button->Child(0), tag + " " + button->name() + " caption");
      }
      answersDue = -1;
    }
    if (consequenceNow) {
      const Shot shot =
          Take(std::to_string(++shots) + "-" + tag + "-answer" + std::to_string(answers[answered - 1]));
      ExpectSceneDrawn(shot, tag + " answer's first shot");
      // The answer not taken is gone at once.
      const engine::SceneObject* other =
          answers[answered - 1] == 0 ? hud->chooseButton2.get() : hud->chooseButton1.get();
      const auto* image = other->GetComponent<engine::Image>();
      if (image && image->sprite.empty()) {
        EXPECT_LT(
            FractionNear(shot, other->GetComponent<engine::RectTransform>()->Rect(), ToRgb(image->color), 10),
            0.2)
            << tag << ": the answer not taken is still drawn";
      }
      consequenceDue = -1;
    }

    for (; seen < records_.size(); ++seen) {
      const nlohmann::json& r = records_[seen];
      const std::string type = r.value("type", "");
      const double at = r.value("real", 0.0);
      if (type == "level_event") {
        event = r.value("event", 0);
        awaitingRelease = true;
      } else if (type == "timescale" && r.value("value", 0.0) > 0.0 && awaitingRelease) {
        // The fade gives time back at three quarters of its course; the shot is clear soon after.
        introDue = at + 1.0;
        awaitingRelease = false;
      } else if (type == "choices") {
        answersDue = at + 0.6;  // both buttons grown
        clickDue = at + 0.8;
      } else if (type == "tap" && r.contains("accepted")) {
        ASSERT_LT(answered, 3);
        EXPECT_TRUE(r.value("accepted", false)) << "a tap on an offered answer should be accepted";
        EXPECT_EQ(r.value("answer", -1), answers[answered]);
        ++answered;
      } else if (type == "tap" && r.contains("button")) {
        ASSERT_TRUE(r["button"].is_string()) << "the click reached no button: " << r.dump();
        EXPECT_TRUE(r["button"].get<std::string>().ends_with(answers[answered] == 0 ? "Answer1" : "Answer2"))
            << r.dump();
      } else if (type == "analytics" && r.value("status", "") == "complete") {
        levelDone = true;
      }
    }
  }
  EXPECT_TRUE(levelDone) << "the first level did not end";
  EXPECT_EQ(answered, 3);
  EXPECT_GE(shots, 9) << "three introductions, three answer screens, three consequences";
}

// A store whose saves fail, as a full disk makes them.
class FailingPrefs : public engine::Prefs {
 public:
  std::string saveProblem() const override { return "cannot write /saves/prefs.json: No space left on device"; }
};

// While saves fail the window says so on screen, in its top-left corner, over the game; once
// they work the corner shows the game alone.
TEST_F(WindowPlay, AFailingSaveIsShownOnScreenWhileItLasts) {
  // The top strip of the canvas, where the warning's lines go.
  const engine::ScreenRect corner{{0.0f, 1180.0f}, {400.0f, 1280.0f}};
  ASSERT_TRUE(loop_->Frame());  // the level starts behind the black fade
  EXPECT_LT(MaxBrightness(Take("saved"), corner), 20) << "something drawn in the corner of a black frame";
  loop_->session().world().SetPrefs(std::make_unique<FailingPrefs>());
  ASSERT_TRUE(loop_->Frame());
  EXPECT_GT(MaxBrightness(Take("failing"), corner), 150) << "no warning drawn";
}

// Skin of any of the cast's tones as the scene's light draws it: warm, red over green over
// blue, neither grey nor saturated, not dark.
bool SkinLike(Rgb p) { return p.r > 100 && p.r >= p.g && p.g >= p.b && p.r - p.b >= 30 && (p.r - p.b) * 10 <= p.r * 7; }

// At the second event's answers the kid and the two bullies face the player below the band:
// each head, where the framing check projects it, is drawn there as a face (skin pixels around
// its centre), with its top under the band's lowest edge and its bottom above the answers.
TEST(WindowFraming, FacesAtTheAnswersShowBelowTheInterfaceBand) {
  const fs::path save = FreshDir("framing-save");
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = save;
  options.contentDir = ContentDir();
  options.answers = {0, 0, 0};
  options.fixedFrame = true;
  std::string error;
  std::unique_ptr<WindowLoop> loop = OpenWindow(options, error);
  if (!loop) {
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  engine::World& world = loop->session().world();
  int choices = 0;
  double due = -1;
  world.trace().AddListener([&](const nlohmann::json& r) {
    if (r.value("type", "") == "choices" && ++choices == 2) due = r.value("real", 0.0) + 0.45;  // grown, not tapped
  });
  for (int frame = 0; frame < 60 * 60; ++frame) {
    const bool now = due >= 0 && world.clock().realTime() + 1.0 / 60 >= due;
    ASSERT_TRUE(loop->Frame(now));
    if (now) break;
  }
  ASSERT_GE(due, 0.0) << "the second answers never came";
  const Shot shot{loop->width(), loop->height(), loop->ReadPixels(), loop->viewport()};
  const FreeArea area = CurrentFreeArea(world);
  ASSERT_TRUE(area.buttons);
  engine::SceneObject* level = Game::Instance->levelObject();
  const HeadPoint heads = DrawnHeads(ContentDir());
  for (const char* who : {"Stage1/Kid", "Stage1/Bully Rex", "Stage1/Bully Max"}) {
    SCOPED_TRACE(who);
    const auto* character = level->Find(who)->GetComponent<Character>();
    engine::Vec3 centre;
    float radius = 0;
    ASSERT_TRUE(heads(*character, centre, radius));
    const auto projected = ProjectToCanvas(world, centre);
    ASSERT_TRUE(projected);
    const Vec2 at = projected->first;
    const float r = radius / (projected->second * std::tan(glm::radians(world.MainCamera()->fieldOfView) * 0.5f)) * 640.0f;
    EXPECT_LT(at.y + r, area.top) << "the head reaches under the interface band";
    EXPECT_GT(at.y - r, area.bottom) << "the head reaches under the answers";
    ASSERT_TRUE(at.x - r > 0.0f && at.x + r < shot.viewport.canvas.x) << "the head is cut by the screen's side";
    // Skin on the cheeks and the chin, below the eyes and clear of hair and headwear.
    int skin = 0, all = 0;
    for (float dx = -0.5f; dx <= 0.51f; dx += 0.125f) {
      for (float dy = -0.55f; dy <= 0.06f; dy += 0.15f) {
        const Vec2 px = shot.viewport.WindowPoint({at.x + dx * r, at.y + dy * r});
        skin += SkinLike(shot.At(static_cast<int>(px.x), static_cast<int>(px.y))) ? 1 : 0;
        ++all;
      }
    }
    EXPECT_GT(skin * 10, all * 4) << "no face drawn where the head projects: " << skin << " of " << all;
  }
  fs::remove_all(save);
}

// Runs the command in a window for `frames` frames and reads back its screenshot; the status
// and stderr tell a missing display (the caller skips) from a failure.
struct CommandShot {
  int status = -1;
  std::string errors;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

CommandShot RunForScreenshot(const std::string& env, int frames, const fs::path& dir, const std::string& extra = "") {
  CommandShot result;
  const fs::path png = dir / "shot.png";
  fs::remove(png);
  std::string command = env + " '" + CROSSROADS_BINARY + "' play --window --fixed-frame --frames " +
                        std::to_string(frames) + " --screenshot '" + png.string() + "' --save-dir '" +
                        (dir / "save").string() + "' --content '" + ContentDir().string() + "' " + extra;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) command = "SDL_VIDEODRIVER=offscreen " + command;
  fs::remove_all(dir / "save");
  const std::string errors = (dir / "stderr.txt").string();
  result.status = std::system((command + " 2>'" + errors + "'").c_str());
  if (FILE* f = std::fopen(errors.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) result.errors += buffer;
    std::fclose(f);
  }
  int channels = 0;
  if (unsigned char* pixels = stbi_load(png.c_str(), &result.width, &result.height, &channels, 3)) {
    result.rgb.assign(pixels, pixels + static_cast<std::size_t>(result.width) * result.height * 3);
    stbi_image_free(pixels);
  }
  return result;
}

// `--frames` and `--screenshot` write the last frame as a PNG of the window's size.
TEST(WindowCommand, ScreenshotOfTheLastFrame) {
  const fs::path dir = FreshDir("command");
  const CommandShot shot = RunForScreenshot("", 3, dir);
  if (shot.status != 0 && shot.errors.find("window:") != std::string::npos) GTEST_SKIP() << shot.errors;
  ASSERT_EQ(shot.status, 0) << shot.errors;
  ASSERT_FALSE(shot.rgb.empty()) << "no PNG written";
  EXPECT_EQ(shot.width, 720);
  EXPECT_EQ(shot.height, 1280);
  // Three frames in, the fade is still black all over the picture (the setup line is written
  // over it in the answers' band, the bottom 355 of the 1280 rows).
  const auto band = shot.rgb.begin() + static_cast<std::ptrdiff_t>(shot.width) * (1280 - 355) * 3;
  EXPECT_LE(*std::max_element(shot.rgb.begin(), band), 8);
  fs::remove_all(dir);
}

// A window taller than 9:16 is drawn to its edges: the scene in its top and bottom rows, no bars.
TEST(WindowCommand, ATallWindowIsFilledToItsEdges) {
  const fs::path dir = FreshDir("tall");
  const CommandShot shot = RunForScreenshot("", 240, dir, "--window-size 720x1560");
  if (shot.status != 0 && shot.errors.find("window:") != std::string::npos) GTEST_SKIP() << shot.errors;
  ASSERT_EQ(shot.status, 0) << shot.errors;
  ASSERT_EQ(shot.width, 720);
  ASSERT_EQ(shot.height, 1560);
  for (const int y : {0, shot.height - 1}) {
    int black = 0;
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      black += p[0] + p[1] + p[2] < 24;
    }
    EXPECT_LT(black, shot.width / 20) << "row " << y << " is letterbox black";
  }
  fs::remove_all(dir);
}

// A screenshot that cannot be written whole fails the run with one line.
TEST(WindowCommand, AScreenshotThatCannotBeWrittenFailsTheRun) {
  const fs::path dir = FreshDir("screenshot_full");
  std::string command = std::string("'") + CROSSROADS_BINARY + "' play --window --fixed-frame --frames 2 --screenshot /dev/full " +
                        "--save-dir '" + (dir / "save").string() + "' --content '" + ContentDir().string() + "'";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) command = "SDL_VIDEODRIVER=offscreen " + command;
  const std::string errors = (dir / "stderr.txt").string();
  const int status = std::system((command + " 2>'" + errors + "'").c_str());
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (status != 0 && text.find("window:") != std::string::npos) GTEST_SKIP() << text;
  EXPECT_NE(status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The last line (the audio layer may have said before that it plays silently).
  EXPECT_TRUE(text.ends_with("\ncrossroads: render: cannot write the screenshot /dev/full: No space left on device\n") ||
              text == "crossroads: render: cannot write the screenshot /dev/full: No space left on device\n")
      << text;
  fs::remove_all(dir);
}

// The shaders are shared with OpenGL ES 3.0 (a browser build's dialect): an ES context draws
// the same frame.
TEST(WindowCommand, OpenGlEsDrawsTheSameFrame) {
  const fs::path dir = FreshDir("dialects");
  const CommandShot core = RunForScreenshot("", 90, dir);
  if (core.status != 0 && core.errors.find("window:") != std::string::npos) GTEST_SKIP() << core.errors;
  ASSERT_EQ(core.status, 0) << core.errors;
  const CommandShot es = RunForScreenshot("CROSSROADS_GL=es", 90, dir);
  if (es.status != 0 && es.errors.find("window:") != std::string::npos) GTEST_SKIP() << es.errors;
  ASSERT_EQ(es.status, 0) << es.errors;
  ASSERT_EQ(core.rgb.size(), es.rgb.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < core.rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(core.rgb[i + c] - es.rgb[i + c]) > 8) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LT(static_cast<double>(differing) / static_cast<double>(core.rgb.size() / 3), 0.005);
  EXPECT_GT(*std::max_element(core.rgb.begin(), core.rgb.end()), 100) << "the frame should show the scene";
  fs::remove_all(dir);
}

// Waiting one's turn at the ice-cream van earns Ana's "HI": a speech bubble turns to the camera,
// and its words read the right way round from there (the wide "H" left of the narrow "I").
TEST(WindowBubble, SpeechBubblesFaceTheCameraAndReadTheRightWayRound) {
  const fs::path save = FreshDir("bubble");
  { std::ofstream(save / "prefs.json") << R"({"level": 4})"; }
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = save;
  options.contentDir = ContentDir();
  options.fixedFrame = true;
  options.answers = {0};  // the simulated player waits its turn
  std::string error;
  std::unique_ptr<WindowLoop> loop = OpenWindow(options, error);
  if (!loop) {
    fs::remove_all(save);
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  const render::SceneRenderer& scene = loop->renderer().scene();
  auto drawnHello = [&]() -> const render::SceneRenderer::DrawnFloating* {
    for (const auto& d : scene.drawnFloating()) {
      if (d.object->name() == "Hello") return &d;
    }
    return nullptr;
  };
  int shown = 0;
  for (int frame = 0; frame < 1500 && shown < 30; ++frame) {
    ASSERT_TRUE(loop->Frame());
    shown = drawnHello() ? shown + 1 : 0;
  }
  const auto* hello = drawnHello();
  ASSERT_NE(hello, nullptr) << "Ana's speech bubble never showed";
  const Shot shot{loop->width(), loop->height(), loop->ReadPixels(), loop->viewport()};

  // The bubble's rectangle on screen, from its drawn placement (its disc is 0.62 by 0.5).
  const engine::Vec3 centre(hello->world[3]);
  const engine::Vec3 across(hello->world[0]), up(hello->world[1]);
  int x0 = shot.width, x1 = 0, y0 = shot.height, y1 = 0;
  for (float sx : {-0.31f, 0.31f}) {
    for (float sy : {-0.25f, 0.25f}) {
      const auto p = scene.WindowPointOf(centre + across * sx + up * sy);
      ASSERT_TRUE(p.has_value());
      x0 = std::min(x0, static_cast<int>(p->x));
      x1 = std::max(x1, static_cast<int>(p->x));
      y0 = std::min(y0, static_cast<int>(p->y));
      y1 = std::max(y1, static_cast<int>(p->y));
    }
  }
  EXPECT_GT(x1 - x0, 20) << "the bubble is too small on screen to read";
  // The columns that hold the words' teal strokes, in runs from left to right.
  std::vector<bool> ink(static_cast<std::size_t>(shot.width), false);
  for (int y = std::max(y0, 0); y <= std::min(y1, shot.height - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, shot.width - 1); ++x) {
      const Rgb p = shot.At(x, y);
      if (p.g > p.r + 30 && p.b > p.r + 25 && p.r < 90) ink[static_cast<std::size_t>(x)] = true;
    }
  }
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < shot.width; ++x) {
    if (!ink[static_cast<std::size_t>(x)]) continue;
    if (runs.empty() || x > runs.back().second + 2) runs.emplace_back(x, x);
    runs.back().second = x;
  }
  loop.reset();
  fs::remove_all(save);
  ASSERT_EQ(runs.size(), 2u) << "expected two letters between columns " << x0 << " and " << x1;
  EXPECT_GT(runs[0].second - runs[0].first, 2 * (runs[1].second - runs[1].first))
      << "the bubble reads mirrored: the narrow I stands left of the wide H";
}

// The hero's happy reaction from the level's second answer still floats over its head when the
// level ends badly: from the moment the reveal opens no reaction is drawn, while the reaction's
// object, which the game owns, stays as it was.
TEST(WindowReveal, NoReactionFromTheLevelIsDrawnAtTheReveal) {
  const fs::path save = FreshDir("reveal");
  { std::ofstream(save / "prefs.json") << R"({"level": 0})"; }
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = save;
  options.contentDir = ContentDir();
  options.fixedFrame = true;
  options.answers = {1, 1, 1};
  std::string error;
  std::unique_ptr<WindowLoop> loop = OpenWindow(options, error);
  if (!loop) {
    fs::remove_all(save);
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  bool ended = false, shown = false, taken = false;
  loop->session().world().trace().AddListener([&](const nlohmann::json& r) {
    if (r["type"] == "stage" && r.value("id", 0) == 3) ended = true;
    if (r["type"] == "upgrade") (r["op"] == "show" ? shown : taken) = true;
  });
  const render::SceneRenderer& scene = loop->renderer().scene();
  auto drawnReactions = [&](bool heroOnly) {
    int count = 0;
    for (const auto& d : scene.drawnFloating()) {
      const auto* overhead = d.object->GetComponent<engine::Overhead>();
      if (overhead && overhead->reaction && (!heroOnly || d.object->Path().starts_with("Level1/Hero/"))) ++count;
    }
    return count;
  };
  const engine::SceneObject* heroReaction = nullptr;
  int frame = 0, drawnAtReveal = 0, revealFrames = 0;
  for (; frame < 6000 && !taken; ++frame) {
    ASSERT_TRUE(loop->Frame(ended));  // drawn from the level's end on
    if (!ended) continue;
    if (!shown && drawnReactions(true) > 0) {
      for (const auto& d : scene.drawnFloating()) {
        if (d.object->Path().starts_with("Level1/Hero/")) heroReaction = d.object;
      }
    }
    if (shown) {
      ++revealFrames;
      drawnAtReveal += drawnReactions(false);
    }
  }
  const bool reactionKept = heroReaction && heroReaction->ActiveInHierarchy();
  loop.reset();
  fs::remove_all(save);
  ASSERT_TRUE(taken) << "the upgrade was never taken";
  ASSERT_NE(heroReaction, nullptr) << "the hero's reaction was not drawn before the reveal: the case shows nothing";
  EXPECT_GT(revealFrames, 100);
  EXPECT_EQ(drawnAtReveal, 0) << "reactions drawn over the reveal";
  EXPECT_TRUE(reactionKept) << "the reaction's object was hidden or removed, not just left undrawn";
}

// The fade is folded into the colours under it rather than blended over them as a quad: the
// frame must come out as the real blend makes it, while fading and fully black.
TEST(WindowFade, FoldedFadeDrawsWhatBlendingItDraws) {
  const fs::path save = FreshDir("fade-save");
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = save;
  options.contentDir = ContentDir();
  options.answers = {0, 0, 0};
  options.fixedFrame = true;
  std::string error;
  std::unique_ptr<WindowLoop> loop = OpenWindow(options, error);
  if (!loop) {
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  engine::World& world = loop->session().world();
  render::Renderer& renderer = loop->renderer();
  struct Moment {
    const char* name;
    float low, high;  // the fade's opacity
    bool seen = false;
  };
  Moment moments[] = {{"black", 1.0f, 1.0f}, {"half faded", 0.25f, 0.75f}, {"nearly clear", 0.02f, 0.2f}};
  // Every frame drawn, as the game draws them (a GL driver that meets its first sprite in a
  // sparse draw keeps two blocks past exit, which the leak checker reports).
  for (int frame = 0; frame < 60 * 30; ++frame) {
    ASSERT_TRUE(loop->Frame());
    const float alpha = Fade::Instance && Fade::Instance->panel ? Fade::Instance->panel->color.a : 0.0f;
    for (Moment& moment : moments) {
      if (moment.seen || alpha < moment.low || alpha > moment.high) continue;
      moment.seen = true;
      SCOPED_TRACE(moment.name);
      renderer.Draw(world, loop->width(), loop->height());
      const std::vector<std::uint8_t> folded = loop->ReadPixels();
      const int foldedQuads = renderer.uiStats().quads;
      renderer.SetFoldCover(false);
      renderer.Draw(world, loop->width(), loop->height());
      const std::vector<std::uint8_t> blended = loop->ReadPixels();
      renderer.SetFoldCover(true);
      // Folded, the fade's quad is left out (and under black, all drawn before it).
      if (moment.high < 1.0f) {
        EXPECT_EQ(foldedQuads + 1, renderer.uiStats().quads) << "the fade was not folded";
      } else {
        EXPECT_LT(foldedQuads + 1, renderer.uiStats().quads) << "the fade was not folded";
      }
      ASSERT_EQ(folded.size(), blended.size());
      int worst = 0, lit = 0;
      for (std::size_t i = 0; i < folded.size(); ++i) {
        worst = std::max(worst, std::abs(folded[i] - blended[i]));
        if (i % 4 != 3 && blended[i] > 24) ++lit;
      }
      // Eight-bit rounding at each blend apart, the same pixels.
      EXPECT_LE(worst, 2);
      if (moment.high < 1.0f) {
        EXPECT_GT(lit, 1000) << "nothing under the fade was drawn";
      }
    }
  }
  for (const Moment& moment : moments) EXPECT_TRUE(moment.seen) << "no frame " << moment.name;
  loop.reset();
  fs::remove_all(save);
}

}  // namespace
}  // namespace crossroads
