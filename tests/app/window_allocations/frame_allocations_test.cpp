// The window's frame allocates nothing once what it shows has been shown once: at moments
// through the first level the game is paused (the world holds still, the pause menu steps and
// everything is drawn and swapped as a player sees it) and a few hundred frames must make no
// heap allocation of the program's own (the GL driver's shader compiler aside). Built with
// bench/alloc_count.cpp, which counts every operator new of this binary only. Skips when no GL
// context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>  // getpid

#include "app/core/session.h"
#include "app/window/window_loop.h"
#include "bench/alloc_count.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

// The first level in a window, as the bench plays it; nullptr and a message when none opens.
std::unique_ptr<WindowLoop> OpenFirstLevel(const fs::path& saveDir, std::string& error) {
  bench::CountLibraryAllocationsApart();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  fs::remove_all(saveDir);
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = saveDir;
  options.answers = {0, 1, 0};
  options.fixedFrame = true;
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  return WindowLoop::Open(options, settings, error);
}

// The program's own allocations over `frames` drawn and swapped frames.
std::uint64_t AllocationsOver(WindowLoop& loop, int frames) {
  const std::uint64_t before = bench::OwnAllocations();
  for (int i = 0; i < frames; ++i) {
    if (!loop.Frame()) ADD_FAILURE() << "the window closed";
    loop.Swap();
  }
  return bench::OwnAllocations() - before;
}

void ForEachText(engine::SceneObject& object, const std::function<void(engine::SceneObject&, engine::Text&)>& visit) {
  if (auto* text = object.GetComponent<engine::Text>()) visit(object, *text);
  for (engine::SceneObject* child : object.children()) ForEachText(*child, visit);
}

// The first level open in a window for each test, its save folder removed after it.
class WindowFrameAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    saveDir_ = fs::temp_directory_path() / ("crossroads-frame-allocations-" + std::to_string(::getpid()));
    std::string error;
    loop_ = OpenFirstLevel(saveDir_, error);
    if (loop_) return;
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  void TearDown() override {
    loop_.reset();
    fs::remove_all(saveDir_);
  }
  fs::path saveDir_;
  std::unique_ptr<WindowLoop> loop_;
};

TEST_F(WindowFrameAllocations, NoneOncePausedFramesHaveBeenShown) {
  WindowLoop* loop = loop_.get();

  // Through the first level: the fade in, an introduction with its caption, the answers
  // growing, a reaction over a head, the next events.
  constexpr int kMoments[] = {30, 400, 900, 1500, 2100, 2700};
  constexpr int kWarm = 10, kCounted = 200;
  int frame = 0;
  for (const int moment : kMoments) {
    SCOPED_TRACE("at frame " + std::to_string(moment));
    for (; frame < moment; ++frame) ASSERT_TRUE(loop->Frame(/*draw=*/frame + 2 >= moment));
    loop->shell().Pause();
    for (int i = 0; i < kWarm; ++i) {
      ASSERT_TRUE(loop->Frame());
      loop->Swap();
    }
    EXPECT_EQ(AllocationsOver(*loop, kCounted), 0u) << "heap allocations over " << kCounted << " paused frames";
    loop->shell().Resume();
  }
}

// A caption that changes is laid out again in the storage of the layout it replaces, and a
// text shown again after it went takes a kept one: neither needs the heap once the renderer
// has held a text as long.
TEST_F(WindowFrameAllocations, NoneForACaptionChangedOrShownAgain) {
  WindowLoop* loop = loop_.get();
  for (int frame = 0; frame < 460; ++frame) ASSERT_TRUE(loop->Frame(/*draw=*/frame + 2 >= 460));  // a caption up
  loop->shell().Pause();
  AllocationsOver(*loop, 10);

  // The longest text drawn: the others change to shorter ones of its letters.
  engine::SceneObject* holder = nullptr;
  engine::Text* caption = nullptr;
  loop->session().world().ForEachRoot([&](engine::SceneObject& root) {
    ForEachText(root, [&](engine::SceneObject& object, engine::Text& text) {
      if (object.ActiveInHierarchy() && text.color.a > 0.0f && (!caption || text.text.size() > caption->text.size())) {
        holder = &object;
        caption = &text;
      }
    });
  });
  ASSERT_NE(caption, nullptr);
  const std::string original = caption->text;
  ASSERT_GE(original.size(), 8u) << original;
  struct Case {
    const char* what;
    std::string text;
    bool hideFirst;
  };
  const Case cases[] = {
      {"shorter", original.substr(0, original.size() / 2), false},
      {"one letter", original.substr(0, 1), false},
      {"as long, letters reordered", original.substr(original.size() / 2) + original.substr(0, original.size() / 2), false},
      {"the same, after a frame hidden", original, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hideFirst) {
      holder->SetActive(false);
      EXPECT_EQ(AllocationsOver(*loop, 2), 0u) << "heap allocations while the text is gone";
      holder->SetActive(true);
    }
    caption->text = c.text;
    EXPECT_EQ(AllocationsOver(*loop, 3), 0u) << "heap allocations laying out \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace crossroads
