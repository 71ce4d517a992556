// Interface widgets: a Canvas with a reference resolution (portrait, phone-like), rectangles
// with anchors, pivot, size and the object's local scale, text, images with a sprite and a
// colour, and buttons whose click runs an authored action list. Canvas units: origin at the
// bottom-left, y up, the reference resolution's width, and on a screen taller than it the
// screen's height at that width (engine/screen.h). A widget whose anchors span its parent's
// height covers the screen to its edges; every other widget is anchored inside the safe area
// (below a notch, above a home indicator). A tap at a canvas point reaches the
// topmost shown button whose scaled rectangle contains it (later in child order draws on top);
// a button at scale 0 receives nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/action_list.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/refs.h"
#include "engine/screen.h"

namespace engine {

template <class T>
class Schema;
class Button;

struct ScreenRect {
  Vec2 min{0.0f};  // bottom-left, canvas units
  Vec2 max{0.0f};
  bool Contains(const Vec2& p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  Vec2 Center() const { return (min + max) * 0.5f; }
  Vec2 Size() const { return max - min; }
};

class Canvas : public Component {
 public:
  Vec2 referenceResolution{720.0f, 1280.0f};

  // Its size and safe area on the world's screen, canvas units.
  CanvasArea Area() const;
  // Topmost shown, interactable button under the point; nullptr when none.
  Button* HitTest(const Vec2& canvasPoint) const;
  static void Describe(Schema<Canvas>& schema);
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};  // fractions of the parent rectangle
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f};  // pivot offset from the anchor point(s), canvas units
  Vec2 sizeDelta{100.0f, 100.0f};  // size beyond the anchors' span

  void SetAnchors(const Vec2& min, const Vec2& max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Rectangle in canvas units before and after the local scales of this object and its
  // ancestors (scaled about each pivot).
  ScreenRect Rect() const;
  ScreenRect ScaledRect() const;
  static void Describe(Schema<RectTransform>& schema);
};

enum class TextAlign { left, center, right };
// Value names for content ("left", "center", "right").
std::span<const std::string_view> EnumNames(TextAlign);

class Text : public Component {
 public:
  std::string text;
  float fontSize = 40.0f;  // canvas units; the renderer shrinks text to fit its rectangle
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  TextAlign align = TextAlign::center;
  bool bold = false;
  static void Describe(Schema<Text>& schema);
};

class Image : public Component {
 public:
  SpriteRef sprite;  // empty: a plain rectangle in `color`
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  static void Describe(Schema<Image>& schema);
};

// A figure of the scene drawn inside this widget's rectangle as a portrait: the subtree of
// `figure`, seen from `eye` toward `target` (both in the figure's own axes, through a lens of
// `fieldOfView` degrees, vertical), in the first key of the pose `pose`; the objects of `shown`
// are drawn shown and those of `hidden` hidden, whatever their own flags, and the figure's own
// object is drawn even when it is hidden. Drawing only: nothing of the figure changes. The
// game fills `figure` and the two lists; content gives the lens.
class FigureView : public Component {
 public:
  Vec3 eye{0.0f, 1.4f, 3.0f};
  Vec3 target{0.0f, 1.2f, 0.0f};
  float fieldOfView = 34.0f;
  std::string pose = "idle";
  Ref<SceneObject> figure;
  std::vector<Ref<SceneObject>> shown;
  std::vector<Ref<SceneObject>> hidden;
  static void Describe(Schema<FigureView>& schema);
};

class Button : public Component {
 public:
  ActionList onClick;
  bool interactable = true;
  // Runs the click actions (the tap already passed the hit test).
  void Click();
  static void Describe(Schema<Button>& schema);
};

// Canvases of the world, top to bottom; taps go to the first that has a button at the point.
Button* HitTestAll(World& world, const Vec2& canvasPoint);
// Delivers a tap: traces it ("tap" with the button's path, or none) and clicks the button.
Button* Tap(World& world, const Vec2& canvasPoint);
// Canvas-unit centre of a widget's scaled rectangle (the simulated player taps there).
Vec2 CenterOf(const SceneObject& widget);

}  // namespace engine
