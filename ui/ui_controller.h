// UIController: the heads-up display. The level caption; the two answer buttons, which grow in,
// accept exactly one tap per presentation and hand it to Game; the stage bar of three entries
// with its banner; and the entry points of the upgrade panel and the character gallery. The
// buttons use real-time waits and advance by the fixed step, so they run while time is frozen;
// the banner uses scaled waits.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/sequence.h"

namespace engine {
class SceneObject;
class Text;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class CharacterPanel;

class UIController : public engine::Component {
 public:
  static UIController* Instance;

  // Authored.
  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::SceneObject> chooseButton1;  // child 0 carries the caption's Text
  engine::Ref<engine::SceneObject> chooseButton2;
  engine::Ref<engine::SceneObject> upgradePanel;
  engine::Ref<engine::SceneObject> stages;     // children 0..2: entries with Animator "stage"
  engine::Ref<engine::SceneObject> stageInfo;  // the banner, Animator with trigger "hide"
  engine::Ref<CharacterPanel> characterPanel;

  bool canChoose = false;

  void ShowChooseButtons(const std::string& a, const std::string& b);
  void NextStage(int id);
  void Choose_BtnClick(int id);
  void ShowUpgradePanel();
  void OnUpgrade_BtnClick();
  void ShowCharacterPanel();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<UIController>& schema);

 private:
  engine::Sequence ShowChooseBtnsAnim();
  engine::Sequence ChooseBtnSetActiveAnim(engine::Ref<engine::SceneObject> btn, bool show);
  engine::Sequence NextStageAnim();
  engine::Sequence Choose_BtnClickAnim(int id);
};

}  // namespace crossroads
