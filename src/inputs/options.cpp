#include "inputs/options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_map.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// ASCII only: a locale's lower-casing must not change which option a parameter names.
std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string seeHelp(const std::string& message) {
  return "ERROR!! " + message + " (see cadenzor --help)";
}

// What an option takes after it: nothing, a letter or a path. A long or short option takes it
// after "=" or attached, or as the next parameter; a slash option after ":" or "=".
enum class Value { none, letter, path };

struct UsageRow {
  const char* names;  // empty: the text goes on from the row above
  const char* text;
};

// One option: its spellings ("/b", "-v", "--verbose"), what it takes and what it sets. A new
// option is one more entry in the table below and the RunSettings field it sets; the usage
// text follows from the table.
struct Option {
  std::vector<std::string> spellings;
  Value value = Value::none;
  std::vector<UsageRow> usage;
  // Sets what the option asks for; `value` is checked and, for a path, in the platform's form.
  void (*apply)(CommandLine& line, const std::string& value) = nullptr;
  Request request = Request::build;  // usage or version: the option answers without a build
};

void setGameTape(RunSettings& settings, const std::string& path) {
  settings.gameTapePath = path;
  settings.gameTapeGiven = true;
}

const std::vector<Option>& optionTable() {
  static const std::vector<Option> table = {
      {{"/b", "--basic"},
       Value::none,
       {{"/b, --basic", "basic mode: the game is not loaded; the music keeps"},
        {"", "running in BASIC"}},
       [](CommandLine& line, const std::string&) {
         line.settings.basicMode = 1;
         ++line.basicNotices;
       }},
      {{"/nc", "--no-cleanup"},
       Value::none,
       {{"/nc, --no-cleanup", "keep the include files and intermediate tapes"}},
       [](CommandLine& line, const std::string&) { line.settings.noCleanup = 1; }},
      {{"/v", "-v", "--verbose"},
       Value::none,
       {{"/v, -v, --verbose", "show each tool's command line and output"}},
       [](CommandLine& line, const std::string&) { line.settings.verbose = 1; }},
      {{"/tap", "--tap"},
       Value::path,
       {{"/tap:PATH, --tap=PATH", "the game tape (default game.tap); a relative PATH is"},
        {"", "taken from the asm folder, or else the working folder"},
        {"PATH.tap", "the same, given as a bare path ending in .tap"}},
       [](CommandLine& line, const std::string& path) { setGameTape(line.settings, path); }},
      {{"/var", "--var"},
       Value::letter,
       {{"/var:L, --var=L", "the game variable the player watches, a letter a to u"},
        {"", "(addresses 32029 to 32049; default m, 32041)"}},
       [](CommandLine& line, const std::string& letter) {
         line.settings.varAddress = memoryMap::variableA + (letter[0] - 'a');
       }},
      {{"-o", "--output"},
       Value::path,
       {{"-o PATH, --output=PATH", "the finished tape (default out_NAME.tap), from the"},
        {"", "working folder; its folder must exist"}},
       [](CommandLine& line, const std::string& path) { line.settings.outputPath = path; }},
      {{"--no-launch"},
       Value::none,
       {{"--no-launch", "do not open the finished tape"}},
       [](CommandLine& line, const std::string&) { line.settings.noLaunch = true; }},
      {{"--image"},
       Value::none,
       {{"--image", "run the game's tape in the built-in Spectrum and put"},
        {"", "what its load leaves on the finished tape (needs the"},
        {"", "Spectrum ROMs)"}},
       [](CommandLine& line, const std::string&) { line.settings.imageWanted = true; }},
      {{"--music-while-loading"},
       Value::none,
       {{"--music-while-loading", "play the music while the screen and the game load,"},
        {"", "by the music code's own loader (no instant loading)"}},
       [](CommandLine& line, const std::string&) { line.settings.musicWhileLoading = true; }},
      {{"--help", "-h", "/?", "/h"}, Value::none, {{"--help, -h, /?, /h", "this text"}}, nullptr,
       Request::usage},
      {{"--version"}, Value::none, {{"--version", "the version"}}, nullptr, Request::version},
  };
  return table;
}

