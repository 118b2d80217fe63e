#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace spectrum {

struct CommandResult {
  int exitCode;        // -1 when the program could not be started or did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// Runs argv[0] (searched on PATH when it holds no slash) in `directory`, with no shell.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory);

}  // namespace spectrum
