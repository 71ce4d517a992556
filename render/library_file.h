// What the renderer's JSON libraries (poses, looks) share: reading the file, and the fault a
// parser throws with the entry it was found at.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>  // the library files

#include "engine/content.h"  // the content JSON reader, with its limits and messages

namespace render::library {

// A fault in a library file: where (the clip, key or entry) and what.
struct Bad {
  std::string message;
};

[[noreturn]] inline void Fail(const std::string& where, const std::string& what) { throw Bad{where + what}; }

// A JSON number that a float holds; read wide, so that one beyond the float range (1e39) is
// refused rather than turned into infinity.
inline bool ReadFloat(const nlohmann::json& value, float& out) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  out = static_cast<float>(d);
  return true;
}

// Refuses a field of `body` that is not among `allowed`.
inline void CheckFields(const nlohmann::json& body, const std::string& where,
                        std::initializer_list<const char*> allowed) {
  if (!body.is_object()) Fail(where, "must be an object");
  for (const auto& item : body.items()) {
    // Not a structured binding: clang 14 cannot capture one in the lambda.
    const std::string& field = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return field == a; })) {
      Fail(where, "unknown field \"" + field + "\"");
    }
  }
}

// The parsed file, or nullopt with "<tag>: <file>: cannot be read" or the content reader's
// message (bad JSON, past its limits). Only a regular file is opened: a pipe would block.
inline std::optional<nlohmann::json> Read(const std::filesystem::path& file, const char* tag, std::string* error) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(file, ec)) in.open(file, std::ios::binary);
  std::ostringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || !in) {
    *error = std::string(tag) + ": " + file.string() + ": cannot be read";
    return std::nullopt;
  }
  try {
    return engine::ParseContentJson(text.str(), file.filename().string());
  } catch (const engine::ContentError& e) {
    *error = std::string(tag) + ": " + e.what();
    return std::nullopt;
  }
}

}  // namespace render::library