constexpr std::size_t usageNameColumn = 24;

bool endsWithTap(const std::string& lowered) {
  return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".tap") == 0;
}

// How one parameter names an option.
struct Naming {
  bool named = false;
  std::optional<std::string> value;  // given with the parameter itself
};

// A slash option with a value: "/tap:PATH" or "/tap=PATH" (the bare word gives an empty
// value). On Windows the word counts anywhere, except inside a path ending in ".tap" where it
// is not at the start ("..\var\x.tap" is a tape path), and inside a dash option, whose value
// is its own ("--output=c:/tapes/x.tzx").
Naming slashNaming(const std::string& lowered, const std::string& parameter,
                   const std::string& word, OptionConventions conventions) {
  std::size_t at = 0;
  if (conventions == OptionConventions::windows) {
    if (lowered[0] == '-') return {};
    at = lowered.find(word);
    if (at == std::string::npos || (at > 0 && endsWithTap(lowered))) return {};
  } else if (lowered.compare(0, word.size(), word) != 0) {
    return {};
  }
  std::size_t from = at + word.size();
  if (from < lowered.size() && (lowered[from] == ':' || lowered[from] == '=')) {
    ++from;
  } else if (from < lowered.size() && conventions == OptionConventions::posix) {
    return {};  // "/variable", "/tapes/x.tap": another word or a path
  }
  return {true, parameter.substr(from)};
}

Naming naming(const std::string& lowered, const std::string& parameter,
              const std::string& spelling, Value value, OptionConventions conventions) {
  if (lowered == spelling) return {true, std::nullopt};
  if (value == Value::none) return {};
  if (spelling[0] == '/') return slashNaming(lowered, parameter, spelling, conventions);
  if (lowered.compare(0, spelling.size(), spelling) != 0) return {};
  if (spelling.starts_with("--")) {
    if (lowered.size() > spelling.size() && lowered[spelling.size()] == '=') {
      return {true, parameter.substr(spelling.size() + 1)};
    }
    return {};
  }
  return {true, parameter.substr(spelling.size())};  // "-oPATH"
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

// The value in the form the option's apply takes, or the error line.
std::pair<std::string, std::string> checkedValue(Value kind, const std::string& value,
                                                 const std::string& given,
                                                 OptionConventions conventions) {
  if (kind == Value::letter) {
    const std::string letter = asciiLower(value);
    if (letter.size() != 1 || letter[0] < 'a' || letter[0] > 'u') {
      return {"", seeHelp(given + ": the game variable is one letter a to u")};
    }
    return {letter, ""};
  }
  if (value.empty()) return {"", seeHelp(given + ": a path must follow")};
  return {pathFromParameter(value, conventions), ""};
}

// The finished tape goes where the user says, but never in place of a file the run reads or
// makes: the clean-up would remove it again, or an input would be lost.
void checkOutputPath(BuildState& state, OptionConventions conventions) {
  if (state.outputPath.empty()) return;
  const std::string finished = state.resolveFromBase(state.outputPath);
  const std::size_t nameStart = finished.find_last_of(
      conventions == OptionConventions::windows ? "\\/" : "/");
  const std::string folder = nameStart == std::string::npos ? "." : finished.substr(0, nameStart);
  if (platform::isDirectory(finished)) {
    fatalExit(state, "ERROR!! " + state.outputPath + " is a folder, not a tape");
  }
  if (!platform::isDirectory(folder.empty() ? finished.substr(0, 1) : folder)) {
    fatalExit(state, "ERROR!! Could not find the folder of " + state.outputPath);
  }
  std::vector<std::string> taken = state.gameTapeCandidates();
  taken.push_back(state.inBase("screen.scr"));
  // The player's sources, and the songs with what the compressor makes of each.
  for (const platform::DirectoryEntry& entry : platform::listDirectory(state.inAsm(""), ".asm")) {
    taken.push_back(state.inAsm(entry.name));
  }
  const std::string bin = state.inBase("bin") + platform::pathSeparator();
  for (const platform::DirectoryEntry& entry :
       platform::listDirectory(state.inBase("bin"), ".pt3")) {
    taken.push_back(bin + entry.name);
    taken.push_back(bin + entry.name + ".zx7");
  }
  taken.push_back(state.inBase(ownFiles::lockFile));
  for (const char* name : ownFiles::includeFiles) taken.push_back(state.inAsm(name));
  for (const char* name : ownFiles::baseFiles) taken.push_back(state.inBase(name));
  // The player packed beside its source, which the run writes and the player sources carry.
  taken.push_back(state.inAsm(ownFiles::packedPlayer));
  const auto same = [conventions](const std::string& a, const std::string& b) {
    return conventions == OptionConventions::windows ? asciiLower(a) == asciiLower(b) : a == b;
  };
  for (const std::string& path : taken) {
    if (same(path, finished)) {
      fatalExit(state, "ERROR!! " + state.outputPath +
                           " is a file the run reads or makes: the finished tape must go elsewhere");
    }
  }
}

}  // namespace

