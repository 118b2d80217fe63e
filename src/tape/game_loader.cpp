#include "tape/game_loader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/memory_map.h"

namespace {

constexpr std::uint8_t quote = 0x22;
constexpr std::uint8_t colon = 0x3A;
constexpr std::uint8_t space = 0x20;
constexpr std::uint8_t endOfLine = 0x0D;
constexpr std::uint8_t hiddenNumber = 0x0E;
constexpr std::size_t hiddenNumberBytes = 5;
constexpr std::uint8_t tokenScreen = 0xAA;
constexpr std::uint8_t tokenCode = 0xAF;
constexpr std::uint8_t tokenVal = 0xB0;
constexpr std::uint8_t tokenUsr = 0xC0;
constexpr std::uint8_t tokenThen = 0xCB;
constexpr std::uint8_t tokenTo = 0xCC;
constexpr std::uint8_t tokenStep = 0xCD;
constexpr std::uint8_t tokenRem = 0xEA;
constexpr std::uint8_t tokenLoad = 0xEF;
constexpr int largestAddress = memoryMap::memoryTop;

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The five-byte form: 00 sign low high 00 for a whole number, else exponent and mantissa.
std::optional<int> hiddenValue(std::span<const std::uint8_t> form) {
  if (form[0] == 0) {
    if (form[1] != 0 || form[4] != 0) return std::nullopt;
    return form[2] | (form[3] << 8);
  }
  if (form[1] & 0x80) return std::nullopt;  // negative
  const double mantissa =
      ((form[1] | 0x80) * 16777216.0) + form[2] * 65536.0 + form[3] * 256.0 + form[4];
  const double value = std::ldexp(mantissa, form[0] - 128 - 32);
  if (value != std::floor(value) || value > largestAddress) return std::nullopt;
  return static_cast<int>(value);
}

// Digits from `at` (spaces between them are allowed, as BASIC allows them); none when no
// digit stands there, or a point or an exponent follows.
std::optional<int> digitsAt(std::span<const std::uint8_t> text, std::size_t& at) {
  long value = 0;
  bool any = false;
  for (; at < text.size() && (isDigit(text[at]) || text[at] == space); ++at) {
    if (text[at] == space) continue;
    any = true;
    value = value * 10 + (text[at] - '0');
    if (value > largestAddress) return std::nullopt;
  }
  if (!any) return std::nullopt;
  if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// True where the number after USR is the whole of its argument: the line or the statement
// ends there, or a separator or a keyword follows that no expression goes on with. After
// anything else (an operator, a bracket, a variable) the address is worked out by BASIC.
bool argumentEndsAt(std::span<const std::uint8_t> text, std::size_t at) {
  while (at < text.size() && text[at] == space) ++at;
  if (at >= text.size()) return true;
  switch (text[at]) {
    case endOfLine:
    case colon:
    case ')':
    case ',':
    case ';':
    case '\'':
    case tokenThen:
    case tokenTo:
    case tokenStep:
      return true;
    default:
      return false;
  }
}

// The number USR is given: digits (with their hidden form) or VAL "digits", and nothing
// more; none for an expression.
std::optional<int> usrArgument(std::span<const std::uint8_t> text, std::size_t at) {
  while (at < text.size() && text[at] == space) ++at;
  if (at >= text.size()) return std::nullopt;
  std::optional<int> value;
  if (text[at] == tokenVal) {
    ++at;
    while (at < text.size() && text[at] == space) ++at;
    if (at >= text.size() || text[at] != quote) return std::nullopt;
    ++at;
    value = digitsAt(text, at);
    if (at >= text.size() || text[at] != quote) return std::nullopt;
    ++at;
  } else {
    value = digitsAt(text, at);
    if (!value) return std::nullopt;
    if (at + hiddenNumberBytes < text.size() && text[at] == hiddenNumber) {
      value = hiddenValue(text.subspan(at + 1, hiddenNumberBytes));
      at += 1 + hiddenNumberBytes;
    }
  }
  return argumentEndsAt(text, at) ? value : std::nullopt;
}

}  // namespace

GameLoaderFacts readGameLoader(std::span<const std::uint8_t> program) {
  GameLoaderFacts facts;
  std::size_t line = 0;
  while (line + 4 <= program.size()) {
    const std::size_t length = program[line + 2] | (program[line + 3] << 8);
    const std::size_t textStart = line + 4;
    const std::span<const std::uint8_t> text =
        program.subspan(textStart, std::min(length, program.size() - textStart));
    bool inString = false;
    bool inLoad = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const std::uint8_t byte = text[at];
      if (byte == quote) inString = !inString;
      if (inString || byte == quote) continue;
      if (byte == endOfLine || byte == tokenRem) break;
      if (byte == hiddenNumber) {
        at += hiddenNumberBytes;
      } else if (byte == colon || byte == tokenThen) {
        inLoad = false;
      } else if (byte == tokenLoad) {
        inLoad = true;
      } else if (inLoad && (byte == tokenCode || byte == tokenScreen)) {
        ++facts.loadsBeforeUsr;
        inLoad = false;
        std::size_t next = at + 1;
        while (next < text.size() && text[next] == space) ++next;
        const bool statementEnds =
            next >= text.size() || text[next] == colon || text[next] == endOfLine;
        facts.loads.push_back(byte == tokenScreen ? GameLoaderFacts::Load::screen
                              : statementEnds     ? GameLoaderFacts::Load::code
                                                  : GameLoaderFacts::Load::codeAt);
      } else if (byte == tokenUsr) {
        facts.callsUsr = true;
        facts.start = usrArgument(text, at + 1);
        return facts;
      }
    }
    line = textStart + length;
  }
  return facts;
}
