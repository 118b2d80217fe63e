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

void putHeaderChecksum(HeaderImage& image) {
  std::uint8_t sum = 0;
  for (int i = headerFlagOffset; i < headerChecksumOffset; ++i) sum ^= image[i];
  image[headerChecksumOffset] = sum;
}

}  // namespace

std::array<std::uint8_t, nameLength> nameField(std::string_view name) {
  std::array<std::uint8_t, nameLength> field;
  field.fill(' ');
  const std::u32string characters = utf8::decode(name, nameLength);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    field[i] = static_cast<std::uint8_t>(characters[i] & 0xFF);
  }
  return field;
}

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
  putWord(image, dataBlockLengthOffset, dataLength + 2);
  putHeaderChecksum(image);
  return image;
}

}  // namespace tap

int buildProgramHeader(BuildState& state, const std::string& name, int programLength) {
  const tap::HeaderImage image = tap::programHeaderImage(name, programLength);
  std::copy(image.begin(), image.begin() + tap::dataBlockLengthOffset, state.tapeBuffer.begin());
  return programLength + 22;
}

int buildCodeHeader(BuildState& state, const std::string& name, int dataLength, int startAddress) {
  const tap::HeaderImage image = tap::codeHeaderImage(name, dataLength, startAddress);
  std::copy(image.begin(), image.end(), state.tapeBuffer.begin());
  return dataLength + 24;
}

void fillDataBlock(BuildState& state, std::span<const std::uint8_t> data) {
  const int n = static_cast<int>(data.size());
  state.tapeBuffer[tap::dataFlagOffset] = tap::dataFlag;
  std::copy(data.begin(), data.end(), state.tapeBuffer.begin() + tap::dataOffset);
  state.tapeBuffer[tap::dataOffset + n] = tap::dataChecksum(data);
  state.tapeLength = n + tap::dataOffset;
}

void writeTapeEntries(BuildState& state, const std::string& path, int lastOffset) {
  std::vector<std::uint8_t> bytes(state.tapeBuffer.begin(),
                                  state.tapeBuffer.begin() + lastOffset + 1);
  auto file = createOwnFile(state, state.resolveFromAsm(path), path);
  if (!file) fatalExit(state, "ERROR!! Could not create " + path);
  const bool written = file->write(bytes.data(), bytes.size());
  if (!file->close() || !written || file->bytesWritten() != bytes.size()) {
    fatalExit(state, "ERROR!! Could not write " + path);
  }
}

void saveLoaderTape(BuildState& state, const std::string& path, int headerResult) {
  const int programLength = state.tapeLength;
  state.tapeLength += 2;
  state.tapeBuffer[tap::dataBlockLengthOffset] = state.tapeLength & 0xFF;
  state.tapeBuffer[tap::dataBlockLengthOffset + 1] = (state.tapeLength >> 8) & 0xFF;
  state.tapeBuffer[tap::dataFlagOffset] = tap::dataFlag;
  const std::span<const std::uint8_t> program(state.basicBuffer.data() + 1,
                                              static_cast<std::size_t>(programLength));
  std::copy(program.begin(), program.end(), state.tapeBuffer.begin() + tap::dataOffset);
  state.tapeBuffer[headerResult + 2] = tap::dataChecksum(program);
  // Removed first so that a read-only loader tape of an earlier run goes too; a link is
  // refused, not removed.
  removeOwnFile(state, state.resolveFromAsm(path), path);
  writeTapeEntries(state, path, headerResult + 2);
}
