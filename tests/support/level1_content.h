// A copy of the content whose Game plays the first level and then the event-list level, with an
// optional change to the first level's template (made per name, under the test temp folder).
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>  // getpid: one copy per test process, so parallel ctest runs do not collide

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace levels_test {

inline std::string Level1Content(const std::string& name = "crossroads_level1_content",
                                 const std::function<void(nlohmann::json&)>& change = {}) {
  namespace fs = std::filesystem;
  const fs::path to = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(to);
  fs::copy(CROSSROADS_CONTENT_DIR, to, fs::copy_options::recursive);
  nlohmann::json main = nlohmann::json::parse(std::ifstream(to / "main.json"));
  for (auto& child : main["children"]) {
    for (auto& c : child["components"]) {
      if (c.value("type", "") == "Game") c["levels"] = {"levels/level1.json", "levels/event_list.json"};
    }
  }
  std::ofstream(to / "main.json") << main.dump(2);
  if (change) {
    nlohmann::json level = nlohmann::json::parse(std::ifstream(to / "levels/level1.json"));
    change(level);
    std::ofstream(to / "levels/level1.json") << level.dump(2);
  }
  return to.string();
}

// The child node of `node` at a slash-separated path of names.
inline nlohmann::json& NodeAt(nlohmann::json& node, const std::string& path) {
  nlohmann::json* at = &node;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    nlohmann::json* next = nullptr;
    for (auto& child : (*at)["children"]) {
      if (child.value("name", "") == name) next = &child;
    }
    if (!next) throw std::runtime_error("no node " + path);
    at = next;
    begin = end + 1;
  }
  return *at;
}

}  // namespace levels_test
