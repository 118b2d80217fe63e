#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

// What each system provides for reading a regular file; the limits and the reading itself
// (readRegularFile, readFileBytes) are in files.cpp, the same for both.
namespace platform {

class RegularFile {
 public:
  virtual ~RegularFile() = default;
  // Nothing when it cannot be learnt.
  virtual std::optional<std::uint64_t> size() = 0;
  // Up to `count` bytes from `offset` (fewer at the end of the file) into `bytes`, which
  // starts empty; false on a read error.
  virtual bool readAt(std::uint64_t offset, std::size_t count,
                      std::vector<std::uint8_t>& bytes) = 0;
};

// A regular file (a link to one is followed) opened for reading without ever waiting, or
// null with the reason in `failure`.
std::unique_ptr<RegularFile> openRegularFile(const std::string& path, ReadFailure& failure);

}  // namespace platform
