// The page's event handlers and frame.
#include "app/web/web_page.h"

#include <emscripten/emscripten.h>  // EM_JS, emscripten_get_now
#include <emscripten/html5.h>       // events, canvas size, animation frames, WebGL contexts

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/core/session.h"
#include "app/web/web_services.h"
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads::web {

namespace {

constexpr const char* kFontDir = "/fonts";        // the subset fonts packed with the page
constexpr const char* kContentDir = "/content";   // the content packed with the page

// Tells the page the first frame is drawn (it hides the loading line and notes the time).
EM_JS(void, FirstFrameToPage, (), {
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  hooks.firstFrameMs = performance.now();
  if (typeof hooks.onFirstFrame === "function") hooks.onFirstFrame();
});

// A phone may take the GPU from a page (memory pressure, a long time in the background).
EM_JS(void, ContextLostToPage, (), {
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  const text = "The screen's graphics were lost. Reload the page to go on: your progress is saved.";
  console.warn("crossroads: " + text);
  if (typeof hooks.onError === "function") hooks.onError(text);
});

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1; };
    if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c == '+' ? ' ' : c);
    }
  }
  return out;
}

EM_BOOL OnAnimationFrame(double time, void* page) { return static_cast<WebPage*>(page)->Frame(time); }

EM_BOOL OnTouchStart(int, const EmscriptenTouchEvent* event, void* user) {
  auto* page = static_cast<WebPage*>(user);
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (touch.isChanged) page->TapAtCss(static_cast<double>(touch.targetX), static_cast<double>(touch.targetY));
  }
  // Handled: no emulated mouse events (they would tap twice), no scrolling or zooming.
  return EM_TRUE;
}

EM_BOOL OnTouchEnd(int, const EmscriptenTouchEvent*, void* user) {
  // A touch's end, not its start, is what lets a page start sound.
  static_cast<WebPage*>(user)->OnUserActivation();
  return EM_TRUE;
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* event, void* user) {
  auto* page = static_cast<WebPage*>(user);
  page->OnUserActivation();
  if (event->button == 0) page->TapAtCss(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
  return EM_TRUE;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* user) {
  auto* page = static_cast<WebPage*>(user);
  page->OnUserActivation();
  const std::string_view key = event->key;
  if (key == "Escape") {
    page->OnBack();
    return EM_TRUE;
  }
  if (key == "F1" && !event->repeat) {
    page->ToggleOverlay();
    return EM_TRUE;
  }
  return EM_FALSE;  // the browser's own keys (reload, zoom) keep working
}

EM_BOOL OnWebGlContextLost(int, const void*, void* user) {
  // The renderer's buffers and shaders are gone with the context; the game waits, paused, with
  // its progress saved as it was made, until the page is loaded again.
  static_cast<WebPage*>(user)->OnContextLost();
  ContextLostToPage();
  return EM_TRUE;
}

EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  static_cast<WebPage*>(user)->SetHidden(event->hidden != 0);
  return EM_FALSE;
}

}  // namespace

PageCommand ParsePageQuery(const std::string& query) {
  PageCommand command;
  std::vector<std::string> args = {"crossroads", "play", "--window"};
  std::string_view rest = query;
  if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string name = PercentDecoded(pair.substr(0, eq));
    const bool hasValue = eq != std::string_view::npos;
    const std::string value = hasValue ? PercentDecoded(pair.substr(eq + 1)) : std::string();
    if (name == "trace") {
      command.settings.trace = true;
    } else if (name == "overlay") {
      command.settings.overlay = true;
    } else if (name == "fixed-frame" || name == "verbose") {
      args.push_back("--" + name);
    } else if (name == "answers" || name == "seed" || name == "fps" || name == "fixed-step") {
      args.push_back("--" + name);
      if (hasValue) args.push_back(value);
    } else {
      command.error = "unknown page option \"" + name +
                      "\" (the page takes answers, seed, fps, fixed-step, fixed-frame, verbose, trace, overlay)";
      return command;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const ParsedCommand parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (parsed.kind != ParsedCommand::Kind::run) {
    command.error = parsed.kind == ParsedCommand::Kind::error ? parsed.text : "the page takes no --help";
    return command;
  }
  command.options = parsed.options;
  command.options.contentDir = kContentDir;
  return command;
}

bool WebPage::Open(const PageCommand& command, std::string& error) {
  settings_ = command.settings;
  overlay_ = settings_.overlay;
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;  // an opaque canvas: nothing of the page shows through
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;  // as the window draws
  contextHandle_ = static_cast<int>(emscripten_webgl_create_context(kCanvas, &attributes));
  if (contextHandle_ <= 0) {
    error = "page: this browser has no WebGL 2";
    return false;
  }
  emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(contextHandle_));

  SessionStores stores;
  stores.prefs = std::make_unique<StoragePrefs>();
  stores.analytics = std::make_unique<PageAnalytics>();
  if (settings_.trace) stores.traceLine = PushTraceLine;
  view_ = GameView::Open(command.options, render::GlDialect::es30, kFontDir, error, std::move(stores));
  if (!view_) return false;
  clock_ = FrameClock(command.options.fixedFrame ? 1.0f / static_cast<float>(std::max(command.options.fps, 1)) : 0.0f);
  FitDrawingBuffer();
  return true;
}

