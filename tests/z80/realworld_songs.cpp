/*
 * Loads the sample songs from disk and pairs each with its reference dump, if there is one,
 * unpacked into frames of 14 registers.
 */
#include "realworld_songs.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "support/read_file.h"

namespace z80test {

namespace fs = std::filesystem;

fs::path realworldDir() {
  fs::path dir = CADENZOR_REALWORLD_DIR;
  // An empty path makes loadRealSongs return an empty list rather than throw.
  return fs::is_directory(dir / "pt3") ? dir : fs::path();
}

std::vector<uint8_t> readGzipFile(const fs::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  int got;
  // gzread gives 0 at the end of the data and a negative value on an error, so got still tells the
  // two apart after the file is closed.
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  gzclose(file);
  if (got < 0) throw std::runtime_error("cannot unpack " + path.string());
  return bytes;
}

std::vector<RealSong> loadRealSongs() {
  std::vector<RealSong> songs;
  fs::path dir = realworldDir();
  if (dir.empty()) return songs;
  for (const auto& entry : fs::directory_iterator(dir / "pt3")) {
    if (entry.path().extension() != ".pt3") continue;
    RealSong song;
    song.name = entry.path().stem().string();
    song.module = readFileBytes(entry.path());
    fs::path dump = dir / "pt3-ay" / (song.name + ".ay14.gz");
    if (fs::exists(dump)) {
      std::vector<uint8_t> bytes = readGzipFile(dump);
      // An incomplete frame at the end is dropped: 30 bytes give two frames.
      for (size_t at = 0; at + 14 <= bytes.size(); at += 14) {
        AyFrame frame;
        std::copy_n(bytes.begin() + at, 14, frame.begin());
        song.reference.push_back(frame);
      }
    }
    songs.push_back(std::move(song));
  }
  // The order of a directory listing is unspecified, so sorting keeps reports the same between
  // machines.
  std::sort(songs.begin(), songs.end(),
            [](const RealSong& a, const RealSong& b) { return a.name < b.name; });
  return songs;
}

}  // namespace z80test
