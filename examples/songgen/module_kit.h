// Small helpers shared by the test module recipes.
#pragma once

#include <initializer_list>
#include <string>

#include "pt3_module.h"
#include "pt3_row.h"
#include "test_modules.h"

namespace pt3gen {

// version is written after "ProTracker 3." unless the signature is vortex. noteTable and delay are
// stored as bytes, so they must be 0 to 255.
Module baseModule(const std::string& title, char version, int noteTable, int delay,
                  Signature signature = Signature::proTracker);
Sample sampleOf(int loop, std::initializer_list<LineShape> lines);
Ornament ornamentOf(int loop, std::initializer_list<int> steps);
Pattern patternOf(const ChannelRows& a, const ChannelRows& b, const ChannelRows& c);
// Throws std::length_error if an offset in the file would pass 0xFFFF.
GeneratedModule generated(const std::string& name, const Module& module);

}  // namespace pt3gen
