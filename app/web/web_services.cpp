// localStorage, the console and the page's hooks, through emscripten's inline JavaScript.
#include "app/web/web_services.h"

#include <emscripten/emscripten.h>  // EM_JS

#include <cstdlib>
#include <ctime>
#include <optional>

#include "engine/log.h"

namespace crossroads::web {

namespace {

// A stored text, or null (0) when there is none or storage cannot be read (disabled, as some
// private modes have it). The caller frees it.
EM_JS(char*, StorageGet, (const char* key), {
  let value = null;
  try {
    value = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    console.warn("crossroads: localStorage cannot be read: " + e);
  }
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});

// 1 when written; 0 when storage refused it (full, disabled).
EM_JS(int, StorageSet, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    console.warn("crossroads: localStorage refused a write: " + e);
    return 0;
  }
});

EM_JS(void, StorageRemove, (const char* key), {
  try {
    window.localStorage.removeItem(UTF8ToString(key));
  } catch (e) {
  }
});

EM_JS(void, AnalyticsToPage, (const char* status, const char* name), {
  const event = {status : UTF8ToString(status), name : UTF8ToString(name)};
  console.log("analytics: " + JSON.stringify(event));
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  (hooks.analytics || (hooks.analytics = [])).push(event);
  if (typeof hooks.onAnalytics === "function") hooks.onAnalytics(event);
});

EM_JS(void, TraceToPage, (const char* line), {
  const hooks = globalThis.crossroads || (globalThis.crossroads = {});
  (hooks.trace || (hooks.trace = [])).push(JSON.parse(UTF8ToString(line)));
});

std::optional<std::string> Get(const std::string& key) {
  char* text = StorageGet(key.c_str());
  if (!text) return std::nullopt;
  std::string value(text);
  std::free(text);
  return value;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

}  // namespace

StoragePrefs::StoragePrefs(std::string key) : key_(std::move(key)) {
  const std::optional<std::string> text = Get(key_);
  if (!text) return;
  std::string error;
  if (std::optional<engine::PrefsContents> contents = engine::ParsePrefsText(*text, error)) {
    contents_ = std::move(*contents);
    return;
  }
  // Keep the bad value for whoever wants to recover it, under a key nothing else holds; the
  // game starts from empty progress.
  const std::string stamp = UtcStamp();
  std::string aside = key_ + ".corrupt-" + stamp;
  for (int n = 2; Get(aside); ++n) aside = key_ + ".corrupt-" + stamp + "-" + std::to_string(n);
  if (!StorageSet(aside.c_str(), text->c_str())) {
    writable_ = false;
    engine::Log::Warning("save", "localStorage \"" + key_ + "\": " + error + "; cannot move it aside to \"" + aside +
                                     "\", so it is left untouched and progress will not be saved this visit");
    return;
  }
  // Moved, as the file store renames: the next start does not find it again.
  StorageRemove(key_.c_str());
  movedAside_ = aside;
  engine::Log::Warning("save", "localStorage \"" + key_ + "\": " + error + "; moved it aside to \"" + aside +
                                   "\" and starting with empty progress");
}

std::string StoragePrefs::saveProblem() const {
  if (!writable_) return "the unreadable localStorage \"" + key_ + "\" could not be moved aside, so nothing is written";
  if (!lastWriteOk_) return "cannot write localStorage \"" + key_ + "\": it is full or disabled";
  return {};
}

void StoragePrefs::Persist() {
  if (!writable_) {
    if (!reportedFailure_) {
      engine::Log::Error("save", "not saving to localStorage \"" + key_ + "\": it could not be moved aside at start");
      reportedFailure_ = true;
    }
    return;
  }
  // One setItem holds the whole store, so several keys set together land together.
  lastWriteOk_ = StorageSet(key_.c_str(), engine::FormatPrefsText(contents_).c_str()) != 0;
  if (!lastWriteOk_) {
    engine::Log::Error("save", "cannot write localStorage \"" + key_ + "\" (full or disabled; the previous value is kept)");
  }
}

void PageAnalytics::SendProgression(engine::ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
  AnalyticsToPage(engine::ToString(status), name.c_str());
}

void PushTraceLine(const std::string& line) { TraceToPage(line.c_str()); }

}  // namespace crossroads::web
