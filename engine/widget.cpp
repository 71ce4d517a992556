// Interface widgets: rectangle layout (anchors, pivot, size, local scales), the hit test that
// routes a tap to the topmost shown button, and the widgets' authored fields.
#include "engine/widget.h"

#include <algorithm>

#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr Vec2 kDefaultResolution{720.0f, 1280.0f};

// A rectangle to lay children out in: the whole of it, and the part of it inside the screen's
// safe area.
struct Layout {
  ScreenRect whole;
  ScreenRect safe;
};

Layout CanvasLayout(const Canvas& canvas) {
  const CanvasArea area = canvas.Area();
  return {{Vec2{0.0f}, area.size}, {Vec2{0.0f, area.safeBottom}, Vec2{area.size.x, area.size.y - area.safeTop}}};
}

Layout LayoutOf(const SceneObject* object);

// A widget whose anchors span its parent's height (a backdrop, a fade, a screen's panel)
// covers the screen's edges and passes the safe area on to its children; any other widget is
// anchored inside its parent's safe area, so what sits at the top stays below a notch and what
// sits at the bottom above a home indicator.
Layout LayoutIn(const RectTransform& rect, const Layout& parent) {
  const bool spansHeight = rect.anchorMin.y <= 0.0f && rect.anchorMax.y >= 1.0f;
  const ScreenRect& frame = spansHeight ? parent.whole : parent.safe;
  const Vec2 origin{parent.whole.min.x, frame.min.y};
  const Vec2 span{parent.whole.Size().x, frame.Size().y};
  const Vec2 anchorLow = origin + span * rect.anchorMin;
  const Vec2 anchorHigh = origin + span * rect.anchorMax;
  const Vec2 size = (anchorHigh - anchorLow) + rect.sizeDelta;
  const Vec2 pivotAt = anchorLow + (anchorHigh - anchorLow) * rect.pivot + rect.anchoredPosition;
  const Vec2 min = pivotAt - size * rect.pivot;
  const ScreenRect whole{min, min + size};
  if (!spansHeight) return {whole, whole};
  ScreenRect safe = whole;
  safe.min.y = std::max(whole.min.y, parent.safe.min.y);
  safe.max.y = std::max(safe.min.y, std::min(whole.max.y, parent.safe.max.y));
  return {whole, safe};
}

// The rectangle `object` lays its children out in: a canvas gives its whole area, a
// rectangle its own, and an object with neither passes its parent's through.
Layout LayoutOf(const SceneObject* object) {
  for (; object; object = object->parent()) {
    if (const auto* canvas = object->GetComponent<Canvas>()) return CanvasLayout(*canvas);
    if (const auto* rect = object->GetComponent<RectTransform>()) return LayoutIn(*rect, LayoutOf(object->parent()));
  }
  const ScreenRect whole{Vec2{0.0f}, kDefaultResolution};  // not under a canvas: as if on a default one
  return {whole, whole};
}

Vec2 PivotPoint(const RectTransform& rect) {
  const ScreenRect r = rect.Rect();
  return r.min + r.Size() * rect.pivot;
}

}  // namespace

CanvasArea Canvas::Area() const { return CanvasOf(referenceResolution, object().world().screen()); }

ScreenRect RectTransform::Rect() const { return LayoutOf(&object()).whole; }

ScreenRect RectTransform::ScaledRect() const {
  ScreenRect r = Rect();
  // Innermost first: every scale is about a point fixed in the unscaled layout, so applying
  // the object's own, then its parent's, and so on composes them as the hierarchy does.
  for (const SceneObject* o = &object(); o; o = o->parent()) {
    if (o->GetComponent<Canvas>()) break;
    const auto* rect = o->GetComponent<RectTransform>();
    const Vec2 about = rect ? PivotPoint(*rect) : LayoutOf(o).whole.Center();
    const Vec2 scale{o->localScale().x, o->localScale().y};
    const Vec2 a = about + (r.min - about) * scale;
    const Vec2 b = about + (r.max - about) * scale;
    r = {glm::min(a, b), glm::max(a, b)};  // a negative scale mirrors
  }
  return r;
}

namespace {
// The buttons of `object` and its descendants, depth first in child order (drawing order): the
// last one hit is on top.
void HitButtons(const SceneObject& object, const Vec2& canvasPoint, Button*& top) {
  for (const auto& c : object.components()) {
    auto* button = dynamic_cast<Button*>(c.get());
    if (!button || !c->Alive() || !button->interactable || !object.ActiveInHierarchy()) continue;
    const auto* rect = object.GetComponent<RectTransform>();
    if (!rect) continue;
    const ScreenRect r = rect->ScaledRect();
    if (!(r.Size().x > 0.0f && r.Size().y > 0.0f) || !r.Contains(canvasPoint)) continue;
    top = button;
  }
  for (const SceneObject* child : object.children()) HitButtons(*child, canvasPoint, top);
}
}  // namespace

Button* Canvas::HitTest(const Vec2& canvasPoint) const {
  if (!object().ActiveInHierarchy()) return nullptr;
  Button* top = nullptr;
  HitButtons(object(), canvasPoint, top);
  return top;
}

Button* HitTestAll(World& world, const Vec2& canvasPoint) {
  // Lists kept from tap to tap: a tap allocates nothing.
  thread_local std::vector<SceneObject*> roots;
  thread_local std::vector<Canvas*> canvases;
  roots.clear();
  world.ForEachRoot([](SceneObject& root) { roots.push_back(&root); });
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
    canvases.clear();
    (*root)->GetComponentsInChildren(canvases);
    for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
      if (Button* hit = (*canvas)->HitTest(canvasPoint)) return hit;
    }
  }
  return nullptr;
}

Button* Tap(World& world, const Vec2& canvasPoint) {
  Button* hit = HitTestAll(world, canvasPoint);
  if (world.trace().Enabled()) {
    const SceneObject* button = hit ? &hit->object() : nullptr;
    world.trace().Record("tap", {{"x", canvasPoint.x}, {"y", canvasPoint.y}, {"button", button}});
  }
  if (hit) hit->Click();
  return hit;
}

void Button::Click() { onClick.Invoke(); }

Vec2 CenterOf(const SceneObject& widget) {
  if (const auto* rect = widget.GetComponent<RectTransform>()) return rect->ScaledRect().Center();
  Log::Warning("ui", widget.Path() + " has no RectTransform to tap");
  return Vec2{-1e6f};  // far off every canvas, so a tap there reaches nothing
}

std::span<const std::string_view> EnumNames(TextAlign) {
  static constexpr std::string_view kNames[] = {"left", "center", "right"};
  return kNames;
}

void Canvas::Describe(Schema<Canvas>& schema) { schema.Field("referenceResolution", &Canvas::referenceResolution); }

void RectTransform::Describe(Schema<RectTransform>& schema) {
  schema.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
}

void Text::Describe(Schema<Text>& schema) {
  schema.Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("align", &Text::align)
      .Field("bold", &Text::bold);
}

void Image::Describe(Schema<Image>& schema) { schema.Field("sprite", &Image::sprite).Field("color", &Image::color); }

void FigureView::Describe(Schema<FigureView>& schema) {
  schema.Field("eye", &FigureView::eye)
      .Field("target", &FigureView::target)
      .Field("fieldOfView", &FigureView::fieldOfView)
      .Field("pose", &FigureView::pose);
}

void Button::Describe(Schema<Button>& schema) {
  schema.Field("onClick", &Button::onClick).Field("interactable", &Button::interactable);
}

}  // namespace engine
