// The page's event handlers and frame.
#include "app/web/web_page.h"

#include <emscripten/emscripten.h>  // EM_JS, emscripten_get_now
#include <emscripten/html5.h>       // events, canvas size, animation frames, WebGL contexts

#include <algorithm>
#include <cmath>
#include <cstdlib>  // free
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/web/web_services.h"
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "app/shell/subtitles.h"
#include "ui/ui_controller.h"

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
// The story in the page's text for a screen reader: the line the subtitles show (the event's
// setup, then what the answer led to) and, while they are offered, the two answers as buttons.
EM_JS(void, SpeakToPage, (const char* words, const char* first, const char* second), {
  const hooks = globalThis.crossroads;
  if (hooks && typeof hooks.speak === "function") hooks.speak(UTF8ToString(words), UTF8ToString(first), UTF8ToString(second));
});

EM_JS(void, ContextLostToPage, (), {
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  const text = "The screen's graphics were lost. Reload the page to go on: your progress is saved.";
  console.warn("crossroads: " + text);
  if (typeof hooks.onError === "function") hooks.onError(text);
});

// The safe area's top and bottom insets in CSS pixels, from the page's #safe (env(safe-area-inset-*)).
EM_JS(double, SafeInsetTop, (), {
  const safe = document.getElementById("safe");
  return safe ? parseFloat(getComputedStyle(safe).paddingTop) || 0 : 0;
});
EM_JS(double, SafeInsetBottom, (), {
  const safe = document.getElementById("safe");
  return safe ? parseFloat(getComputedStyle(safe).paddingBottom) || 0 : 0;
});

// How long a frame may spend rendering the sound bank behind the title (at least one part).
constexpr double kSoundLoadBudgetMs = 8.0;
// A still screen's own changes (a button's press, the overlay's words) are over within this.
constexpr int kSettleFrames = 60;
constexpr int kVibrateMs = 15;

// The Web Audio context under emscripten's OpenAL ("running", "suspended", "interrupted",
// "closed"), or "none" before the sound's output is open. To be freed by the caller.
EM_JS(char*, AudioContextState, (), {
  const ctx = typeof AL !== "undefined" && AL.currentCtx ? AL.currentCtx.audioCtx : null;
  const state = ctx ? String(ctx.state) : "none";
  const size = lengthBytesUTF8(state) + 1;
  const text = _malloc(size);
  stringToUTF8(state, text, size);
  return text;
});

std::string AudioState() {
  char* text = AudioContextState();
  std::string state = text ? text : "none";
  std::free(text);
  return state;
}

EM_JS(int, CanVibrate, (), { return typeof navigator.vibrate === "function" ? 1 : 0; });

// A browser vibrates only once the user has tapped the page (a touch's end, not its start):
// 0 when it would refuse now.
EM_JS(int, VibrateNow, (int ms), {
  if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return 0;
  try {
    navigator.vibrate(ms);
  } catch (e) {
  }
  return 1;
});

// The entry the back gesture pops while the game is off its title.
EM_JS(void, PushHistoryGuard, (), { history.pushState({crossroads : "play"}, ""); });
EM_JS(void, HistoryBack, (), { history.back(); });
EM_JS(int, HistoryGuardIsCurrent, (), { return history.state && history.state.crossroads === "play" ? 1 : 0; });
EM_JS(void, ListenForHistoryPops, (), {
  window.addEventListener("popstate", () => Module["_crossroads_history_popped"]());
});

