#pragma once

#include <cstdint>

// Fixed values and bit costs of the ZX7 stream, shared by the parser, the writer and the
// reader so that the costs the parser optimises are exactly what the writer emits.
namespace zx7::format {

inline constexpr std::uint32_t minMatchLength = 2;
inline constexpr std::uint32_t maxMatchLength = 65536;
inline constexpr std::uint32_t maxDistance = 2176;
inline constexpr std::uint32_t maxShortDistance = 128;  // stored in one byte, bit 7 clear
inline constexpr std::uint8_t longDistanceFlag = 0x80;
inline constexpr int longDistanceHighBits = 4;  // flag bits that follow the low byte
inline constexpr int endMarkerZeros = 16;       // a gamma prefix this long ends the stream

inline constexpr std::uint32_t firstByteBits = 8;
inline constexpr std::uint32_t literalBits = 1 + 8;
inline constexpr std::uint32_t endMarkerBits = 1 + endMarkerZeros + 1;

// The two distance classes differ only in the number of bits the distance takes.
enum DistanceClass : int { shortDistance = 0, longDistance = 1, distanceClassCount = 2 };

inline constexpr std::uint32_t distanceBits(int distanceClass) {
  return distanceClass == shortDistance ? 8 : 8 + longDistanceHighBits;
}

inline constexpr int classOfDistance(std::uint32_t distance) {
  return distance <= maxShortDistance ? shortDistance : longDistance;
}

// Number of zero bits before the Elias gamma code of `value` (>= 1): its bit width less one.
inline constexpr int gammaPrefix(std::uint32_t value) {
  int prefix = 0;
  while (value >> (prefix + 1)) ++prefix;
  return prefix;
}

inline constexpr std::uint32_t gammaBits(std::uint32_t value) {
  return 2 * static_cast<std::uint32_t>(gammaPrefix(value)) + 1;
}

inline constexpr std::uint32_t matchBits(int distanceClass, std::uint32_t length) {
  return 1 + distanceBits(distanceClass) + gammaBits(length - 1);
}

// Lengths whose gamma code has `prefix` leading zeros: 2^prefix + 1 to 2^(prefix + 1).
inline constexpr int gammaBucketCount = 16;
inline constexpr std::uint32_t bucketShortest(int prefix) { return (1u << prefix) + 1; }
inline constexpr std::uint32_t bucketLongest(int prefix) { return 1u << (prefix + 1); }

static_assert(bucketLongest(gammaBucketCount - 1) == maxMatchLength);
static_assert(matchBits(shortDistance, maxMatchLength) == 40);

}  // namespace zx7::format
