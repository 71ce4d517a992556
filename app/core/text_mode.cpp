// Text mode: narrates the trace, asks for the answers, taps for the player.
#include "app/core/text_mode.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "actors/character.h"
#include "app/core/save_lock.h"
#include "app/core/session.h"
#include "app/core/story_end.h"
#include "app/core/text_ending.h"
#include "camera/cam.h"
#include "engine/look.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/character_panel.h"
#include "ui/narration.h"
#include "ui/new_character.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {
namespace {

// What the animations look like, in a few words ("" for those not worth a line). "{their}"
// stands for the character's possessive, "{item}" for what it holds (a line with "{item}" is
// left out when its hands are empty: an open hand tells the reader nothing).
const std::map<std::string, std::string, std::less<>>& AnimationVerbs() {
  static const std::map<std::string, std::string, std::less<>> verbs{
      {"walking", "walks"},
      {"sadRun", "runs off in tears"},
      {"praying", "prays"},
      {"giving", "holds out {item}"},
      {"cheering", "cheers"},
      {"sadIdle", "hangs {their} head"},
      {"terrified", "is terrified"},
      {"crouchIdle", "crouches"},
      {"phoneCall", "makes a phone call"},
      {"defeat", "gives up"},
      {"video", "films on the phone"},
      {"crying", "cries"},
      {"runningWithBag", "runs with a bag"},
      {"legSweep", "sticks a leg out"},
      {"tripping", "trips and falls"},
      {"pickingUp", "picks something up"},
      {"pointing", "points"},
      {"soccerPass", "passes the ball"},
      {"soccerPassLeft", "passes the ball hard"},
      {"collect", "gathers things up"},
      {"puttingDown", "stoops"},
      {"reading", "reads"},
      {"phoneTalking", "talks on the phone"},
      {"handBrake", "releases the hand brake"},
      {"yelling", "yells"},
      {"takingItem", "takes something"},
      {"kicking2", "kicks"},
      {"victory", "celebrates"},
      {"roar", "roars"},
      {"bracing", "braces"},
      {"victory2", "celebrates"},
      {"throwObject", "throws something"},
      {"kicking", "kicks"},
      {"driving", "drives"},
      {"sitting2", "sits down"},
      {"surprised", "is surprised"},
      {"angry", "is angry"},
      {"oldManWalk", "shuffles along"},
      {"oldManIdle", "leans and waits"},
      {"talking", "talks"},
      {"greeting", "waves hello"},
      {"treadmillRunning", "runs"},
      {"push", "pushes"},
      {"hitAndFall", "is knocked down"},
      {"angry2", "is furious"},
      // The hand-over gesture plays whether or not the item changes hands in the end.
      {"givingItem", "holds out {item}"},
      {"pickFruit", "picks fruit"},
      {"arguing", "argues"},
  };
  return verbs;
}

// The part before the first slash names a root and the rest is searched below it:
// "Main/HUD/Button" splits into root "Main" and path "HUD/Button". A path with no slash gives the
// root itself, and an unknown root gives null.
engine::SceneObject* FindByPath(engine::World& world, std::string_view path) {
  const std::size_t slash = path.find('/');
  engine::SceneObject* root = world.FindRoot(std::string(path.substr(0, slash)));
  if (!root || slash == std::string_view::npos) return root;
  return root->Find(path.substr(slash + 1));
}

// The character an object belongs to (an animator sits on the character's model).
const Character* CharacterOf(const engine::SceneObject* object) {
  // The walk starts at the object itself, so a path straight to the character works as well as one
  // to its model. A null object skips the loop and yields nullptr, so CharacterOf can take
  // FindByPath's result unchecked.
  for (; object; object = object->parent()) {
    if (const auto* c = object->GetComponent<Character>()) return c;
  }
  return nullptr;
}

const Character* CharacterAt(engine::World& world, const nlohmann::json& record, const char* field) {
  return CharacterOf(FindByPath(world, record.value(field, "")));
}

std::string NameOf(const Character* c) { return c ? c->object().name() : std::string(); }

// The kind of figure a character is drawn as: the look on its model (or on itself), then each
// shown look below it in tree order (a skin may make the player's character a woman), as the
// renderer layers them.
std::string FigureOf(const Character& character) {
  const engine::SceneObject& root = character.object();
  const engine::SceneObject* model = character.animator ? &character.animator->object() : nullptr;
  const engine::Look* base = model ? model->GetComponent<engine::Look>() : nullptr;
  if (!base) base = root.GetComponent<engine::Look>();
  std::string figure = base ? base->figure : std::string();
  auto layer = [&](auto& self, const engine::SceneObject& object) -> void {
    for (const engine::SceneObject* child : object.children()) {
      if (!child->activeSelf()) continue;
      const auto* look = child->GetComponent<engine::Look>();
      if (look && look != base && !look->figure.empty()) figure = look->figure;
      self(self, *child);
    }
  };
  layer(layer, root);
  return figure;
}

std::string Possessive(const Character& character) {
  const std::string figure = FigureOf(character);
  if (figure == "woman" || figure == "girl" || figure == "oldWoman") return "her";
  if (figure == "man" || figure == "boy" || figure == "oldMan") return "his";
  return "their";
}

// "a, b and c".
std::string JoinWithAnd(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

// Words with CamelCase made readable: "StopLamp" becomes "stop lamp", "Can2" "can".
std::string ReadableName(const std::string& name) {
  std::string words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char ch = name[i];
    if (std::isupper(static_cast<unsigned char>(ch))) {
      if (i > 0 && name[i - 1] != ' ') words += ' ';
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      continue;
    } else {
      words += ch;
    }
  }
  return words;
}

// A thing as a reader says it: its Narration text when content gives one ("an empty
// wrapper"), else its name made readable ("the stop lamp").
std::string ThingName(const engine::SceneObject& thing) {
  if (const auto* narration = thing.GetComponent<Narration>(); narration && !narration->text.empty())
    return narration->text;
  return "the " + ReadableName(thing.name());
}

// What a character holds: its shown hand items, "a sandwich" or "a balloon and some coins"
// ("" when its hands are empty).
std::string HeldItems(const Character& character) {
  std::vector<std::string> names;
  for (const auto& item : character.handItems) {
    if (!item) continue;
    const engine::SceneObject& object = item->object();
    // A dropped item has left the character's hand.
    if (!object.ActiveInHierarchy() || CharacterOf(&object) != &character) continue;
    names.push_back(ThingName(object));
  }
  return JoinWithAnd(names);
}

// The thing a character looks at, as the reader sees it: a part of a prop is the prop (the
// kart, not its seat); a bare marker with nothing drawn is no thing at all (nullptr).
const engine::SceneObject* LookedAtThing(const engine::SceneObject* object) {
  if (!object) return nullptr;
  // Props stand in a stage (or the level's root) below the level's root object.
  auto depth = [](const engine::SceneObject* o) {
    int d = 0;
    for (; o->parent(); o = o->parent()) ++d;
    return d;
  };
  while (!object->GetComponent<HandItem>() && object->parent() && !object->parent()->GetComponent<Character>() &&
         depth(object->parent()) >= 2) {
    object = object->parent();
  }
  if (!object->GetComponent<engine::Shape>() && !object->GetComponentInChildren<engine::Shape>()) return nullptr;
  return object;
}

// What the camera shows as a character's own sight ("Hero looks at Grandpa."); the camera's
// other moves are not told: a reader of a story is not told where the camera stands.
std::string NarrateLook(const std::string& command) {
  const Cam* cam = Cam::Instance;
  if (!cam || !cam->fpsCharacter) return {};
  const std::string who = NameOf(cam->fpsCharacter.get());
  if (command == "StartFPSLookAtCharacter" && cam->lookCharacter)
    return who + " looks at " + NameOf(cam->lookCharacter.get()) + ".";
  if (command == "StartFPSLookAtOther") {
    if (const engine::SceneObject* thing = LookedAtThing(cam->lookOther.get())) return who + " looks at " + ThingName(*thing) + ".";
  }
  return {};
}

std::string Trim(const std::string& s) {
  // Carriage returns count as blanks, so an answer typed as "1" still matches when the input has
  // Windows line ends.
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The length includes both ends: in "  ab " the first kept index is 2 and the last is 3, so 3 -
  // 2 + 1 = 2 characters stay.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Words broken into lines of at most `width` characters.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line, word;
  // Moves the pending word onto the current line, starting a new line first when it would not fit.
  auto flush = [&] {
    if (word.empty()) return;
    // The extra 1 is the joining space. With width 10, "hello" and "world" need 5 + 1 + 5 = 11, so
    // "world" starts a new line. A single word longer than the width is not split and gets a line
    // to itself. Lengths are counted in bytes.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char ch : text) {
    // A newline in the text counts as a space, so the authored line breaks are not kept. Runs of
    // blanks add nothing, because flush ignores an empty word.
    if (ch == ' ' || ch == '\n') {
      flush();
    } else {
      word += ch;
    }
  }
  // The last word has no blank after it, so it is still pending here.
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The scene of one of the level's events, said as it begins.
std::string EventScene(int event) {
  const Narration* narration = Narration::OfLevel();
  return narration ? narration->Event(event) : std::string();
}

// What an answer of one of the level's events led to.
std::string AnswerOutcome(int event, int answer) {
  const Narration* narration = Narration::OfLevel();
  return narration ? narration->Outcome(event, answer) : std::string();
}

// What the reveal's picture of an upgrade says it is ("a fine top hat"), or "".
std::string UpgradeName(bool good, int characterLevel) {
  const Upgrades* reveal = Upgrades::Instance;
  if (!reveal) return {};
  const auto& pictures = good ? reveal->goodUpgrades : reveal->badUpgrades;
  // See passes -1 for a record without a level, and a level may have no picture, as the one that
  // ends in a gallery has no upgrade slot. Both give an empty name.
  if (characterLevel < 0 || characterLevel >= static_cast<int>(pictures.size())) return {};
  const engine::SceneObject* picture = pictures[static_cast<std::size_t>(characterLevel)].get();
  const auto* narration = picture ? picture->GetComponent<Narration>() : nullptr;
  return narration ? narration->text : std::string();
}

// The items a character wears after its upgrades, "a fine top hat, ...": the character just
// finished from the upgrade slots, an earlier one from its record of booked levels (each
// level's upgrade good when the level was).
std::string WornItems(const engine::Prefs& prefs, int character, bool current) {
  const std::int32_t booked = prefs.GetInt(saved::BookedKey(character));
  std::vector<std::string> names;
  for (int n = 0; n < saved::kUpgradeSlots; ++n) {
    if (!current && !(booked & saved::BookedBit(n))) continue;
    const bool good = current ? prefs.GetInt(saved::UpgradeKey(n)) == 1 : (booked & saved::GoodBit(n)) != 0;
    if (std::string name = UpgradeName(good, n); !name.empty()) names.push_back(std::move(name));
  }
  return JoinWithAnd(names);
}

// Runs the session and talks with the player.
class TextGame {
 public:
  // What Run returns once the save holds a new story, to be played in a session of its own.
  static constexpr int kNewStory = -1;

  TextGame(Session& session, std::istream& in, std::ostream& out, TextModeSettings settings, int levels,
           const EndingText& ending)
      : session_(session), in_(in), out_(out), settings_(settings), levelLimit_(levels), ending_(ending) {
    session_.world().trace().AddListener([this](const nlohmann::json& record) { See(record); });
  }

  int Run(float frameTime) {
    saveProblem_ = session_.world().prefs().saveProblem();
    // A complete story has no level left to play, only its ending.
    if (StoryComplete(session_.world().prefs())) {
      out_ << "\nYour story is complete.\n";
      return End();
    }
    PrintCaption();
    if (!saveProblem_.empty()) SaySaveProblem();
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    std::uint64_t frames = 0;
    for (;;) {
      session_.Step(frameTime);
      ++frames;
      Flush();
      CheckSaves();
      if (storyEnded_) return End();
      if (levelLimit_ > 0 && levelsDone_ >= levelLimit_) {
        out_ << "\nPlayed " << levelsDone_ << (levelsDone_ == 1 ? " level." : " levels.") << '\n';
        if (!saveProblem_.empty()) out_ << "Your progress is not saved: " << saveProblem_ << ".\n";
        return 0;
      }
      if (ReadyToAsk()) {
        if (!Ask()) return Quit();
        start = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames * frameTime));
        idleSince_ = session_.world().clock().realTime();
      }
      if (session_.world().clock().realTime() - idleSince_ > kStallSeconds) {
        out_ << "\nThe game stopped moving (nothing to answer for " << kStallSeconds << " s).\n";
        return 1;
      }
      if (!settings_.fast) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(frames * frameTime)));
      }
    }
  }

 private:
  // The one question that is pending: See sets it, ReadyToAsk holds it back until the tap can
  // work, and Ask clears it.
  enum class Prompt { none, answers, upgrade, gallery };
  static constexpr double kStallSeconds = 300.0;
  static constexpr double kRevealDelay = 1.0;  // real seconds before the reveal takes a tap

  void See(const nlohmann::json& record) {
    const std::string type = record.value("type", "");
    const double now = record.value("real", 0.0);
    if (type == "scene") {
      levelsDone_ = record.value("reload", 0);
      prompt_ = Prompt::none;
      meter_ = 0.0f;
      captionDue_ = true;
      event_ = -1;
      moved_.clear();
      laterDue_ = false;
      return;
    }
    if (type == "tap" && record.value("accepted", false)) {
      // What the answer leads to, told before it plays out.
      Say(Wrap(AnswerOutcome(event_, record.value("answer", -1)), 90));
    } else if (type == "choices") {
      choices_[0] = record.value("choose1", "");
      choices_[1] = record.value("choose2", "");
      prompt_ = Prompt::answers;
    } else if (type == "upgrade" && record.value("op", "") == "show") {
      prompt_ = Prompt::upgrade;
      promptDue_ = now + kRevealDelay;
      goodUpgrade_ = record.value("good", false);
      upgradeName_ = UpgradeName(goodUpgrade_, record.value("characterLevel", -1));
    } else if (type == "upgrade" && record.value("op", "") == "take" && !upgradeName_.empty()) {
      Say({"You put on " + upgradeName_ + "."});
    } else if (type == "gallery" && record.value("op", "") == "show") {
      Gallery(record);
    } else if (type == "gallery" && record.value("op", "") == "unlock") {
      prompt_ = Prompt::gallery;
      promptDue_ = now + kRevealDelay;
      galleryEntry_ = record.value("entry", 0);
      Say({"Character " + std::to_string(galleryEntry_ + 1) + " is ready to play."});
    } else if (type == "gallery" && record.value("op", "") == "end") {
      Say({"Every character is finished: the story is complete."});
      storyEnded_ = true;
    } else if (type == "meter") {
      meter_ = record.value("value", 0.0f);
    } else if (type == "analytics" && record.value("status", "") == "complete") {
      char mood[16];
      std::snprintf(mood, sizeof mood, "%+.1f", static_cast<double>(meter_) + 0.0);
      Say({std::string("The level is over: ") + (meter_ > 0.0f ? "a good day" : "a bad day") + " (mood " + mood +
           ")."});
    } else if (type == "fade" && record.value("kind", "") == "fading") {
      // A fade within a consequence is time passing; before a new event its heading says so.
      laterDue_ = true;
    } else if (type == "level_event") {
      event_ = record.value("event", -1);
      laterDue_ = false;
      // A blank line between one event's consequence and the next event.
      std::vector<std::string> scene;
      if (event_ > 0) scene.emplace_back();
      scene.push_back(NarrateRecord(session_.world(), record));
      for (std::string& words : Wrap(EventScene(event_), 90)) scene.push_back(std::move(words));
      Say(scene);
      return;
    } else if (type == "anim" && StartsItsScene(record)) {
      return;
    }
    std::string line = NarrateRecord(session_.world(), record);
    if (line.empty() || line == lastLine_) return;
    if (laterDue_) lines_.push_back("Moments later:");
    laterDue_ = false;
    lines_.push_back(line);
    lastLine_ = std::move(line);
  }

  // Lines that are not one shot's action: they close any pending scene break and any repeat.
  void Say(std::vector<std::string> lines) {
    laterDue_ = false;
    lastLine_.clear();
    for (std::string& line : lines) lines_.push_back(std::move(line));
  }

  // A character's first animation, when it is the state the content starts it in: the pose
  // the scene opens on ("Grandpa sits" on his bench), which the scene's own words describe.
  bool StartsItsScene(const nlohmann::json& record) {
    const Character* who = CharacterAt(session_.world(), record, "object");
    if (!who || !moved_.insert(who).second) return false;
    return record.value("op", "") == "play" && record.value("name", "") == ToString(who->startAnim);
  }

  // The gallery's cards: each finished character's verdict, the one just finished in its items.
  void Gallery(const nlohmann::json& record) {
    // The test comes first because indexing a const JSON object with a missing key is undefined.
    // Without tallies only the heading is printed.
    const auto& tallies = record.contains("tallies") ? record["tallies"] : nlohmann::json::array();
    const int current = record.value("character", 0);
    lines_.push_back("The gallery of your characters:");
    for (std::size_t i = 0; i < tallies.size(); ++i) {
      const int tally = tallies[i].is_number_integer() ? tallies[i].get<int>() : 0;
      std::string card = "  Character " + std::to_string(i + 1) + ": " + (tally > 0 ? "good" : "bad");
      // Each of the five levels moved the tally by one, so it tells how many were good.
      if (tally >= -saved::kLevelsPerCharacter && tally <= saved::kLevelsPerCharacter &&
          (tally + saved::kLevelsPerCharacter) % 2 == 0) {
        // Good minus bad is the tally and good plus bad is five, so good = (tally + 5) / 2. Three
        // good and two bad give a tally of 1 and (1 + 5) / 2 = 3. An even tally cannot come from
        // five such steps, so its card shows no count.
        card += " (" + std::to_string((tally + saved::kLevelsPerCharacter) / 2) + " of " +
                std::to_string(saved::kLevelsPerCharacter) + " levels good)";
      }
      const std::string worn = WornItems(session_.world().prefs(), static_cast<int>(i), static_cast<int>(i) == current);
      if (!worn.empty()) card += ", wearing " + worn;
      lines_.push_back(card + ".");
    }
  }

  void Flush() {
    if (captionDue_) PrintCaption();
    for (const std::string& line : lines_) out_ << (line.empty() ? "" : "  ") << line << '\n';
    if (!lines_.empty()) out_.flush();
    lines_.clear();
  }

  void PrintCaption() {
    // Cleared before the check for Game, so a caption that cannot be printed is dropped and not
    // tried again on each frame.
    captionDue_ = false;
    const Game* game = Game::Instance;
    if (!game) return;
    out_ << "\n=== LEVEL " << game->level() + 1 << " ===\n";
    out_.flush();
  }

  bool ReadyToAsk() const {
    const UIController* hud = UIController::Instance;
    if (!hud) return false;
    switch (prompt_) {
      case Prompt::none:
        return false;
      case Prompt::answers:
        // Once both buttons take a tap at their centres.
        return hud->canChoose && Tappable(hud->chooseButton1.get()) && Tappable(hud->chooseButton2.get());
      case Prompt::upgrade:
      case Prompt::gallery:
        // The due time was built from the record's "real" stamp, so that stamp and the world's
        // realTime must run on the same scale.
        return session_.world().clock().realTime() >= promptDue_;
    }
    return false;
  }

  bool Tappable(const engine::SceneObject* widget) const {
    // Tests the very point that Ask taps later, so the question is not put before the tap can
    // land.
    return widget && widget->ActiveInHierarchy() && engine::HitTestAll(session_.world(), engine::CenterOf(*widget));
  }

  // Asks what the prompt needs and taps; false at the end of input.
  bool Ask() {
    UIController* hud = UIController::Instance;
    const Prompt prompt = prompt_;
    prompt_ = Prompt::none;
    if (prompt == Prompt::answers) {
      out_ << "\n  1) " << choices_[0] << "\n  2) " << choices_[1] << '\n';
      for (;;) {
        out_ << "Your choice (1 or 2): " << std::flush;
        std::string line;
        if (!std::getline(in_, line)) return false;
        line = Trim(line);
        if (line == "1" || line == "2") {
          engine::SceneObject* button = line == "1" ? hud->chooseButton1.get() : hud->chooseButton2.get();
          engine::Tap(session_.world(), engine::CenterOf(*button));
          out_ << '\n';
          return true;
        }
        out_ << "Type 1 for \"" << choices_[0] << "\" or 2 for \"" << choices_[1] << "\".\n";
      }
    }
    engine::SceneObject* widget = nullptr;
    if (prompt == Prompt::upgrade) {
      out_ << "\nYou earned a " << (goodUpgrade_ ? "good" : "bad") << " upgrade"
           << (upgradeName_.empty() ? "" : ": " + upgradeName_) << ". Press Enter to take it. " << std::flush;
      if (hud->upgradePanel) {
        if (auto* button = hud->upgradePanel->GetComponentInChildren<engine::Button>()) widget = &button->object();
      }
    } else {
      out_ << "\nThe gallery shows your finished characters. Press Enter to meet the next one. " << std::flush;
      if (hud->characterPanel && galleryEntry_ >= 0 &&
          galleryEntry_ < static_cast<int>(hud->characterPanel->characters.size())) {
        if (NewCharacter* entry = hud->characterPanel->characters[static_cast<std::size_t>(galleryEntry_)].get())
          widget = entry->btn.get();
      }
    }
    std::string line;
    if (!std::getline(in_, line)) return false;
    if (prompt == Prompt::upgrade) out_ << '\n';  // what the player puts on goes on a line of its own
    if (widget) engine::Tap(session_.world(), engine::CenterOf(*widget));
    return true;
  }

  // Tells the player when saving starts or stops failing, once each time.
  void CheckSaves() {
    std::string problem = session_.world().prefs().saveProblem();
    // Compares the text, not just whether there is one, so a change from one problem to another is
    // told as well.
    if (problem == saveProblem_) return;
    saveProblem_ = std::move(problem);
    if (saveProblem_.empty()) {
      out_ << "  (Your progress is saved again.)\n";
    } else {
      SaySaveProblem();
    }
    out_.flush();
  }

  void SaySaveProblem() {
    out_ << "\n  (Your progress is not being saved: " << saveProblem_
         << ". Play goes on; it is saved as soon as a save succeeds.)\n";
  }

  // The characters' endings, then a new story or goodbye.
  int End() {
    if (AskAtTheEnd(in_, out_, session_.world().prefs(), ending_) == EndingChoice::newStory) return kNewStory;
    saveProblem_ = session_.world().prefs().saveProblem();
    if (!saveProblem_.empty()) {
      out_ << "\n\nBye. Your progress is NOT saved: " << saveProblem_
           << ". The next start goes on from the last save that succeeded.\n";
    } else {
      out_ << "\n\nBye. Your story is complete; the next start offers its ending again.\n";
    }
    out_.flush();
    return 0;
  }

  // The 0 is not yet the exit code: RunTextMode hands it to Session::Finish, which turns it into 1
  // when the trace or the progress did not reach the disk.
  int Quit() {
    // Only progress that is on disk is promised to the next start.
    if (!saveProblem_.empty()) {
      out_ << "\n\nBye. Your progress is NOT saved: " << saveProblem_
           << ". The next start goes on from the last save that succeeded.\n";
    } else {
      // The saved number counts from 0 and already names the level to play next, so a stored 2 is
      // told as LEVEL 3.
      const int level = session_.world().prefs().GetInt(saved::kLevelKey);
      out_ << "\n\nBye. Your progress is saved: LEVEL " << level + 1 << " is next.\n";
    }
    out_.flush();
    return 0;
  }

  Session& session_;
  std::istream& in_;
  std::ostream& out_;
  TextModeSettings settings_;
  int levelLimit_ = 0;
  int levelsDone_ = 0;
  const EndingText& ending_;
  bool storyEnded_ = false;  // the last gallery has said the story is complete
  Prompt prompt_ = Prompt::none;
  double promptDue_ = 0.0;
  double idleSince_ = 0.0;
  bool goodUpgrade_ = false;
  std::string upgradeName_;
  float meter_ = 0.0f;
  int galleryEntry_ = 0;
  bool captionDue_ = false;
  std::string choices_[2];
  int event_ = -1;                        // the event being played, from its trace record
  std::set<const Character*> moved_;      // the characters whose first animation was seen
  bool laterDue_ = false;                 // a fade passed: the next action comes later
  // Lines waiting for the next Flush, in the order the records came.
  std::vector<std::string> lines_;
  std::string lastLine_;
  std::string saveProblem_;  // what the player was last told about saving ("": all saved)
};

}  // namespace

