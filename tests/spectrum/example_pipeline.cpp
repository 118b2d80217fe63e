/*
 * Makes a working folder from the demo, a set of songs and the tools, lets pasmo build the game
 * tape and cadenzor the finished one, and hands back the single out_*.tap it finds or the reason
 * there is none. The order matters: cadenzor runs in the folder where pasmo has just left
 * game.tap. A program that fails is told in `problem`, while file system errors are thrown. Two
 * more functions pull numbers out of a report's text and an assembler source.
 */
#include "example_pipeline.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "rom_image.h"
#include "support/write_file.h"

namespace spectrum {

namespace fs = std::filesystem;

namespace {

std::string songFileName(size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "music%02zu.pt3", number);
  return name;
}

}  // namespace

PipelineRun runExamplePipeline(const std::string& name,
                               const std::vector<std::vector<uint8_t>>& songs, bool basicMode,
                               const fs::path& game, const std::vector<std::string>& options,
                               bool roms) {
  PipelineRun run;
  run.folder = fs::path(PIPELINE_WORK_DIR) / name;
  // An out_*.tap of an earlier run would otherwise be counted as this one's. Two runs of one name
  // must not overlap, and makeExampleFolders builds its folders at the same time, so their names
  // have to differ.
  fs::remove_all(run.folder);
  fs::create_directories(run.folder / "bin");
  fs::create_directories(run.folder / "tools");
  const fs::path demo(DEMO_DIR);
  fs::copy(demo / "asm", run.folder / "asm", fs::copy_options::recursive);
  fs::copy(demo / "game", run.folder / "game", fs::copy_options::recursive);
  // Comes after the copy of the demo's game, whose game.asm it replaces; the other way round, that
  // copy would throw on finding the file there.
  if (!game.empty())
    fs::copy_file(game, run.folder / "game" / "game.asm", fs::copy_options::overwrite_existing);
  fs::copy_file(demo / "screen.scr", run.folder / "screen.scr");
  for (size_t i = 0; i < songs.size(); ++i)
    writeFileBytes(run.folder / "bin" / songFileName(i + 1), songs[i]);
  fs::create_symlink(PASMO_PROGRAM, run.folder / "tools" / "pasmo");
  fs::create_symlink(ZX7_PROGRAM, run.folder / "tools" / "zx7");
  if (roms)
    for (const char* rom : {"48", "128-0", "128-1"})
      writeFileBytes(run.folder / "tools" / (std::string(rom) + ".rom"), romImage(rom));

  run.game =
      runProgram({PASMO_PROGRAM, "--err", "--tapbas", "game/game.asm", "game.tap"}, run.folder);
  if (run.game.exitCode != 0) {
    run.problem = "pasmo could not build game.tap:\n" + run.game.output;
    return run;
  }
  if (!fs::exists(CADENZOR_PROGRAM)) {
    run.problem = std::string(CADENZOR_PROGRAM) + " has not been built";
    return run;
  }
  std::vector<std::string> command{CADENZOR_PROGRAM};
  if (basicMode) command.push_back("/b");
  command.insert(command.end(), options.begin(), options.end());
  run.cadenzor = runProgram(command, run.folder);

  const std::vector<fs::path> finished = finishedTapes(run.folder);
  if (finished.size() == 1)
    run.finishedTape = finished.front();
  else
    run.problem = "cadenzor left " + std::to_string(finished.size()) +
                  " out_*.tap files; its output:\n" + run.cadenzor.output;
  return run;
}

std::vector<fs::path> finishedTapes(const fs::path& folder) {
  std::vector<fs::path> tapes;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("out_") && file.ends_with(".tap")) tapes.push_back(entry.path());
  }
  return tapes;
}

std::vector<std::pair<int, int>> keptRanges(const std::string& report) {
  std::smatch match;
  std::vector<std::pair<int, int>> ranges;
  if (!std::regex_search(report, match, std::regex("Music keeps\\t\\t: ([0-9, -]+)"))) return ranges;
  // A named copy, because the iterators point into the string and the regex for as long as they
  // run. A text of "25500-32767, 49152-50000" gives {25500, 32767} and {49152, 50000}.
  const std::string text = match[1];
  const std::regex range("([0-9]+)-([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), range); it != std::sregex_iterator(); ++it)
    ranges.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
  return ranges;
}

uint16_t readEquate(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const std::regex line("^\\s*" + name + "\\s+equ\\s+([0-9][0-9a-f]*h?)\\b", std::regex::icase);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch match;
    if (!std::regex_search(text, match, line)) continue;
    std::string value = match[1];
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // 0C000h has become 0c000h by now, loses its h and is read in base 16 as 49152; 25500 has no h
    // and is read as decimal.
    if (value.ends_with('h'))
      return static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    return static_cast<uint16_t>(std::stoul(value));
  }
  throw std::runtime_error(file.string() + " does not define " + name);
}

}  // namespace spectrum
