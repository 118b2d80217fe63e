// Pseudo-random modules that mix every command, to catch interplay the recipes miss.
#include <cstdint>

#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// A fixed xorshift generator, so that every build makes the same modules.
class Random {
 public:
  // The seed must not be 0, since shifts and exclusive ors would keep the state at 0 for good.
  explicit Random(uint32_t seed) : state_(seed) {}
  // Gives 0 to limit - 1. The limit must be above 0, as it is a divisor.
  int below(int limit) { return static_cast<int>(nextWord() % static_cast<uint32_t>(limit)); }
  // Both ends are included: between(-16, 15) is below(32) less 16.
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  // Each draw depends on all the draws before it, so adding, removing or moving one changes
  // everything generated afterwards.
  uint32_t nextWord() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t state_;
};

// Samples are numbered from 1 here, since Row::sample() refuses 0, while the ornament count
// includes number 0.
constexpr int sampleCount = 31;
constexpr int ornamentCount = 16;

Sample randomSample(Random& random) {
  const int length = random.between(1, 24);
  // The loop point is drawn below the length, so it falls on an existing line.
  Sample sample{static_cast<uint8_t>(random.below(length)), {}};
  for (int i = 0; i < length; ++i) {
    LineShape line;
    line.amplitude = random.between(0, 15);
    line.tone = random.chance(50) ? 0 : random.between(-60, 60);
    line.toneOn = random.chance(85);
    line.noiseOn = random.chance(25);
    line.envelope = random.chance(30);
    line.accumulateTone = random.chance(15);
    line.accumulateOffset = random.chance(15);
    // The field is a noise offset or an envelope offset depending on noiseOn, so noiseOn has to be
    // drawn first.
    line.offset = line.noiseOn ? random.between(0, 31) : random.between(-16, 15);
    // One line in eight slides up, one in eight slides down and the rest hold.
    const int slide = random.below(8);
    line.slide = slide == 0 ? AmplitudeSlide::up
                            : (slide == 1 ? AmplitudeSlide::down : AmplitudeSlide::none);
    sample.lines.push_back(encode(line));
  }
  return sample;
}

Ornament randomOrnament(Random& random) {
  const int length = random.between(1, 12);
  Ornament ornament{static_cast<uint8_t>(random.below(length)), {}};
  for (int i = 0; i < length; ++i) {
    ornament.steps.push_back(static_cast<int8_t>(random.between(-24, 24)));
  }
  return ornament;
}

// Line and step counts indexed by sample and ornament number. Entry 0 of the samples stays 0 and
// must not be used as a limit for below(), which would divide by zero.
struct Lengths {
  std::array<int, sampleCount + 1> samples{};
  std::array<int, ornamentCount> ornaments{};
};

