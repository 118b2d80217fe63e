#include "entry_path.h"

#include <stdexcept>

namespace spectrum {
namespace {

constexpr int basic48MenuItem = 3;  // fourth on every menu: Tape Loader/Loader, 128 BASIC, Calculator
constexpr int framesFor48Basic = 500;

void typeLoadQuotes(Spectrum& spectrum) {
  spectrum.type(
      {{keys::j}, {keys::symbolShift, keys::p}, {keys::symbolShift, keys::p}, {keys::enter}});
}

void choose48Basic(Spectrum& spectrum) {
  for (int i = 0; i < basic48MenuItem; ++i) spectrum.type({{keys::capsShift, keys::six}});
  spectrum.type({{keys::enter}});
  // 48 BASIC starts as a 48K does: the RAM test clears FRAMES, then it counts again.
  const bool started = spectrum.runUntil(
      [&] { return (spectrum.port7ffd() & 0x20) && spectrum.basic48RomPaged() && spectrum.romFrames() < 5; },
      framesFor48Basic);
  if (!started || !spectrum.runUntil([&] { return spectrum.romFrames() >= 25; }, framesFor48Basic))
    throw std::runtime_error("the menu's 48 BASIC did not start");
}

}  // namespace

std::string entryPathName(EntryPath path) {
  return path == EntryPath::typedLoad ? "TypedLoad" : "TapeLoader";
}

void startLoading(Spectrum& spectrum, EntryPath path, std::vector<TapBlock> tape,
                  TapeMode mode, uint64_t pulseDelay, PlayOptions playOptions) {
  if (path == EntryPath::tapeLoader && !spectrum.modelFacts().hasMenu)
    throw std::runtime_error("a " + spectrum.modelFacts().name + " has no Tape Loader");
  // A tape of no pulses keeps the trap out of the way until the real one plays.
  if (mode == TapeMode::trap)
    spectrum.insertTape(std::move(tape));
  else
    spectrum.playTape({}, 0);
  spectrum.boot();
  if (path == EntryPath::tapeLoader) {
    spectrum.type({{keys::enter}});
  } else {
    if (spectrum.modelFacts().hasMenu) choose48Basic(spectrum);
    typeLoadQuotes(spectrum);
  }
  if (mode == TapeMode::pulses)
    spectrum.playTape(std::move(tape), spectrum.cpu().tstates() + pulseDelay, playOptions);
}

}  // namespace spectrum
