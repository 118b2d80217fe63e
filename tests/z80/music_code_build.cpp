/*
 * Builds the demo's music code with pasmo in a work folder and returns its bytes and symbols. The
 * demo's asm folder is copied in first, then the include files for the given songs, song byte and
 * game entry are written into the copy, and the packed songs go into bin beside it. Pasmo runs
 * last because it reads all of these. The result is held in memory, so a later call may clear the
 * same folder.
 */
#include "music_code_build.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "asmgen/playback_includes.h"
#include "asmgen/song_includes.h"
#include "realworld_songs.h"
#include "support/read_file.h"
#include "support/run_command.h"
#include "support/write_file.h"
#include "tape/game_memory.h"
#include "zx7/zx7.h"

namespace z80test {

namespace {

namespace fs = std::filesystem;

// Goes out both as SONGVAR and as VARM, so the two cannot differ. music_frame_test.cpp has its own
// copy of the number, to be changed together with this one.
constexpr uint16_t kVarm = 32041;

std::string lines(const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : body) text += line + "\n";
  return text;
}

std::string songFileName(size_t number, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "music%02zu.pt3%s", number, suffix);
  return name;
}

}  // namespace

MusicCodeBuild assembleMusicCode(const fs::path& given,
                                 const std::vector<std::vector<uint8_t>>& songs, bool basicMode,
                                 int gameEntry) {
  // ctest runs every case as a process of its own, side by side: each process builds in a
  // folder of its own.
  static const std::string processToken = std::to_string(std::random_device{}());
  const fs::path folder = given.string() + "-" + processToken;
  fs::remove_all(folder);
  fs::create_directories(folder / "bin");
  const fs::path asmDir = folder / "asm";
  // Without an overwrite option fs::copy fails on a file that already exists, so the folder is
  // emptied above and the files of our own are written only after the copy.
  fs::copy(fs::path(DEMO_DIR) / "asm", asmDir, fs::copy_options::recursive);
  writeFileText(asmDir / "gamesettings.asm", "GAMEENTRY equ " + std::to_string(gameEntry) +
                                                 "\nSONGVAR equ " + std::to_string(kVarm) +
                                                 "\nGAMEIMAGE equ 0\n"
                                                 "\tinclude \"musicplace.asm\"\n");
  // The fixed layout, as cadenzor writes it for a game that fits around the music.
  writeFileText(asmDir / "musicplace.asm",
                "MUSICCODE equ 25500\nMUSICTABLE equ 48640\nMUSICTABLEJUMP equ 49087\n"
                "MUSICBANK equ 0\nMUSICSTART equ 51310\nMUSICROOM equ 14225\n");
  // Pasmo opens an include file even where an IF leaves it out.
  writeFileText(asmDir / "imageparts.asm", "imageparts:\n\tdb 0FEh\n");
  writeFileText(asmDir / "gamehook.asm", "gamehooks:\n");

  const int count = static_cast<int>(songs.size());
  std::string sizes;
  // Songs are numbered from 1 and the vector from 0. MUSLEN is the unpacked length: a first song
  // of 140 bytes gives "MUSLEN1 equ 140", whatever the size of music01.pt3.zx7.
  for (int n = 1; n <= count; ++n) {
    sizes += "MUSLEN" + std::to_string(n) + " equ " + std::to_string(songs[n - 1].size()) + "\n";
    writeFileBytes(folder / "bin" / songFileName(n, ".zx7"), zx7::compress(songs[n - 1]));
  }
  writeFileText(asmDir / "variable.asm", "VARM equ " + std::to_string(kVarm) + "\nBASICMODE equ " +
                                             (basicMode ? "1" : "0") + "\n");
  writeFileText(asmDir / "musicsizes.asm", sizes);
  writeFileText(asmDir / "music.asm", lines(musicAsmLines(count)));
  writeFileText(asmDir / "musicdepacks.asm", lines(musicDepacksAsmLines(count)));
  writeFileText(asmDir / "musicplayback.asm", lines(musicPlaybackAsmLines(count)));
  writeFileText(asmDir / "irinclude.asm", lines(irIncludeAsmLines(count)));

  const CommandResult pasmo = runProgram(
      {PASMO_PROGRAM, "--err", "--bin", "cadenzor.asm", "cadenzor.bin", "cadenzor.sym"}, asmDir);
  // Only -1 throws. Any other non-zero exit code is a result: assembled stays false, code and
  // symbols stay empty, and pasmoOutput tells the caller why.
  if (pasmo.exitCode == -1) throw std::runtime_error("cannot run " PASMO_PROGRAM);
  MusicCodeBuild build;
  build.pasmoOutput = pasmo.output;
  build.assembled = pasmo.exitCode == 0;
  if (build.assembled) {
    build.code = readFileBytes(asmDir / "cadenzor.bin");
    const std::vector<uint8_t> table = readFileBytes(asmDir / "cadenzor.sym");
    build.symbols = readSymbolTable(std::string(table.begin(), table.end()));
  }
  return build;
}

std::vector<std::vector<uint8_t>> exampleSongFiles() {
  std::vector<std::vector<uint8_t>> songs;
  // Stops at the first number with no file, so a gap hides the songs after it, and with no
  // music01.pt3 the list is empty.
  for (size_t n = 1; fs::exists(fs::path(DEMO_DIR) / "bin" / songFileName(n, "")); ++n)
    songs.push_back(readFileBytes(fs::path(DEMO_DIR) / "bin" / songFileName(n, "")));
  return songs;
}

}  // namespace z80test
