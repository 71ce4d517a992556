// localStorage, the console and the page's hooks, through emscripten's inline JavaScript.
#include "app/web/web_services.h"

#include <emscripten/emscripten.h>  // EM_JS

#include <cstdlib>
#include <ctime>
#include <optional>

#include "engine/log.h"

namespace crossroads::web {

namespace {

// localStorage holds strings of UTF-16 code units and the store's text is bytes: UTF-8, with a
// lone surrogate (a string may hold one) as the three bytes of its code unit, so that every
// string comes back as it was, and the bytes are copied by their length, so that a NUL is a
// character like any other.

// A stored text and its length in `*size`, or null (0) when there is none or storage cannot be
// read (disabled, as some private modes have it). The caller frees it.
EM_JS(char*, StorageGet, (const char* key, int* size), {
  let value = null;
  try {
    value = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    console.warn("crossroads: localStorage cannot be read: " + e);
  }
  if (value === null) return 0;
  const bytes = [];
  for (let i = 0; i < value.length; i++) {
    let c = value.charCodeAt(i);
    const low = i + 1 < value.length ? value.charCodeAt(i + 1) : 0;
    if (c >= 0xD800 && c < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      bytes.push(c);
    } else if (c < 0x800) {
      bytes.push(0xC0 | (c >> 6), 0x80 | (c & 63));
    } else if (c < 0x10000) {
      bytes.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    } else {
      bytes.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
  }
  const text = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, text);
  HEAP32[size >> 2] = bytes.length;
  return text;
});

// Stores `size` bytes of `data` under `key`: 1 when written; 0 when storage refused it (full,
// disabled).
EM_JS(int, StorageSet, (const char* key, const char* data, int size), {
  const bytes = HEAPU8.subarray(data, data + size);
  const units = [];
  for (let i = 0; i < size;) {
    const b = bytes[i];
    const n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    let c = n === 1 ? b : b & (0x7F >> n);
    for (let k = 1; k < n; k++) c = (c << 6) | (bytes[i + k] & 63);
    i += n;
    if (c >= 0x10000) {
      units.push(0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units.push(c);
    }
  }
  let value = "";
  for (let i = 0; i < units.length; i += 8192) value += String.fromCharCode.apply(null, units.slice(i, i + 8192));
  try {
    window.localStorage.setItem(UTF8ToString(key), value);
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
  int size = 0;
  char* text = StorageGet(key.c_str(), &size);
  if (!text) return std::nullopt;
  std::string value(text, static_cast<std::size_t>(size));
  std::free(text);
  return value;
}

bool Set(const std::string& key, const std::string& value) {
  return StorageSet(key.c_str(), value.data(), static_cast<int>(value.size())) != 0;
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
  if (!Set(aside, *text)) {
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
  lastWriteOk_ = Set(key_, engine::FormatPrefsText(contents_));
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
