#include "engine/prefs.h"

namespace engine {
std::int32_t Prefs::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}
void Prefs::SetInt(const std::string& key, std::int32_t value) { values_[key] = value; }
FilePrefs::FilePrefs(std::filesystem::path file) : file_(std::move(file)) {}
void FilePrefs::SetInt(const std::string& key, std::int32_t value) {
  Prefs::SetInt(key, value);
  lastWriteOk_ = Write();
}
bool FilePrefs::Write() { return false; }
}  // namespace engine
