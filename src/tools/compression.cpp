/*
 * Turns the numbered PT3 songs into ZX7 data in two passes that share their results through files
 * in the bin folder. The first pass runs the outside zx7 tool once per song and ends the run on a
 * failure. The second joins the songs in memory, packs them with the built-in compressor and
 * measures the result against the sizes of the files the first pass left, so it has to come after
 * it. When it gains nothing or cannot read a file, it returns and leaves the include files as they
 * were.
 */
#include "tools/compression.h"

#include <cstdint>
#include <string>

#include "asmgen/include_writer.h"
#include "asmgen/song_includes.h"
#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "inputs/song_budget.h"
#include "platform/files.h"
#include "tools/tool_runner.h"
#include "zx7/zx7.h"

namespace {

// Adds as the report has always added: a signed 32-bit sum that wraps.
std::int32_t addWrapping(std::int32_t total, std::int64_t size) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                   static_cast<std::uint32_t>(size));
}

// The compressor is given only a regular file of a size the budget can hold: anything else
// could keep it waiting (a FIFO) or working for nothing.
void checkSong(BuildState& state, const std::string& path, const std::string& shownAs) {
  const platform::ReadResult song = platform::readRegularFile(path, maxSongBytes);
  if (!song) fatalExit(state, readFailureMessage(song.failure, shownAs, maxSongBytes));
}

}  // namespace

void compressSongs(BuildState& state, int songCount) {
  Console& console = *state.console;
  const std::string compressor = requireTool(state, "zx7");
  const std::string separator(1, platform::pathSeparator());
  std::int32_t total = 0;
  for (int n = 1; n <= songCount; ++n) {
    const std::string name = "music" + twoDigit(n) + ".pt3";
    console.printText("Compressing \t\t: " + name);
    const std::string songPath = state.inBase("bin") + separator + name;
    const std::string compressedPath = songPath + ".zx7";
    const std::string shownAs = pathFromAsm("bin" + separator + name);
    checkSong(state, songPath, shownAs);
    // Our compressor will not overwrite, and a failed run must not report an old size.
    clearForTool(state, compressedPath, shownAs + ".zx7");
    // The tool gets only the input path and names its output itself, so compressedPath must follow
    // the same naming.
    runTool(state, compressor, {songPath});
    const std::int64_t size = platform::fileSize(compressedPath);
    if (size < 0) fatalExit(state, "ERROR!! Could not read the size of " + shownAs + ".zx7");
    // The division drops the remainder: 2047 bytes show as 1kb.
    console.printLine("\tCompressed Size     \t: " + std::to_string(size) + " bytes (~ " +
                      std::to_string(size / 1024) + "kb)");
    total = addWrapping(total, size);
  }
  console.printLine("Total compressed size   : " + std::to_string(total) + " bytes");
}

void packSongsTogether(BuildState& state, int songCount) {
  const std::string separator(1, platform::pathSeparator());
  std::vector<std::uint8_t> songs;
  std::int64_t ownStreams = 0;
  for (int n = 1; n <= songCount; ++n) {
    const std::string songPath = state.inBase("bin") + separator + "music" + twoDigit(n) + ".pt3";
    const platform::ReadResult song = platform::readRegularFile(songPath, maxSongBytes);
    if (!song) return;
    // Songs lie end to end in number order, with nothing between them to mark where one stops.
    songs.insert(songs.end(), song.bytes.begin(), song.bytes.end());
    const std::int64_t size = platform::fileSize(songPath + ".zx7");
    if (size < 0) return;
    ownStreams += size;
  }
  const std::vector<std::uint8_t> stream = zx7::compress(songs);
  // A tie keeps the separate streams: with 3000 and 2500 bytes, a joint stream must be 5499 or
  // less.
  if (songCount < 2 || static_cast<std::int64_t>(stream.size()) >= ownStreams) return;
  writeIncludeFile(state, ownFiles::musicAsm, jointMusicAsmLines(stream), IncludeReport::none);
  writeIncludeFile(state, ownFiles::musicDepacksAsm,
                   jointMusicDepacksAsmLines(state.musicWhileLoading), IncludeReport::none);
  state.console->printLine("Songs packed together\t: " + std::to_string(stream.size()) +
                           " bytes, one stream on the finished tape");
}
