// The frontend-neutral frame: taps through the viewport, the step, the draw, the figures.
#include "app/view/game_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/player.h"
#include "app/core/session.h"
#include "app/view/driver_allocations.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {

namespace {

// About two seconds of frames at 60 a second; older figures are overwritten.
constexpr std::size_t kRecentFrames = 120;

double NowMs() {
  // The steady clock never steps back when the system time is set, but its epoch is arbitrary, so
  // only differences between two readings mean anything.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The interval is measured even when a fixed frame time is returned, so the figures stay real in a
// fixed-step run.
float FrameClock::Tick(double now) {
  // A clock that reads a little behind the resume (an animation frame's own time stamp) gives
  // no negative frame.
  measured_ = std::max(0.0, now - last_);
  // Moves back as well when `now` is behind, so the next interval counts from the earlier reading:
  // Restart(10.000), Tick(9.990) gives 0, then Tick(10.006) gives 0.016.
  last_ = now;
  return fixed_ > 0.0f ? fixed_ : static_cast<float>(measured_);
}

std::unique_ptr<GameView> GameView::Open(const Options& options, std::string& error, SessionStores stores) {
  std::unique_ptr<GameView> view(new GameView());
  if (!view->Restart(options, error, std::move(stores))) return nullptr;
  // Sized before the view is handed out, because RecordFrame takes its index modulo this size.
  // Zeros mark slots not filled yet, which OverlayLines skips.
  view->recentFrames_.assign(kRecentFrames, 0.0);
  return view;
}

bool GameView::InitRenderer(render::GlDialect dialect, const std::filesystem::path& fontDir, std::string& error) {
  const DriverAllocations driver;  // shaders compile here
  return renderer_.Init(dialect, session_->contentDir(), &error, fontDir);
}

// The old session is closed before the new one opens, so a failure leaves the view with no
// session; Open then discards the view.
bool GameView::Restart(const Options& options, std::string& error, SessionStores stores) {
  // What the old session lost is still the run's to answer for.
  std::vector<std::string> losses = session_ ? session_->Losses() : std::vector<std::string>{};
  // The old player listens to the old session's trace until that world is gone.
  session_.reset();
  player_.reset();
  session_ = Session::Open(options, error, std::move(stores));
  if (!session_) return false;
  session_->CarryLosses(std::move(losses));
  engine::World& world = session_->world();
  // A new world has not been told the drawable's size or insets, so it gets the ones the view
  // already holds.
  world.SetScreen(screen());
  if (!options.answers.empty() || options.seed) {
    player_ = std::make_unique<Player>(world, options.answers, options.seed);
    Player* player = player_.get();
    // The listener holds a bare pointer, so the player must outlive this world's trace.
    world.trace().AddEventListener([player](const engine::TraceEvent& event) { player->See(event); });
  }
  return true;
}

GameView::~GameView() = default;

void GameView::SetDrawableSize(int width, int height) {
  // At least one pixel each way: a drawable reported as 0 x 0 is laid out as 1 x 1.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  session_->world().SetScreen(screen());
}

void GameView::SetSafeInsets(float top, float bottom) {
  safeTop_ = std::max(top, 0.0f);
  safeBottom_ = std::max(bottom, 0.0f);
  session_->world().SetScreen(screen());
}

void GameView::TapAtPixel(float x, float yDown) {
  engine::Tap(session_->world(), viewport().CanvasPoint(x, yDown));
}

void GameView::Step(float frameTime) {
  if (paused_) {
    // Otherwise the overlay would go on showing the last step's time through the pause.
    stepMs_ = 0.0;
    return;
  }
  const double start = NowMs();
  session_->Step(frameTime);
  // The player hears the trace during the step and acts only after it, so its taps take effect
  // between steps.
  if (player_) player_->AfterFrame();
  stepMs_ = NowMs() - start;
}

namespace {
const render::Staging kUnstaged;
}  // namespace

void GameView::Draw(bool overlay, const std::vector<std::string>& extraLines) {
  const double start = NowMs();
  {
    // The software rasteriser builds its shader code at the first draw.
    std::optional<DriverAllocations> driver;
    // Only the first draw is exempt from the leak check, and the block ends the exemption before
    // the overlay is drawn.
    if (!drawnOnce_) driver.emplace();
    renderer_.SetStaging(staging_.Update(session_->world()));
    renderer_.Draw(session_->world(), width_, height_);
    renderer_.SetStaging(kUnstaged);  // the title's backdrop, drawn by the same renderer, is not the game
    drawnOnce_ = true;
  }
  if (overlay) {
    std::vector<std::string> lines = OverlayLines();
    lines.insert(lines.end(), extraLines.begin(), extraLines.end());
    renderer_.DrawOverlay(lines, width_, height_, safeTop_);
  }
  // Set after the overlay is built, so the draw time shown there is the previous frame's, while
  // the step time is current.
  drawMs_ = NowMs() - start;
}

void GameView::RecordFrame(double milliseconds) {
  recentFrames_[recentNext_] = milliseconds;
  recentNext_ = (recentNext_ + 1) % recentFrames_.size();
}

std::vector<std::string> SaveWarningLines(const std::string& problem) {
  if (problem.empty()) return {};
  return {"Your progress is not being saved:", problem, "Play goes on; it is saved once a save succeeds."};
}

std::vector<std::string> GameView::OverlayLines() const {
  std::vector<double> sorted;
  for (double ms : recentFrames_) {
    if (ms > 0.0) sorted.push_back(ms);
  }
  std::sort(sorted.begin(), sorted.end());
  char line[160];
  std::vector<std::string> lines;
  if (!sorted.empty()) {
    // With an even count the median is the upper of the middle two: of 120 sorted frames, index
    // 60.
    std::snprintf(line, sizeof line, "frame %.1f ms median, %.1f ms worst (last %zu)",
                  sorted[sorted.size() / 2], sorted.back(), sorted.size());
    lines.emplace_back(line);
  }
  std::snprintf(line, sizeof line, "step %.2f ms, draw %.2f ms", stepMs_, drawMs_);
  lines.emplace_back(line);
  const render::SceneStats& scene = renderer_.sceneStats();
  std::snprintf(line, sizeof line, "%d shapes, %d characters, %d + %d draw calls", scene.instances,
                scene.characters, scene.drawCalls, renderer_.uiStats().drawCalls);
  lines.emplace_back(line);
  return lines;
}

}  // namespace crossroads
