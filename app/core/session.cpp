/*
 * Checks the game's content in a throwaway world, then builds the real world and keeps its trace
 * and losses until the run ends. Open runs CheckContent first, so a content fault stops the start
 * before any store or trace file is opened; both share one loader. The world's trace records come
 * back through WriteTrace, which feeds the file and the optional hook. Failures are remembered
 * rather than thrown: the first trace error stays in traceError_, while Losses asks the stores for
 * theirs. Finish closes the trace, then turns whatever was lost into stderr lines and the exit
 * status.
 */
#include "app/core/session.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "actors/register_actors.h"
#include "app/core/story_end.h"
#include "audio/sound_bank.h"  // the start-up check reads the sound's recipes
#include "camera/register_camera.h"
#include "engine/content.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/output_file.h"
#include "engine/look.h"
#include "engine/register_engine.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/register_game.h"
#include "levels/register_levels.h"
#include "render/figure.h"  // the start-up check reads the figure libraries and knows the looks named
#include "ui/character_panel.h"
#include "ui/fade.h"
#include "ui/register_ui.h"
#include "ui/status.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMainScene = "main.json";

// Collects the first error logged while it lives and keeps every line off stderr meanwhile:
// the check reports its one line itself, and warnings recur when the real scene loads.
class FirstErrorCapture {
 public:
  // The sink holds `this`, which is why copying is deleted: the object must stay at one address
  // until its destructor puts the former sink back. Only errors are kept, and only the first, as
  // later ones often follow from it.
  FirstErrorCapture() {
    previous_ = engine::Log::SetSink([this](engine::LogLevel level, std::string_view tag, std::string_view message) {
      if (level == engine::LogLevel::error && first_.empty()) first_ = std::string(tag) + ": " + std::string(message);
    });
  }
  ~FirstErrorCapture() { engine::Log::SetSink(previous_); }
  FirstErrorCapture(const FirstErrorCapture&) = delete;
  FirstErrorCapture& operator=(const FirstErrorCapture&) = delete;
  const std::string& first() const { return first_; }

 private:
  engine::Log::Sink previous_;
  std::string first_;
};

// The lists and children the game indexes, checked where the loader cannot know the need.
class SceneCheck {
 public:
  // Keeps a reference to `looks`, so the library must outlive the check; `file` serves only to
  // name the content file in the message.
  SceneCheck(std::string file, const render::LookLibrary& looks) : file_(std::move(file)), looks_(looks) {}

  // Every group is looked at even after a fault, but Fail keeps the first, so the order of the
  // groups here decides which fault is reported.
  std::optional<std::string> Run(const engine::SceneObject& root) {
    std::vector<UIController*> huds;
    root.GetComponentsInChildren(huds);
    for (auto* hud : huds) CheckHud(*hud);
    std::vector<Status*> meters;
    root.GetComponentsInChildren(meters);
    for (auto* meter : meters) {
      if (meter->smileSprites.size() < 3)
        Fail(*meter, "smileSprites", "needs 3 sprites (negative, neutral, positive), has " + std::to_string(meter->smileSprites.size()));
      if (!meter->smile) Fail(*meter, "smile", "is not set");
      if (!meter->panel) Fail(*meter, "panel", "is not set");
    }
    std::vector<Fade*> fades;
    root.GetComponentsInChildren(fades);
    for (auto* fade : fades) {
      // There is no field to blame here, so the name is empty and Fail leaves out the part in
      // backquotes.
      if (!fade->object().GetComponent<engine::Image>()) Fail(*fade, "", "needs an Image on its object (the overlay)");
    }
    std::vector<Upgrades*> reveals;
    root.GetComponentsInChildren(reveals);
    for (auto* r : reveals) {
      CheckList(*r, "goodUpgrades", r->goodUpgrades.size(), 4, "one picture per character level 0 to 3");
      CheckList(*r, "badUpgrades", r->badUpgrades.size(), 4, "one picture per character level 0 to 3");
    }
    std::vector<UpgradeCharacter*> models;
    root.GetComponentsInChildren(models);
    for (auto* m : models) {
      CheckList(*m, "goodUpgrades", m->goodUpgrades.size(), 4, "one item per character level 0 to 3");
      CheckList(*m, "badUpgrades", m->badUpgrades.size(), 4, "one item per character level 0 to 3");
    }
    std::vector<CharacterPanel*> galleries;
    root.GetComponentsInChildren(galleries);
    for (auto* g : galleries) CheckList(*g, "characters", g->characters.size(), 4, "one entry per character 0 to 3");
    // A look is only drawn, but a name the looks library does not know is a typo to fix.
    std::vector<engine::Look*> looks;
    root.GetComponentsInChildren(looks);
    for (auto* look : looks) {
      if (auto problem = looks_.Problem(*look)) Fail(*look, problem->first, problem->second);
    }
    return message_;
  }

