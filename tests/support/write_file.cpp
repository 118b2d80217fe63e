/*
 * Writes whole files in binary mode, so line ends stay unchanged; the byte version passes its data
 * through the text version.
 */
#include "support/write_file.h"

#include <fstream>
#include <stdexcept>

void writeFileText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  writeFileText(path, std::string(bytes.begin(), bytes.end()));
}
