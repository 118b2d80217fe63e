#include "zx7/optimal_parse.h"

#include <algorithm>
#include <array>

#include "zx7/format.h"
#include "zx7/match_finder.h"

namespace zx7 {
namespace {

using namespace format;

constexpr std::uint32_t classBit = 1u << 31;

// For one distance class and one gamma bucket: the earliest start that can still end a match
// at the current position. Both the start window and the set of starts whose matches reach
// far enough only move forward as the position grows, so the cursor never moves back.
struct BucketCursor {
  std::uint32_t start = 1;

  // The earliest start j with end - j in the bucket's lengths and reach[j] >= end, or 0.
  std::uint32_t advance(const std::vector<std::uint32_t>& reach, std::uint32_t end, int prefix) {
    const std::uint32_t latest = end - bucketShortest(prefix);
    const std::uint32_t longest = bucketLongest(prefix);
    const std::uint32_t earliest = end > longest + 1 ? end - longest : 1;
    start = std::max(start, earliest);
    while (start <= latest && reach[start] < end) ++start;
    return start <= latest ? start : 0;
  }
};

}  // namespace

Parse parseOptimal(std::span<const std::uint8_t> input) {
  const LongestMatches matches = findLongestMatches(input);
  const auto size = static_cast<std::uint32_t>(input.size());

  std::array<int, distanceClassCount> bucketCount{};
  for (int c = 0; c < distanceClassCount; ++c) {
    while (bucketCount[c] < gammaBucketCount &&
           bucketShortest(bucketCount[c]) <= matches[c].longest) {
      ++bucketCount[c];
    }
  }

  // cost[i]: fewest bits after the first byte that rebuild input[0, i). from[i]: where the
  // last step of that cheapest way starts, with classBit set for a long-distance match.
  std::vector<std::uint32_t> cost(size + 1, 0);
  std::vector<std::uint32_t> from(size + 1, 0);
  std::array<std::array<BucketCursor, gammaBucketCount>, distanceClassCount> cursors{};
  for (std::uint32_t end = 2; end <= size; ++end) {
    std::uint32_t best = cost[end - 1] + literalBits;
    std::uint32_t bestFrom = end - 1;
    for (int c = 0; c < distanceClassCount; ++c) {
      for (int prefix = 0; prefix < bucketCount[c]; ++prefix) {
        if (end < bucketShortest(prefix) + 1) break;
        const std::uint32_t start = cursors[c][prefix].advance(matches[c].reach, end, prefix);
        if (start == 0) continue;
        const std::uint32_t total = cost[start] + 1 + distanceBits(c) + 2 * prefix + 1;
        if (total < best) {
          best = total;
          bestFrom = start | (c == longDistance ? classBit : 0);
        }
      }
    }
    cost[end] = best;
    from[end] = bestFrom;
  }

  Parse parse;
  parse.bits = std::uint64_t{firstByteBits} + cost[size] + endMarkerBits;
  cost = {};
  std::size_t stepCount = 0;
  for (std::uint32_t end = size; end > 1; end = from[end] & ~classBit) ++stepCount;
  parse.steps.reserve(stepCount);
  for (std::uint32_t end = size; end > 1;) {
    const std::uint32_t start = from[end] & ~classBit;
    const int c = (from[end] & classBit) != 0 ? longDistance : shortDistance;
    Step step;
    step.length = end - start;
    if (step.length > 1) step.distance = matches[c].distance[start];
    parse.steps.push_back(step);
    end = start;
  }
  std::reverse(parse.steps.begin(), parse.steps.end());
  return parse;
}

}  // namespace zx7
