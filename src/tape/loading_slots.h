#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Data blocks with room for the music inside their bits, for the music code's own tape
// loader (asm/tapeloader.asm in the example), which plays a frame of the song at every slot.
//
// Time along the data bits is counted in units: a 0 bit is one unit (two pulses of 855 T,
// 1,710 T in all), a 1 bit two units. Both sides count the block's bits from the flag's
// first one, in 256ths of a unit. Whenever the count reaches the span, the span is taken
// off it and a slot follows that bit: `ones` 1 bits and a 0 bit. The loader calls the
// player at the start of a slot, finds the slot's 0 bit afterwards and goes on with the
// next data bit. So a frame's time (the span and a slot) passes between two calls.
//
// The bits, slots included, make one standard data block: the flag (no slot can come
// before its last bit), the data and the loader's check byte (the XOR of the flag and
// the data) with the slots between them, 0 bits up to a whole byte, then the XOR of
// every byte before it, so that any tape player, converter or checker takes the block as
// it is.
namespace slots {

inline constexpr int unitTStates = 1710;
inline constexpr int unitParts = 256;
inline constexpr int frameTStates = 69888;

// The ones a slot may have: fewer leave a player too little time, more cost too much tape.
inline constexpr int fewestOnes = 2;
inline constexpr int mostOnes = 8;

// The data part of a frame in 256ths of a unit, for slots of `ones` 1 bits: a frame's
// 40.87 units less the slot's 2 * ones + 1. 8159 for 4 ones.
int span(int ones);

// The longest player frame a slot of `ones` holds: from the slot's start to the start of
// its last 1 bit's second pulse, on a tape 5% fast with every pulse 5% short, less what
// the loader spends around the call.
int slotBudgetTStates(int ones);
inline constexpr int loaderCallTStates = 400;

// The fewest ones whose slot holds a player frame of `frameTStates`; 0 when even
// mostOnes do not.
int onesFor(int frameTStates);

// Flag, data, check byte and slots as bits, made into the bytes of one data block (flag
// first, the block's checksum last), as a TAP block holds them after its length.
std::vector<std::uint8_t> slottedBlock(std::uint8_t flag, std::span<const std::uint8_t> data,
                                       int ones);

// What the music code's loader reads from such a block's bytes (flag first): the flag,
// `length` data bytes and the check byte, the slots left out. Shorter when the bits run out
// first or a slot is not `ones` 1 bits and a 0 bit, as the loader would fail there.
std::vector<std::uint8_t> unslottedBlock(std::span<const std::uint8_t> bytes, int ones,
                                         std::size_t length);

}  // namespace slots
