// The hook joined to a game's own interrupt handler, over byte fixtures of handlers: which
// instructions it moves, the JP and the stub it makes, and the handlers it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/handler_hook.h"
#include "game/z80_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t handlerAt = 0xD1D1;
// 63ADh, so a CALL to it reads CD AD 63 in the expected stubs, low byte first.
constexpr std::uint16_t musicFrame = 25517;

// A 64K address space for the analysis to read. Bytes that no test puts there stay 0, which
// decodes as NOP, and the two sets stand for what is known of the game's own jumps and writes.
struct Memory {
  std::array<std::uint8_t, 0x10000> bytes{};
  std::set<std::uint16_t> jumpedTo;
  std::set<std::uint16_t> written;

  // The 16-bit address wraps, so code that runs past FFFFh goes on at 0000h.
  void put(std::uint16_t at, const Bytes& code) {
    for (std::uint8_t b : code) bytes[at++] = b;
  }
  // The three functions capture this: they see later changes to the sets and bytes, and the Memory
  // must outlive them.
  handlerHook::GameCode code() const {
    return {[this](std::uint16_t a) { return bytes[a]; },
            [this](std::uint16_t a) { return jumpedTo.count(a) > 0; },
            [this](std::uint16_t a) { return written.count(a) > 0; }};
  }
};

TEST(Z80Decode, LengthsAndFlowOfTheInstructionsAHandlerStartsWith) {
  struct Case {
    Bytes bytes;
    int length;
    z80code::Flow flow;
  };
  using z80code::Flow;
  // Flow tells whether an instruction can be moved and what follows it. JP NZ counts as next
  // because it may fall through and its absolute target holds anywhere; a relative jump's offset
  // is right only at its own address. A DD or FD that does not change the following opcode counts
  // as one byte alone, so DD 3C gives length 1 and INC A is decoded next.
  const Case cases[] = {
      {{0xF5}, 1, Flow::next},                    // PUSH AF
      {{0x3A, 0x00, 0x80}, 3, Flow::next},        // LD A,(nn)
      {{0x3E, 0x07}, 2, Flow::next},              // LD A,n
      {{0xD3, 0xFE}, 2, Flow::next},              // OUT (n),A
      {{0xCD, 0x00, 0x90}, 3, Flow::next},        // CALL nn
      {{0xC2, 0x00, 0x90}, 3, Flow::next},        // JP NZ,nn
      {{0xC3, 0x00, 0x90}, 3, Flow::ends},        // JP nn
      {{0xC9}, 1, Flow::ends},                    // RET
      {{0xE9}, 1, Flow::ends},                    // JP (HL)
      {{0x18, 0xFE}, 2, Flow::relative},          // JR
      {{0x38, 0x02}, 2, Flow::relative},          // JR C
      {{0x10, 0xFE}, 2, Flow::relative},          // DJNZ
      {{0xCB, 0x7E}, 2, Flow::next},              // BIT 7,(HL)
      {{0xED, 0x4D}, 2, Flow::ends},              // RETI
      {{0xED, 0x45}, 2, Flow::ends},              // RETN
      {{0xED, 0x43, 0x00, 0x80}, 4, Flow::next},  // LD (nn),BC
      {{0xED, 0xB0}, 2, Flow::next},              // LDIR
      {{0xDD, 0xE5}, 2, Flow::next},              // PUSH IX
      {{0xDD, 0x7E, 0x05}, 3, Flow::next},        // LD A,(IX+5)
      {{0xFD, 0x36, 0x05, 0x01}, 4, Flow::next},  // LD (IY+5),1
      {{0xDD, 0x21, 0x00, 0x80}, 4, Flow::next},  // LD IX,nn
      {{0xDD, 0x26, 0x01}, 3, Flow::next},        // LD IXH,1
      {{0xDD, 0xCB, 0x05, 0x46}, 4, Flow::next},  // BIT 0,(IX+5)
      {{0xFD, 0xE9}, 2, Flow::ends},              // JP (IY)
      {{0xDD, 0xDD}, 1, Flow::next},              // a prefix before a prefix
      {{0xDD, 0x3C}, 1, Flow::next},              // a prefix before INC A
  };
  for (const Case& c : cases) {
    // The decoder takes four bytes, the longest length in the table, so shorter cases are padded
    // with zeros.
    std::array<std::uint8_t, 4> bytes{};
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    const z80code::Instruction in = z80code::decode(bytes);
    EXPECT_EQ(in.length, c.length) << "opcode " << int(c.bytes[0]) << " " << int(c.bytes[1]);
    EXPECT_EQ(in.flow, c.flow) << "opcode " << int(c.bytes[0]) << " " << int(c.bytes[1]);
  }
}

// The usual layout: a table of D1h at D000h and the handler at D1D1h, counting frames.
TEST(HandlerHook, MovesWholeInstructionsAndJumpsBackAfterThem) {
  Memory m;
  m.put(handlerAt, {0xF5, 0xE5, 0x21, 0x00, 0xC0, 0x34, 0xE1, 0xF1, 0xFB, 0xED, 0x4D});
  const handlerHook::Analysis a = handlerHook::analyse(m.code(), handlerAt);
  ASSERT_TRUE(a.ok) << a.refusal;
  EXPECT_EQ(a.hook.at, handlerAt);
  // The JP needs three bytes, but F5 and E5 fill only two and the next instruction takes three
  // more, so five bytes move rather than cutting LD HL,nn in half.
  EXPECT_EQ(a.hook.moved, (Bytes{0xF5, 0xE5, 0x21, 0x00, 0xC0}));
  EXPECT_EQ(a.hook.jump(0x6400), (Bytes{0xC3, 0x00, 0x64}));
  // CALL 63ADh, the five moved bytes, then JP D1D6h, which is D1D1h + 5, the first instruction
  // left in place.
  EXPECT_EQ(a.hook.stub(musicFrame),
            (Bytes{0xCD, 0xAD, 0x63, 0xF5, 0xE5, 0x21, 0x00, 0xC0, 0xC3, 0xD6, 0xD1}));
}

