#include "tape/basic_loader.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/memory_map.h"
#include "tape/tap_blocks.h"

namespace {

constexpr char endOfLine = 0x0D;
// Every 0xD3 (the OPEN # token too) becomes 0x00: earlier releases wrote the loader so, and
// a title may rely on it.
constexpr unsigned char zeroStandIn = 0xD3;

namespace token {
constexpr char code = '\xAF';
constexpr char val = '\xB0';
constexpr char usr = '\xC0';
constexpr char ink = '\xD9';
constexpr char peek = '\xBE';
constexpr char paper = '\xDA';
constexpr char border = '\xE7';
constexpr char rem = '\xEA';
constexpr char load = '\xEF';
constexpr char poke = '\xF4';
constexpr char randomize = '\xF9';
constexpr char clear = '\xFD';
}  // namespace token

// VAL "digits": BASIC reads the number when the line runs, and stores no hidden form.
std::string valOf(int value) {
  return std::string(1, token::val) + '"' + std::to_string(value) + '"';
}

// The digits and, after 0x0E, the five-byte form BASIC keeps of a whole number.
std::string numberOf(int value) {
  const char form[] = {0x0E, 0x00, 0x00, static_cast<char>(value & 0xFF),
                       static_cast<char>((value >> 8) & 0xFF), 0x00};
  return std::to_string(value) + std::string(form, sizeof form);
}

}  // namespace

LoaderStatements loaderStatements(int musicCode) {
  using namespace memoryMap;
  LoaderStatements statements;
  statements.setup = token::border + valOf(0) + ':' + token::paper + valOf(0) + ':' + token::ink +
                     valOf(7) + ':' + token::clear + valOf(musicCode - 1);
  statements.poke = token::poke + numberOf(quietChannelPoke) + ',' + numberOf(quietChannelValue);
  statements.loadCode = std::string(1, token::load) + "\"\"" + token::code;
  statements.startMusic = std::string(1, token::randomize) + token::usr + valOf(musicCode);
  statements.startGame = std::string(1, token::randomize) + token::usr +
                         valOf(musicCode + startGameEntry - startMusicEntry) + ':';
  return statements;
}

std::vector<std::uint8_t> basicLine(int lineNumber, const std::string& text) {
  const std::size_t n = text.size() + 1;
  std::vector<std::uint8_t> line = {static_cast<std::uint8_t>((lineNumber / 256) & 0xFF),
                                    static_cast<std::uint8_t>(lineNumber & 0xFF),
                                    static_cast<std::uint8_t>(n % 256),
                                    static_cast<std::uint8_t>((n / 256) & 0xFF)};
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    line.push_back(code == zeroStandIn ? 0x00 : code);
  }
  line.push_back(endOfLine);
  return line;
}

namespace {

// Z80 code with relative jumps to labels, resolved when the code is done.
class RelativeCode {
 public:
  void bytes(std::initializer_list<int> values) {
    for (int value : values) code_.push_back(static_cast<char>(value & 0xFF));
  }
  void label(const std::string& name) { labels_[name] = static_cast<int>(code_.size()); }
  // JR (0x18), JR NZ (0x20), JR Z (0x28), JR NC (0x30) or JR C (0x38) to `name`.
  void jump(int opcode, const std::string& name) {
    bytes({opcode, 0});
    jumps_.push_back({static_cast<int>(code_.size()), name});
  }
  std::string done() const {
    std::string code = code_;
    for (const auto& [after, name] : jumps_) {
      const int offset = labels_.at(name) - after;
      if (offset < -128 || offset > 127) throw std::logic_error("relative jump out of range");
      code[static_cast<std::size_t>(after - 1)] = static_cast<char>(offset & 0xFF);
    }
    return code;
  }

