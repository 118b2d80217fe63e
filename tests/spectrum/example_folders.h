#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "example_pipeline.h"

namespace spectrum {

// A working folder the Spectrum tests load the finished tape of.
struct ExampleFolder {
  std::string name;
  std::vector<std::vector<uint8_t>> songs;
  bool basicMode;
  std::string game;  // a game of tests/spectrum/fixtures instead of the example's; may be empty
  std::vector<std::string> options = {};  // more of cadenzor's options
  bool roms = false;  // the ROMs in tools/, for a game tape run in the built-in Spectrum
};

// What cadenzor printed in a folder's run, kept beside its tapes.
inline constexpr const char* cadenzorOutputFile = "cadenzor-output.txt";

// Every folder, the same on every call.
const std::vector<ExampleFolder>& exampleFolders();

struct Example {
  std::vector<std::vector<uint8_t>> songs;
  PipelineRun run;  // the folder and its finished tape; `problem` says what is missing

  // Where song `number` (from 1) lies once unpacked.
  uint16_t songAddress(size_t number) const;
};

// Builds every folder, all at the same time (a cadenzor run takes seconds, mostly its
// closing pause). Returns what went wrong, empty when all went well; a folder that
// went wrong keeps the reason, for the tests of its tape to fail with.
std::string makeExampleFolders();

// A folder as makeExampleFolders left it (ctest runs it before the tests); made here
// when it is not there, as when a test program is run by hand.
const Example& example(const std::string& name);

}  // namespace spectrum
