/*
 * Builds complete two-block tapes in memory and writes tape bytes to disk. A header starts as a
 * copy of a template, has its name and numbers filled in and is checksummed last; twoBlocks then
 * adds the data block behind it. nameField and headerName convert between UTF-8 text and the fixed
 * name field, in opposite directions. Only writeTapeFile touches the disk, and it ends the run on
 * failure.
 */
#include "tape/tap_blocks.h"

#include <algorithm>
#include <vector>

#include "core/file_checks.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "tape/utf8_text.h"

namespace tap {

namespace {

// A value of 65,536 or more does not fit and wraps, as the Spectrum's fields do.
void putWord(HeaderImage& image, int offset, int value) {
  image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void putName(HeaderImage& image, std::string_view name) {
  const auto field = nameField(name);
  std::copy(field.begin(), field.end(), image.begin() + nameOffset);
}

// Call this after every field from the flag to parameter 2 is set, since a later change would
// leave the sum stale. The two length bytes before the flag and the two after the checksum are
// outside it.
void putHeaderChecksum(HeaderImage& image) {
  std::uint8_t sum = 0;
  for (int i = headerFlagOffset; i < headerChecksumOffset; ++i) sum ^= image[i];
  image[headerChecksumOffset] = sum;
}

std::string trimSpaces(const std::u32string& text) {
  const auto first = text.find_first_not_of(U' ');
  // Text of nothing but spaces has no first character to keep and must leave here, before the
  // positions are used in arithmetic. Spaces inside a name stay.
  if (first == std::u32string::npos) return {};
  const auto last = text.find_last_not_of(U' ');
  return utf8::encode(std::u32string_view(text).substr(first, last - first + 1));
}

// The header block of `image`, then the data block of `data`.
Bytes twoBlocks(const HeaderImage& image, std::span<const std::uint8_t> data) {
  // The copy stops before the image's last two bytes, so the data block's length comes from `data`
  // for both kinds of tape. It counts the flag and checksum too: 6912 bytes give 6914, stored as
  // 02 1B.
  Bytes tape(image.begin(), image.begin() + dataBlockLengthOffset);
  const std::size_t length = data.size() + 2;
  tape.push_back(static_cast<std::uint8_t>(length & 0xFF));
  tape.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
  tape.push_back(dataFlag);
  tape.insert(tape.end(), data.begin(), data.end());
  tape.push_back(dataChecksum(data));
  return tape;
}

}  // namespace

std::array<std::uint8_t, nameLength> nameField(std::string_view name) {
  std::array<std::uint8_t, nameLength> field;
  // The padding goes in first, so a short or empty name needs no further step.
  field.fill(' ');
  // decode stops at nameLength characters; the bound keeps every write inside the field too.
  const std::u32string characters = utf8::decode(name, nameLength);
  const std::size_t count = std::min(characters.size(), field.size());
  for (std::size_t i = 0; i < count; ++i) {
    field[i] = static_cast<std::uint8_t>(characters[i] & 0xFF);
  }
  return field;
}

std::string headerName(std::span<const std::uint8_t> field) {
  // Only the field's own bytes: characters of several bytes must not run on into the
  // header's length fields.
  const std::string_view bytes(reinterpret_cast<const char*>(field.data()),
                               std::min<std::size_t>(field.size(), nameLength));
  return trimSpaces(utf8::decode(bytes, nameLength, utf8::StopAt::lineEndOrNul));
}

// Starting from the flag makes the XOR of the whole block, flag and checksum included, come to 0,
// which is what walkTape tests. For the bytes 01 02 the result is FC.
std::uint8_t dataChecksum(std::span<const std::uint8_t> data) {
  std::uint8_t sum = dataFlag;
  for (std::uint8_t byte : data) sum ^= byte;
  return sum;
}

HeaderImage programHeaderImage(std::string_view name, int programLength) {
  HeaderImage image = programHeaderTemplate;
  putName(image, name);
  putWord(image, dataLengthOffset, programLength);
  putWord(image, parameter1Offset, 0);              // autostart line 0
  putWord(image, parameter2Offset, programLength);  // no variables follow the program
  putHeaderChecksum(image);
  return image;
}

HeaderImage codeHeaderImage(std::string_view name, int dataLength, int startAddress) {
  HeaderImage image = codeHeaderTemplate;
  putName(image, name);
  putWord(image, dataLengthOffset, dataLength);
  putWord(image, parameter1Offset, startAddress);
  // This field lies past the header's checksum, so its place among these steps does not affect the
  // sum. Parameter 2 keeps the template's 0.
  putWord(image, dataBlockLengthOffset, dataLength + 2);
  putHeaderChecksum(image);
  return image;
}

// The size is not checked here: a caller keeps to maxDataBytes, as 65534 bytes would already wrap
// the block length to 0.
Bytes codeTape(std::string_view name, std::span<const std::uint8_t> data, int startAddress) {
  return twoBlocks(codeHeaderImage(name, static_cast<int>(data.size()), startAddress), data);
}

Bytes programTape(std::string_view name, std::span<const std::uint8_t> program) {
  return twoBlocks(programHeaderImage(name, static_cast<int>(program.size())), program);
}

}  // namespace tap

void writeTapeFile(BuildState& state, const std::string& path, std::span<const std::uint8_t> tape) {
  auto file = createOwnFile(state, state.resolveFromAsm(path), path);
  if (!file) fatalExit(state, "ERROR!! Could not create " + path);
  const bool written = file->write(tape.data(), tape.size());
  // close() stands first so that it runs even after a failed write, and its own failure counts as
  // a failed tape.
  if (!file->close() || !written || file->bytesWritten() != tape.size()) {
    fatalExit(state, "ERROR!! Could not write " + path);
  }
}
