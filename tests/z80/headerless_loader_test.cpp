// The machine code in the loader's last line, run on a bare Z80 with LD-BYTES standing in as
// a block that has loaded: a block that holds a ZX7 stream and then bytes as they stand,
// loaded where the stream unpacks in place, the rest a few bytes higher than it belongs; or
// the same bytes carried in the line itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "tape/basic_loader.h"
#include "z80_machine.h"
#include "zx7/zx7.h"

namespace z80test {
namespace {

constexpr uint16_t ldBytes = 0x0556;
constexpr uint16_t codeAt = 60000;
constexpr int unpackTo = 30000;

struct Case {
  const char* name;
  size_t restBytes;  // after the stream, as they stand
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Code-like bytes that pack.
Bytes packingBytes() {
  Bytes bytes;
  for (int i = 0; i < 1200; ++i) bytes.push_back(static_cast<uint8_t>(i % 7 == 0 ? i : i % 13));
  return bytes;
}

// From unpackTo on, `packedPart` unpacked and then `rest` moved after it.
void expectInPlace(Machine& machine, const Bytes& packedPart, const Bytes& rest) {
  Bytes want = packedPart;
  want.insert(want.end(), rest.begin(), rest.end());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(machine.memory()[unpackTo + i], want[i]) << "byte " << i;
}

class HeaderlessLoader : public ::testing::TestWithParam<Case> {};

TEST_P(HeaderlessLoader, TheStreamUnpacksInPlaceAndTheRestMovesDownAfterIt) {
  // Code-like bytes that pack, then bytes that do not.
  const Bytes packedPart = packingBytes();
  const Bytes rest = randomBytes(GetParam().restBytes, 5);
  const std::vector<uint8_t> stream = zx7::compress(packedPart);
  const int part = static_cast<int>(packedPart.size());
  const int streamBytes = static_cast<int>(stream.size());
  const int address =
      unpackTo + std::max(part - streamBytes, static_cast<int>(zx7::inPlaceOffset(stream)));
  const int restAt = address + streamBytes;
  const int moved = static_cast<int>(rest.size());
  ASSERT_GT(restAt, unpackTo + part) << "the stream ends past the bytes it unpacks to";

  LoaderShape shape;
  shape.loadsGame = false;
  shape.headerless = {{address, streamBytes + static_cast<int>(rest.size()), false, unpackTo, restAt,
                       unpackTo + part, moved}};
  const std::vector<LoaderLine> lines = loaderLines(shape);
  ASSERT_TRUE(lines.back().machineCode);
  const std::string& text = lines.back().text;
  const std::vector<uint8_t> code(text.begin() + 1, text.end());  // past the REM token

  Machine machine;
  machine.load(codeAt, code);
  // The block as LD-BYTES leaves it, loaded: carry set.
  machine.load(static_cast<uint16_t>(address), stream);
  machine.load(static_cast<uint16_t>(restAt), rest);
  machine.load(ldBytes, std::vector<uint8_t>{0x37, 0xC9});  // SCF; RET
  machine.setReg(Reg::SP, 0xFF00);
  machine.call(codeAt, 10'000'000);
  expectInPlace(machine, packedPart, rest);
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeaderlessLoader,
                         ::testing::Values(Case{"TheStreamAlone", 0}, Case{"StreamAndRest", 2300}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same stream and rest carried in the loader's own line instead, moved out of the program
// to their place high in RAM before the set-up (the first call does that, through the ROM):
// the loader's next call unpacks the stream to its place and moves the rest after it, and
// returns, with no block to load.
TEST(HeaderlessLoaderLine, TheStreamInTheLoadersLineUnpacksAndTheRestMovesToItsPlace) {
  const Bytes packedPart = packingBytes();
  const Bytes rest = randomBytes(2300, 5);
  Bytes carried = zx7::compress(packedPart);
  carried.insert(carried.end(), rest.begin(), rest.end());
  LoaderShape shape;
  shape.loadsGame = false;
  shape.musicCode = unpackTo;
  shape.screenStream = carried;
  shape.streamTo = unpackTo;
  shape.streamRest = static_cast<int>(rest.size());
  shape.streamRestTo = unpackTo + static_cast<int>(packedPart.size());
  const std::vector<LoaderLine> lines = loaderLines(shape);
  ASSERT_EQ(lines[1].number, 15) << "the stream leaves the program before the set-up";
  const std::string& text = lines.back().text;
  const std::vector<uint8_t> code(text.begin() + 1, text.end());

  Machine machine;
  machine.load(codeAt, code);
  machine.load(static_cast<uint16_t>(0xFE00 - carried.size()), carried);  // where it waits
  machine.setReg(Reg::SP, 0xFF00);
  machine.call(codeAt, 10'000'000);
  expectInPlace(machine, packedPart, rest);
}

}  // namespace
}  // namespace z80test