TEST(HandlerHook, FollowsTheJumpsTheHandlerStartsWith) {
  Memory m;
  // FFFFh: JR to FFF4h (its offset byte is the ROM's DI at 0000h), which jumps on to 9000h.
  m.put(0xFFFF, {0x18});
  // F3h as an offset is -13; counted from 0001h, the address after the JR, it wraps round to
  // FFF4h.
  m.put(0x0000, {0xF3});
  m.put(0xFFF4, {0xC3, 0x00, 0x90});
  m.put(0x9000, {0xDD, 0xE5, 0xDD, 0x7E, 0x05, 0xC9});
  const handlerHook::Analysis a = handlerHook::analyse(m.code(), 0xFFFF);
  ASSERT_TRUE(a.ok) << a.refusal;
  EXPECT_EQ(a.hook.handler, 0xFFFF);
  // The hook goes where the jumps lead, while handler keeps the address the interrupt enters at.
  // Both are needed, since the refusal texts name the two separately.
  EXPECT_EQ(a.hook.at, 0x9000);
  EXPECT_EQ(a.hook.moved, (Bytes{0xDD, 0xE5, 0xDD, 0x7E, 0x05}));
  // Five bytes move here (2 + 3), so the jump back goes to 9005h and the stub's last byte is its
  // high half.
  EXPECT_EQ(a.hook.stub(musicFrame).back(), 0x90);
}

TEST(HandlerHook, AHandlerThatEndsInItsFirstBytesNeedsNoJumpBack) {
  Memory m;
  // One byte and two make exactly the three that the JP overwrites. As the last one returns,
  // nothing after it is ever reached and the stub ends with the moved bytes.
  m.put(handlerAt, {0xFB, 0xED, 0x4D});  // EI; RETI
  const handlerHook::Analysis a = handlerHook::analyse(m.code(), handlerAt);
  ASSERT_TRUE(a.ok) << a.refusal;
  EXPECT_TRUE(a.hook.movedEnds);
  EXPECT_EQ(a.hook.stub(musicFrame), (Bytes{0xCD, 0xAD, 0x63, 0xFB, 0xED, 0x4D}));
}

TEST(HandlerHook, RefusesWhatItCannotMoveSafelyAndSaysWhy) {
  struct Case {
    const char* name;
    std::uint16_t handler;
    Bytes code;
    std::set<std::uint16_t> jumpedTo;
    std::set<std::uint16_t> written;
    std::string refusal;
  };
  // Each row breaks one condition. The circle is a JP to its own address; the relative jumps come
  // after a PUSH AF, so they would have to be moved rather than followed; EI; RET is over after
  // two bytes, one short of the JP. The last two rows hold three one-byte instructions that would
  // move well, but for a jump to the second or a write to the third.
  const Case cases[] = {
      {"in the ROM", 0x0038, {}, {}, {},
       "the game's interrupt handler at 0038h runs in the ROM, where no hook can go"},
      {"a circle", handlerAt, {0xC3, 0xD1, 0xD1}, {}, {},
       "the game's interrupt handler at D1D1h jumps round in a circle"},
      {"DJNZ", handlerAt, {0xF5, 0x10, 0xFE}, {}, {},
       "a relative jump among the first bytes at D1D1h (the game's interrupt handler at D1D1h)"},
      {"JR C", handlerAt, {0xF5, 0x38, 0x02, 0x00}, {}, {},
       "a relative jump among the first bytes at D1D1h (the game's interrupt handler at D1D1h)"},
      {"EI; RET", handlerAt, {0xFB, 0xC9}, {}, {},
       "D1D1h (the game's interrupt handler at D1D1h) returns within its first 3 bytes"},
      {"jumped to", handlerAt, {0xF5, 0xC5, 0xD5}, {0xD1D2}, {},
       "the game jumps to D1D2h, among the first bytes at D1D1h (the game's interrupt handler "
       "at D1D1h)"},
      {"written", handlerAt, {0xF5, 0xC5, 0xD5}, {}, {0xD1D3},
       "the game writes D1D3h as it runs, among the first bytes at D1D1h (the game's interrupt "
       "handler at D1D1h)"},
  };
  for (const Case& c : cases) {
    Memory m;
    m.put(c.handler, c.code);
    m.jumpedTo = c.jumpedTo;
    m.written = c.written;
    const handlerHook::Analysis a = handlerHook::analyse(m.code(), c.handler);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.refusal, c.refusal) << c.name;
    // Only the row with a written byte may set this: the other refusals do not depend on when the
    // game is looked at.
    EXPECT_EQ(a.writtenLater, !c.written.empty()) << c.name << ": a later moment may help";
  }
}

TEST(HandlerHook, TheHandlersFirstInstructionMayBeJumpedTo) {
  Memory m;
  m.put(handlerAt, {0xF5, 0xC5, 0xD5});
  // A jump to D1D1h lands on the start of the JP and so still runs the stub and the moved code;
  // one to D1D2h would land inside the JP's address bytes, which is why that is refused above.
  m.jumpedTo = {handlerAt};
  const handlerHook::Analysis a = handlerHook::analyse(m.code(), handlerAt);
  EXPECT_TRUE(a.ok) << a.refusal;
}

}  // namespace
