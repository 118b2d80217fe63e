/*
 * Splits a TAP image into its length-prefixed blocks and checks a block by XOR over its bytes.
 */
#include "support/tap_image.h"

#include <stdexcept>
#include <string>

bool TapBlock::checksumMatches() const {
  uint8_t sum = 0;
  // The checksum byte is the XOR of those before it, so a matching block cancels to 0: FF ^ 10 ^
  // EF = 0.
  for (uint8_t byte : bytes) sum ^= byte;
  return sum == 0;
}

std::vector<TapBlock> parseTap(std::span<const uint8_t> image) {
  std::vector<TapBlock> blocks;
  size_t offset = 0;
  while (offset < image.size()) {
    if (image.size() - offset < 2)
      throw std::runtime_error("TAP image ends inside a block length at offset " +
                               std::to_string(offset));
    // Low byte first: 13 00 is 19 bytes.
    size_t length = image[offset] | (image[offset + 1] << 8);
    offset += 2;
    if (length < 2 || length > image.size() - offset)
      throw std::runtime_error("TAP block at offset " + std::to_string(offset - 2) +
                               " has the impossible length " + std::to_string(length));
    blocks.push_back(
        {std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + length)});
    offset += length;
  }
  return blocks;
}