const char* ScreenName(Shell::Screen screen) {
  switch (screen) {
    case Shell::Screen::title:
      return "title";
    case Shell::Screen::playing:
      return "playing";
    case Shell::Screen::paused:
      return "paused";
    case Shell::Screen::settings:
      return "settings";
    case Shell::Screen::ending:
      return "ending";
  }
  return "";
}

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
  if (event->button == 0) page->TapAtCss(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
  // After the tap: the sound it may have readied (Play) starts inside the same gesture.
  page->OnUserActivation();
  return EM_TRUE;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* user) {
  auto* page = static_cast<WebPage*>(user);
  const std::string_view key = event->key;
  if (key == "Escape") {
    // Escape is no user activation: a browser starts no sound on it.
    page->OnBack();
    return EM_TRUE;
  }
  page->OnUserActivation();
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

EM_BOOL OnWindowBlur(int, const EmscriptenFocusEvent*, void* user) {
  static_cast<WebPage*>(user)->OnBlur();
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

  const Options& options = command.options;
  scripted_ = !options.answers.empty() || options.seed.has_value();
  sound_ = ShellSound::Open(kContentDir, error);
  if (!sound_) return false;
  Shell::Hooks hooks;
  // Every session (the first, and each after Quit to title) keeps its progress and settings in
  // localStorage.
  hooks.stores = [trace = settings_.trace] {
    SessionStores stores;
    stores.prefs = std::make_unique<StoragePrefs>();
    stores.analytics = std::make_unique<PageAnalytics>();
    if (trace) stores.traceLine = PushTraceLine;
    return stores;
  };
  if (CanVibrate()) hooks.vibrate = [this] { Vibrate(); };
  hooks.screenChanged = [this](const Shell& shell) { SyncHistory(shell.screen()); };
  sound_->Hook(hooks);
  shell_ = Shell::Open(options, render::GlDialect::es30, kFontDir, !scripted_, std::move(hooks), error);
  if (!shell_) return false;
  sound_->Attach(*shell_);
  clock_ = FrameClock(options.fixedFrame ? 1.0f / static_cast<float>(std::max(options.fps, 1)) : 0.0f);
  FitDrawingBuffer();
  return true;
}

void WebPage::Start() {
  emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouchStart);
  emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouchEnd);
  emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouseDown);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyDown);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibilityChange);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnWindowBlur);
  emscripten_set_webglcontextlost_callback(kCanvas, this, EM_TRUE, OnWebGlContextLost);
  ListenForHistoryPops();
  // A reload in play leaves the page on the entry it pushed: that one serves again.
  guarded_ = HistoryGuardIsCurrent() != 0;
  SyncHistory(shell_->screen());
  clock_.Restart(emscripten_get_now() / 1000.0);
  emscripten_request_animation_frame_loop(OnAnimationFrame, this);
}

namespace {

// The canvas's CSS size, and the drawing buffer it wants: pixels at the screen's own density,
// so text and edges are as sharp as the phone shows.
struct CanvasSize {
  double cssWidth = 1.0, cssHeight = 1.0;
  int pixelWidth = 1, pixelHeight = 1;
};
CanvasSize MeasureCanvas() {
  double width = 1.0, height = 1.0;
  emscripten_get_element_css_size(WebPage::kCanvas, &width, &height);
  CanvasSize size;
  size.cssWidth = std::max(width, 1.0);
  size.cssHeight = std::max(height, 1.0);
  const double ratio = emscripten_get_device_pixel_ratio();
  size.pixelWidth = std::max(1, static_cast<int>(std::lround(size.cssWidth * ratio)));
  size.pixelHeight = std::max(1, static_cast<int>(std::lround(size.cssHeight * ratio)));
  return size;
}

}  // namespace

void WebPage::FitDrawingBuffer() {
  const CanvasSize size = MeasureCanvas();
  cssWidth_ = size.cssWidth;
  cssHeight_ = size.cssHeight;
  if (size.pixelWidth != pixelWidth_ || size.pixelHeight != pixelHeight_) {
    emscripten_set_canvas_element_size(kCanvas, size.pixelWidth, size.pixelHeight);
    pixelWidth_ = size.pixelWidth;
    pixelHeight_ = size.pixelHeight;
  }
  shell_->view().SetDrawableSize(pixelWidth_, pixelHeight_);
  // The canvas spans the page's height, so the page's insets are the canvas's.
  const double pixelsPerCss = pixelHeight_ / cssHeight_;
  shell_->view().SetSafeInsets(static_cast<float>(SafeInsetTop() * pixelsPerCss),
                               static_cast<float>(SafeInsetBottom() * pixelsPerCss));
}

