// The preferences store. FilePrefs leans on POSIX for the durable write (open, write, fsync,
// rename) because std::ofstream cannot fsync, and for creating its files without following a
// link.
#include "engine/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <system_error>

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Reads the whole file; nullopt with `error` set when it cannot be read.
std::optional<std::string> ReadAll(const fs::path& file, std::string& error) {
  // Non-blocking, so that a pipe in the file's place is refused instead of waited on.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = ErrnoText(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = ErrnoText(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// A code point's bytes in UTF-8; a surrogate (from a lone \u escape, which UTF-8 has no place
// for) takes the three bytes of its code unit, as a JavaScript string's bytes would.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::uint32_t Hex4(std::string_view digits) {
  std::uint32_t unit = 0;
  std::from_chars(digits.data(), digits.data() + 4, unit, 16);
  return unit;
}

// The key a key's text (quotes included, its escapes already checked) names: escapes resolved,
// every other byte as it is. Two texts naming the same key ("a", "\u0061") are one key.
std::string DecodeKey(std::string_view text) {
  std::string key;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      key += inner[i];
      continue;
    }
    const char e = inner[++i];
    if (e != 'u') {
      static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      key += kTo[kFrom.find(e)];
      continue;
    }
    std::uint32_t cp = Hex4(inner.substr(i + 1, 4));
    i += 4;
    // A high surrogate and a low one escaped one after the other are one code point.
    if (cp >= 0xD800 && cp < 0xDC00 && inner.substr(i + 1, 2) == "\\u" && i + 6 < inner.size()) {
      const std::uint32_t low = Hex4(inner.substr(i + 3, 4));
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
    }
    AppendUtf8(key, cp);
  }
  return key;
}

// A key's text as the store writes it: quoted, the quote, the backslash and the control
// characters escaped, every other byte as it is, so that DecodeKey reads it back to the key.
std::string EncodeKey(std::string_view key) {
  std::string text = "\"";
  for (const char ch : key) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      text += '\\';
      text += ch;
    } else if (byte < 0x20) {
      static constexpr std::string_view kShort = "\b\f\n\r\t", kLetter = "bfnrt";
      if (const std::size_t at = kShort.find(ch); at != std::string_view::npos) {
        text += '\\';
        text += kLetter[at];
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        text += "\\u00";
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
      }
    } else {
      text += ch;
    }
  }
  return text + "\"";
}

