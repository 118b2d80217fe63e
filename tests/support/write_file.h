#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Creates or empties the file and writes these bytes; throws std::runtime_error when it
// cannot.
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeFileText(const std::filesystem::path& path, const std::string& text);
