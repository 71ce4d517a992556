// The browser page's program: the options from the page's address, the page opened on its
// canvas, then the browser's animation frames drive it. A failure is shown on the page.
#include <emscripten/emscripten.h>  // EM_JS, EMSCRIPTEN_KEEPALIVE

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/core/session.h"
#include "app/web/web_page.h"
#include "engine/scene_object.h"
#include "ui/ui_controller.h"
#include "engine/world.h"

namespace {

std::unique_ptr<crossroads::web::WebPage> page;

// The query string of the page's address, to be freed by the caller.
EM_JS(char*, PageQuery, (), {
  const query = window.location.search || "";
  const size = lengthBytesUTF8(query) + 1;
  const text = _malloc(size);
  stringToUTF8(query, text, size);
  return text;
});

EM_JS(void, FailToPage, (const char* message), {
  const text = UTF8ToString(message);
  console.error("crossroads: " + text);
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  hooks.error = text;
  if (typeof hooks.onError === "function") hooks.onError(text);
});

}  // namespace

// For the page's `crossroads.locate(path)`: where a shown widget is, in CSS pixels from the
// canvas's top-left corner, as "x,y,width,height" (its centre and size), or "" (a test taps
// there as a finger would).
extern "C" EMSCRIPTEN_KEEPALIVE const char* crossroads_locate(const char* path) {
  static std::string answer;
  answer.clear();
  crossroads::web::WebPage::CssBox box;
  if (page && path && page->Locate(path, box)) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f,%.2f", box.x, box.y, box.width, box.height);
    answer = text;
  }
  return answer.c_str();
}

// The page's own answer buttons (for a screen reader): a tap at the centre of answer button
// `index` (0 or 1) as a finger there would make it; 1 when it is shown.
extern "C" EMSCRIPTEN_KEEPALIVE int crossroads_tap_answer(int index) {
  const crossroads::UIController* hud = crossroads::UIController::Instance;
  const engine::SceneObject* button = !hud ? nullptr : index == 0 ? hud->chooseButton1.get() : hud->chooseButton2.get();
  return page && button && page->TapWidget(button->Path()) ? 1 : 0;
}

// For the page's `crossroads.clock()`: "frame,real,time", the world's frame count, real clock
// and scaled clock in seconds (what a hidden tab must leave alone).
extern "C" EMSCRIPTEN_KEEPALIVE const char* crossroads_clock() {
  static std::string answer;
  answer.clear();
  if (page) {
    const engine::Clock& clock = page->view().session().world().clock();
    char text[96];
    std::snprintf(text, sizeof text, "%llu,%.6f,%.6f", static_cast<unsigned long long>(clock.frame()),
                  clock.realTime(), clock.scaledTime());
    answer = text;
  }
  return answer.c_str();
}

// The page's state as JSON (`crossroads.state()`): the shell's screen, the sound, vibrations.
extern "C" EMSCRIPTEN_KEEPALIVE const char* crossroads_state() {
  static std::string answer;
  answer = page ? page->StateJson() : std::string("null");
  return answer.c_str();
}

// The page's history entry for play was popped (the back gesture).
extern "C" EMSCRIPTEN_KEEPALIVE void crossroads_history_popped() {
  if (page) page->OnHistoryPopped();
}

int main() {
  char* query = PageQuery();
  const crossroads::web::PageCommand command = crossroads::web::ParsePageQuery(query);
  std::free(query);
  if (!command.error.empty()) {
    FailToPage(command.error.c_str());
    return 1;
  }
  page = std::make_unique<crossroads::web::WebPage>();
  std::string error;
  if (!page->Open(command, error)) {
    FailToPage(error.c_str());
    page.reset();
    return 1;
  }
  page->Start();
  // The page lives on in the browser's event loop after main returns.
  return 0;
}
