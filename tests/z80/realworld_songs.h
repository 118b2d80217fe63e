#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pt3_z80_run.h"

namespace z80test {

// A real song from the shared sample folder, with the registers a reference player
// gives for it when a dump exists (empty otherwise).
struct RealSong {
  std::string name;
  std::vector<uint8_t> module;
  std::vector<AyFrame> reference;
};

// The folder of sample files, or an empty path when it is not there.
std::filesystem::path realworldDir();

// Every pt3/*.pt3 of the sample folder in name order, with pt3-ay/<name>.ay14.gz
// attached where present. Throws std::runtime_error on a file it cannot read.
std::vector<RealSong> loadRealSongs();

std::vector<uint8_t> readGzipFile(const std::filesystem::path& path);

}  // namespace z80test
