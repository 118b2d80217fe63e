#include "platform/files.h"

#include <cstdint>

namespace platform {

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  ReadResult result = readRegularFile(path, SIZE_MAX);
  if (!result) return std::nullopt;
  return std::move(result.bytes);
}

}  // namespace platform
