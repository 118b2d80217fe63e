#include "example_folders.h"

#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <stdexcept>

#include "example_session.h"
#include "test_songs.h"

namespace spectrum {
namespace {

namespace fs = std::filesystem;

// What went wrong in a folder, for the tests of its tape to say.
constexpr const char* problemFile = "problem.txt";

std::vector<std::vector<uint8_t>> songsWithALongFirstOne() {
  // Bytes after the end of a module are never played. Random ones do not compress, so the
  // compressed songs reach well past VARM in the loaded block. None of them is 0, and every
  // eighth and ninth repeat two bytes of before: zx7 packs them as a short match, whose bits
  // keep every byte of the stream's bit groups from being 0. So whatever lies in front of
  // the songs, the block holds a stray byte other than 0 at VARM.
  std::vector<std::vector<uint8_t>> songs = generatedSongs(2);
  std::vector<uint8_t>& song = songs[0];
  const size_t end = song.size();
  uint32_t noise = 12345;
  for (size_t i = 0; i < 8000; ++i) {
    if (i % 9 >= 7 && i >= 10) {
      song.push_back(song[end + i - 10]);
      continue;
    }
    noise = noise * 1103515245 + 12345;
    const uint8_t byte = static_cast<uint8_t>(noise >> 16);
    song.push_back(byte != 0 ? byte : 1);
  }
  return songs;
}

PipelineRun make(const ExampleFolder& f) {
  PipelineRun run =
      runExamplePipeline(f.name, f.songs, f.basicMode,
                         f.game.empty() ? fs::path() : fs::path(FIXTURE_SOURCE_DIR) / f.game,
                         f.options, f.roms);
  std::ofstream(run.folder / cadenzorOutputFile) << run.cadenzor.output;
  return run;
}

}  // namespace

const std::vector<ExampleFolder>& exampleFolders() {
  static const std::vector<ExampleFolder> folders = {
      {"1-songs", generatedSongs(1), false, ""},
      {"3-songs", generatedSongs(3), false, ""},
      {"10-songs", generatedSongs(10), false, ""},
      {"50-small-songs", smallSongs(50), false, ""},
      {"3-songs-basic", generatedSongs(3), true, ""},
      {"2-songs-long", songsWithALongFirstOne(), false, ""},
      {"3-songs-paging-game", generatedSongs(3), false, "paging_game.asm"},
      {"3-songs-iy-game", generatedSongs(3), false, "iy_game.asm"},
      {"3-songs-low-game", generatedSongs(3), false, "low_game.asm"},
      {"3-songs-music-loading", generatedSongs(3), false, "image_game.asm", {"--music-while-loading"}},
      {"3-songs-image-music-loading", generatedSongs(3), false, "image_game.asm",
       {"--image", "--music-while-loading"}, true},
      {"3-songs-stub-music-loading", generatedSongs(3), false, "stub_game.asm",
       {"--image", "--music-while-loading"}, true},
  };
  return folders;
}

uint16_t Example::songAddress(size_t number) const {
  size_t address = layout::musicStart;
  for (size_t i = 1; i < number; ++i) address += songs[i - 1].size();
  return static_cast<uint16_t>(address);
}

std::string makeExampleFolders() {
  const std::vector<ExampleFolder>& folders = exampleFolders();
  std::vector<std::future<PipelineRun>> runs;
  for (const ExampleFolder& f : folders)
    runs.push_back(std::async(std::launch::async, [&f] { return make(f); }));
  std::string problems;
  for (size_t i = 0; i < folders.size(); ++i) {
    const PipelineRun run = runs[i].get();
    if (run.problem.empty()) continue;
    problems += folders[i].name + ": " + run.problem + "\n";
    std::ofstream(run.folder / problemFile) << run.problem;
  }
  return problems;
}

const Example& example(const std::string& name) {
  static std::map<std::string, Example> found;
  if (auto known = found.find(name); known != found.end()) return known->second;
  for (const ExampleFolder& f : exampleFolders()) {
    if (f.name != name) continue;
    Example e{f.songs, {}};
    e.run.folder = fs::path(PIPELINE_WORK_DIR) / name;
    // Run by hand, without ctest's make_example_tapes first, a test makes its own folder.
    if (!fs::is_directory(e.run.folder)) {
      e.run = make(f);
      return found.emplace(name, std::move(e)).first->second;
    }
    const std::vector<fs::path> tapes = finishedTapes(e.run.folder);
    std::ifstream problem(e.run.folder / problemFile);
    if (problem)
      e.run.problem.assign(std::istreambuf_iterator<char>(problem), {});
    else if (tapes.size() == 1)
      e.run.finishedTape = tapes.front();
    else
      e.run.problem = e.run.folder.string() + " holds " + std::to_string(tapes.size()) +
                      " finished tapes";
    return found.emplace(name, std::move(e)).first->second;
  }
  throw std::invalid_argument("no example folder " + name);
}

}  // namespace spectrum
