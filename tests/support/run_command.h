#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a command left: its exit status and what it printed.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};

// Runs a command line through the POSIX shell; `output` is its standard output. A command
// ended by a signal gives 128 + the signal's number.
CommandResult runCommand(const std::string& commandLine);

// Runs argv[0] (searched on PATH when it holds no slash) in `directory`, with no shell;
// `output` is standard output and standard error interleaved. exitCode is -1 when the
// program could not be started or did not exit normally.
CommandResult runProgram(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory);

// Quotes a text for the POSIX shell.
std::string shellQuote(const std::string& text);
