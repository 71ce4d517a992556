// localStorage, the console and the page's hooks, through emscripten's inline JavaScript.
#include "app/web/web_services.h"

#include <emscripten/emscripten.h>  // EM_JS

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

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
  try {
    const nlohmann::json document = nlohmann::json::parse(*text);
    if (!document.is_object()) throw std::runtime_error("not a JSON object");
    for (const auto& item : document.items()) {
      if (item.value().is_number_integer()) values_[item.key()] = item.value().get<std::int32_t>();
    }
    return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Never overwrite what another key already holds.
  std::string aside = key_ + ".corrupt-" + UtcStamp();
  for (int n = 2; Get(aside); ++n) aside = key_ + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  if (!StorageSet(aside.c_str(), text->c_str())) {
    writable_ = false;
    engine::Log::Warning("prefs", "localStorage \"" + key_ + "\" is unreadable (" + error +
                                      ") and cannot be moved aside; progress is kept in memory only, and the "
                                      "stored value is left as it is");
    return;
  }
  movedAside_ = aside;
  engine::Log::Warning("prefs", "localStorage \"" + key_ + "\" is unreadable (" + error + "); moved aside to \"" +
                                    aside + "\", starting from the first level");
}

void StoragePrefs::Persist() {
  if (!writable_) {
    if (!reportedFailure_) {
      engine::Log::Warning("prefs", "not saving to localStorage \"" + key_ + "\": its unreadable value is kept");
      reportedFailure_ = true;
    }
    return;
  }
  lastWriteOk_ = StorageSet(key_.c_str(), nlohmann::json(values_).dump(2).c_str()) != 0;
  if (!lastWriteOk_ && !reportedFailure_) {
    engine::Log::Error("prefs", "localStorage \"" + key_ + "\" refused the progress; it is kept in memory only");
    reportedFailure_ = true;
  }
}

void StoragePrefs::SetInt(const std::string& key, std::int32_t value) {
  values_[key] = value;
  Persist();
  if (onSet) onSet(key, value);
}

void PageAnalytics::SendProgression(engine::ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
  AnalyticsToPage(engine::ToString(status), name.c_str());
}

void PushTraceLine(const std::string& line) { TraceToPage(line.c_str()); }

}  // namespace crossroads::web
