// The words on screen in play, from the level's Narration, following the game's trace as text
// mode does: an event's setup line as a subtitle from the event's start until its answers
// appear, the line of what the tapped answer led to while its consequence plays (until the next
// event or the level's end), and the event's name on the game's stage banner. The subtitle and
// the outcome keep to the answers' band at the bottom of the canvas, on a translucent dark box
// fitted to their lines: the setup line below the banner, which shows at the event's start in
// the first answer's place; the outcome in the place of the answer not taken, so it covers
// neither the chosen button (shown 3 s more) nor a head of the free area above the band.
//
// The banner's words are drawn by the shell, not the game: its own text in the place, style
// and look (grow, fade, the screen fade's dark) of the game's banner label, whose content has
// no words. Nothing here writes the game's world: it reads the trace, the HUD and the fade.
#pragma once

#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/refs.h"

namespace engine {
class Text;
struct TraceEvent;
template <class T>
class Schema;
}  // namespace engine

namespace render {
class Font;
class PoseLibrary;
class Renderer;
}  // namespace render

namespace crossroads {

class Narration;

class Subtitles : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::SceneObject> box;  // the dark box: anchored at the canvas bottom, pivot at its bottom
  engine::Ref<engine::Text> line;        // fills the box within `padding`
  engine::Ref<engine::Text> banner;      // the banner's words, placed over the game's banner label
  std::string endBanner = "The story goes on";  // the banner's words where no event is named (the level's end)
  float lowSlot = 16.0f;    // the box's bottom edge: under the banner, in the second answer's place
  float highSlot = 212.0f;  // the bottom edge above the second answer's button
  float top = 352.0f;       // no box reaches above this: the answers' band ends at 355
  int maxLines = 4;
  engine::Vec2 padding{24.0f, 8.0f};  // between the box's edges and its lines

  enum class Kind { none, setup, outcome };

  // Follows the game: attach to each session's trace. `Reset` at a new session.
  void See(const engine::TraceEvent& event);
  void Reset();

  // Places and shows the words for this frame: the box when `playing` (in play, or paused over
  // it) and `subtitlesOn`, the banner's words whenever the game's banner shows. The line is laid
  // out with the renderer's fonts; the banner takes the renderer's widget looks (grow, fade).
  void Show(bool playing, bool subtitlesOn, const render::Renderer& renderer);

  Kind kind() const { return kind_; }
  const std::string& words() const { return words_; }
  const std::string& bannerWords() const { return bannerWords_; }

  // How `text` sits in the box at the line's font size: its lines and the box's height. `fits`
  // is false when it needs more than `maxLines` or would shrink.
  struct Fit {
    int lines = 0;
    float boxHeight = 0.0f;
    bool fits = false;
  };
  Fit FitLine(const render::Font& font, std::string_view text) const;
  // The tallest box a slot allows.
  float RoomAt(float slot) const { return top - slot; }

  static void Describe(engine::Schema<Subtitles>& schema);

 private:
  void Say(Kind kind, std::string text, float slot);
  void ShowBanner(const render::PoseLibrary& poses);

  Kind kind_ = Kind::none;
  std::string words_;
  float slot_ = 0.0f;
  int event_ = -1;
  std::string bannerWords_;
  bool dirty_ = true;  // the words changed since they were placed
};

// Registers Subtitles with the content loader (harmless twice).
void RegisterSubtitleComponents();

}  // namespace crossroads