// The store's text is read by hand rather than by nlohmann::json: members that are not the
// game's must be written back exactly as found, and the library turns a number it cannot hold
// (1e400, a 30-digit integer) into an error or a rounded double, and refuses a key holding a
// lone surrogate escape ("\ud800", as JavaScript's JSON.stringify writes one). The scanner is
// iterative, so no nesting depth can exhaust the stack.
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : s_(text) {
    if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // a UTF-8 byte order mark
  }

  std::optional<PrefsContents> Object(std::string& error) {
    SkipSpace();
    if (i_ >= s_.size() || s_[i_] != '{') {
      // Tell "valid JSON but not an object" from "not JSON at all".
      error = Value() && (SkipSpace(), i_ == s_.size()) ? "not a JSON object" : "not valid JSON";
      return std::nullopt;
    }
    ++i_;
    PrefsContents contents;
    SkipSpace();
    if (Peek('}')) {
      ++i_;
    } else {
      for (;;) {
        SkipSpace();
        const std::size_t keyBegin = i_;
        if (!String()) return Invalid(error);
        const std::string_view keyText = s_.substr(keyBegin, i_ - keyBegin);
        SkipSpace();
        if (!Peek(':')) return Invalid(error);
        ++i_;
        SkipSpace();
        const std::size_t begin = i_;
        if (!Value()) return Invalid(error);
        const std::string_view raw = s_.substr(begin, i_ - begin);
        std::string key = DecodeKey(keyText);
        contents.ints.erase(key);
        contents.kept.erase(key);
        contents.keyTexts.erase(key);
        if (keyText != EncodeKey(key)) contents.keyTexts[key] = std::string(keyText);
        if (auto number = Int32(raw)) {
          contents.ints[key] = *number;
        } else {
          contents.kept[key] = std::string(raw);
        }
        SkipSpace();
        if (Peek(',')) {
          ++i_;
          continue;
        }
        if (!Peek('}')) return Invalid(error);
        ++i_;
        break;
      }
    }
    SkipSpace();
    if (i_ != s_.size()) return Invalid(error);
    return contents;
  }

 private:
  std::optional<PrefsContents> Invalid(std::string& error) const {
    error = "not valid JSON (at byte " + std::to_string(i_ + 1) + ")";
    return std::nullopt;
  }

  bool Peek(char ch) const { return i_ < s_.size() && s_[i_] == ch; }

  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // A string, its escapes checked. Any other byte is taken as it is, a control character or a
  // byte that is not UTF-8 too: strictly JSON escapes a control character, but the text is
  // someone else's (JavaScript's strings hold a NUL), and refusing it would cost the player
  // the whole save for a member the game never reads.
  bool String() {
    if (!Peek('"')) return false;
    ++i_;
    while (i_ < s_.size()) {
      const auto ch = static_cast<unsigned char>(s_[i_]);
      if (ch == '"') {
        ++i_;
        return true;
      }
      if (ch == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
      ++i_;
    }
    return false;
  }

  bool Digits() {
    const std::size_t begin = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > begin;
  }

  bool Number() {
    if (Peek('-')) ++i_;
    if (Peek('0')) {
      ++i_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) {
      ++i_;
      if (!Digits()) return false;
    }
    if (Peek('e') || Peek('E')) {
      ++i_;
      if (Peek('+') || Peek('-')) ++i_;
      if (!Digits()) return false;
    }
    return true;
  }

  bool Literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // One whole value of any nesting, with a stack of the open brackets.
  bool Value() {
    std::vector<char> open;
    for (;;) {
      SkipSpace();
      if (i_ >= s_.size()) return false;
      const char ch = s_[i_];
      bool scalar = true;
      if (ch == '{' || ch == '[') {
        ++i_;
        SkipSpace();
        if (Peek(ch == '{' ? '}' : ']')) {
          ++i_;
        } else {
          open.push_back(ch);
          if (ch == '{' && !MemberKey()) return false;
          scalar = false;
        }
      } else if (ch == '"') {
        if (!String()) return false;
      } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
        if (!Number()) return false;
      } else if (!Literal("true") && !Literal("false") && !Literal("null")) {
        return false;
      }
      if (!scalar) continue;  // the first element of the container follows
      // After a value: close containers until one takes a next element.
      for (;;) {
        if (open.empty()) return true;
        SkipSpace();
        if (Peek(',')) {
          ++i_;
          if (open.back() == '{' && !MemberKey()) return false;
          break;
        }
        if (!Peek(open.back() == '{' ? '}' : ']')) return false;
        ++i_;
        open.pop_back();
      }
    }
  }

  // A key inside a nested object: checked, not decoded.
  bool MemberKey() {
    SkipSpace();
    if (!String()) return false;
    SkipSpace();
    if (!Peek(':')) return false;
    ++i_;
    return true;
  }

  // The value when it is a 32-bit integer written as the store writes one ("-0" and "1.0" are
  // kept as they are: they read as 0 and 1 only to someone else, and come back unchanged).
  static std::optional<std::int32_t> Int32(std::string_view raw) {
    std::int32_t value = 0;
    const auto [end, err] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (err != std::errc() || end != raw.data() + raw.size() || raw != std::to_string(value)) return std::nullopt;
    return value;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  return text;
}

