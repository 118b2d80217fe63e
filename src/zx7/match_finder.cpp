#include "zx7/match_finder.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider compares where the processor has them, chosen when the program runs.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZX7_HAVE_AVX2 1
#else
#define ZX7_HAVE_AVX2 0
#endif

namespace zx7 {
namespace {

using format::maxDistance;

// Positions are compared a chunk at a time for every distance, so that the chunk and the
// bytes a distance before it stay in the first-level cache.
constexpr std::size_t chunkSize = 8192;
constexpr std::size_t wordBits = 64;
constexpr std::uint32_t noRun = std::numeric_limits<std::uint32_t>::max();

// Bit b of word w is set when here[64w + b] == there[64w + b], for `words` whole words.
void equalityWordsPortable(const std::uint8_t* here, const std::uint8_t* there, std::size_t words,
                           std::uint64_t* out) {
  for (std::size_t w = 0; w < words; ++w, here += wordBits, there += wordBits) {
#if defined(__SSE2__)
    const auto mask = [&](int part) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 16 * part));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(there + 16 * part));
      return static_cast<std::uint64_t>(
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
    };
    out[w] = mask(0) | mask(1) << 16 | mask(2) << 32 | mask(3) << 48;
#else
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < wordBits; ++b) {
      word |= static_cast<std::uint64_t>(here[b] == there[b]) << b;
    }
    out[w] = word;
#endif
  }
}

#if ZX7_HAVE_AVX2
__attribute__((target("avx2"))) void equalityWordsAvx2(const std::uint8_t* here,
                                                       const std::uint8_t* there, std::size_t words,
                                                       std::uint64_t* out) {
  for (std::size_t w = 0; w < words; ++w, here += wordBits, there += wordBits) {
    const __m256i low =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(there)));
    const __m256i high =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(there + 32)));
    out[w] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
                 << 32;
  }
}
#endif

using EqualityWords = void (*)(const std::uint8_t*, const std::uint8_t*, std::size_t,
                               std::uint64_t*);

EqualityWords pickEqualityWords() {
#if ZX7_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) return equalityWordsAvx2;
#endif
  return equalityWordsPortable;
}

