#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/build_state.h"

// A tape this tool makes itself: one 19-byte header block and one data block. Offsets are
// file offsets and tapeBuffer indices alike; 16-bit fields are little-endian.
namespace tap {
inline constexpr int headerLengthOffset = 0;
inline constexpr int headerFlagOffset = 2;
inline constexpr int typeOffset = 3;
inline constexpr int nameOffset = 4;
inline constexpr int nameLength = 10;
inline constexpr int dataLengthOffset = 14;
inline constexpr int parameter1Offset = 16;
inline constexpr int parameter2Offset = 18;
inline constexpr int headerChecksumOffset = 20;
inline constexpr int dataBlockLengthOffset = 21;
inline constexpr int dataFlagOffset = 23;
inline constexpr int dataOffset = 24;

inline constexpr int headerBlockLength = 19;
inline constexpr std::uint8_t headerFlag = 0x00;
inline constexpr std::uint8_t dataFlag = 0xFF;
inline constexpr std::uint8_t programType = 0;
inline constexpr std::uint8_t bytesType = 3;

// The last offset of a tape, 24 + N, must stay within tapeBuffer.
inline constexpr int maxDataBytes = 65512;

using HeaderImage = std::array<std::uint8_t, 23>;

// The name cut to its first 10 characters (it is UTF-8), filled up with spaces, each
// character stored as the low 8 bits of its code.
std::array<std::uint8_t, nameLength> nameField(std::string_view name);

// 0xFF (the data flag) XOR every data byte.
std::uint8_t dataChecksum(std::span<const std::uint8_t> data);

// The header images the builders put on tape; bytes 21-22 of a PROGRAM image are the
// template's and never reach a tape.
HeaderImage programHeaderImage(std::string_view name, int programLength);
HeaderImage codeHeaderImage(std::string_view name, int dataLength, int startAddress);
}  // namespace tap

inline constexpr tap::HeaderImage programHeaderTemplate = {
    0x13, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0xFC, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0xFE, 0x00};
inline constexpr tap::HeaderImage codeHeaderTemplate = {
    0x13, 0x00, 0x00, 0x03, 0x6D, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0x20};

// Sets tapeBuffer entries 0 to 20 to a PROGRAM header; returns programLength + 22.
int buildProgramHeader(BuildState& state, const std::string& name, int programLength);

// Sets tapeBuffer entries 0 to 22 to a CODE header and the data block's length; returns
// dataLength + 24, the tape's last offset.
int buildCodeHeader(BuildState& state, const std::string& name, int dataLength, int startAddress);

// The data block of a CODE tape, right after buildCodeHeader: flag, the bytes, checksum;
// tapeLength becomes the last offset. `data` holds at most maxDataBytes.
void fillDataBlock(BuildState& state, std::span<const std::uint8_t> data);

// Writes tapeBuffer entries 0 to lastOffset, one byte each, to `path` (relative to the asm
// folder), created or emptied. Ends the run with "ERROR!! Could not create " or
// "ERROR!! Could not write " and the path when the file does not get every byte.
void writeTapeEntries(BuildState& state, const std::string& path, int lastOffset);

// Completes the loader tape after buildProgramHeader (tapeLength holds the program length,
// basicBuffer the program) and saves it to `path`, relative to the asm folder, replacing
// any older file whole.
void saveLoaderTape(BuildState& state, const std::string& path, int headerResult);
