// Reads the reference register dumps that sit beside the real-world songs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pt3_interpreter.h"
#include "support/read_file.h"

namespace pt3test {

// The unpacked contents of a gzip file, or nothing when it cannot be read or unpacked.
// Built on zlib where it is installed, otherwise on the gzip program.
std::optional<std::vector<uint8_t>> gunzipFile(const std::string& path);

// The frames of a gzip-compressed dump of 14 bytes per frame, or nothing when the file
// cannot be read or does not unpack.
std::optional<std::vector<pt3::Registers>> readDump(const std::string& path);

}  // namespace pt3test
