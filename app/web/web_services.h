// The page's services in place of the save folder's files: the preferences in the browser's
// localStorage (the same text as prefs.json, under one key, written on every change), the
// analytics events on the console and on the page's JavaScript hook, and the trace lines on
// the hook when the page asks for them. Only the browser build compiles this.
#pragma once

#include <memory>
#include <string>

#include "engine/analytics.h"
#include "engine/prefs.h"

namespace crossroads::web {

// The localStorage key of the progress; a corrupt value is moved to `<key>.corrupt-<UTC time>`.
inline constexpr const char* kPrefsKey = "crossroads/prefs.json";

class StoragePrefs : public engine::Prefs {
 public:
  // Reads the stored text with the file store's rules (ParsePrefsText: members that are not the
  // game's integers are kept and written back unchanged). A text that is not one JSON object is
  // moved aside to its own key (kept, never deleted) with a warning naming both keys, and the
  // store starts empty. When it cannot be moved aside (storage full or disabled) it is left
  // alone and never overwritten: the store then lives in memory only.
  explicit StoragePrefs(std::string key = kPrefsKey);
  const std::string& key() const { return key_; }
  const std::string& movedAside() const { return movedAside_; }
  std::string saveProblem() const override;

 protected:
  void Persist() override;

 private:
  std::string key_;
  std::string movedAside_;
  bool writable_ = true;
  bool lastWriteOk_ = true;
  bool reportedFailure_ = false;  // the unwritable store says so once
};

// Each event goes to the console and to `crossroads.analytics` (an array of {status, name})
// and `crossroads.onAnalytics(event)` when the page sets it.
class PageAnalytics : public engine::AnalyticsClient {
 public:
  void SendProgression(engine::ProgressionStatus status, const std::string& name) override;
};

// Appends a trace line, parsed, to `crossroads.trace`.
void PushTraceLine(const std::string& line);

}  // namespace crossroads::web