 private:
  std::string code_;
  std::map<std::string, int> labels_;
  std::vector<std::pair<int, std::string>> jumps_;
};

// Unpacks the ZX7 stream at HL to DE, as the music code's own unpacker does, in code that
// runs wherever it lies (the bit reader is written out at each use). Uses AF, BC, DE, HL and
// four bytes of stack.
void unpacker(RelativeCode& code, const std::string& prefix = "unpack") {
  int bits = 0;
  // The next bit of the stream in carry: A holds the bits still to use, then a marker 1.
  const auto nextBit = [&] {
    const std::string read = prefix + "bit" + std::to_string(bits++);
    code.bytes({0x87});              // ADD A,A
    code.jump(0x20, read);           // JR NZ,read
    code.bytes({0x7E, 0x23, 0x17});  // LD A,(HL); INC HL; RLA
    code.label(read);
  };
  code.bytes({0x3E, 0x80});  // LD A,80h
  code.label(prefix + "literal");
  code.bytes({0xED, 0xA0});  // LDI
  code.label(prefix + "next");
  nextBit();
  code.jump(0x30, prefix + "literal");
  // A match: its length - 1 as an Elias gamma number, sixteen zeros ending the stream.
  code.bytes({0xD5, 0x01, 0x01, 0x00, 0x50});  // PUSH DE; LD BC,1; LD D,B
  code.label(prefix + "zeros");
  nextBit();
  code.jump(0x38, prefix + "value");
  code.bytes({0x14, 0xCB, 0x62});  // INC D; BIT 4,D
  code.jump(0x28, prefix + "zeros");
  code.bytes({0xD1});  // POP DE
  code.jump(0x18, prefix + "end");
  code.label(prefix + "value");
  code.bytes({0x14});  // INC D
  code.label(prefix + "valuebits");
  code.bytes({0x15});  // DEC D
  code.jump(0x28, prefix + "distance");
  nextBit();
  code.bytes({0xCB, 0x11, 0xCB, 0x10});  // RL C; RL B
  code.jump(0x18, prefix + "valuebits");
  // The distance - 1: a byte below 128, or 7 bits and 4 more from the reader, plus 128.
  code.label(prefix + "distance");
  code.bytes({0x03, 0x5E, 0x23, 0xCB, 0x7B});  // INC BC; LD E,(HL); INC HL; BIT 7,E
  code.jump(0x28, prefix + "copy");
  code.bytes({0xCB, 0xBB});  // RES 7,E
  for (int i = 0; i < 4; ++i) {
    nextBit();
    code.bytes({0xCB, 0x12});  // RL D
  }
  code.bytes({0x14, 0xCB, 0x3A});  // INC D; SRL D
  code.jump(0x30, prefix + "copy");
  code.bytes({0xCB, 0xFB});  // SET 7,E
  code.label(prefix + "copy");
  // EX (SP),HL; PUSH HL; SCF; SBC HL,DE; POP DE; LDIR; POP HL
  code.bytes({0xE3, 0xE5, 0x37, 0xED, 0x52, 0xD1, 0xED, 0xB0, 0xE1});
  code.jump(0x18, prefix + "next");
  code.label(prefix + "end");
}

// Position-independent code that loads each block with the ROM's LD-BYTES, as LOAD does the
// data after a header, and calls the ones that begin with code or unpacks the ones that are
// ZX7 streams; a block that does not load ends in "R Tape loading error", and BREAK in
// LD-BYTES' own report. HL' and IY stay BASIC's.
std::string headerlessLoader(const std::vector<HeaderlessBlock>& blocks) {
  RelativeCode code;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [address, length, call, unpackTo, moveFrom, moveTo, moveLength, streamOffset] =
        blocks[i];
    const bool last = i + 1 == blocks.size();
    // LD IX,address; LD DE,length; LD A,0FFh; SCF; CALL 0556h
    code.bytes({0xDD, 0x21, address, address >> 8, 0x11, length, length >> 8, 0x3E, 0xFF, 0x37,
                0xCD, 0x56, 0x05});
    if (last && !call && unpackTo < 0 && moveLength <= 0) {
      code.bytes({0xD8});  // RET C
    } else {
      code.jump(0x38, "loaded" + std::to_string(i));
    }
    code.bytes({0xCF, 0x1A});  // RST 8: R Tape loading error
    code.label("loaded" + std::to_string(i));
    const auto move = [&, moveFrom = moveFrom, moveTo = moveTo, moveLength = moveLength] {
      // Upwards from the last byte down, downwards from the first up: LD HL,from; LD DE,to;
      // LD BC,length; LDDR or LDIR
      const int back = moveTo > moveFrom ? moveLength - 1 : 0;
      const int from = moveFrom + back;
      const int to = moveTo + back;
      code.bytes({0x21, from, from >> 8, 0x11, to, to >> 8, 0x01, moveLength, moveLength >> 8, 0xED,
                  back ? 0xB8 : 0xB0});
    };
    if (moveLength > 0 && unpackTo < 0) {
      move();
      if (last && !call) code.bytes({0xC9});  // RET
    }
    if (call) code.bytes({last ? 0xC3 : 0xCD, address, address >> 8});  // JP or CALL address
    if (unpackTo >= 0) {
      // LD HL,the stream; LD DE,unpackTo; the unpacker, each block its own copy; then the
      // move, of bytes that followed the stream
      const int stream = address + streamOffset;
      code.bytes({0x21, stream, stream >> 8, 0x11, unpackTo, unpackTo >> 8});
      unpacker(code, "unpack" + std::to_string(i));
      if (moveLength > 0) move();
      if (last) code.bytes({0xC9});  // RET
    }
  }
  return code.done();
}

