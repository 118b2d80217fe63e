#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read (a sample file that may be absent).
std::optional<std::vector<std::uint8_t>> readFileIfPresent(const std::filesystem::path& path);
