/*
 * Splits a TAP image into blocks, reads header fields and adds up playing time. walkTape checks
 * the bounds of a block before recording it, so loadingTStates can index the tape through the
 * recorded offsets without checks of its own. The blocks hold positions, not bytes, and need the
 * same tape at hand when they are used.
 */
#include "tape/tap_walk.h"

#include "tape/tap_blocks.h"

namespace tap {

namespace {

// Low byte first: 13 00 reads as 19. The caller makes sure that offset + 1 is still inside
// `bytes`.
std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The ROM's standard timings, in T-states.
constexpr std::uint64_t pilotPulse = 2168;
constexpr std::uint64_t headerPilotPulses = 8063;
constexpr std::uint64_t dataPilotPulses = 3223;
constexpr std::uint64_t syncPulses = 667 + 735;
constexpr std::uint64_t zeroBit = 2 * 855;
constexpr std::uint64_t oneBit = 2 * 1710;
constexpr std::uint64_t pauseAfterBlock = tStatesPerSecond;

}  // namespace

TapeWalk walkTape(std::span<const std::uint8_t> tape) {
  TapeWalk walk;
  std::size_t at = 0;
  while (at < tape.size()) {
    const std::string block = "block " + std::to_string(walk.blocks.size() + 1);
    if (tape.size() - at < 2) {
      walk.damage = block + ": the file ends inside its length";
      return walk;
    }
    TapeBlock found;
    found.offset = at;
    found.length = wordAt(tape, at);
    // Cannot go below zero, because the test above left at least two bytes for the length field.
    const std::size_t left = tape.size() - at - 2;
    // Tested before the flag is read and before the block is recorded, since payload() subtracts 2
    // from this length.
    if (found.length < 2) {
      walk.damage = block + " is " + std::to_string(found.length) +
                    " bytes long, too short for a flag and a checksum";
      return walk;
    }
    if (found.length > left) {
      walk.damage = block + " says " + std::to_string(found.length) + " bytes, but only " +
                    std::to_string(left) + " are left in the file";
      return walk;
    }
    found.flag = tape[at + 2];
    if (found.flag == headerFlag && found.length != static_cast<std::size_t>(headerBlockLength)) {
      walk.damage = block + " is a header of " + std::to_string(found.length) + " bytes, not " +
                    std::to_string(headerBlockLength);
      return walk;
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < found.length; ++i) sum ^= tape[at + 2 + i];
    // The stored checksum is part of the XOR, so an intact block gives 0. A mismatch is only
    // noted, and the walk goes on to the next block.
    found.checksumPasses = sum == 0;
    walk.blocks.push_back(found);
    at += found.size();
  }
  return walk;
}

// The payload starts at file offset 3 of a header block, hence the 3 taken off each offset. It
// must hold 17 bytes, which a 19-byte header that passed walkTape does.
HeaderFields headerFields(std::span<const std::uint8_t> payload) {
  HeaderFields fields;
  fields.type = payload[0];
  fields.name.assign(payload.begin() + 1, payload.begin() + 1 + nameLength);
  fields.length = wordAt(payload, dataLengthOffset - 3);
  fields.parameter1 = wordAt(payload, parameter1Offset - 3);
  fields.parameter2 = wordAt(payload, parameter2Offset - 3);
  return fields;
}

std::uint64_t loadingTStates(std::span<const std::uint8_t> tape) {
  std::uint64_t total = 0;
  // On a damaged tape the total covers just the blocks before the damage.
  for (const TapeBlock& block : walkTape(tape).blocks) {
    // The ROM plays the long pilot for a flag below 128, as for every header.
    total += pilotPulse * (block.flag < 0x80 ? headerPilotPulses : dataPilotPulses);
    total += syncPulses + pauseAfterBlock;
    // block.length takes in the flag and checksum, which are played like data; the two length
    // bytes are not. Time depends on content: a 00 byte takes 13680 T, an FF byte 27360.
    for (std::size_t i = 0; i < block.length; ++i) {
      const std::uint8_t byte = tape[block.offset + 2 + i];
      for (int bit = 0; bit < 8; ++bit) total += (byte >> bit) & 1 ? oneBit : zeroBit;
    }
  }
  return total;
}

}  // namespace tap
