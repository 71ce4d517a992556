// What the renderer's JSON libraries (poses, looks) share: reading the file, and the fault a
// parser throws with the entry it was found at.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>  // the library files

namespace render::library {

// A fault in a library file: where (the clip, key or entry) and what.
struct Bad {
  std::string message;
};

[[noreturn]] inline void Fail(const std::string& where, const std::string& what) { throw Bad{where + what}; }

// Refuses a field of `body` that is not among `allowed`.
inline void CheckFields(const nlohmann::json& body, const std::string& where,
                        std::initializer_list<const char*> allowed) {
  if (!body.is_object()) Fail(where, "must be an object");
  for (const auto& [field, value] : body.items()) {
    (void)value;
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return field == a; })) {
      Fail(where, "unknown field \"" + field + "\"");
    }
  }
}

// The parsed file, or nullopt with "<tag>: <file>: cannot be read" or "...: not valid JSON".
inline std::optional<nlohmann::json> Read(const std::filesystem::path& file, const char* tag, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = std::string(tag) + ": " + file.string() + ": cannot be read";
    return std::nullopt;
  }
  nlohmann::json parsed = nlohmann::json::parse(in, nullptr, false);
  if (parsed.is_discarded()) {
    *error = std::string(tag) + ": " + file.string() + ": not valid JSON";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace render::library