// Code at the end of the last line, after `codes` bytes of other code there and before the
// loading screen's ZX7 `stream`, that moves the stream to screenParking, then takes itself
// and the stream out of the program with the ROM's RECLAIM-2 (which moves what follows and
// BASIC's pointers down), giving the line its shorter length: the program is as long as
// without them by the time the loader CLEARs below the music code. Entered by USR, with BC
// holding its address.
std::string screenMover(const std::vector<std::uint8_t>& stream, int codes) {
  constexpr int reclaim = 0x19E8;
  const auto build = [&](int length) {
    RelativeCode code;
    // The line's length after: the REM token, the other codes and the closing 0x0D.
    const int lineLength = 1 + codes + 1;
    const int lengthField = -(3 + codes);  // from this code's start
    const int streamLength = static_cast<int>(stream.size());
    const int parking = screenParking(stream.size());
    const int reclaimed = length + streamLength;
    // PUSH BC; LD HL,length; ADD HL,BC; LD DE,parking; LD BC,streamLength; LDIR
    code.bytes({0xC5, 0x21, length, length >> 8, 0x09, 0x11, parking, parking >> 8, 0x01,
                streamLength, streamLength >> 8, 0xED, 0xB0});
    // POP HL; PUSH HL; LD DE,lengthField; ADD HL,DE; LD (HL),lineLength; INC HL;
    // LD (HL),lineLength >> 8; POP HL; LD BC,reclaimed; JP RECLAIM-2
    code.bytes({0xE1, 0xE5, 0x11, lengthField, lengthField >> 8, 0x19, 0x36, lineLength, 0x23, 0x36,
                lineLength >> 8, 0xE1, 0x01, reclaimed, reclaimed >> 8, 0xC3, reclaim & 0xFF,
                reclaim >> 8});
    return code.done();
  };
  // The values do not change the code's length.
  return build(static_cast<int>(build(0).size()));
}

// RANDOMIZE USR (PEEK 23635+256*PEEK 23636+offset): the code at `offset` from PROG.
std::string callFromProg(int offset) {
  return std::string(1, token::randomize) + token::usr + '(' + token::peek + valOf(23635) + '+' +
         valOf(256) + '*' + token::peek + valOf(23636) + '+' + valOf(offset) + ')';
}

}  // namespace

int screenParking(std::size_t streamLength) { return 0xFE00 - static_cast<int>(streamLength); }

bool fitsBelowMusic(int programLength, int musicCode) {
  return memoryMap::loaderEnd(programLength) <= musicCode - memoryMap::machineStackBytes;
}

bool programFits(const LoaderShape& shape, int programLength) {
  return fitsBelowMusic(programLength, shape.musicCode) &&
         (shape.programBelow == 0 || memoryMap::loaderEnd(programLength) <= shape.programBelow);
}

