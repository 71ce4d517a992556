// The end of the story: its words, the characters' endings and the new story's reset.
#include "app/core/story_end.h"

#include <algorithm>
#include <utility>

#include "engine/content.h"  // the loader, and the field codecs for Describe
#include "engine/prefs.h"
#include "engine/register_engine.h"
#include "engine/scene_object.h"
#include "engine/world.h"
#include "game/saved_progress.h"

namespace crossroads {

// CheckEndingWords names these same fields in its messages, so a field renamed here needs its new
// name there too.
void EndingWords::Character::Describe(engine::Schema<Character>& schema) {
  schema.Field("name", &Character::name).Field("good", &Character::good).Field("bad", &Character::bad);
}

void EndingWords::Describe(engine::Schema<EndingWords>& schema) {
  schema.Field("heading", &EndingWords::heading)
      .Field("goodWord", &EndingWords::goodWord)
      .Field("badWord", &EndingWords::badWord)
      .Field("newStoryQuestion", &EndingWords::newStoryQuestion)
      .Field("levelsGood", &EndingWords::levelsGood)
      .Field("characters", &EndingWords::characters);
}

// LoadEndingText calls this before it instantiates the file, so that the loader knows the
// component by this name.
void RegisterStoryEndComponents() { engine::Registry::Instance().Register<EndingWords>("EndingWords"); }

// Stops at the first fault: the single words, then the number of characters, then each character's
// texts. `levelsGood` is not checked, because leaving it empty is how content says nothing about
// the count.
std::optional<std::string> CheckEndingWords(const EndingWords& words, const std::string& file) {
  const std::string where = "content: " + file + ": " + words.object().Path() + ": EndingWords: ";
  for (const auto& [field, text] : {std::pair{"heading", &words.heading}, {"goodWord", &words.goodWord},
                                    {"badWord", &words.badWord}, {"newStoryQuestion", &words.newStoryQuestion}}) {
    if (text->empty()) return where + "`" + field + "` is empty (the ending says it)";
  }
  // The count must match exactly, since SummarizeStory pairs words with characters by index alone.
  if (words.characters.size() != static_cast<std::size_t>(saved::kCharacters)) {
    return where + "`characters`: " + std::to_string(words.characters.size()) + " entries; the story has " +
           std::to_string(saved::kCharacters) + " characters";
  }
  for (std::size_t i = 0; i < words.characters.size(); ++i) {
    const EndingWords::Character& c = words.characters[i];
    for (const auto& [field, text] : {std::pair{"name", &c.name}, {"good", &c.good}, {"bad", &c.bad}}) {
      if (text->empty()) {
        return where + "`characters[" + std::to_string(i) + "]." + field + "` is empty (the ending says it)";
      }
    }
  }
  return std::nullopt;
}

// The values go in by position, in the order EndingText declares its members. The first five are
// all strings, so a swapped pair would still compile and show the wrong words.
EndingText TextOf(const EndingWords& words) {
  return EndingText{words.heading,          words.goodWord,   words.badWord,
                    words.newStoryQuestion, words.levelsGood, words.characters};
}

std::optional<EndingText> LoadEndingText(const std::filesystem::path& contentDir, std::string& error) {
  engine::RegisterEngineComponents();
  RegisterStoryEndComponents();
  // Declared before the scratch world, and so destroyed after it: the world holds a pointer to
  // this loader.
  engine::ContentLoader loader(contentDir);
  // A world of its own: reading the words makes nothing in the game's.
  engine::World scratch;
  scratch.SetTemplateSource(&loader);
  // Points into the scratch world, so it must not outlive this function; TextOf copies the strings
  // out before the world goes.
  const EndingWords* words = nullptr;
  try {
    engine::SceneObject* root = loader.InstantiateOrThrow(scratch, kEndingWordsFile);
    words = root ? root->GetComponentInChildren<EndingWords>() : nullptr;
  } catch (const engine::ContentError& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!words) {
    error = std::string("content: ") + kEndingWordsFile + ": no EndingWords component";
    return std::nullopt;
  }
  if (auto fault = CheckEndingWords(*words, kEndingWordsFile)) {
    error = *fault;
    return std::nullopt;
  }
  return TextOf(*words);
}

// The saved level alone does not tell, since it already stands at the last level while that one is
// still to be played. The booked bit of the last character's last level (bits count from 0) shows
// that it was finished.
bool StoryComplete(const engine::Prefs& prefs) {
  constexpr int kLastCharacter = saved::kCharacters - 1;
  return prefs.GetInt(saved::kLevelKey) >= saved::kLastLevel &&
         (prefs.GetInt(saved::BookedKey(kLastCharacter)) & saved::BookedBit(saved::kLevelsPerCharacter - 1)) != 0;
}

// Gives one entry per character whatever the save holds. A tally of 0 counts as bad.
std::vector<CharacterEnding> SummarizeStory(const engine::Prefs& prefs, const EndingText& text) {
  std::vector<CharacterEnding> endings;
  for (int c = 0; c < saved::kCharacters; ++c) {
    CharacterEnding ending;
    ending.character = c;
    const std::int32_t tally = prefs.GetInt(saved::VerdictKey(c));
    ending.good = tally > 0;
    // With all five levels booked once each, the tally tells how many were good.
    const std::int32_t booked = prefs.GetInt(saved::BookedKey(c));
    bool allBooked = true;
    for (int l = 0; l < saved::kLevelsPerCharacter; ++l) allBooked = allBooked && (booked & saved::BookedBit(l)) != 0;
    // Each booked level moved the tally up or down by one, so five levels leave an odd number from
    // -5 to 5. With any other tally, or a level not booked, `goodLevels` stays -1 and `levels`
    // empty.
    if (allBooked && tally >= -saved::kLevelsPerCharacter && tally <= saved::kLevelsPerCharacter &&
        (tally + saved::kLevelsPerCharacter) % 2 == 0) {
      // The tally is good minus bad and the two add up to 5: a tally of 3 gives (3 + 5) / 2 = 4
      // good levels, and -5 gives 0.
      ending.goodLevels = (tally + saved::kLevelsPerCharacter) / 2;
      ending.levels = text.levelsGood;
      // Only the first "{n}" is replaced; words without one are shown as they stand.
      if (const auto at = ending.levels.find("{n}"); at != std::string::npos) {
        ending.levels.replace(at, 3, std::to_string(ending.goodLevels));
      }
    }
    ending.verdict = ending.good ? text.goodWord : text.badWord;
    // An EndingText that did not pass CheckEndingWords may be short; the name and line then stay
    // empty.
    if (static_cast<std::size_t>(c) < text.characters.size()) {
      const EndingWords::Character& words = text.characters[static_cast<std::size_t>(c)];
      ending.name = words.name;
      ending.line = ending.good ? words.good : words.bad;
    }
    endings.push_back(std::move(ending));
  }
  return endings;
}

std::string StartNewStory(engine::Prefs& prefs) {
  std::vector<std::pair<std::string, std::int32_t>> zeros{{saved::kLevelKey, 0}};
  for (int c = 0; c < saved::kCharacters; ++c) {
    zeros.emplace_back(saved::VerdictKey(c), 0);
    zeros.emplace_back(saved::BookedKey(c), 0);
  }
  for (int n = 0; n < saved::kUpgradeSlots; ++n) zeros.emplace_back(saved::UpgradeKey(n), 0);
  // Progress keys beyond the story's (an older or edited save), integers or not, go too.
  auto listed = [&zeros](const std::string& key) {
    return std::any_of(zeros.begin(), zeros.end(), [&key](const auto& z) { return z.first == key; });
  };
  for (const auto& [key, value] : prefs.values()) {
    if (saved::IsProgressKey(key) && !listed(key)) zeros.emplace_back(key, 0);
  }
  for (const auto& [key, raw] : prefs.kept()) {
    if (saved::IsProgressKey(key) && !listed(key)) zeros.emplace_back(key, 0);
  }
  // The loops above only collect keys, so the store is not changed while it is being walked, and
  // everything goes out in this one write.
  prefs.SetInts(zeros);
  return prefs.saveProblem();
}

}  // namespace crossroads
