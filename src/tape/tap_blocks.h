#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/build_state.h"

// A tape this tool makes itself: one 19-byte header block and one data block. Offsets are
// file offsets; 16-bit fields are little-endian.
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

// The most a CODE tape of this tool carries, as earlier releases allowed and their message
// says.
inline constexpr int maxDataBytes = 65512;

using Bytes = std::vector<std::uint8_t>;
using HeaderImage = std::array<std::uint8_t, 23>;

// The name cut to its first 10 characters (it is UTF-8), filled up with spaces, each
// character stored as the low 8 bits of its code.
std::array<std::uint8_t, nameLength> nameField(std::string_view name);

// The name a header's 10-byte name field holds (more bytes are not read), as every part of
// the tool shows it: UTF-8, ended early by CR, LF or NUL, without leading and trailing
// spaces. A byte sequence that is no character reads as "?".
std::string headerName(std::span<const std::uint8_t> field);

// 0xFF (the data flag) XOR every data byte.
std::uint8_t dataChecksum(std::span<const std::uint8_t> data);

// The header images the builders put on tape; bytes 21-22 of a PROGRAM image are the
// template's and never reach a tape.
HeaderImage programHeaderImage(std::string_view name, int programLength);
HeaderImage codeHeaderImage(std::string_view name, int dataLength, int startAddress);

// A whole tape: the header block, then the data block (length, flag, the bytes, checksum).
// Lengths of 65,536 or more wrap, as the Spectrum's fields do.
Bytes codeTape(std::string_view name, std::span<const std::uint8_t> data, int startAddress);
// A PROGRAM that starts at line 0, with no variables after it.
Bytes programTape(std::string_view name, std::span<const std::uint8_t> program);
}  // namespace tap

inline constexpr tap::HeaderImage programHeaderTemplate = {
    0x13, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0xFC, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0xFE, 0x00};
inline constexpr tap::HeaderImage codeHeaderTemplate = {
    0x13, 0x00, 0x00, 0x03, 0x6D, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0x20};

// Writes a tape this run made to `path` (relative to the asm folder), created or emptied;
// the finished tape is joined from the bytes, never from this file. Ends the run with
// "ERROR!! Could not create " or "ERROR!! Could not write " and the path when the file does
// not get every byte.
void writeTapeFile(BuildState& state, const std::string& path, std::span<const std::uint8_t> tape);