void addRandomEffect(Row& row, Random& random, const Lengths& lengths, int sample, int ornament) {
  // Values 7 and 8 both fall to the default, so an inert marker comes up twice as often as any one
  // effect.
  switch (random.below(9)) {
    case 0:
      row.glissando(random.between(0, 3), random.between(-40, 40));
      break;
    case 1:
      row.portamento(random.between(0, 3), random.between(1, 80));
      break;
    case 2:
      // Drawn below the length of the tracked sample, which must therefore be 1 or more.
      row.samplePosition(random.below(lengths.samples[sample]));
      break;
    case 3:
      row.ornamentPosition(random.below(lengths.ornaments[ornament]));
      break;
    case 4:
      row.onOff(random.between(1, 5), random.between(1, 5));
      break;
    case 5:
      row.envelopeSlide(random.between(0, 3), random.between(-30, 30));
      break;
    case 6:
      row.speed(random.between(2, 5));
      break;
    default: {
      // These are exactly the eight codes that inertMarker() accepts.
      static constexpr int inert[] = {0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
      row.inertMarker(inert[random.below(8)]);
      break;
    }
  }
}

// One row of commands in random order; the sample and ornament in use are tracked so that
// position effects stay inside them.
Row randomRow(Random& random, const Lengths& lengths, int& sample, int& ornament, Row row) {
  // Zero to three commands are added after those the caller already put in the row.
  const int commands = random.below(4);
  for (int i = 0; i < commands; ++i) {
    // Drawn for every command, even those without an envelope; moving it into the cases would
    // shift the later draws.
    const auto period = static_cast<uint16_t>(random.below(0x1000));
    // Cases 0 to 8 take one chance in twelve each, and the remaining three in twelve go to an
    // effect.
    switch (random.below(12)) {
      case 0:
        // The assignment inside the call updates the caller's variable through the reference, so
        // later rows of the channel know which sample was chosen.
        row.sample(sample = random.between(1, sampleCount));
        break;
      case 1:
        row.ornament(ornament = random.below(ornamentCount));
        break;
      case 2:
        ornament = random.below(ornamentCount);
        row.ornamentAndSample(ornament, sample = random.between(1, sampleCount));
        break;
      case 3:
        row.volume(random.between(1, 15));
        break;
      case 4:
        row.noiseBase(random.below(32));
        break;
      case 5:
        row.envelope(random.between(1, 14), period);
        break;
      case 6:
        row.envelopeAndSample(random.between(1, 15), period,
                              sample = random.between(1, sampleCount));
        break;
      case 7:
        row.envelopeOff();
        break;
      case 8:
        row.envelopeOffAndSample(sample = random.between(1, sampleCount));
        break;
      default:
        addRandomEffect(row, random, lengths, sample, ornament);
        break;
    }
  }
  // Six rows in ten end with a note from the full 0-95 range, two with a rest and two with an off.
  const int ending = random.below(10);
  if (ending < 6) {
    row.note(random.below(96));
  } else if (ending < 8) {
    row.rest();
  } else {
    row.off();
  }
  return row;
}

// The length must be at least 1, because row 0 is written without a check.
Pattern randomPattern(Random& random, const Lengths& lengths, int length) {
  std::array<ChannelRows, 3> channels;
  for (ChannelRows& rows : channels) {
    rows.resize(static_cast<size_t>(length));
    // Each channel of each pattern chooses a sample first, so no note plays before one is.
    int sample = random.between(1, sampleCount);
    int ornament = 0;
    // The starting sample and ornament 0 come before the random commands, so the tracked numbers
    // match the row from the outset.
    rows[0] = randomRow(random, lengths, sample, ornament, Row().sample(sample).ornament(0));
    for (size_t row = 1; row < rows.size(); ++row) {
      // Rows that miss this chance stay empty, which gives the streams gaps of varying length.
      if (random.chance(45)) {
        rows[row] = randomRow(random, lengths, sample, ornament, Row());
      }
    }
  }
  return patternOf(channels[0], channels[1], channels[2]);
}

// Samples and ornaments are made before the patterns, because the position effects draw from their
// lengths.
Module randomModule(uint32_t seed, char version, int noteTable, Signature signature) {
  Random random(seed);
  Module module = baseModule("random", version, noteTable, random.between(2, 4), signature);
  Lengths lengths;
  for (int s = 1; s <= sampleCount; ++s) {
    module.samples[s] = randomSample(random);
    lengths.samples[s] = static_cast<int>(module.samples[s]->lines.size());
  }
  // Ornament 0 is left unset and stands for the empty ornament. A length of 1 makes below(1)
  // return 0, its only position.
  lengths.ornaments[0] = 1;
  for (int o = 1; o < ornamentCount; ++o) {
    module.ornaments[o] = randomOrnament(random);
    lengths.ornaments[o] = static_cast<int>(module.ornaments[o]->steps.size());
  }
  const int patterns = random.between(2, 4);
  for (int p = 0; p < patterns; ++p) {
    module.patterns.push_back(randomPattern(random, lengths, random.between(8, 48)));
  }
  const int positions = random.between(3, 8);
  for (int p = 0; p < positions; ++p) {
    // The number always names an existing pattern, but patterns may repeat or go unplayed.
    module.positions.push_back(static_cast<uint8_t>(random.below(patterns)));
  }
  module.loopPosition = static_cast<uint8_t>(random.below(positions));
  return module;
}

}  // namespace

void addRandomModules(std::vector<GeneratedModule>& out) {
  struct Flavour {
    char version;
    Signature signature;
  };
  static constexpr Flavour flavours[] = {{'2', Signature::proTracker}, {'3', Signature::proTracker},
                                         {'4', Signature::proTracker}, {'5', Signature::proTracker},
                                         {'6', Signature::proTracker}, {'7', Signature::proTracker},
                                         {'9', Signature::proTracker}, {'6', Signature::vortex}};
  uint32_t seed = 0x5EED1234;
  int index = 0;
  for (const Flavour& flavour : flavours) {
    // The first module is named random_1_v2 and the last random_8_vortex.
    const std::string name =
        "random_" + std::to_string(index + 1) +
        (flavour.signature == Signature::vortex ? std::string("_vortex")
                                                : std::string("_v") + flavour.version);
    // The note table cycles through 0 to 3 twice over the eight flavours, so the two modules with
    // version '6' get tables 0 and 3.
    out.push_back(
        generated(name, randomModule(seed, flavour.version, index % 4, flavour.signature)));
    // Unsigned arithmetic wraps at 32 bits, which is well defined, and gives the next module its
    // own seed.
    seed = seed * 2654435761u + 1;
    ++index;
  }
}

}  // namespace pt3gen
