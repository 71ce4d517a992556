// Tagged log lines ("content: ...", "camera: ..."). Errors and warnings are counted so that
// the runner and the tests can tell a clean run from one that reported a fault.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { info, warning, error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;

  static void Info(std::string_view tag, std::string_view message);
  static void Warning(std::string_view tag, std::string_view message);
  static void Error(std::string_view tag, std::string_view message);

  // Replaces where lines go (default: stderr, info lines only when verbose). Returns the old sink.
  static Sink SetSink(Sink sink);
  static void SetVerbose(bool verbose);

  static int ErrorCount();
  static int WarningCount();
  static void ResetCounts();
};

}  // namespace engine