namespace {

// Code that begins the loader's first call when the loading screen's ZX7 stream lies
// `streamAt` bytes past its start, where USR enters it (with BC holding that address), or at
// `parked` (0: not): it unpacks the stream to the shape's streamTo (the display), moves the
// bytes after it where the shape says (parked only), then goes on to load the blocks.
std::string screenPrologue(const LoaderShape& shape, int streamAt, int parked = 0) {
  RelativeCode code;
  if (parked)
    code.bytes({0x21, parked, parked >> 8});  // LD HL,parked
  else
    code.bytes({0x21, streamAt, streamAt >> 8, 0x09});  // LD HL,streamAt; ADD HL,BC
  code.bytes({0x11, shape.streamTo, shape.streamTo >> 8});  // LD DE,streamTo; the unpacker
  unpacker(code, "screen");
  if (const int rest = shape.streamRest; rest > 0) {
    // LD HL,the rest; LD DE,streamRestTo; LD BC,rest; LDIR (below the parking place)
    const int from = parked + static_cast<int>(shape.screenStream.size()) - rest;
    code.bytes({0x21, from, from >> 8, 0x11, shape.streamRestTo, shape.streamRestTo >> 8, 0x01,
                rest, rest >> 8, 0xED, 0xB0});
  }
  return code.done();
}

// The lines with the codes in the last line; `reclaimed`: the loading screen's stream and
// the code that unpacks it end that line and leave it (screenUnpacker) before the set-up.
std::vector<LoaderLine> headerlessLines(const LoaderShape& shape, bool reclaimed) {
  const LoaderStatements statements = loaderStatements(shape.musicCode);
  std::vector<LoaderLine> lines = {
      {10, token::rem + shape.title}, {20, statements.setup}, {30, statements.poke}, {40, ""},
      {50, statements.startMusic}};
  // The game's blocks load once the music plays, as LOAD "" CODE lines would load them.
  const bool gameBlocks = shape.loadsGame && !shape.gameHeaderless.empty();
  if (gameBlocks) lines.push_back({60, ""});
  if (shape.loadsGame) lines.push_back({lines.back().number + 10, statements.startGame});
  const bool screen = !shape.screenStream.empty();
  const std::string stream(shape.screenStream.begin(), shape.screenStream.end());
  const std::string second = gameBlocks ? headerlessLoader(shape.gameHeaderless) : "";
  // No block to load: the code the stream carries is all there is, and returns.
  std::string first = shape.headerless.empty() ? "\xC9" : headerlessLoader(shape.headerless);
  std::string screenCode;
  if (screen && reclaimed) {
    first = screenPrologue(shape, 0, screenParking(shape.screenStream.size())) + first;
    screenCode = screenMover(shape.screenStream, static_cast<int>(first.size() + second.size()));
    lines.insert(lines.begin() + 1, {15, ""});
  } else if (screen) {
    // The stream follows both codes (the value does not change the prologue's length).
    const int prologue = static_cast<int>(screenPrologue(shape, 0).size());
    first = screenPrologue(shape, prologue + static_cast<int>(first.size() + second.size())) + first;
  }
  const std::size_t firstCall = screen && reclaimed ? 4 : 3;
  lines.push_back(
      {lines.back().number + 10, token::rem + first + second + screenCode + stream, true});
  // The code follows the REM token of the last line; the calls' own digits count too.
  for (int offset = 0;;) {
    lines[firstCall].text = callFromProg(offset);
    if (gameBlocks) lines[firstCall + 2].text = callFromProg(offset + static_cast<int>(first.size()));
    if (!screenCode.empty())
      lines[1].text = callFromProg(offset + static_cast<int>(first.size() + second.size()));
    int at = 5;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) at += 5 + static_cast<int>(lines[i].text.size());
    if (at == offset) return lines;
    offset = at;
  }
}

int programLength(const std::vector<LoaderLine>& lines) {
  int length = 0;
  // Line number, length field and the closing 0x0D.
  for (const LoaderLine& line : lines) length += 5 + static_cast<int>(line.text.size());
  return length;
}