namespace {

// The caption of an answer button that is up and takes taps, or "".
std::string OfferedCaption(const engine::SceneObject* button) {
  if (!button || !button->ActiveInHierarchy() || button->children().empty()) return {};
  const auto* text = button->children().front()->GetComponent<engine::Text>();
  return text ? text->text : std::string();
}

}  // namespace

void WebPage::Speak() {
  const Shell::Screen screen = shell_->screen();
  const bool inPlay = screen == Shell::Screen::playing || screen == Shell::Screen::paused;
  // The words whether or not the subtitles are drawn: a reader of the page needs them either way.
  const Subtitles* subtitles = shell_->subtitles();
  std::string words = inPlay && subtitles && subtitles->kind() != Subtitles::Kind::none ? subtitles->words() : "";
  std::string first, second;
  const UIController* hud = UIController::Instance;
  if (screen == Shell::Screen::playing && hud && hud->canChoose) {
    first = OfferedCaption(hud->chooseButton1.get());
    second = OfferedCaption(hud->chooseButton2.get());
  }
  if (words == spokenWords_ && first == spokenFirst_ && second == spokenSecond_) return;
  spokenWords_ = std::move(words);
  spokenFirst_ = std::move(first);
  spokenSecond_ = std::move(second);
  SpeakToPage(spokenWords_.c_str(), spokenFirst_.c_str(), spokenSecond_.c_str());
}

bool WebPage::TapWidget(const std::string& path) {
  CssBox box;
  if (!Locate(path, box)) return false;
  TapAtCss(box.x, box.y);
  OnUserActivation();
  return true;
}

bool WebPage::Quiet() {
  const Shell::Screen screen = shell_->screen();
  if (screen != drawnScreen_) {
    drawnScreen_ = screen;
    Wake();
  }
  if (screen != Shell::Screen::paused && screen != Shell::Screen::settings && screen != Shell::Screen::ending) return false;
  if (settledFrames_ < kSettleFrames) return false;
  // A turn or a resize wakes it (only the size: the safe insets' two style reads are skipped).
  const CanvasSize size = MeasureCanvas();
  if (size.pixelWidth != pixelWidth_ || size.pixelHeight != pixelHeight_) {
    Wake();
    return false;
  }
  return true;
}

bool WebPage::Frame(double timeMs) {
  // Browsers stop animation frames in a hidden tab; some only slow them.
  if (hidden_ || contextLost_) return EM_TRUE;
  const float frameTime = clock_.Tick(timeMs / 1000.0);
  if (firstFrameReported_ && Quiet()) {
    ++framesQuiet_;
    sound_->Update(*shell_, frameTime);
    if (!sound_->ready()) sound_->Load(kSoundLoadBudgetMs);
    return true;
  }
  ++framesDrawn_;
  ++settledFrames_;
  shell_->view().RecordFrame(clock_.measured() * 1000.0);
  shell_->Frame(frameTime);
  Speak();
  sound_->Update(*shell_, frameTime);
  FitDrawingBuffer();
  shell_->Draw(overlay_, {"WebGL 2 (browser)"});
  if (!firstFrameReported_) {
    firstFrameReported_ = true;
    FirstFrameToPage();
  } else if (!sound_->ready()) {
    // The sound is rendered behind the title, once it shows, a little every frame.
    sound_->Load(kSoundLoadBudgetMs);
  }
  return true;
}

void WebPage::TapAtCss(double x, double y) {
  Wake();
  shell_->TapAtPixel(static_cast<float>(x * pixelWidth_ / cssWidth_), static_cast<float>(y * pixelHeight_ / cssHeight_));
}

