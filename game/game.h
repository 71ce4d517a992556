// Game: the controller of the main scene. At its creation step it reads the saved level,
// instantiates that level's template and derives the character and the character's level;
// during play it is the hub between the level controller and the interface (answers, choice
// meter, stages, emojis); at the end of a level it books the verdict, opens the upgrade
// reveal or the character gallery, and finally saves the next level and reloads the scene.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/refs.h"
#include "engine/sequence.h"
#include "game/level_handler.h"

namespace engine {
class SceneObject;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Character;

class Game : public engine::Component {
 public:
  static Game* Instance;

  // Authored.
  std::vector<engine::TemplateRef> levels;  // level n plays levels[n mod count]
  engine::TemplateRef emojiHappy;
  engine::TemplateRef emojiAngry;
  engine::TemplateRef emojiSad;

  // Level controllers subscribe at their first-frame step and unsubscribe at removal
  // (check Game::Instance first: at a reload Game may already be gone).
  LevelHandler OnChooseClick;
  LevelHandler SkipEvent;

  // The choice meter, within [-1, 1] after every answer.
  float chooseGood = 0.0f;
  // 0 at the start, +1 at each NextStage and once more at EndLevel; selects the meter step.
  int curStage = 0;

  int level() const { return level_; }
  int characterLevel() const { return characterLevel_; }
  int characterId() const { return characterId_; }
  int chooseId() const { return chooseId_; }
  // How many answers have been taken since this Game was created (what waits on an answer
  // watches it change).
  int answersTaken() const { return answersTaken_; }
  // The instantiated level template (nullptr when it failed to load).
  engine::SceneObject* levelObject() const;

  // Passes both captions unchanged to the HUD.
  void ShowChooseButtons(const std::string& choose1, const std::string& choose2);
  // The choice step: records the answer, raises OnChooseClick, then moves the meter by the
  // step of the stage the handlers leave behind.
  void OnChoose_BtnClick(int id);
  void NextStage();
  void EndLevel();
  void EndLevelAfterUpgrade();
  void EndLevelAfterNewCharacter();

  // Emoji reactions: a new root 2 units above the character, identity rotation; never removed
  // by Game (the template's own components see to that).
  void EmojiHappy(Character* character);
  void EmojiAngry(Character* character);
  void EmojiAngry(Character* character, float scale);
  void EmojiSad(Character* character);

  // Meter step of an answer at a stage: +-0.2, +-0.4, then +-1.0 from stage 2 on.
  static float MeterStep(int stage, int id);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Game>& schema);

 private:
  void InitLevel();
  engine::SceneObject* SpawnEmoji(const engine::TemplateRef& emoji, Character* character,
                                  const char* kind);

  engine::Sequence NextStageAnim();
  engine::Sequence EndLevelAnim();
  engine::Sequence UpgradeAnim();
  engine::Sequence NewCharacterAnim();
  engine::Sequence NextLevelAnim(bool afterUpgrade);

  int level_ = 0;
  int characterLevel_ = 0;
  int characterId_ = 0;
  int chooseId_ = 0;
  int answersTaken_ = 0;
  engine::Ref<engine::SceneObject> levelObject_;
};

}  // namespace crossroads
