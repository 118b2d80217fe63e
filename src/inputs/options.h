#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// How the users of a platform write options and paths.
enum class OptionConventions {
  // "/tap" and "/var" count only as a parameter's start (every POSIX path holds "/"); a "\"
  // in a path is read as "/".
  posix,
  // An option word counts anywhere in a parameter, as it always has; paths are taken as
  // given.
  windows,
};

// The conventions of the system this program runs on.
OptionConventions platformConventions();

// Reads state.parameters and sets the option fields (basicMode, noCleanup, verbose,
// gameTapePath, varAddress); prints the basic mode notice.
void parseOptions(BuildState& state, OptionConventions conventions = platformConventions());

// What the parameters ask for before the banner and before anything is written.
enum class Request {
  build,
  usage,          // --help, -h, /? or /h
  version,        // --version
  unknownOption,  // starts with "-" or "/" and is no option, nor a path ending in ".tap"
};
struct ParameterCheck {
  Request request = Request::build;
  std::string parameter;  // the one that decided, as given
};

// The first parameter that asks for the usage text or the version, or that is an unknown
// option, decides; when there is none, a build.
ParameterCheck checkParameters(const std::vector<std::string>& parameters,
                               OptionConventions conventions = platformConventions());
