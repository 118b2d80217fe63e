// Modules made to exercise every part of a PT3 player, for the players' tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pt3gen {

struct GeneratedModule {
  std::string name;  // short identifier, usable as a file name
  std::vector<uint8_t> bytes;
};

// Deterministic: the same modules, byte for byte, on every call.
std::vector<GeneratedModule> testModules();

}  // namespace pt3gen