std::string MoodGauge(float value) {
  // NaN and both infinities read as neutral. This must come before the clamp, which would pin an
  // infinity to one end of the gauge.
  if (!std::isfinite(value)) value = 0.0f;
  value = std::fmax(-1.0f, std::fmin(1.0f, value));
  // Five cells a side, one per 0.2 of the meter.
  const int cells = static_cast<int>(std::lround(std::fabs(value) * 5.0f));
  std::string left(5, '-');
  std::string right(5, '-');
  if (value < 0) {
    // The left side fills from the middle outwards, so it starts at index 4. A value of -0.4 gives
    // 2 cells, at 4 and 3: "bad [---##|-----] good  -0.4".
    for (int i = 0; i < cells; ++i) left[static_cast<std::size_t>(4 - i)] = '#';
  } else {
    for (int i = 0; i < cells; ++i) right[static_cast<std::size_t>(i)] = '#';
  }
  char number[16];
  std::snprintf(number, sizeof number, "%+.1f", static_cast<double>(value) + 0.0);
  return "bad [" + left + "|" + right + "] good  " + number;
}

std::string NarrateRecord(engine::World& world, const nlohmann::json& record) {
  const std::string type = record.value("type", "");
  if (type == "anim") {
    const std::string op = record.value("op", "");
    if ((op != "play" && op != "enter") || record.value("unknown", false)) return {};
    const auto& verbs = AnimationVerbs();
    const auto verb = verbs.find(record.value("name", ""));
    if (verb == verbs.end()) return {};
    const Character* who = CharacterAt(world, record, "object");
    if (!who) return {};
    std::string words = verb->second;
    if (const auto at = words.find("{their}"); at != std::string::npos) words.replace(at, 7, Possessive(*who));
    if (const auto at = words.find("{item}"); at != std::string::npos) {
      const std::string held = HeldItems(*who);
      if (held.empty()) return {};
      words.replace(at, 6, held);
    }
    return NameOf(who) + " " + words + ".";
  }
  if (type == "camera") return NarrateLook(record.value("command", ""));
  if (type == "emoji") {
    const std::string who = NameOf(CharacterAt(world, record, "object"));
    const std::string emoji = record.value("emoji", "");
    if (who.empty()) return {};
    if (record.value("spawned", false)) {
      // The reaction Game puts above a character.
      if (emoji == "Happy") return who + " is happy.";
      if (emoji == "Sad") return who + " is sad.";
      if (emoji == "Angry") return who + " is angry.";
    }
    if (emoji == "Happy") return who + " grins.";
    if (emoji == "Sad") return who + " looks close to tears.";
    if (emoji == "Angry") return who + " scowls.";
    return who + " shows " + emoji + ".";
  }
  if (type == "level_event") {
    // The event's title when the level names it; the stage bar's progress is in the number.
    const int event = record.value("event", 0);
    const Narration* narration = Narration::OfLevel();
    const std::string title = narration ? narration->Title(event) : std::string();
    return "-- Event " + std::to_string(event + 1) + (title.empty() ? "" : ": " + title) + " --";
  }
  if (type == "meter") return "Mood: " + MoodGauge(record.value("value", 0.0f));
  return {};
}

