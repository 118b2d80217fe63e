#include "zx7/match_finder.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zx7 {
namespace {

using format::maxDistance;

// Positions are compared a chunk at a time for every distance, so that the chunk and the
// bytes a distance before it stay in the first-level cache.
constexpr std::size_t chunkSize = 8192;
constexpr std::size_t wordBits = 64;
constexpr std::uint32_t noRun = std::numeric_limits<std::uint32_t>::max();

// Bit b is set when here[b] == there[b], for b from 0 to 63.
std::uint64_t equalityWord(const std::uint8_t* here, const std::uint8_t* there) {
#if defined(__SSE2__)
  std::uint64_t word = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 16 * part));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(there + 16 * part));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    word |= static_cast<std::uint64_t>(bits & 0xFFFF) << (16 * part);
  }
  return word;
#else
  std::uint64_t word = 0;
  for (std::size_t b = 0; b < wordBits; ++b) {
    word |= static_cast<std::uint64_t>(here[b] == there[b]) << b;
  }
  return word;
#endif
}

std::uint64_t lowBits(std::size_t count) {
  return count >= wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Finds, for each distance, the runs of positions where two bytes in a row equal the two
// bytes that distance back, and keeps per start position the run that reaches furthest.
class RunFinder {
 public:
  RunFinder(std::span<const std::uint8_t> input, LongestMatches& matches)
      : input_(input), matches_(matches), openStart_(maxDistance + 1, noRun) {}

  void scanAll() {
    const std::size_t size = input_.size();
    if (size < 3) return;
    const std::size_t pairEnd = size - 1;  // a pair starting at size - 2 is the last one
    const std::size_t distances = std::min<std::size_t>(maxDistance, pairEnd - 1);
    for (std::size_t chunk = 0; chunk < pairEnd; chunk += chunkSize) {
      const std::size_t chunkEnd = std::min(chunk + chunkSize, pairEnd);
      for (std::size_t distance = 1; distance <= distances; ++distance) {
        for (std::size_t base = std::max(chunk, distance); base < chunkEnd; base += wordBits) {
          scanWord(base, std::min(wordBits, chunkEnd - base), distance);
        }
      }
    }
    for (std::size_t distance = 1; distance <= distances; ++distance) {
      if (openStart_[distance] != noRun) record(openStart_[distance], size, distance);
    }
  }

 private:
  bool equalAt(std::size_t position, std::size_t distance) const {
    return input_[position] == input_[position - distance];
  }

  // Bit b: the pair at base + b matches; `count` pairs, all ending inside the input.
  std::uint64_t pairWord(std::size_t base, std::size_t count, std::size_t distance) const {
    std::uint64_t equal = 0;
    if (base + wordBits <= input_.size()) {
      equal = equalityWord(&input_[base], &input_[base - distance]);
    } else {
      for (std::size_t b = 0; b < count + 1 && b < wordBits; ++b) {
        equal |= static_cast<std::uint64_t>(equalAt(base + b, distance)) << b;
      }
    }
    const std::uint64_t next = count == wordBits ? equalAt(base + wordBits, distance) : 0;
    return equal & ((equal >> 1) | (next << (wordBits - 1))) & lowBits(count);
  }

  void scanWord(std::size_t base, std::size_t count, std::size_t distance) {
    const std::uint64_t pairs = pairWord(base, count, distance);
    const std::uint64_t valid = lowBits(count);
    std::uint32_t& open = openStart_[distance];
    if (open == noRun ? pairs == 0 : pairs == valid) return;
    std::size_t bit = 0;
    while (bit < count) {
      if (open == noRun) {
        const std::uint64_t starts = pairs >> bit;
        if (starts == 0) return;
        bit += static_cast<std::size_t>(std::countr_zero(starts));
        open = static_cast<std::uint32_t>(base + bit);
      } else {
        const std::uint64_t stops = (~pairs & valid) >> bit;
        if (stops == 0) return;
        bit += static_cast<std::size_t>(std::countr_zero(stops));
        // The last matching pair starts at base + bit - 1, so its second byte is the last
        // equal one.
        record(open, base + bit + 1, distance);
        open = noRun;
      }
    }
  }

  void record(std::size_t start, std::size_t end, std::size_t distance) {
    ClassMatches& m = matches_[format::classOfDistance(static_cast<std::uint32_t>(distance))];
    if (end > m.reach[start]) {
      m.reach[start] = static_cast<std::uint32_t>(end);
      m.distance[start] = static_cast<std::uint16_t>(distance);
    }
  }

  std::span<const std::uint8_t> input_;
  LongestMatches& matches_;
  std::vector<std::uint32_t> openStart_;
};

// Turns "furthest end of a run starting here" into "furthest end of a run covering here":
// a run that starts at or before j and ends after j covers j.
void spreadRuns(ClassMatches& m) {
  std::uint32_t end = 0;
  std::uint16_t distance = 0;
  for (std::size_t j = 0; j < m.reach.size(); ++j) {
    if (m.reach[j] > end) {
      end = m.reach[j];
      distance = m.distance[j];
    }
    const auto here = static_cast<std::uint32_t>(j);
    const std::uint32_t reach = std::min(end, here + format::maxMatchLength);
    m.reach[j] = reach;
    m.distance[j] = distance;
    if (reach > here) m.longest = std::max(m.longest, reach - here);
  }
}

}  // namespace

LongestMatches findLongestMatches(std::span<const std::uint8_t> input) {
  LongestMatches matches;
  for (ClassMatches& m : matches) {
    m.reach.assign(input.size(), 0);
    m.distance.assign(input.size(), 0);
  }
  RunFinder(input, matches).scanAll();
  for (ClassMatches& m : matches) spreadRuns(m);
  return matches;
}

}  // namespace zx7