void WebPage::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  Wake();
  HoldSound();
  // A simulated player cannot tap Resume: its run only waits while the tab is hidden.
  if (hidden_ && !scripted_) shell_->FocusLost();
  if (!hidden_) clock_.Restart(emscripten_get_now() / 1000.0);
}

void WebPage::OnBlur() {
  Wake();
  if (!scripted_) shell_->FocusLost();
}

void WebPage::OnContextLost() {
  contextLost_ = true;
  HoldSound();
  if (!scripted_) shell_->FocusLost();
}

void WebPage::OnUserActivation() {
  Wake();
  // Only inside a gesture's handler may a page start or resume its audio; it is asked again at
  // every gesture until it runs (a phone may also interrupt it later).
  if (sound_->openAl() && AudioState() != "running") {
    sound_->Resume();
    ++resumes_;
  }
  if (vibratePending_) {
    vibratePending_ = false;
    if (VibrateNow(kVibrateMs)) ++vibrations_;
  }
}

void WebPage::Vibrate() {
  if (VibrateNow(kVibrateMs)) {
    ++vibrations_;
  } else {
    vibratePending_ = true;  // at the touch's end, which the browser counts as the tap
  }
}

void WebPage::OnBack() {
  Wake();
  shell_->Back();
}

void WebPage::OnHistoryPopped() {
  Wake();
  if (popsExpected_ > 0) {
    --popsExpected_;  // the page's own step back, after Quit to title
    return;
  }
  guarded_ = false;
  ownGuard_ = false;
  shell_->Back();
  SyncHistory(shell_->screen());
}

void WebPage::SyncHistory(Shell::Screen screen) {
  const bool wanted = screen != Shell::Screen::title;
  if (wanted && !guarded_) {
    PushHistoryGuard();
    guarded_ = true;
    ownGuard_ = true;
  } else if (!wanted && guarded_ && ownGuard_) {
    guarded_ = false;
    ownGuard_ = false;
    ++popsExpected_;
    HistoryBack();
  }
}

std::string WebPage::StateJson() const {
  nlohmann::json state;
  state["screen"] = ScreenName(shell_->screen());
  state["playLabel"] = shell_->PlayLabel();
  state["sound"] = {{"ready", sound_->ready()},
                    {"rendered", sound_->partsRendered()},
                    {"parts", sound_->parts()},
                    {"context", AudioState()},
                    {"resumes", resumes_}};
  const Settings& settings = shell_->settings();
  state["settings"] = {{Settings::kEffectsKey, settings.effects},
                       {Settings::kEffectsVolumeKey, settings.effectsVolume},
                       {Settings::kMusicKey, settings.music},
                       {Settings::kMusicVolumeKey, settings.musicVolume},
                       {Settings::kVibrationKey, settings.vibration},
                       {Settings::kSubtitlesKey, settings.subtitles}};
  state["vibrations"] = vibrations_;
  state["frames"] = {{"drawn", framesDrawn_}, {"quiet", framesQuiet_}};
  return state.dump();
}

bool WebPage::Locate(const std::string& path, CssBox& box) const {
  const std::size_t slash = path.find('/');
  const std::string rootName = path.substr(0, slash);
  engine::SceneObject* root = shell_->session().world().FindRoot(rootName);
  if (!root) root = shell_->menus().FindRoot(rootName);
  engine::SceneObject* widget = root && slash != std::string::npos ? root->Find(path.substr(slash + 1)) : root;
  if (!widget || !widget->ActiveInHierarchy()) return false;
  const auto* rect = widget->GetComponent<engine::RectTransform>();
  if (!rect) return false;
  const GameView& view = shell_->view();
  const engine::Vec2 pixel = view.PixelOf(engine::CenterOf(*widget));
  const engine::Vec2 size = rect->ScaledRect().Size() * view.viewport().scale;
  const double cssPerPixel = cssWidth_ / pixelWidth_;
  box = {pixel.x * cssPerPixel, pixel.y * cssPerPixel, size.x * cssPerPixel, size.y * cssPerPixel};
  return true;
}

}  // namespace crossroads::web