 private:
  void CheckHud(const UIController& hud) {
    // An unset button also leaves `label` null, so the button is tested first; otherwise a missing
    // button would be reported as a missing caption.
    for (auto [field, button] : {std::pair{"chooseButton1", hud.chooseButton1.get()}, std::pair{"chooseButton2", hud.chooseButton2.get()}}) {
      engine::SceneObject* label = button ? button->Child(0) : nullptr;
      if (!button) {
        Fail(hud, field, "is not set");
      } else if (!label || !label->GetComponent<engine::Text>()) {
        Fail(hud, field, "needs a Text on its child 0 (the caption)");
      }
    }
    // The loop below reads the children of `stages`, so nothing more can be checked without it.
    if (!hud.stages) {
      Fail(hud, "stages", "is not set");
      return;
    }
    for (int i = 0; i < 3; ++i) {
      engine::SceneObject* entry = hud.stages->Child(i);
      // A missing entry ends the check, since the count in its message already covers the later
      // ones: with 2 children, i = 2 finds none and the message says "has 2".
      if (!entry) {
        Fail(hud, "stages", "needs 3 entries (children), has " + std::to_string(hud.stages->ChildCount()));
        return;
      }
      if (!entry->GetComponent<engine::Animator>() || !entry->Child(1))
        Fail(hud, "stages", "entry " + entry->Path() + " needs an Animator and a completion mark at child 1");
    }
    if (!hud.stageInfo) Fail(hud, "stageInfo", "is not set");
    if (!hud.characterPanel) Fail(hud, "characterPanel", "is not set");
    if (!hud.upgradePanel) Fail(hud, "upgradePanel", "is not set");
  }

  void CheckList(const engine::Component& c, const char* field, std::size_t has, std::size_t needs, const char* why) {
    // A minimum, not an exact size: for a need of 4, a list of 3 fails and a list of 5 passes.
    if (has < needs) Fail(c, field, "needs " + std::to_string(needs) + " entries (" + why + "), has " + std::to_string(has));
  }

  void Fail(const engine::Component& c, const std::string& field, const std::string& message) {
    // First fault wins. Callers may therefore go on checking after a failure, as long as they
    // don't use the pointer that was found null.
    if (message_) return;
    std::string text = "content: " + file_ + ": " + c.object().Path() + ": " + c.TypeName();
    if (!field.empty()) text += ": `" + field + "`";
    message_ = text + ": " + message;
  }

  std::string file_;
  const render::LookLibrary& looks_;
  std::optional<std::string> message_;
};

}  // namespace

// CheckContent calls this on every run, so a second session in the same process registers
// everything again; each function called here has to bear that.
void RegisterAllComponents() {
  engine::RegisterEngineComponents();
  RegisterActorsComponents();
  RegisterCameraComponents();
  RegisterGameComponents();
  RegisterUiComponents();
  RegisterLevelsComponents();
  RegisterStoryEndComponents();
}

