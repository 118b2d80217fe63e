/*
 * Loads a file in binary mode; an empty file gives an empty vector, not nullopt.
 */
#include "read_file.h"

#include <fstream>
#include <iterator>

namespace pt3test {

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pt3test
