/*
 * Reads regular files through the handle openRegularFile gives, reporting trouble as a ReadFailure
 * or an empty optional. readWholeFile goes through readRegularFile, while readFileBytes reads its
 * range directly.
 */
#include "platform/files.h"

#include <algorithm>
#include <cstdint>

#include "platform/regular_file.h"

namespace platform {

ReadResult readRegularFile(const std::string& path, std::size_t maxBytes) {
  ReadResult result;
  const std::unique_ptr<RegularFile> file = openRegularFile(path, result.failure);
  if (!file) return result;
  const std::optional<std::uint64_t> size = file->size();
  if (!size) {
    result.failure = ReadFailure::unreadable;
  } else if (*size > maxBytes) {
    result.failure = ReadFailure::tooLarge;
  } else {
    // The size was taken before the read, so it sets only the capacity; the bytes that arrive are
    // counted again below.
    result.bytes.reserve(static_cast<std::size_t>(*size));
    // One byte over the limit tells a file that grew meanwhile.
    const std::size_t want = maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1;
    if (!file->readAt(0, want, result.bytes)) {
      result.failure = ReadFailure::unreadable;
    } else if (result.bytes.size() > maxBytes) {
      result.failure = ReadFailure::tooLarge;
    }
  }
  // A failed read may have left some bytes behind; the caller gets the whole file or nothing.
  if (!result) result.bytes.clear();
  return result;
}

ReadFailure checkRegularFile(const std::string& path) {
  ReadFailure failure{};
  // Only the failure matters here: the returned handle is destroyed at once.
  openRegularFile(path, failure);
  return failure;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path,
                                                       std::uint64_t offset, std::size_t count) {
  ReadFailure failure{};
  const std::unique_ptr<RegularFile> file = openRegularFile(path, failure);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!file->readAt(offset, count, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  ReadResult result = readRegularFile(path, SIZE_MAX);
  if (!result) return std::nullopt;
  // A member is not moved implicitly on return; without std::move the buffer would be copied.
  return std::move(result.bytes);
}

}  // namespace platform