// A name beside `file` that nothing uses yet, so an earlier corrupt copy is never overwritten.
fs::path FreeAsideName(const fs::path& file) {
  const std::string base = file.string() + ".corrupt-" + UtcStamp();
  fs::path candidate = base;
  std::error_code ec;
  // A lookup error (say, a name too long) ends the search; the rename then reports it.
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)) && !ec; ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// Creates a file of this write's own beside `file`, as mkstemp does (a fresh name, made
// exclusively, never through a link), but with the mode open gives under the process's umask
// (mkstemp makes it private, and emscripten's umask cannot be read back). Returns the
// descriptor and sets `name`; -1 with errno set on failure.
int CreateTemporaryBeside(const fs::path& file, std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded again in a forked process, which would otherwise draw its parent's names.
  static std::mt19937_64 random;
  static pid_t seededFor = 0;
  if (seededFor != ::getpid()) {
    seededFor = ::getpid();
    random.seed(std::random_device{}() ^ static_cast<std::uint64_t>(seededFor));
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = file.string() + ".tmp-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// Writes all of `text` to `fd`; false with errno set on failure.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<PrefsContents> ParsePrefsText(std::string_view text, std::string& error) {
  return TextScanner(text).Object(error);
}

std::string FormatPrefsText(const PrefsContents& contents) {
  // Both maps are in byte order of their keys; merged, the text lists every key once, in order.
  std::map<std::string_view, std::string> members;
  for (const auto& [key, value] : contents.ints) members[key] = std::to_string(value);
  for (const auto& [key, raw] : contents.kept) members.emplace(key, raw);  // an integer wins a clash
  if (members.empty()) return "{}\n";
  std::string text = "{";
  const char* separator = "\n  ";
  for (const auto& [key, value] : members) {
    text += separator;
    const auto written = contents.keyTexts.find(std::string(key));
    text += written != contents.keyTexts.end() ? written->second : EncodeKey(key);
    text += ": ";
    text += value;
    separator = ",\n  ";
  }
  text += "\n}\n";
  return text;
}

std::int32_t Prefs::GetInt(const std::string& key) const {
  auto it = contents_.ints.find(key);
  return it == contents_.ints.end() ? 0 : it->second;
}

void Prefs::SetInt(const std::string& key, std::int32_t value) { SetInts({{key, value}}); }

void Prefs::SetInts(const std::vector<std::pair<std::string, std::int32_t>>& values) {
  for (const auto& [key, value] : values) {
    contents_.kept.erase(key);
    contents_.ints[key] = value;
  }
  if (onSet) {
    for (const auto& [key, value] : values) onSet(key, value);
  }
  Persist();
}

FilePrefs::FilePrefs(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (!fs::exists(fs::symlink_status(file_, ec))) return;

  std::string error;
  if (auto text = ReadAll(file_, error)) {
    if (auto contents = ParsePrefsText(*text, error)) {
      contents_ = std::move(*contents);
      return;
    }
  } else {
    error = "cannot read it: " + error;
  }

  // Keep the bad file for whoever wants to recover it; the game starts from empty progress.
  fs::path aside = FreeAsideName(file_);
  fs::rename(file_, aside, ec);
  if (ec) {
    writable_ = false;
    Log::Warning("save", file_.string() + ": " + error + "; cannot move it aside to " + aside.string() + " (" +
                             ec.message() + "), so it is left untouched and progress will not be saved this run");
    return;
  }
  movedAside_ = aside;
  Log::Warning("save", file_.string() + ": " + error + "; moved it aside to " + aside.string() +
                           " and starting with empty progress");
}

void FilePrefs::Persist() { lastWriteOk_ = Write(); }

std::string FilePrefs::saveProblem() const {
  if (!writable_) return "the unreadable " + file_.string() + " could not be moved aside, so nothing is written";
  if (!lastWriteOk_) return "cannot write " + file_.string() + ": " + writeError_;
  return {};
}

bool FilePrefs::Write() {
  if (!writable_) {
    if (!reportedDisabled_) {
      Log::Error("save", "not saving to " + file_.string() + ": it could not be moved aside at start");
      reportedDisabled_ = true;
    }
    return false;
  }
  const std::string text = FormatPrefsText(contents_);

  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);

  // A temporary file of this write's own, beside the file (a rename stays on one file system):
  // under a fresh name, so no other writer's temporary file, nor a link planted under a name
  // known in advance, is ever written to or renamed away.
  auto fail = [&](const std::string& what, int err) {
    writeError_ = ErrnoText(err);
    Log::Error("save", "cannot write " + file_.string() + ": " + what + ": " + writeError_ +
                           " (the previous file is kept)");
    return false;
  };
  std::string tmp;
  const int fd = CreateTemporaryBeside(file_, tmp);
  if (fd < 0) return fail("create a temporary file beside it", errno);
  auto failed = [&](const std::string& what, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return fail(what + " " + tmp, err);
  };
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) return failed("write", errno, true);
  if (::close(fd) != 0) return failed("close", errno, false);
  if (::rename(tmp.c_str(), file_.c_str()) != 0) return failed("rename", errno, false);
  // The rename itself is durable only once the folder is synced; failing that is not a lost write.
  const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace engine
