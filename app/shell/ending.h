// The ending screen (content/ending_screen.json, placed in shell.json): once the last
// character's gallery has said the story is complete, a card per character with its verdict
// and how it turned out (the words of content/ending.json), then "Play again", which asks
// before the characters are reset, and "Title". It only shows: the shell makes the new story.
#pragma once

#include <string>
#include <vector>

#include "app/core/story_end.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/refs.h"

namespace engine {
class FigureView;
class Image;
class Prefs;
class Text;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Shell;
class UpgradeCharacter;

class EndingScreen : public engine::Component {
 public:
  // One character's card.
  struct Card {
    engine::Ref<engine::Text> name;
    engine::Ref<engine::Text> verdict;  // on the badge
    engine::Ref<engine::Image> badge;   // coloured by the verdict
    engine::Ref<engine::Image> frame;   // around the figure, coloured by the verdict too
    engine::Ref<engine::Text> levels;   // "4 of 5 levels good"
    engine::Ref<engine::Text> line;     // how the character turned out
    engine::Ref<engine::FigureView> figure;  // the character as it ended, in its upgrades
    static void Describe(engine::Schema<Card>& schema);
  };

  // Authored.
  engine::Ref<EndingWords> words;
  engine::Ref<engine::Text> heading;
  std::vector<Card> cards;  // one per character
  engine::Ref<engine::SceneObject> confirm;  // the question before a new story, over the cards
  engine::Ref<engine::Text> question;
  engine::Ref<engine::Text> problem;  // why the new story could not be saved
  engine::Vec4 goodColor{0.18f, 0.49f, 0.2f, 1.0f};
  engine::Vec4 badColor{0.56f, 0.23f, 0.23f, 1.0f};
  std::string playLabel = "The ending";  // the title's play button once the story is complete
  std::string resetFailed = "The new story could not be saved, so nothing changed:";
  // Real seconds the gallery's last word stays on screen before the ending.
  float afterGallerySeconds = 4.0f;

  // Set by the shell once the screens are instantiated.
  Shell* shell = nullptr;

  // Shows or hides the screen; it always opens on the cards, not on the question.
  void Show(bool shown);
  // The cards, from `endings`; each figure is the player's `model` (nullptr: none) dressed as
  // that character from its record in `prefs`.
  void Fill(const std::vector<CharacterEnding>& endings, const UpgradeCharacter* model, const engine::Prefs& prefs);
  void Ask(bool asking);
  bool asking() const;
  void ShowProblem(const std::string& why);

  // Button bindings.
  void PlayAgain_BtnClick();
  void Title_BtnClick();
  void Yes_BtnClick();
  void No_BtnClick();

  static void Describe(engine::Schema<EndingScreen>& schema);
};

// Registers EndingScreen with the content loader (harmless twice).
void RegisterEndingComponents();

}  // namespace crossroads
