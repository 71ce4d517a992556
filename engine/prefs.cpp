// The preferences store. FilePrefs leans on POSIX for the durable write (open, write, fsync,
// rename) because std::ofstream cannot fsync, and on nlohmann::json for the file format.
#include "engine/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>  // the file is one JSON object of key -> integer

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Reads the whole file; nullopt with `error` set when it cannot be read.
std::optional<std::string> ReadAll(const fs::path& file, std::string& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText(errno);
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

// Parses the store; nullopt with `error` naming the fault when the text is not a JSON object
// of 32-bit integers.
std::optional<std::map<std::string, std::int32_t>> Parse(const std::string& text, std::string& error) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  std::map<std::string, std::int32_t> values;
  for (const auto& [key, value] : json.items()) {
    bool fits = false;
    if (value.is_number_unsigned()) {
      fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    } else if (value.is_number_integer()) {
      auto v = value.get<std::int64_t>();
      fits = v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    } else {
      error = "value of \"" + key + "\" is not an integer";
      return std::nullopt;
    }
    if (!fits) {
      error = "value of \"" + key + "\" is outside the 32-bit range";
      return std::nullopt;
    }
    values[key] = value.get<std::int32_t>();
  }
  return values;
}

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

std::int32_t Prefs::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void Prefs::SetInt(const std::string& key, std::int32_t value) {
  values_[key] = value;
  if (onSet) onSet(key, value);
}

FilePrefs::FilePrefs(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (!fs::exists(fs::symlink_status(file_, ec))) return;

  std::string error;
  if (auto text = ReadAll(file_, error)) {
    if (auto values = Parse(*text, error)) {
      values_ = std::move(*values);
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

void FilePrefs::SetInt(const std::string& key, std::int32_t value) {
  Prefs::SetInt(key, value);
  lastWriteOk_ = Write();
}

bool FilePrefs::Write() {
  if (!writable_) {
    if (!reportedDisabled_) {
      Log::Error("save", "not saving to " + file_.string() + ": it could not be moved aside at start");
      reportedDisabled_ = true;
    }
    return false;
  }
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values_) json[key] = value;
  const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);

  const fs::path tmp = file_.string() + ".tmp";
  auto fail = [&](const std::string& what, int err) {
    Log::Error("save", "cannot write " + file_.string() + ": " + what + ": " + ErrnoText(err) +
                           " (the previous file is kept)");
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open " + tmp.string(), errno);
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("write " + tmp.string(), err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("close " + tmp.string(), err);
  }
  if (::rename(tmp.c_str(), file_.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("rename " + tmp.string(), err);
  }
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
