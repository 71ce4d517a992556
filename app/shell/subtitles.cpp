// The words on screen in play.
#include "app/shell/subtitles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/animator.h"
#include "engine/content.h"  // Registry and the field codecs
#include "engine/scene_object.h"
#include "engine/trace.h"
#include "engine/widget.h"
#include "render/font.h"
#include "render/poses.h"
#include "render/renderer.h"
#include "ui/fade.h"
#include "ui/narration.h"
#include "ui/ui_controller.h"

namespace crossroads {

void Subtitles::See(const engine::TraceEvent& event) {
  const Narration* narration = Narration::OfLevel();
  if (event.type == "level_event") {
    event_ = static_cast<int>(event.Int("event", -1));
    Say(Kind::setup, narration ? narration->Event(event_) : std::string(), lowSlot);
  } else if (event.type == "choices") {
    if (kind_ == Kind::setup) Say(Kind::none, {}, slot_);
  } else if (event.type == "tap" && event.Has("answer") && event.Bool("accepted")) {
    const int answer = static_cast<int>(event.Int("answer", -1));
    // In the place of the answer not taken: the first answer's button stands above the second's.
    Say(Kind::outcome, narration ? narration->Outcome(event_, answer) : std::string(),
        answer == 0 ? lowSlot : highSlot);
  } else if (event.type == "stage") {
    const std::int64_t id = event.Int("id", -1);
    // A stage the level names is its event's; past them (the level's end) the banner's own words.
    const bool named = narration && id >= 0 && id < static_cast<std::int64_t>(narration->titles.size());
    bannerWords_ = named ? narration->Title(static_cast<int>(id)) : endBanner;
    // The stage past the last event is the level's end.
    const std::int64_t events = narration ? static_cast<std::int64_t>(narration->events.size()) : 0;
    if (id >= events && kind_ == Kind::outcome) Say(Kind::none, {}, slot_);
  } else if (event.type == "scene") {
    Reset();
  }
}

void Subtitles::Reset() {
  Say(Kind::none, {}, lowSlot);
  event_ = -1;
  bannerWords_ = endBanner;
}

void Subtitles::Say(Kind kind, std::string text, float slot) {
  kind_ = text.empty() ? Kind::none : kind;
  words_ = std::move(text);
  slot_ = slot;
  dirty_ = true;
}

Subtitles::Fit Subtitles::FitLine(const render::Font& font, std::string_view text) const {
  Fit fit;
  if (!line || !box) return fit;
  const auto* rect = box->GetComponent<engine::RectTransform>();
  if (!rect) return fit;
  const float width = rect->sizeDelta.x - 2.0f * padding.x;
  const float lineHeight = font.lineHeight() * line->fontSize;
  const float most = static_cast<float>(std::max(maxLines, 1)) * lineHeight;
  // Laid out as the renderer lays the line out, in the tallest box allowed; it must not shrink.
  const render::TextLayout layout = render::LayoutText(font, text, {width, most}, line->fontSize, line->align,
                                                       line->fontSize);
  fit.lines = layout.lines;
  // A hair over the lines' height, so the renderer's own layout in the box never shrinks them.
  fit.boxHeight = static_cast<float>(layout.lines) * lineHeight * 1.001f + 2.0f * padding.y;
  fit.fits = layout.fits && layout.lines <= maxLines && layout.size == line->fontSize;
  return fit;
}

void Subtitles::Show(bool playing, bool subtitlesOn, const render::Renderer& renderer) {
  object().SetActive(playing);
  if (!playing) return;
  const bool shown = subtitlesOn && kind_ != Kind::none;
  if (box) box->SetActive(shown);
  if (shown && dirty_ && line && box) {
    if (auto* rect = box->GetComponent<engine::RectTransform>()) {
      const Fit fit = FitLine(renderer.font(line->bold), words_);
      rect->sizeDelta.y = std::min(fit.boxHeight, RoomAt(slot_));
      rect->anchoredPosition.y = slot_;
    }
    line->text = words_;
    dirty_ = false;
  }
  ShowBanner(renderer.poses());
}

void Subtitles::ShowBanner(const render::PoseLibrary& poses) {
  if (!banner) return;
  const UIController* hud = UIController::Instance;
  const engine::SceneObject* stage = hud ? hud->stageInfo.get() : nullptr;
  const engine::Text* label = stage ? stage->GetComponentInChildren<engine::Text>() : nullptr;
  const auto* from = label ? label->object().GetComponent<engine::RectTransform>() : nullptr;
  auto* to = banner->object().GetComponent<engine::RectTransform>();
  const bool shown = from && to && stage->ActiveInHierarchy() && !bannerWords_.empty();
  banner->object().SetActive(shown);
  if (!shown) return;
  // In the label's place and style, with the banner's animation look about its centre.
  const engine::ScreenRect place = from->ScaledRect();
  // The banner's parent spans the canvas, so its bottom-left corner is the canvas origin.
  to->anchorMin = to->anchorMax = engine::Vec2{0.0f};
  to->pivot = engine::Vec2{0.5f};
  to->anchoredPosition = place.Center();
  to->sizeDelta = place.Size();
  float scale = 1.0f, alpha = 1.0f;
  if (const auto* animator = stage->GetComponent<engine::Animator>()) {
    const render::WidgetPose pose = poses.EvaluateWidget(*animator);
    scale = pose.scale;
    alpha = pose.alpha;
  }
  banner->object().SetLocalScale(engine::Vec3{scale, scale, 1.0f});
  // The game's fade darkens its banner as it darkens all it covers; the shell draws over it.
  float dim = 1.0f;
  if (const Fade* fade = Fade::Instance; fade && fade->panel && fade->panel->object().ActiveInHierarchy()) {
    dim = 1.0f - std::clamp(fade->panel->color.a, 0.0f, 1.0f);
  }
  const engine::Vec4& c = label->color;
  banner->color = engine::Vec4{c.r * dim, c.g * dim, c.b * dim, c.a * alpha};
  banner->fontSize = label->fontSize;
  banner->bold = label->bold;
  banner->align = label->align;
  if (banner->text != bannerWords_) banner->text = bannerWords_;
}

void Subtitles::Describe(engine::Schema<Subtitles>& schema) {
  schema.Field("box", &Subtitles::box)
      .Field("line", &Subtitles::line)
      .Field("banner", &Subtitles::banner)
      .Field("endBanner", &Subtitles::endBanner)
      .Field("lowSlot", &Subtitles::lowSlot)
      .Field("highSlot", &Subtitles::highSlot)
      .Field("top", &Subtitles::top)
      .Field("maxLines", &Subtitles::maxLines)
      .Field("padding", &Subtitles::padding);
}

void RegisterSubtitleComponents() { engine::Registry::Instance().Register<Subtitles>("Subtitles"); }

}  // namespace crossroads