std::uint64_t lowBits(std::size_t count) {
  return count >= wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Finds, for each distance, the runs of positions where two bytes in a row equal the two
// bytes that distance back, and keeps per start position the run that reaches furthest.
class RunFinder {
 public:
  RunFinder(std::span<const std::uint8_t> input, LongestMatches& matches)
      : input_(input),
        matches_(matches),
        openStart_(maxDistance + 1, noRun),
        equal_(chunkSize / wordBits + 2),
        equalityWords_(pickEqualityWords()) {}

  void scanAll() {
    const std::size_t size = input_.size();
    if (size < 3) return;
    const std::size_t pairEnd = size - 1;  // a pair starting at size - 2 is the last one
    const std::size_t distances = std::min<std::size_t>(maxDistance, pairEnd - 1);
    for (std::size_t chunk = 0; chunk < pairEnd; chunk += chunkSize) {
      const std::size_t chunkEnd = std::min(chunk + chunkSize, pairEnd);
      for (std::size_t distance = 1; distance <= distances; ++distance) {
        const std::size_t base = std::max(chunk, distance);
        if (base < chunkEnd) scanRange(base, chunkEnd, distance);
      }
    }
    for (std::size_t distance = 1; distance <= distances; ++distance) {
      if (openStart_[distance] != noRun) {
        record(matches_[format::classOfDistance(static_cast<std::uint32_t>(distance))],
               openStart_[distance], size, static_cast<std::uint16_t>(distance));
      }
    }
  }

 private:
  // Fills equal_ for the positions base to end (inclusive: the last pair needs its second
  // byte), whole words where the input allows and byte by byte at its very end.
  void compareRange(std::size_t base, std::size_t end, std::size_t distance) {
    const std::size_t count = end + 1 - base;
    const std::size_t words = (count + wordBits - 1) / wordBits;
    const std::size_t wholeWords = std::min(words, (input_.size() - base) / wordBits);
    equalityWords_(&input_[base], &input_[base - distance], wholeWords, equal_.data());
    for (std::size_t w = wholeWords; w < words; ++w) {
      std::uint64_t word = 0;
      for (std::size_t b = 0; b < wordBits && base + wordBits * w + b <= end; ++b) {
        const std::size_t at = base + wordBits * w + b;
        word |= static_cast<std::uint64_t>(input_[at] == input_[at - distance]) << b;
      }
      equal_[w] = word;
    }
    equal_[words] = 0;
  }

  // Pair positions base to end (exclusive), all ending inside the input.
  void scanRange(std::size_t base, std::size_t end, std::size_t distance) {
    compareRange(base, end, distance);
    Runs runs{matches_[format::classOfDistance(static_cast<std::uint32_t>(distance))],
              static_cast<std::uint16_t>(distance), openStart_[distance]};
    const std::size_t span = end - base;
    const std::size_t fullWords = span / wordBits;
    std::uint64_t next = equal_[0];
    for (std::size_t w = 0; w < fullWords; ++w) {
      const std::uint64_t here = next;
      next = equal_[w + 1];
      const std::uint64_t pairs = here & ((here >> 1) | (next << (wordBits - 1)));
      if (runs.open == noRun ? pairs == 0 : pairs == ~std::uint64_t{0}) continue;
      runs.scanWord(base + wordBits * w, pairs, ~std::uint64_t{0});
    }
    if (const std::size_t rest = span % wordBits; rest != 0) {
      const std::uint64_t here = next;
      const std::uint64_t valid = lowBits(rest);
      const std::uint64_t pairs = here & ((here >> 1) | (equal_[fullWords + 1] << 63)) & valid;
      runs.scanWord(base + wordBits * fullWords, pairs, valid);
    }
    openStart_[distance] = runs.open;
  }

  // The runs of one distance; `open` is where the run still going on started, or noRun.
  struct Runs {
    ClassMatches& matches;
    std::uint16_t distance;
    std::uint32_t open;

    // Runs start where a matching pair follows a failing one and stop where a failing pair
    // follows a matching one, so starts and stops alternate through the word.
    void scanWord(std::size_t base, std::uint64_t pairs, std::uint64_t valid) {
      const std::uint64_t before = (pairs << 1) | (open != noRun ? 1 : 0);
      std::uint64_t starts = pairs & ~before;
      std::uint64_t stops = ~pairs & before & valid;
      if (open != noRun) {
        if (stops == 0) return;
        close(open, base + static_cast<std::size_t>(std::countr_zero(stops)));
        stops &= stops - 1;
        open = noRun;
      }
      while (starts != 0) {
        const std::size_t start = base + static_cast<std::size_t>(std::countr_zero(starts));
        starts &= starts - 1;
        if (stops == 0) {
          open = static_cast<std::uint32_t>(start);
          return;
        }
        close(start, base + static_cast<std::size_t>(std::countr_zero(stops)));
        stops &= stops - 1;
      }
    }

    // The first failing pair is at `stop`, so the last equal byte is the second byte of the
    // pair before it.
    void close(std::size_t start, std::size_t stop) { record(matches, start, stop + 1, distance); }
  };

  static void record(ClassMatches& m, std::size_t start, std::size_t end, std::uint16_t distance) {
    const std::uint32_t reach = m.reach[start];
    const bool further = end > reach;
    m.reach[start] = further ? static_cast<std::uint32_t>(end) : reach;
    m.distance[start] = further ? distance : m.distance[start];
  }

  std::span<const std::uint8_t> input_;
  LongestMatches& matches_;
  std::vector<std::uint32_t> openStart_;
  std::vector<std::uint64_t> equal_;
  EqualityWords equalityWords_;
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
