// pt3gen: writes the example songs (and, on request, the test modules) as PT3 files.
#include <cstdio>
#include <fstream>
#include <string>

#include "example_songs.h"
#include "test_modules.h"

namespace {

// A failed open leaves the stream in its fail state and the write then does nothing, so the one
// test at the end covers both. The folder must exist already, as ofstream creates no folders.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int usage() {
  std::fputs(
      "usage: pt3gen <folder>           write music01.pt3 .. music03.pt3\n"
      "       pt3gen --tests <folder>   write the test modules\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--tests") {
    // These modules arrive already serialized, unlike the example songs below.
    for (const pt3gen::GeneratedModule& module : pt3gen::testModules()) {
      const std::string path = std::string(argv[2]) + "/" + module.name + ".pt3";
      if (!writeFile(path, module.bytes)) {
        std::fprintf(stderr, "pt3gen: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (argc != 2) {
    return usage();
  }
  const std::vector<pt3gen::Module> songs = pt3gen::exampleSongs();
  // The index sets the file name, so the order in exampleSongs matters: i = 0 gives /music01.pt3.
  // The first failure ends the run, and files written before it remain.
  for (size_t i = 0; i < songs.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/music%02zu.pt3", i + 1);
    const std::string path = std::string(argv[1]) + name;
    if (!writeFile(path, pt3gen::serialize(songs[i]))) {
      std::fprintf(stderr, "pt3gen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
