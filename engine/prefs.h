// The preferences store: integers by text key, a missing key reading 0. MemoryPrefs keeps
// them in memory (tests); FilePrefs keeps them in one JSON file in the save folder, written
// atomically on every set (a temporary file of the write's own, fsync, rename), so a crash never
// leaves half a file.
// Members of the file that are not 32-bit integers belong to someone else (a float volume, a
// text, a number beyond 32 bits): they are kept as they were written and written back unchanged,
// their keys too, whatever those hold (an escape, a lone surrogate escape, a NUL).
// ParsePrefsText and FormatPrefsText are the one place for the text's rules, for every store
// that keeps the same text somewhere else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// What a store's text holds.
struct PrefsContents {
  std::map<std::string, std::int32_t> ints;
  // Every other member: its value's JSON text exactly as it was read.
  std::map<std::string, std::string> kept;
  // The text of a member's key as it was read (quotes included), where the store would write
  // that key otherwise ("caf\u00e9", "\ud800"): written back as it was. A key is what its
  // text decodes to, a lone surrogate escape as the three bytes of its code unit.
  std::map<std::string, std::string> keyTexts;
  bool operator==(const PrefsContents&) const = default;
};

// Reads a store's text: one JSON object. A member whose value is a 32-bit integer as the store
// writes one is an integer; any other value is kept as its text. When a key appears twice the
// last one counts. A control character inside a string is taken as it is (a text stored from
// JavaScript may hold a NUL). nullopt, with `error` naming the fault, when the text is not one JSON object.
std::optional<PrefsContents> ParsePrefsText(std::string_view text, std::string& error);
// The text of a store: a JSON object with one member a line, keys in byte order, kept keys
// and values as they were read; ParsePrefsText reads it back to the same contents.
std::string FormatPrefsText(const PrefsContents& contents);

class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual std::int32_t GetInt(const std::string& key) const;
  virtual void SetInt(const std::string& key, std::int32_t value);
  // Sets every pair in order and saves once: a file store writes them in one atomic write, so
  // they reach the disk together or not at all.
  void SetInts(const std::vector<std::pair<std::string, std::int32_t>>& values);
  bool HasKey(const std::string& key) const { return contents_.ints.count(key) != 0; }
  const std::map<std::string, std::int32_t>& values() const { return contents_.ints; }
  // Members that are not 32-bit integers (they read as 0); setting one of those keys replaces it.
  const std::map<std::string, std::string>& kept() const { return contents_.kept; }
  const PrefsContents& contents() const { return contents_; }
  // Why something the store holds is not where it keeps it (a failed file write), in a few
  // words for the player; empty while everything is kept.
  virtual std::string saveProblem() const { return {}; }
  bool saved() const { return saveProblem().empty(); }
  // Told of every write after it is made (the World traces them).
  std::function<void(const std::string& key, std::int32_t value)> onSet;

 protected:
  // Keeps the whole store once after each SetInt or SetInts; the memory store keeps nothing.
  virtual void Persist() {}
  PrefsContents contents_;
};

using MemoryPrefs = Prefs;

class FilePrefs : public Prefs {
 public:
  // Reads `file` if it exists (creating its folder if missing). A file that cannot be read, or
  // is not one JSON object, is moved aside to `<file>.corrupt-<UTC time>` (kept, never deleted
  // or overwritten) with a warning naming both paths, and the store starts empty. A file that
  // cannot be moved aside is left untouched and never overwritten: the store then lives in
  // memory only.
  explicit FilePrefs(std::filesystem::path file);
  const std::filesystem::path& file() const { return file_; }
  // Where a corrupt file was moved to at open; empty when none was.
  const std::filesystem::path& movedAside() const { return movedAside_; }
  // False after a write failed (the previous file is left intact; the value stays in memory).
  bool lastWriteOk() const { return lastWriteOk_; }
  // False when a bad file could not be moved aside at open, so nothing is written.
  bool writable() const { return writable_; }
  std::string saveProblem() const override;

 protected:
  void Persist() override;

 private:
  bool Write();
  std::filesystem::path file_;
  std::filesystem::path movedAside_;
  bool lastWriteOk_ = true;
  std::string writeError_;  // why the last write failed
  bool writable_ = true;
  bool reportedDisabled_ = false;
};

}  // namespace engine
