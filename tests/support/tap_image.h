#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// One block of a TAP image: the flag byte, the payload and the checksum byte, as the
// ROM's loader sees them on tape (the 2-byte length prefix is not kept).
struct TapBlock {
  std::vector<uint8_t> bytes;

  uint8_t flag() const { return bytes.front(); }
  std::span<const uint8_t> payload() const { return {bytes.data() + 1, bytes.size() - 2}; }
  bool checksumMatches() const;
};

// Splits a TAP image into its blocks. Throws std::runtime_error when a block's length
// runs past the end of the image or is below 2 (no room for flag and checksum).
std::vector<TapBlock> parseTap(std::span<const uint8_t> image);
