#include "inputs/options.h"

#include <string>

#include "platform/system.h"

namespace {

// ASCII only: a locale's lower-casing must not change which option a parameter names.
std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// With POSIX conventions a word counts only as the whole parameter or followed by ":" or "=".
bool namesOption(const std::string& lowered, const std::string& word,
                 OptionConventions conventions) {
  if (conventions == OptionConventions::windows) return lowered.find(word) != std::string::npos;
  if (lowered == word) return true;
  return lowered.size() > word.size() && lowered.compare(0, word.size(), word) == 0 &&
         (lowered[word.size()] == ':' || lowered[word.size()] == '=');
}

// A path from the command line keeps its case on POSIX; a "\" in it is read as "/" so that
// paths written for Windows work unchanged.
std::string pathFromParameter(std::string text, OptionConventions conventions) {
  if (conventions == OptionConventions::posix) {
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
  }
  return text;
}

// Whatever parseOptions acts on, a bare tape path included.
bool isOption(const std::string& lowered, OptionConventions conventions) {
  return lowered == "/b" || lowered == "/nc" || lowered == "/v" ||
         namesOption(lowered, "/tap", conventions) || endsWith(lowered, ".tap") ||
         namesOption(lowered, "/var", conventions);
}

}  // namespace

OptionConventions platformConventions() {
  return platform::usesWindowsConventions() ? OptionConventions::windows
                                            : OptionConventions::posix;
}

ParameterCheck checkParameters(const std::vector<std::string>& parameters,
                               OptionConventions conventions) {
  for (const std::string& parameter : parameters) {
    const std::string lowered = asciiLower(parameter);
    if (lowered == "--help" || lowered == "-h" || lowered == "/?" || lowered == "/h") {
      return {Request::usage, parameter};
    }
    if (lowered == "--version") return {Request::version, parameter};
    const bool looksLikeOption = !lowered.empty() && (lowered[0] == '-' || lowered[0] == '/');
    if (looksLikeOption && !isOption(lowered, conventions)) {
      return {Request::unknownOption, parameter};
    }
  }
  return {};
}

void parseOptions(BuildState& state, OptionConventions conventions) {
  Console& console = *state.console;

  for (const std::string& parameter : state.parameters) {
    const std::string lowered = asciiLower(parameter);
    if (lowered == "/b") {
      state.basicMode = 1;
      console.setColour(colour::yellow);
      console.printLine(" !! Basic Mode Found, using JP 56 on return! !!");
      console.setColour(colour::lightGreen);
    }
    if (lowered == "/nc") state.noCleanup = 1;
    if (lowered == "/v") state.verbose = 1;
    if (namesOption(lowered, "/tap", conventions)) {
      state.gameTapePath =
          pathFromParameter(parameter.size() > 5 ? parameter.substr(5) : "", conventions);
    } else if (endsWith(lowered, ".tap")) {
      state.gameTapePath = pathFromParameter(parameter, conventions);
    }
    if (namesOption(lowered, "/var", conventions)) {
      const unsigned char last = static_cast<unsigned char>(lowered.back());
      if (last >= 'a' && last <= 'u') state.varAddress = BuildState::variableA + (last - 'a');
    }
  }
}
