#pragma once

#include <string>
#include <vector>

namespace platform {

// Which command-line and path conventions apply (Windows: the command line is one text that
// the program splits and lower-cases; POSIX: argv as the shell split it).
bool usesWindowsConventions();

// The parameters after the program's own name, as UTF-8. On Windows: the whole command line
// split by `splitter` with its first element dropped, each lower-cased. On POSIX: argv[1..].
using CommandLineSplitter = std::vector<std::string> (*)(const std::string& commandLine);
std::vector<std::string> commandLineParameters(int argc, char** argv, CommandLineSplitter splitter);

// Ends a running tool, flushes and closes the open output files, removes the file set with
// setRemovedOnTermination and ends the process when the console goes away or the run is
// stopped (SIGHUP/SIGTERM/SIGINT on POSIX, exit status 128 + signal; a console control
// handler on Windows). Also keeps a broken output pipe from killing the process.
void installTerminationHandler();

// The running program's own folder, ending in the path separator (empty if unknown).
std::string executableDirectory();

// True for a regular file this process may execute.
bool fileExecutable(const std::string& path);

// The full path of a program found on the search path, or empty.
std::string findOnPath(const std::string& name);

}  // namespace platform
