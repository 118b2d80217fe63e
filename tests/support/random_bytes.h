#pragma once

// Bytes that do not pack: the same ones for the same seed, so a test's data never changes.

#include <cstddef>
#include <cstdint>
#include <random>

#include "support/tap_bytes.h"

inline Bytes randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}
