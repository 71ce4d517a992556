// The shell's screens as content (content/shell.json): the title over its live backdrop, the
// pause button shown in play, the pause overlay and the settings. `Menus` shows the screen
// the shell is on, writes the settings' values into their labels and hands each button's
// click to the shell; `TitleBackdrop` turns the title's camera slowly around its scene.
#pragma once

#include <string>
#include <vector>

#include "app/shell/settings.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/refs.h"

namespace engine {
class Animator;
class Image;
class Text;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Shell;

class Menus : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::SceneObject> backdrop;     // the title's 3D scene and camera
  engine::Ref<engine::SceneObject> title;        // the title screen's widgets
  engine::Ref<engine::Text> playLabel;           // "Continue: LEVEL n" or "Play"
  engine::Ref<engine::SceneObject> pauseButton;  // shown in play
  engine::Ref<engine::SceneObject> pause;        // the pause overlay
  engine::Ref<engine::SceneObject> settings;     // the settings screen
  engine::Ref<engine::Text> effectsToggle;       // "On" / "Off" on each toggle
  engine::Ref<engine::Text> effectsVolume;       // "80"
  engine::Ref<engine::Text> musicToggle;
  engine::Ref<engine::Text> musicVolume;
  engine::Ref<engine::Text> vibrationToggle;
  engine::Ref<engine::Text> subtitlesToggle;
  engine::Vec4 onColor{0.18f, 0.49f, 0.2f, 1.0f};  // a toggle's button when on and off
  engine::Vec4 offColor{0.35f, 0.35f, 0.4f, 1.0f};

  // Set by the shell once the screens are instantiated.
  Shell* shell = nullptr;

  enum class Screen { title, play, pause, settings, none };  // none: another screen (the ending)
  // Shows the screen's widgets; the backdrop shows on the title and on settings opened there.
  void Show(Screen screen, bool backdropShown);
  void SetPlayLabel(const std::string& text);
  // Writes the settings into the labels; without vibration on the device its toggle says so.
  void ShowSettings(const Settings& s, bool canVibrate);

  // Button bindings.
  void Play_BtnClick();
  void Settings_BtnClick();
  void Pause_BtnClick();
  void Resume_BtnClick();
  void QuitToTitle_BtnClick();
  void Back_BtnClick();
  void Toggle_BtnClick(int which);  // 0 effects, 1 music, 2 vibration, 3 subtitles
  void Volume_BtnClick(int which);  // 0 effects down, 1 effects up, 2 music down, 3 music up

  static void Describe(engine::Schema<Menus>& schema);

 private:
  void ShowToggle(engine::Text* label, bool on, const char* offText = "Off");
};

class TitleBackdrop : public engine::Component {
 public:
  // Authored: the point the camera looks at, its distance and height from it, and its swing
  // about the point: at `degrees` around it (180: on its -z side, looking along +z), swinging
  // up to `swingDegrees` either way and back once every `swingSeconds` of real time.
  engine::Vec3 center{0.0f};
  float radius = 8.0f;
  float height = 3.0f;
  float lookHeight = 1.0f;
  float degrees = 180.0f;
  float swingDegrees = 20.0f;
  float swingSeconds = 40.0f;
  // What the people of the scene do, again and again: a state played every `every` seconds
  // of real time, the first time `at` seconds in.
  struct Act {
    engine::Ref<engine::Animator> animator;
    std::string state;
    float every = 8.0f;
    float at = 0.0f;
    static void Describe(engine::Schema<Act>& schema);
  };
  std::vector<Act> acts;

  void OnFirstFrame() override { Place(); }
  void OnLateFrame() override;
  static void Describe(engine::Schema<TitleBackdrop>& schema);

 private:
  void Place();
  float time_ = 0.0f;
  std::vector<float> nextAct_;
};

// Registers Menus and TitleBackdrop with the content loader (harmless twice).
void RegisterShellComponents();

}  // namespace crossroads