int RunTextMode(const Options& options, std::istream& in, std::ostream& out, TextModeSettings settings) {
  const std::optional<SaveFolderLock> lock = LockSaveFolder(SaveDirOf(options));
  if (!lock) return kUsageErrorStatus;
  std::string error;
  Options run = options;
  std::optional<EndingText> ending;
  std::vector<std::string> losses;  // what earlier stories of the run could not keep
  for (;;) {
    std::unique_ptr<Session> session = Session::Open(run, error);
    if (session && !ending) ending = LoadEndingText(session->contentDir(), error);
    if (!session || !ending) {
      std::cerr << error << '\n';
      return 1;
    }
    session->CarryLosses(std::move(losses));
    TextGame game(*session, in, out, settings, options.levels, *ending);
    const int status = game.Run(1.0f / static_cast<float>(options.fps > 0 ? options.fps : 60));
    if (status != TextGame::kNewStory) return session->Finish(status, /*reportSave=*/false);
    // The new story is on disk: it plays from the first level in a session of its own, as at a
    // launch, and the trace goes on in the same file. A trace that failed or progress not on
    // disk ends the run here; a lost analytics event is answered for at its end.
    if (!session->CloseTrace() || !session->world().prefs().saved()) return session->Finish(0, /*reportSave=*/false);
    losses = session->Losses();
    run.traceAppend = true;
  }
}

int RunTextMode(const Options& options) {
  // Plays on the console; the overload above takes any pair of streams, so a caller can script the
  // answers and capture the text.
  return RunTextMode(options, std::cin, std::cout, TextModeSettings{.fast = options.fast});
}

}  // namespace crossroads