// The loading screen's stream stays in the program where the program, its workspace and the
// machine stack still end below the music code, and below what the start-up writes
// (programFits); else it leaves the program before the set-up CLEARs there.
std::vector<LoaderLine> headerlessLines(const LoaderShape& shape) {
  std::vector<LoaderLine> lines = headerlessLines(shape, false);
  if (shape.screenStream.empty() ||
      (shape.streamRest == 0 && programFits(shape, programLength(lines))))
    return lines;
  return headerlessLines(shape, true);
}

}  // namespace

std::vector<std::uint8_t> unpackingBlock(const std::vector<std::uint8_t>& stream, int address,
                                         int unpackTo) {
  RelativeCode code;
  // LD HL,the stream; LD DE,unpackTo: the stream follows these 6 bytes, the unpacker and RET.
  code.bytes({0x21, 0, 0, 0x11, unpackTo, unpackTo >> 8});
  unpacker(code);
  code.bytes({0xC9});
  std::string bytes = code.done();
  const int streamAt = address + static_cast<int>(bytes.size());
  bytes[1] = static_cast<char>(streamAt & 0xFF);
  bytes[2] = static_cast<char>((streamAt >> 8) & 0xFF);
  std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

std::vector<LoaderLine> loaderLines(const LoaderShape& shape) {
  if (!shape.headerless.empty() || !shape.screenStream.empty()) return headerlessLines(shape);
  const LoaderStatements statements = loaderStatements(shape.musicCode);
  const int musicLine = shape.screen ? 60 : 50;
  std::vector<LoaderLine> lines = {
      {10, token::rem + shape.title},
      {20, statements.setup},
      {30, statements.poke},
      {40, statements.loadCode},  // the screen, or the music code without one
  };
  if (shape.screen) lines.push_back({50, statements.loadCode});
  lines.push_back({musicLine, statements.startMusic});
  if (shape.loadsGame) {
    // A game tape not read as blocks gets the one LOAD of earlier releases; a game image is
    // loaded by the music code itself.
    const std::size_t loads = shape.gameImage ? 0 : std::max<std::size_t>(1, shape.gameBlocks);
    int number = musicLine;
    for (std::size_t i = 0; i < loads; ++i) lines.push_back({number += 10, statements.loadCode});
    lines.push_back({number + 10, statements.startGame});
  }
  return lines;
}

std::vector<std::uint8_t> loaderProgram(const std::vector<LoaderLine>& lines) {
  std::vector<std::uint8_t> program;
  for (const LoaderLine& line : lines) {
    std::vector<std::uint8_t> bytes = basicLine(line.number, line.text);
    if (line.machineCode)
      std::copy(line.text.begin(), line.text.end(), bytes.begin() + 4);
    program.insert(program.end(), bytes.begin(), bytes.end());
  }
  return program;
}

int loaderProgramLength(const LoaderShape& shape) { return programLength(loaderLines(shape)); }

int loaderRunningLength(const LoaderShape& shape) {
  const std::vector<LoaderLine> lines = loaderLines(shape);
  const bool reclaimed = !shape.screenStream.empty() && lines.size() > 1 && lines[1].number == 15;
  return programLength(lines) -
         (reclaimed ? static_cast<int>(screenMover(shape.screenStream, 0).size() +
                                       shape.screenStream.size())
                    : 0);
}

std::size_t maxGameBlocks(LoaderShape shape, int maxLength) {
  shape.gameBlocks = 1;
  const int one = loaderProgramLength(shape);
  shape.gameBlocks = 2;
  const int perBlock = loaderProgramLength(shape) - one;
  return one > maxLength ? 0 : 1 + static_cast<std::size_t>((maxLength - one) / perBlock);
}

std::vector<std::uint8_t> buildLoader(BuildState& state, const LoaderShape& shape,
                                      const std::string& name) {
  state.console->printText("Creating Loader\t\t: ");
  const std::vector<std::uint8_t> tape = tap::programTape(name, loaderProgram(loaderLines(shape)));
  const std::string path = pathFromAsm(ownFiles::loaderTape);
  // Removed first so that a read-only loader tape of an earlier run goes too; a link is
  // refused, not removed.
  removeOwnFile(state, state.resolveFromAsm(path), path);
  writeTapeFile(state, path, tape);
  state.console->printLine("Done");
  return tape;
}
