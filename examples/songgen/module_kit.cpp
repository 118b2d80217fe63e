/*
 * Wraps the module types so that test modules can be written with plain ints and lists. A
 * baseModule is filled with samples, ornaments and patterns, and generated then serializes it
 * under a name.
 */
#include "module_kit.h"

namespace pt3gen {

Module baseModule(const std::string& title, char version, int noteTable, int delay,
                  Signature signature) {
  Module module;
  module.signature = signature;
  module.version = version;
  module.title = title;
  module.author = "cadenzor tests";
  module.noteTable = static_cast<uint8_t>(noteTable);
  module.delay = static_cast<uint8_t>(delay);
  return module;
}

Sample sampleOf(int loop, std::initializer_list<LineShape> lines) {
  Sample sample{static_cast<uint8_t>(loop), {}};
  for (const LineShape& line : lines) {
    sample.lines.push_back(encode(line));
  }
  return sample;
}

Ornament ornamentOf(int loop, std::initializer_list<int> steps) {
  Ornament ornament{static_cast<uint8_t>(loop), {}};
  // Steps are stored as signed bytes, so they must lie between -128 and 127.
  for (int step : steps) {
    ornament.steps.push_back(static_cast<int8_t>(step));
  }
  return ornament;
}

Pattern patternOf(const ChannelRows& a, const ChannelRows& b, const ChannelRows& c) {
  return Pattern{{compileChannel(a), compileChannel(b), compileChannel(c)}};
}

GeneratedModule generated(const std::string& name, const Module& module) {
  // The bytes are made here, so later changes to the module don't show in them.
  return GeneratedModule{name, serialize(module)};
}

}  // namespace pt3gen
