// Reads a whole file for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pt3test {

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readFile(const std::string& path);

}  // namespace pt3test
