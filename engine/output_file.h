// Files a run writes its outputs to (a trace, a screenshot), opened so that a write can never
// block on or reach what is not a file: a named pipe (which would wait for a reader), a socket,
// a block device or a folder is refused. Character devices are written as files are: /dev/null
// takes an output away, /dev/full tests a full disk.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// What stands at `file` when it cannot take an output ("a named pipe", "a folder"), following
// links; nothing when it is a regular file, a character device or nothing yet.
std::optional<std::string> OutputFileProblem(const std::filesystem::path& file);

// Opens `file` for writing (emptied, or added to with `append`), created if missing, without
// ever waiting on it; nullptr with `error` set ("No such file or directory", "a named pipe, not
// a file") when it cannot be.
std::FILE* OpenOutputFile(const std::filesystem::path& file, bool append, std::string& error);

}  // namespace engine