OptionConventions platformConventions() {
  return platform::usesWindowsConventions() ? OptionConventions::windows
                                            : OptionConventions::posix;
}

CommandLine readCommandLine(const std::vector<std::string>& parameters, const RunSettings& start,
                            OptionConventions conventions) {
  CommandLine line;
  line.settings = start;
  const auto fail = [&line](std::string error) {
    line.request = Request::error;
    line.error = std::move(error);
    return line;
  };
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    const std::string lowered = asciiLower(parameter);
    const Option* option = nullptr;
    Naming named;
    for (const Option& candidate : optionTable()) {
      for (const std::string& spelling : candidate.spellings) {
        named = naming(lowered, parameter, spelling, candidate.value, conventions);
        if (named.named) break;
      }
      if (named.named) {
        option = &candidate;
        break;
      }
    }

    if (option == nullptr) {
      if (endsWithTap(lowered)) {
        setGameTape(line.settings, pathFromParameter(parameter, conventions));
        continue;
      }
      if (parameter.empty()) return fail(seeHelp("Empty parameter"));
      return fail(seeHelp("Unknown parameter " + parameter));
    }
    if (option->request != Request::build) {
      line.request = option->request;
      return line;
    }

    std::string value;
    if (option->value != Value::none) {
      std::string given = parameter;
      if (!named.value) {
        // A slash option takes no separate value: "/tap" alone has an empty one.
        if (parameter[0] != '/' && i + 1 < parameters.size()) {
          named.value = parameters[++i];
          given += " " + *named.value;
        } else {
          named.value = "";
        }
      }
      auto [checked, error] = checkedValue(option->value, *named.value, given, conventions);
      if (!error.empty()) return fail(error);
      value = std::move(checked);
    }
    option->apply(line, value);
  }
  return line;
}

std::vector<std::string> optionUsageLines() {
  std::vector<std::string> lines;
  for (const Option& option : optionTable()) {
    for (const UsageRow& row : option.usage) {
      std::string names = row.names;
      if (names.size() >= usageNameColumn) {
        // Too long for its column: the names get a line of their own.
        lines.push_back("  " + names);
        names.clear();
      }
      names.resize(usageNameColumn, ' ');
      lines.push_back("  " + names + row.text);
    }
  }
  return lines;
}

void parseOptions(BuildState& state, OptionConventions conventions) {
  Console& console = *state.console;
  const CommandLine line = readCommandLine(state.parameters, state, conventions);
  for (int i = 0; i < line.basicNotices; ++i) {
    console.setColour(colour::yellow);
    console.printLine(" !! Basic Mode Found, using JP 56 on return! !!");
    console.setColour(colour::lightGreen);
  }
  static_cast<RunSettings&>(state) = line.settings;
  if (state.musicWhileLoading && state.basicMode != 0) {
    console.setColour(colour::yellow);
    console.printLine(" !! Basic mode loads no game: --music-while-loading is passed over !!");
    console.setColour(colour::lightGreen);
    state.musicWhileLoading = false;
  }
  checkOutputPath(state, conventions);
}