void WebPage::Start() {
  emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouchStart);
  emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouchEnd);
  emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouseDown);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyDown);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibilityChange);
  emscripten_set_webglcontextlost_callback(kCanvas, this, EM_TRUE, OnWebGlContextLost);
  clock_.Restart(emscripten_get_now() / 1000.0);
  emscripten_request_animation_frame_loop(OnAnimationFrame, this);
}

void WebPage::FitDrawingBuffer() {
  double width = 1.0, height = 1.0;
  emscripten_get_element_css_size(kCanvas, &width, &height);
  cssWidth_ = std::max(width, 1.0);
  cssHeight_ = std::max(height, 1.0);
  // Pixels at the screen's own density, so text and edges are as sharp as the phone shows.
  const double ratio = emscripten_get_device_pixel_ratio();
  const int pixelWidth = std::max(1, static_cast<int>(std::lround(cssWidth_ * ratio)));
  const int pixelHeight = std::max(1, static_cast<int>(std::lround(cssHeight_ * ratio)));
  if (pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_) {
    emscripten_set_canvas_element_size(kCanvas, pixelWidth, pixelHeight);
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
  }
  view_->SetDrawableSize(pixelWidth_, pixelHeight_);
}

bool WebPage::Frame(double timeMs) {
  // Browsers stop animation frames in a hidden tab; some only slow them.
  if (hidden_ || contextLost_) return EM_TRUE;
  const float frameTime = clock_.Tick(timeMs / 1000.0);
  view_->RecordFrame(clock_.measured() * 1000.0);
  view_->Step(frameTime);
  FitDrawingBuffer();
  view_->Draw(overlay_, {"WebGL 2 (browser)"});
  if (!firstFrameReported_) {
    firstFrameReported_ = true;
    FirstFrameToPage();
  }
  return true;
}

void WebPage::TapAtCss(double x, double y) {
  view_->TapAtPixel(static_cast<float>(x * pixelWidth_ / cssWidth_), static_cast<float>(y * pixelHeight_ / cssHeight_));
}

void WebPage::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  view_->SetPaused(hidden_ || contextLost_);
  // Sound pauses and resumes with the game here.
  if (!hidden_) clock_.Restart(emscripten_get_now() / 1000.0);
}

void WebPage::OnContextLost() {
  contextLost_ = true;
  view_->SetPaused(true);
}

void WebPage::OnUserActivation() {
  // Sound resumes here: a browser lets a page start its audio only inside a user gesture.
}

void WebPage::OnBack() {
  // The pause screen opens here. Until there is one, Escape leaves the game as it is: a page
  // cannot close its own tab.
}

bool WebPage::Locate(const std::string& path, CssBox& box) const {
  const std::size_t slash = path.find('/');
  engine::SceneObject* root = view_->session().world().FindRoot(path.substr(0, slash));
  engine::SceneObject* widget = root && slash != std::string::npos ? root->Find(path.substr(slash + 1)) : root;
  if (!widget || !widget->ActiveInHierarchy()) return false;
  const auto* rect = widget->GetComponent<engine::RectTransform>();
  if (!rect) return false;
  const engine::Vec2 pixel = view_->PixelOf(engine::CenterOf(*widget));
  const engine::Vec2 size = rect->ScaledRect().Size() * view_->viewport().scale;
  const double cssPerPixel = cssWidth_ / pixelWidth_;
  box = {pixel.x * cssPerPixel, pixel.y * cssPerPixel, size.x * cssPerPixel, size.y * cssPerPixel};
  return true;
}

}  // namespace crossroads::web
