// The shell's screens.
#include "app/shell/menus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/shell/shell.h"
#include "engine/animator.h"
#include "engine/content.h"  // Registry and the field codecs
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {

// Switches the shell's screens, writes the settings on their labels and moves the title's
// backdrop. Show derives the four screen objects from one Screen value, so at most one of them is
// on, while the backdrop has its own flag and can stay behind any of them. Button presses only go
// to the shell; a label changes when ShowSettings or SetPlayLabel is called with the new state.
// TitleBackdrop works apart from this, advancing its own time each late frame to start the acts
// and then place its object.
void Menus::Show(Screen screen, bool backdropShown) {
  auto show = [](const engine::Ref<engine::SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
  };
  show(backdrop, backdropShown);
  show(title, screen == Screen::title);
  show(pauseButton, screen == Screen::play);
  show(pause, screen == Screen::pause);
  show(settings, screen == Screen::settings);
}

void Menus::SetPlayLabel(const std::string& text) {
  if (playLabel) playLabel->text = text;
}

// `offText` replaces "Off" where another word is needed. The colour is set only if the label's
// direct parent carries the Image, so the label has to sit right under its button.
void Menus::ShowToggle(engine::Text* label, bool on, const char* offText) {
  if (!label) return;
  label->text = on ? "On" : offText;
  // The label sits on its button: the button's colour says it too.
  if (engine::SceneObject* button = label->object().parent()) {
    if (auto* image = button->GetComponent<engine::Image>()) image->color = on ? onColor : offColor;
  }
}

void Menus::ShowSettings(const Settings& s, bool canVibrate) {
  ShowToggle(effectsToggle.get(), s.effects);
  if (effectsVolume) effectsVolume->text = std::to_string(s.effectsVolume);
  ShowToggle(musicToggle.get(), s.music);
  if (musicVolume) musicVolume->text = std::to_string(s.musicVolume);
  if (canVibrate) {
    ShowToggle(vibrationToggle.get(), s.vibration);
  } else {
    // Where vibration is impossible the toggle reads as off whatever the player's setting says;
    // the setting itself is left as it was.
    ShowToggle(vibrationToggle.get(), false, "None here");
  }
  ShowToggle(subtitlesToggle.get(), s.subtitles);
}

void Menus::Play_BtnClick() {
  if (shell) shell->Play();
}
void Menus::Settings_BtnClick() {
  if (shell) shell->OpenSettings();
}
void Menus::Pause_BtnClick() {
  if (shell) shell->Pause();
}
void Menus::Resume_BtnClick() {
  if (shell) shell->Resume();
}
void Menus::QuitToTitle_BtnClick() {
  if (shell) shell->QuitToTitle();
}
void Menus::Back_BtnClick() {
  if (shell) shell->CloseSettings();
}
// The number is passed on as it is, and the shell decides which setting it means.
void Menus::Toggle_BtnClick(int which) {
  if (shell) shell->ToggleSetting(which);
}
void Menus::Volume_BtnClick(int which) {
  if (shell) shell->StepVolume(which);
}

void Menus::Describe(engine::Schema<Menus>& schema) {
  schema.Field("backdrop", &Menus::backdrop)
      .Field("title", &Menus::title)
      .Field("playLabel", &Menus::playLabel)
      .Field("pauseButton", &Menus::pauseButton)
      .Field("pause", &Menus::pause)
      .Field("settings", &Menus::settings)
      .Field("effectsToggle", &Menus::effectsToggle)
      .Field("effectsVolume", &Menus::effectsVolume)
      .Field("musicToggle", &Menus::musicToggle)
      .Field("musicVolume", &Menus::musicVolume)
      .Field("vibrationToggle", &Menus::vibrationToggle)
      .Field("subtitlesToggle", &Menus::subtitlesToggle)
      .Field("onColor", &Menus::onColor)
      .Field("offColor", &Menus::offColor)
      .Op("Play_BtnClick", &Menus::Play_BtnClick)
      .Op("Settings_BtnClick", &Menus::Settings_BtnClick)
      .Op("Pause_BtnClick", &Menus::Pause_BtnClick)
      .Op("Resume_BtnClick", &Menus::Resume_BtnClick)
      .Op("QuitToTitle_BtnClick", &Menus::QuitToTitle_BtnClick)
      .Op("Back_BtnClick", &Menus::Back_BtnClick)
      .Op("Toggle_BtnClick", &Menus::Toggle_BtnClick)
      .Op("Volume_BtnClick", &Menus::Volume_BtnClick);
}

void TitleBackdrop::OnLateFrame() {
  time_ += world().clock().realDeltaTime();
  // Builds the schedule on the first frame, and again from each act's `at` if the number of acts
  // changes; time_ is not reset then.
  if (nextAct_.size() != acts.size()) {
    nextAct_.clear();
    for (const Act& act : acts) nextAct_.push_back(act.at);
  }
  for (std::size_t i = 0; i < acts.size(); ++i) {
    if (time_ < nextAct_[i]) continue;
    // Counting from the due time rather than from time_ keeps a late frame from shifting later
    // starts: `at` 2 and `every` 5 give 2, 7, 12. The floor of 0.5 keeps a zero or negative
    // `every` from leaving the act due on every frame. After a long frame an act catches up by one
    // start per frame.
    nextAct_[i] += std::max(acts[i].every, 0.5f);
    if (engine::Animator* animator = acts[i].animator.get()) animator->Play(acts[i].state);
  }
  Place();
}

void TitleBackdrop::Place() {
  constexpr float kPi = std::numbers::pi_v<float>;
  // The swing is a sine between -1 and 1 with a period of swingSeconds; zero or less holds the
  // object still and avoids the division.
  const float swing = swingSeconds > 0.0f ? std::sin(2.0f * kPi * time_ / swingSeconds) : 0.0f;
  // With `degrees` 0, swingDegrees 10 and swingSeconds 40, the angle is 10 degrees at 10 seconds,
  // 0 at 20 and -10 at 30.
  const float a = (degrees + swingDegrees * swing) * kPi / 180.0f;
  // Angle 0 stands on the +z side of `center` and 90 degrees on the +x side. `radius` is measured
  // horizontally, so `height` adds to the real distance.
  const engine::Vec3 eye = center + engine::Vec3{std::sin(a) * radius, height, std::cos(a) * radius};
  object().SetPosition(eye);
  // The direction runs from the eye to a point lookHeight above `center`, so it is worked out anew
  // as the eye moves.
  object().SetRotation(engine::LookRotation(center + engine::Vec3{0.0f, lookHeight, 0.0f} - eye));
}

void TitleBackdrop::Describe(engine::Schema<TitleBackdrop>& schema) {
  schema.Field("center", &TitleBackdrop::center)
      .Field("radius", &TitleBackdrop::radius)
      .Field("height", &TitleBackdrop::height)
      .Field("lookHeight", &TitleBackdrop::lookHeight)
      .Field("degrees", &TitleBackdrop::degrees)
      .Field("swingDegrees", &TitleBackdrop::swingDegrees)
      .Field("swingSeconds", &TitleBackdrop::swingSeconds)
      .Field("acts", &TitleBackdrop::acts);
}

void TitleBackdrop::Act::Describe(engine::Schema<Act>& schema) {
  schema.Field("animator", &Act::animator).Field("state", &Act::state).Field("every", &Act::every).Field("at", &Act::at);
}

void RegisterShellComponents() {
  auto& registry = engine::Registry::Instance();
  registry.Register<Menus>("Menus");
  registry.Register<TitleBackdrop>("TitleBackdrop");
}

}  // namespace crossroads
