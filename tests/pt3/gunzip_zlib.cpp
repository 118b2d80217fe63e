/*
 * Unpacks a gzip file through zlib, piece by piece; gzread returns 0 at the end and a negative
 * number on an error, which discards everything read so far.
 */
#include <zlib.h>

#include "reference_dump.h"

namespace pt3test {

std::optional<std::vector<uint8_t>> gunzipFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool ok = got == 0;
  gzclose(file);
  if (!ok) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pt3test
