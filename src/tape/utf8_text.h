#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to character codes and back, for the tape names: a header stores one byte per
// character, so a name is counted and cut in characters, never in bytes.
namespace utf8 {

enum class StopAt {
  endOfText,
  // A CR, LF or NUL byte ends the text where a character would start.
  lineEndOrNul,
};

// Stands for every byte sequence that is not a character: a byte that cannot start one, or
// a start byte without the continuation bytes it needs (with those it does have).
inline constexpr char32_t notACharacter = U'?';

namespace detail {
inline bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Sequence length and the allowed range of the second byte for a start byte; 0 when the
// byte cannot start a character (so that overlong forms and surrogates never decode).
struct StartByte {
  int length = 0;
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
};
inline StartByte startByte(std::uint8_t byte) {
  if (byte < 0x80) return {1};
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {};
}
}  // namespace detail

// The characters of `bytes`, at most `maxCharacters` of them.
inline std::u32string decode(std::string_view bytes,
                             std::size_t maxCharacters = std::u32string::npos,
                             StopAt stop = StopAt::endOfText) {
  std::u32string text;
  std::size_t at = 0;
  while (at < bytes.size() && text.size() < maxCharacters) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    if (stop == StopAt::lineEndOrNul && (first == 0x0D || first == 0x0A || first == 0x00)) break;
    const detail::StartByte start = detail::startByte(first);
    if (start.length == 0) {
      text += notACharacter;
      ++at;
      continue;
    }
    if (start.length == 1) {
      text += static_cast<char32_t>(first);
      ++at;
      continue;
    }
    char32_t code = first & (0xFF >> (start.length + 1));
    int taken = 1;
    for (; taken < start.length && at + taken < bytes.size(); ++taken) {
      const auto next = static_cast<std::uint8_t>(bytes[at + taken]);
      const bool allowed = taken == 1 ? next >= start.secondLow && next <= start.secondHigh
                                      : detail::isContinuation(next);
      if (!allowed) break;
      code = (code << 6) | (next & 0x3F);
    }
    text += taken == start.length ? code : notACharacter;
    at += static_cast<std::size_t>(taken);
  }
  return text;
}

inline std::string encode(std::u32string_view text) {
  std::string bytes;
  for (char32_t code : text) {
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (code >> 18));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

}  // namespace utf8
