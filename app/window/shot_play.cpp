// Shots of a path, measured: two plays of it in a window.
#include "app/window/shot_play.h"

#include <fstream>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/session.h"
#include "app/view/legibility.h"
#include "app/view/reveal_staging.h"
#include "app/window/window_loop.h"
#include "engine/world.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<WindowLoop> OpenLevel(const ShotPlay& play, std::string& error) {
  fs::remove_all(play.saveDir);
  fs::create_directories(play.saveDir);
  std::ofstream(play.saveDir / "prefs.json") << nlohmann::json{{"level", play.level - 1}}.dump();
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = play.saveDir;
  options.contentDir = play.content;
  options.answers = play.answers;
  options.fixedFrame = true;
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  return WindowLoop::Open(options, settings, error);
}

// Until the main scene reloads after the level (the next level) or a frame limit.
template <class EachFrame>
bool PlayLevel(WindowLoop& loop, EachFrame&& each) {
  bool reloaded = false;
  loop.session().world().trace().AddListener([&](const nlohmann::json& r) {
    if (r.value("type", "") == "scene" && r.value("reload", 0) > 0) reloaded = true;
  });
  for (int frame = 0; frame < 60 * 200 && !reloaded; ++frame) {
    if (!each()) return false;
  }
  return reloaded;
}

}  // namespace

bool PlayShots(const ShotPlay& play, std::vector<Shot>& shots, std::string& error) {
  std::set<std::uint64_t> frames;
  {
    auto loop = OpenLevel(play, error);
    if (!loop) return false;
    FramingWatch watch(loop->session().world(), DrawnHeads(play.content));
    watch.RequireWhatTheAnswersName();
    const bool done = PlayLevel(*loop, [&] {
      if (!loop->Frame(false)) return false;
      watch.AfterFrame();
      return true;
    });
    watch.Finish();
    if (!done) {
      error = "level " + std::to_string(play.level) + ": the level did not end";
      return false;
    }
    for (const Shot& shot : watch.shots()) {
      for (const auto* sample : {&shot.end, &shot.choice}) {
        if (*sample) frames.insert((*sample)->frame);
      }
    }
  }
  auto loop = OpenLevel(play, error);
  if (!loop) return false;
  engine::World& world = loop->session().world();
  FramingWatch watch(world, DrawnHeads(play.content));
  watch.RequireWhatTheAnswersName();
  LegibilityMeter meter(loop->renderer().scene(), loop->renderer().figures());
  // Measured as drawn: the view stages the reveal (the player's model in its pose) only for the
  // frame it draws, so the play keeps a staging of its own, followed every frame.
  RevealStaging staging;
  const render::Staging* staged = nullptr;
  watch.MeasureAt(frames, [&](ShotSample& sample, const std::vector<engine::SceneObject*>& objects) {
    if (staged) loop->renderer().scene().SetStaging(*staged);
    meter.Measure(world, sample, objects);
    loop->renderer().scene().SetStaging(render::Staging{});
  });
  bool first = true;
  const bool done = PlayLevel(*loop, [&] {
    const bool wanted = frames.contains(world.clock().frame() + 1);
    // The first frame is drawn as the game draws it: a context whose first draw is the id
    // pass's leaves the GL driver two blocks unfreed at exit (seen by the leak checker).
    if (!loop->Frame((wanted && play.draw) || first)) return false;
    first = false;
    staged = &staging.Update(world);
    watch.AfterFrame();
    if (wanted && play.atSample) play.atSample(*loop, world.clock().frame());
    return true;
  });
  watch.Finish();
  fs::remove_all(play.saveDir);
  if (!done) {
    error = "level " + std::to_string(play.level) + ": the level did not end the same way twice";
    return false;
  }
  if (!meter.error().empty()) {
    error = meter.error();
    return false;
  }
  shots = watch.shots();
  return true;
}

}  // namespace crossroads
