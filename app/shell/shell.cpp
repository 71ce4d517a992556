// The title, pause and settings around play.
#include "app/shell/shell.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/core/story_end.h"
#include "app/shell/ending.h"
#include "app/shell/menus.h"
#include "app/shell/subtitles.h"
#include "app/view/driver_allocations.h"
#include "engine/content.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/saved_progress.h"
#include "ui/fade.h"
#include "ui/upgrade_character.h"

namespace crossroads {

namespace {

constexpr const char* kScreens = "shell.json";

}  // namespace

std::unique_ptr<Shell> Shell::Open(const Options& options, render::GlDialect dialect,
                                   const std::filesystem::path& fontDir, bool showTitle, Hooks hooks,
                                   std::string& error) {
  std::unique_ptr<Shell> shell = Load(options, fontDir, showTitle, std::move(hooks), error);
  if (!shell || !shell->OpenRenderer(dialect, error)) return nullptr;
  return shell;
}

std::unique_ptr<Shell> Shell::Load(const Options& options, const std::filesystem::path& fontDir, bool showTitle,
                                   Hooks hooks, std::string& error) {
  std::unique_ptr<Shell> shell(new Shell());
  shell->options_ = options;
  shell->fontDir_ = fontDir;
  shell->showTitle_ = showTitle;
  shell->hooks_ = std::move(hooks);
  RegisterAllComponents();
  RegisterShellComponents();
  RegisterEndingComponents();
  RegisterSubtitleComponents();
  const auto contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  // The shell's world is made before the session's, so that the game's world is the newest
  // and stays the current one between frames (the game reaches services through it).
  shell->loader_ = std::make_unique<engine::ContentLoader>(contentDir);
  shell->menus_ = std::make_unique<engine::World>();
  shell->menus_->SetTemplateSource(shell->loader_.get());
  engine::SceneObject* root = nullptr;
  try {
    root = shell->loader_->InstantiateOrThrow(*shell->menus_, kScreens);
  } catch (const engine::ContentError& e) {
    error = e.what();
    return nullptr;
  }
  shell->screens_ = root ? root->GetComponentInChildren<Menus>() : nullptr;
  if (!shell->screens_) {
    error = std::string("content: ") + kScreens + ": no Menus component";
    return nullptr;
  }
  shell->screens_->shell = shell.get();
  shell->ending_ = root->GetComponentInChildren<EndingScreen>();
  if (!shell->ending_ || !shell->ending_->words) {
    error = std::string("content: ") + kScreens + ": no EndingScreen component with its `words`";
    return nullptr;
  }
  if (auto fault = CheckEndingWords(*shell->ending_->words, kEndingWordsFile)) {
    error = *fault;
    return nullptr;
  }
  shell->ending_->shell = shell.get();
  shell->words_ = root->GetComponentInChildren<Subtitles>();
  if (!shell->OpenSession(error)) return nullptr;
  return shell;
}

bool Shell::OpenRenderer(render::GlDialect dialect, std::string& error) {
  if (!view_->InitRenderer(dialect, fontDir_, error)) return false;
  SetScreen(showTitle_ ? Screen::title : Screen::playing);
  return true;
}

Shell::~Shell() {
  // The game's world goes while the shell's, made first, still stands.
  view_.reset();
}

bool Shell::OpenSession(std::string& error) {
  SessionStores stores = hooks_.stores ? hooks_.stores() : SessionStores{};
  if (!view_) {
    view_ = GameView::Open(options_, error, std::move(stores));
    if (!view_) return false;
  } else if (!view_->Restart(options_, error, std::move(stores))) {
    return false;
  }
  // A later session (after Quit to title) adds to the same trace.
  options_.traceAppend = true;
  engine::World& world = view_->session().world();
  settings_ = Settings::Read(world.prefs());
  screens_->ShowSettings(settings_, static_cast<bool>(hooks_.vibrate));
  screens_->SetPlayLabel(PlayLabel());
  // The last gallery's end is the story's: the ending follows once its word has been read.
  endingDue_ = -1.0;
  world.trace().AddEventListener([this](const engine::TraceEvent& event) {
    if (event.type == "gallery" && event.Text("op") == "end") endingDue_ = event.real + ending_->afterGallerySeconds;
  });
  if (words_) {
    words_->Reset();
    world.trace().AddEventListener([words = words_](const engine::TraceEvent& event) { words->See(event); });
  }
  if (hooks_.sessionOpened) hooks_.sessionOpened(view_->session());
  if (hooks_.settingsChanged) hooks_.settingsChanged(settings_);
  return true;
}

std::string Shell::PlayLabel() {
  const engine::Prefs& prefs = view_->session().world().prefs();
  const int level = prefs.GetInt(saved::kLevelKey);
  if (StoryComplete(prefs)) return ending_->playLabel;
  if (level <= 0) return "Play";
  return "Continue: LEVEL " + std::to_string(level + 1);
}

void Shell::SetScreen(Screen screen) {
  screen_ = screen;
  // No caption of a level waits for a glyph's bake.
  if (screen == Screen::playing) view_->renderer().FinishGlyphs();
  static constexpr Menus::Screen kShown[] = {Menus::Screen::title, Menus::Screen::play, Menus::Screen::pause,
                                             Menus::Screen::settings, Menus::Screen::none};
  screens_->Show(kShown[static_cast<int>(screen)], &sceneWorld() == menus_.get());
  ending_->Show(screen == Screen::ending);
  if (hooks_.screenChanged) hooks_.screenChanged(*this);
}

void Shell::Frame(float realSeconds) {
  // The screens lay out for the screen the view was told of, as the game does.
  menus_->SetScreen(view_->screen());
  view_->SetPaused(screen_ != Screen::playing);
  if (screen_ == Screen::playing) {
    view_->Step(realSeconds);
    // No button over a black screen: the pause button shows once the fade has cleared.
    if (screens_->pauseButton) screens_->pauseButton->SetActive(!GameCovered());
    if (endingDue_ >= 0.0 && view_->session().world().clock().realTime() >= endingDue_) ShowEnding();
  }
  // Under the pause overlay the line can be read again; the settings screen stands alone.
  if (words_) {
    words_->Show(screen_ == Screen::playing || screen_ == Screen::paused, settings_.subtitles, view_->renderer());
  }
  menus_->Step(realSeconds);
}

bool Shell::GameCovered() {
  const Fade* fade = Fade::Instance;
  return fade && fade->panel && fade->panel->color.a > 0.5f;
}

engine::World& Shell::sceneWorld() { return onTitle() ? *menus_ : view_->session().world(); }

void Shell::Draw(bool overlay, const std::vector<std::string>& extraLines) {
  render::Renderer& renderer = view_->renderer();
  menus_->SetScreen(view_->screen());
  if (onTitle()) {
    // The software rasteriser builds its shader code at the first draw.
    std::optional<DriverAllocations> driver;
    if (!drawnOnce_) driver.emplace();
    renderer.Draw(*menus_, view_->width(), view_->height());
    drawnOnce_ = true;
  } else {
    view_->Draw();
    renderer.DrawInterface(*menus_, view_->width(), view_->height());
  }
  // Over all the rest, so that no button covers a word of it: a save that fails is told in play
  // for as long as it fails, above the frame figures.
  std::vector<std::string> lines;
  if (!onTitle()) lines = SaveWarningLines(view_->session().world().prefs().saveProblem());
  if (overlay) {
    const std::vector<std::string> figures = view_->OverlayLines();
    lines.insert(lines.end(), figures.begin(), figures.end());
    lines.insert(lines.end(), extraLines.begin(), extraLines.end());
  }
  if (!lines.empty()) renderer.DrawOverlay(lines, view_->width(), view_->height(), view_->screen().safeTop);
}

void Shell::Vibrate() {
  if (settings_.vibration && hooks_.vibrate) hooks_.vibrate();
}

void Shell::Tap(engine::Vec2 canvasPoint) {
  // The shell's buttons first (the pause button lies over the game); the game gets a tap only
  // while it plays.
  menus_->SetScreen(view_->screen());
  if (engine::HitTestAll(*menus_, canvasPoint)) {
    Vibrate();
    engine::Tap(*menus_, canvasPoint);
    return;
  }
  if (screen_ != Screen::playing) return;
  // Nor while the fade hides it: the reveal's button is live under the level's closing fade,
  // and a tap on black would take an upgrade no one has seen.
  if (GameCovered()) return;
  if (engine::Tap(view_->session().world(), canvasPoint)) Vibrate();
}

void Shell::Back() {
  switch (screen_) {
    case Screen::title:
      quit_ = true;
      break;
    case Screen::playing:
      Pause();
      break;
    case Screen::paused:
      Resume();
      break;
    case Screen::settings:
      CloseSettings();
      break;
    case Screen::ending:
      if (ending_->asking()) {
        CancelNewStory();
      } else {
        EndingToTitle();
      }
      break;
  }
}

void Shell::FocusLost() {
  if (screen_ == Screen::playing) Pause();
}

void Shell::Play() {
  if (screen_ != Screen::title) return;
  // A complete story has no level left to play: its title leads to the ending.
  if (StoryComplete(view_->session().world().prefs())) {
    ShowEnding();
  } else {
    SetScreen(Screen::playing);
  }
}

void Shell::Pause() {
  if (screen_ == Screen::playing) SetScreen(Screen::paused);
}

void Shell::Resume() {
  if (screen_ == Screen::paused) SetScreen(Screen::playing);
}

void Shell::QuitToTitle() {
  if (screen_ != Screen::paused) return;
  // Progress is saved as it is made; the level left is played again from its start, as after
  // closing the game.
  ReopenSessionOn(Screen::title);
}

void Shell::ReopenSessionOn(Screen screen) {
  std::string error;
  if (!OpenSession(error)) {
    // The content was good a moment ago; without a session there is nothing to go on to.
    quit_ = true;
    return;
  }
  SetScreen(screen);
}

void Shell::OpenSettings() {
  if (screen_ != Screen::title && screen_ != Screen::paused) return;
  settingsReturn_ = screen_;
  SetScreen(Screen::settings);
}

void Shell::CloseSettings() {
  if (screen_ == Screen::settings) SetScreen(settingsReturn_);
}

void Shell::ToggleSetting(int which) {
  Settings s = settings_;
  if (which == 0) s.effects = !s.effects;
  if (which == 1) s.music = !s.music;
  if (which == 2 && hooks_.vibrate) s.vibration = !s.vibration;
  if (which == 3) s.subtitles = !s.subtitles;
  ApplySettings(s);
}

void Shell::StepVolume(int which) {
  Settings s = settings_;
  int& volume = which < 2 ? s.effectsVolume : s.musicVolume;
  volume = std::clamp(volume + (which % 2 == 0 ? -Settings::kVolumeStep : Settings::kVolumeStep), 0, 100);
  // Turning a volume up turns its sound on.
  if (which == 1) s.effects = true;
  if (which == 3) s.music = true;
  ApplySettings(s);
}

void Shell::ApplySettings(const Settings& settings) {
  if (settings == settings_) return;
  const Settings before = settings_;
  settings_ = settings;
  settings_.Write(view_->session().world().prefs(), &before);
  screens_->ShowSettings(settings_, static_cast<bool>(hooks_.vibrate));
  if (hooks_.settingsChanged) hooks_.settingsChanged(settings_);
}


void Shell::ShowEnding() {
  endingDue_ = -1.0;
  const engine::Prefs& prefs = view_->session().world().prefs();
  // The figures are the game's own model of the player, read, never changed.
  ending_->Fill(SummarizeStory(prefs, TextOf(*ending_->words)), UpgradeCharacter::Instance, prefs);
  SetScreen(Screen::ending);
}

void Shell::AskNewStory() {
  if (screen_ == Screen::ending) ending_->Ask(true);
}

void Shell::CancelNewStory() {
  if (screen_ == Screen::ending) ending_->Ask(false);
}

void Shell::StartNewStory() {
  if (screen_ != Screen::ending || !ending_->asking()) return;
  // The reset is the one write the shell makes to the saved progress, and it goes through the
  // session's own store (the save folder's file, or the page's localStorage).
  const std::string problem = crossroads::StartNewStory(view_->session().world().prefs());
  if (!problem.empty()) {
    ending_->ShowProblem(problem);
    return;
  }
  ReopenSessionOn(Screen::playing);
}

void Shell::EndingToTitle() {
  if (screen_ == Screen::ending) ReopenSessionOn(Screen::title);
}

}  // namespace crossroads
