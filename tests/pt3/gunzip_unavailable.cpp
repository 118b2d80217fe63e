#include "reference_dump.h"

namespace pt3test {

// A build with neither zlib nor a POSIX gzip to start: the reference dumps stay unread.
std::optional<std::vector<uint8_t>> gunzipFile(const std::string&) { return std::nullopt; }

}  // namespace pt3test
