// The preferences store: integers by text key, a missing key reading 0. MemoryPrefs keeps
// them in memory (tests); FilePrefs keeps them in one JSON file in the save folder, written
// atomically on every set (temporary file, flush, rename), so a crash never leaves half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace engine {

class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual std::int32_t GetInt(const std::string& key) const;
  virtual void SetInt(const std::string& key, std::int32_t value);
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  const std::map<std::string, std::int32_t>& values() const { return values_; }
  // Told of every write after it is made (the World traces them).
  std::function<void(const std::string& key, std::int32_t value)> onSet;

 protected:
  std::map<std::string, std::int32_t> values_;
};

using MemoryPrefs = Prefs;

class FilePrefs : public Prefs {
 public:
  // Reads `file` if it exists (creating its folder if missing). An unreadable or corrupt file
  // is moved aside to `<file>.corrupt-<UTC time>` (kept, never deleted or overwritten) with a
  // warning naming both paths, and the store starts empty. A file that cannot be moved aside
  // is left untouched and never overwritten: the store then lives in memory only.
  explicit FilePrefs(std::filesystem::path file);
  void SetInt(const std::string& key, std::int32_t value) override;
  const std::filesystem::path& file() const { return file_; }
  // Where a corrupt file was moved to at open; empty when none was.
  const std::filesystem::path& movedAside() const { return movedAside_; }
  // False after a write failed (the previous file is left intact; the value stays in memory).
  bool lastWriteOk() const { return lastWriteOk_; }
  // False when a bad file could not be moved aside at open, so nothing is written.
  bool writable() const { return writable_; }

 private:
  bool Write();
  std::filesystem::path file_;
  std::filesystem::path movedAside_;
  bool lastWriteOk_ = true;
  bool writable_ = true;
  bool reportedDisabled_ = false;
};

}  // namespace engine
