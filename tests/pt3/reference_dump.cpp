/*
 * Cuts an unpacked dump into register frames, frame f starting at byte f * 14.
 */
#include "reference_dump.h"

#include <algorithm>

namespace pt3test {

std::optional<std::vector<pt3::Registers>> readDump(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = gunzipFile(path);
  // A partial last frame rejects the whole dump; an empty one passes and gives no frames.
  if (!bytes || bytes->size() % 14 != 0) {
    return std::nullopt;
  }
  std::vector<pt3::Registers> frames(bytes->size() / 14);
  for (size_t f = 0; f < frames.size(); ++f) {
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(f * 14), 14, frames[f].begin());
  }
  return frames;
}

}  // namespace pt3test
