#include "engine/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {
// The window reads its content and renders its sound on threads of their own, so lines may
// come from several threads at once: counts are atomic and the sink sees one line at a time.
std::atomic<bool> g_verbose = false;
std::atomic<int> g_errors = 0;
std::atomic<int> g_warnings = 0;

// Recursive: a sink may log itself.
std::recursive_mutex& SinkMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

void DefaultSink(LogLevel level, std::string_view tag, std::string_view message) {
  // Verbosity is checked only here, so a replacement sink receives info lines whatever SetVerbose
  // said.
  if (level == LogLevel::info && !g_verbose) return;
  const char* kind = level == LogLevel::error ? "error" : level == LogLevel::warning ? "warning" : "info";
  std::fprintf(stderr, "crossroads: %s: %.*s: %.*s\n", kind, static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(message.size()), message.data());
}

// Built on first use, so logging during static initialisation finds a working sink.
Log::Sink& CurrentSink() {
  static Log::Sink sink = DefaultSink;
  return sink;
}

void Emit(LogLevel level, std::string_view tag, std::string_view message) {
  if (level == LogLevel::error) ++g_errors;
  if (level == LogLevel::warning) ++g_warnings;
  const std::lock_guard lock(SinkMutex());
  if (CurrentSink()) CurrentSink()(level, tag, message);
}
}  // namespace

void Log::Info(std::string_view tag, std::string_view message) { Emit(LogLevel::info, tag, message); }
void Log::Warning(std::string_view tag, std::string_view message) { Emit(LogLevel::warning, tag, message); }
void Log::Error(std::string_view tag, std::string_view message) { Emit(LogLevel::error, tag, message); }

Log::Sink Log::SetSink(Sink sink) {
  const std::lock_guard lock(SinkMutex());
  Sink old = CurrentSink();
  CurrentSink() = sink ? std::move(sink) : Sink(DefaultSink);
  return old;
}
void Log::SetVerbose(bool verbose) { g_verbose = verbose; }
int Log::ErrorCount() { return g_errors; }
int Log::WarningCount() { return g_warnings; }
void Log::ResetCounts() {
  g_errors = 0;
  g_warnings = 0;
}

}  // namespace engine
