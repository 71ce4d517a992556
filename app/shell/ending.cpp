// The ending screen.
#include "app/shell/ending.h"

#include "app/shell/shell.h"
#include "engine/content.h"  // Registry and the field codecs
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "ui/gallery_portrait.h"

namespace crossroads {

// Fills the end-of-story cards and passes each button press on to the shell, which decides what
// follows. Fill writes the fixed words and one card per ending, while Show switches the whole
// object and closes the question through Ask, whether it opens or hides. Ask also clears the
// problem text, so ShowProblem has to come after it or its message is wiped.
void EndingScreen::Show(bool shown) {
  object().SetActive(shown);
  Ask(false);
}

void EndingScreen::Fill(const std::vector<CharacterEnding>& endings, const UpgradeCharacter* model,
                        const engine::Prefs& prefs) {
  // Without `words`, the heading and the question keep the text they already had.
  if (EndingWords* w = words.get()) {
    if (heading) heading->text = w->heading;
    if (question) question->text = w->newStoryQuestion;
  }
  // Cards and endings are paired by index. With 3 cards and 2 endings the third card is emptied
  // but not hidden, and endings past the last card are not shown.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    const CharacterEnding* ending = i < endings.size() ? &endings[i] : nullptr;
    if (card.name) card.name->text = ending ? ending->name : std::string();
    if (card.verdict) card.verdict->text = ending ? ending->verdict : std::string();
    // A card without an ending takes badColor too.
    const engine::Vec4 verdictColor = ending && ending->good ? goodColor : badColor;
    if (card.badge) card.badge->color = verdictColor;
    if (card.frame) card.frame->color = verdictColor;
    if (card.line) card.line->text = ending ? ending->line : std::string();
    if (card.levels) card.levels->text = ending ? ending->levels : std::string();
    if (engine::FigureView* figure = card.figure.get()) {
      if (model && ending) {
        DressPortrait(*figure, *model, prefs, ending->character, /*ownSlots=*/false);
      } else {
        // Fill can run again on the same cards, so a figure from an earlier call must not stay on
        // a card that now has no ending or no model.
        figure->figure = nullptr;
      }
    }
  }
}

void EndingScreen::Ask(bool asking) {
  if (confirm) confirm->SetActive(asking);
  if (problem) problem->text.clear();
}

// The scene object itself holds this state, so there is no flag to keep in step; without `confirm`
// the answer is false even after Ask(true).
bool EndingScreen::asking() const { return confirm && confirm->activeSelf(); }

void EndingScreen::ShowProblem(const std::string& why) {
  // `why` comes without a full stop: "disk full" ends the line as "nothing changed: disk full."
  if (problem) problem->text = resetFailed + " " + why + ".";
}

void EndingScreen::PlayAgain_BtnClick() {
  if (shell) shell->AskNewStory();
}
void EndingScreen::Title_BtnClick() {
  if (shell) shell->EndingToTitle();
}
void EndingScreen::Yes_BtnClick() {
  if (shell) shell->StartNewStory();
}
void EndingScreen::No_BtnClick() {
  if (shell) shell->CancelNewStory();
}

void EndingScreen::Card::Describe(engine::Schema<Card>& schema) {
  schema.Field("name", &Card::name)
      .Field("verdict", &Card::verdict)
      .Field("badge", &Card::badge)
      .Field("frame", &Card::frame)
      .Field("levels", &Card::levels)
      .Field("line", &Card::line)
      .Field("figure", &Card::figure);
}

void EndingScreen::Describe(engine::Schema<EndingScreen>& schema) {
  schema.Field("words", &EndingScreen::words)
      .Field("heading", &EndingScreen::heading)
      .Field("cards", &EndingScreen::cards)
      .Field("confirm", &EndingScreen::confirm)
      .Field("question", &EndingScreen::question)
      .Field("problem", &EndingScreen::problem)
      .Field("goodColor", &EndingScreen::goodColor)
      .Field("badColor", &EndingScreen::badColor)
      .Field("playLabel", &EndingScreen::playLabel)
      .Field("resetFailed", &EndingScreen::resetFailed)
      .Field("afterGallerySeconds", &EndingScreen::afterGallerySeconds)
      .Op("PlayAgain_BtnClick", &EndingScreen::PlayAgain_BtnClick)
      .Op("Title_BtnClick", &EndingScreen::Title_BtnClick)
      .Op("Yes_BtnClick", &EndingScreen::Yes_BtnClick)
      .Op("No_BtnClick", &EndingScreen::No_BtnClick);
}

void RegisterEndingComponents() { engine::Registry::Instance().Register<EndingScreen>("EndingScreen"); }

}  // namespace crossroads