// Works from the outside in: the main scene, the figure libraries, the Game component, its level
// templates, the emojis, then the sound recipes. Each stage returns at its first fault, so a later
// stage can rely on the earlier ones, as the level loop relies on `game` being found.
std::optional<std::string> CheckContent(const fs::path& contentDir, engine::ContentLoader* shared) {
  std::error_code ec;
  if (!fs::is_regular_file(contentDir / kMainScene, ec)) {
    return "content: " + contentDir.string() + ": no " + kMainScene + " (is --content the content folder?)";
  }
  RegisterAllComponents();
  // Declared before the scratch world and so destroyed after it: what the world logs while it is
  // torn down stays off stderr too.
  FirstErrorCapture capture;
  engine::World scratch;
  std::optional<engine::ContentLoader> own;
  // A private loader is made only when the caller gave none; `own` merely keeps it alive until the
  // function returns.
  engine::ContentLoader& loader = shared ? *shared : own.emplace(contentDir);
  scratch.SetTemplateSource(&loader);
  engine::SceneObject* main = nullptr;
  try {
    main = loader.InstantiateOrThrow(scratch, kMainScene);
  } catch (const engine::ContentError& e) {
    return std::string(e.what());
  }
  // A load can fail in two ways: by throwing, handled above, or by logging an error and still
  // returning an object. Both have to stop the start.
  if (!capture.first().empty()) return capture.first();
  // The libraries every frontend draws figures from, read as the renderer reads them.
  render::FigureLibraries figures;
  std::string figuresError;
  if (!figures.Load(contentDir, &figuresError)) return figuresError;
  const render::LookLibrary& looks = figures.looks;
  if (auto fault = SceneCheck(kMainScene, looks).Run(*main)) return fault;

  Game* game = main->GetComponentInChildren<Game>();
  if (!game) return std::string("content: ") + kMainScene + ": no Game component in the main scene";
  if (game->levels.empty()) return std::string("content: ") + kMainScene + ": " + game->object().Path() + ": Game: `levels`: no level template";
  for (const engine::TemplateRef& level : game->levels) {
    engine::SceneObject* instance = nullptr;
    try {
      instance = loader.InstantiateOrThrow(scratch, level.path);
    } catch (const engine::ContentError& e) {
      return std::string(e.what());
    }
    if (!capture.first().empty()) return capture.first();
    if (auto fault = SceneCheck(level.path, looks).Run(*instance)) return fault;
  }
  // All three names are checked before any is prepared, so an unset emoji is reported ahead of a
  // fault inside another one.
  for (const engine::TemplateRef* emoji : {&game->emojiHappy, &game->emojiAngry, &game->emojiSad}) {
    if (emoji->empty()) return std::string("content: ") + kMainScene + ": " + game->object().Path() + ": Game: an emoji template is not set";
  }
  // Emojis appear mid-level: made ready now, their first appearance costs no more than the
  // later ones, and a fault in one (a sprite, a controller) stops the start like any other.
  for (const engine::TemplateRef* emoji : {&game->emojiHappy, &game->emojiAngry, &game->emojiSad}) {
    if (std::string fault = loader.Prepare(scratch, emoji->path); !fault.empty()) return fault;
  }
  // The sound's recipes too, though only the window and the page play them: no frontend may
  // meet content this check did not see. Read and checked against the bank's limits, not
  // rendered (a millisecond against the third of a second rendering takes).
  audio::SoundRecipes sounds;
  std::string soundError;
  if (!audio::ReadSoundRecipes(contentDir, sounds, soundError)) return soundError;
  return std::nullopt;
}

std::unique_ptr<Session> Session::Open(const Options& options, std::string& error, SessionStores stores) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Session> session(new Session());
  session->contentDir_ = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  session->saveDir_ = options.saveDir.empty() ? DefaultSaveDir() : options.saveDir;
  engine::Log::SetVerbose(options.verbose);

  // One loader for the check and the game: every file is read and parsed once.
  session->loader_ = std::make_unique<engine::ContentLoader>(session->contentDir_);
  if (auto fault = CheckContent(session->contentDir_, session->loader_.get())) {
    error = *fault;
    return nullptr;
  }

  // The folder is needed as soon as one of the two stores falls back to a file: with prefs given
  // but no analytics, it is still made.
  if (!stores.prefs || !stores.analytics) {
    std::error_code ec;
    fs::create_directories(session->saveDir_, ec);
    if (ec || !fs::is_directory(session->saveDir_, ec)) {
      error = "save: cannot make the save folder " + session->saveDir_.string();
      return nullptr;
    }
  }

  if (!options.traceFile.empty()) {
    session->traceFile_ = options.traceFile;
    std::string why;
    session->trace_ = engine::OpenOutputFile(options.traceFile, options.traceAppend, why);
    if (!session->trace_) {
      error = "trace: cannot write " + options.traceFile.string() + ": " + why;
      return nullptr;
    }
  }

  session->world_ = std::make_unique<engine::World>();
  engine::World& world = *session->world_;
  world.clock().SetFixedStep(options.fixedStep);
  session->traceLine_ = std::move(stores.traceLine);
  if (session->trace_ || session->traceLine_) {
    // A raw pointer is enough: the session lives on the heap and never moves, and its destructor
    // removes the world, with this listener, before anything WriteTrace uses.
    Session* self = session.get();
    world.trace().AddListener([self](const nlohmann::json& record) { self->WriteTrace(record); });
  }
  // Services after the trace, so that the moved-aside warning and the first writes are seen.
  world.SetPrefs(stores.prefs ? std::move(stores.prefs)
                              : std::make_unique<engine::FilePrefs>(session->saveDir_ / kPrefsFileName));
  world.SetAnalytics(stores.analytics ? std::move(stores.analytics)
                                      : std::make_unique<engine::FileAnalytics>(session->saveDir_ / kAnalyticsFileName));
  // The template source and the scene's name must both be set before LoadMainScene, as must the
  // trace listener and the stores above, so that the first load finds them in place.
  world.SetTemplateSource(session->loader_.get());
  world.SetMainScene(kMainScene);
  if (!world.LoadMainScene()) {
    error = session->loader_->lastError().empty() ? std::string("content: ") + kMainScene + ": the main scene did not load"
                                                  : session->loader_->lastError();
    return nullptr;
  }
  return session;
}

