#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// How the users of a platform write options and paths.
enum class OptionConventions {
  // A parameter keeps its case (options are matched without regard to it); "/tap" and
  // "/var" count only at a parameter's start (every POSIX path holds "/"); a "\" in a path
  // is read as "/".
  posix,
  // The parameters arrive lower-cased; "/tap" and "/var" count anywhere in a parameter, as
  // they always have, except inside a path ending in ".tap" that they do not start; paths
  // are taken as given.
  windows,
};

// The conventions of the system this program runs on.
OptionConventions platformConventions();

enum class Request {
  build,
  usage,    // --help, -h, /? or /h
  version,  // --version
  error,    // an unknown parameter or a bad value: `error` says which
};

struct CommandLine {
  Request request = Request::build;
  std::string error;  // the whole error line, for Request::error
  // For Request::build: `start` with what the options set (the option fields of
  // RunSettings: basicMode, noCleanup, verbose, gameTapePath and gameTapeGiven, varAddress,
  // outputPath, noLaunch).
  RunSettings settings;
  int basicNotices = 0;  // one basic-mode notice for every time it is asked for
};

// Reads the parameters (after the program name) in order. The first that asks for the usage
// text or the version, or that is wrong, decides; when there is none, a build with the
// settings they give.
CommandLine readCommandLine(const std::vector<std::string>& parameters, const RunSettings& start,
                            OptionConventions conventions = platformConventions());

// The option lines of the usage text, in the order of the option table.
std::vector<std::string> optionUsageLines();

// Reads state.parameters and sets the option fields of the settings (readCommandLine);
// prints the basic mode notice. The parameters have been checked before the run began; the
// run ends when -o names a folder that does not exist, or a file the run reads or makes.
void parseOptions(BuildState& state, OptionConventions conventions = platformConventions());
