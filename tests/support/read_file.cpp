/*
 * Reads whole files as bytes; the throwing reader is built on the one that returns nothing when
 * the file cannot be opened.
 */
#include "support/read_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::optional<std::vector<std::uint8_t>> readFileIfPresent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty vector, not nullopt.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::optional<std::vector<std::uint8_t>> bytes = readFileIfPresent(path);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return std::move(*bytes);
}