// The order is explicit because members die in reverse order of declaration: left to that,
// traceLine_ and traceError_ would be gone before the world that may still call WriteTrace. The
// loader outlives the world, which holds a plain pointer to it, and the file closes last to take
// the final records.
Session::~Session() {
  // The world goes first: its removal steps may still trace.
  world_.reset();
  loader_.reset();
  CloseTrace();
}

// Takes the error number as a value because building the message may change errno. Only the first
// failure is kept: later ones are usually its consequences.
void Session::TraceFailed(int err) {
  if (traceError_.empty()) traceError_ = "trace: cannot write " + traceFile_.string() + ": " + std::strerror(err);
}

void Session::WriteTrace(const nlohmann::json& record) {
  std::string line;
  if (record.value("type", "") == "scene") {
    // Each load of the main scene names the level it plays.
    nlohmann::json withLevel = record;
    // The record is const, so the level goes into a copy; with no Game alive the field is written
    // as null rather than left out.
    withLevel["level"] = Game::Instance ? nlohmann::json(Game::Instance->level()) : nlohmann::json(nullptr);
    line = withLevel.dump();
  } else {
    line = record.dump();
  }
  // The hook comes before the file's early return, so it goes on getting lines after the file has
  // failed or when there is none.
  if (traceLine_) traceLine_(line);
  if (!trace_ || !traceError_.empty()) return;
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), trace_) != line.size()) TraceFailed(errno);
}

// May be called repeatedly: Finish closes the file and the destructor calls again, finding trace_
// null. The result still reports an earlier failure, because it depends on traceError_ and not on
// this call's work.
bool Session::CloseTrace() {
  if (trace_) {
    // A full disk often shows only when the buffer goes out.
    if (std::fflush(trace_) != 0) TraceFailed(errno);
    if (std::fclose(trace_) != 0) TraceFailed(errno);
    trace_ = nullptr;
  }
  return traceError_.empty();
}

namespace {

// Shared by Losses and Finish, since Finish recognises this session's save line by comparing the
// whole text.
std::string SaveLoss(const std::string& problem) { return "save: your progress is not saved: " + problem; }

}  // namespace

std::vector<std::string> Session::Losses() const {
  std::vector<std::string> lines = earlierLosses_;
  if (world_) {
    if (const std::string problem = world_->prefs().saveProblem(); !problem.empty()) lines.push_back(SaveLoss(problem));
    if (const std::string problem = world_->analytics().keepProblem(); !problem.empty())
      lines.push_back("analytics: " + problem);
  }
  return lines;
}

// Closes the trace first, as the last flush may be what reveals a failure. Any loss replaces the
// status given: 0 with one analytics loss becomes 1, and so does 2, while 2 with nothing lost
// stays 2.
int Session::Finish(int status, bool reportSave) {
  if (!CloseTrace()) {
    std::fprintf(stderr, "crossroads: %s\n", traceError_.c_str());
    status = 1;
  }
  const std::string ownSave = world_ ? world_->prefs().saveProblem() : std::string();
  for (const std::string& line : Losses()) {
    // Set before the skip below, so a loss that is not printed still makes the run fail.
    status = 1;
    if (!reportSave && !ownSave.empty() && line == SaveLoss(ownSave)) continue;
    std::fprintf(stderr, "crossroads: %s\n", line.c_str());
  }
  return status;
}

void Session::Step(float realFrameTime) {
  world_->Step(realFrameTime);
}

}  // namespace crossroads
