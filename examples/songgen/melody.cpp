/*
 * Parses a line of text into channel rows. melodyRows cuts the text at whitespace, reads the first
 * three characters of a note token with noteNumber and the numbers in its suffixes with
 * parseNumber, and remembers the voice it last wrote. Malformed notes, unknown suffixes and
 * missing numbers throw std::invalid_argument.
 */
#include "melody.h"

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>

namespace pt3gen {
namespace {

// Moves `at` past the digits, so the caller goes on with the next suffix.
int parseNumber(std::string_view text, size_t& at) {
  size_t start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    ++at;
  }
  if (start == at) {
    throw std::invalid_argument("number expected in " + std::string(text));
  }
  return std::stoi(std::string(text.substr(start, at - start)));
}

}  // namespace

int noteNumber(std::string_view name) {
  static constexpr std::string_view letters = "C D EF G A B";
  if (name.size() != 3) {
    throw std::invalid_argument("bad note " + std::string(name));
  }
  // The index in letters is the semitone, with a space where a sharp lies: F#5 is 4 * 12 + 5 + 1 =
  // 54.
  const size_t semitone = letters.find(name[0]);
  if (semitone == std::string_view::npos || name[0] == ' ' || (name[1] != '-' && name[1] != '#') ||
      name[2] < '1' || name[2] > '8') {
    throw std::invalid_argument("bad note " + std::string(name));
  }
  return (name[2] - '1') * 12 + static_cast<int>(semitone) + (name[1] == '#' ? 1 : 0);
}

ChannelRows melodyRows(std::string_view text, Voice voice) {
  ChannelRows rows;
  std::optional<Voice> emitted;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
    }
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    const std::string_view token = text.substr(at, end - at);
    at = end;
    if (token.empty() || token == "|") {
      continue;
    }
    if (token == ".") {
      rows.emplace_back();
      continue;
    }
    if (token == "x" || token == "r") {
      Row row;
      token == "x" ? row.off() : row.rest();
      rows.emplace_back(row);
      continue;
    }
    const int note = noteNumber(token.substr(0, 3));
    size_t pos = 3;
    // Suffixes may come in any order; if one kind is repeated, the last wins.
    while (pos < token.size()) {
      const char kind = token[pos++];
      const int value = parseNumber(token, pos);
      if (kind == '/') {
        voice.sample = value;
      } else if (kind == '@') {
        voice.ornament = value;
      } else if (kind == 'v') {
        voice.volume = value;
      } else {
        throw std::invalid_argument("bad suffix in " + std::string(token));
      }
    }
    Row row;
    // Compares with the last voice written: after "C-4v10", a plain "D-4" writes just its note, as
    // `voice` keeps the 10. Note offs and rests leave `emitted` alone.
    if (!emitted || emitted->sample != voice.sample) {
      row.sample(voice.sample);
    }
    if (!emitted || emitted->ornament != voice.ornament) {
      row.ornament(voice.ornament);
    }
    if (!emitted || emitted->volume != voice.volume) {
      row.volume(voice.volume);
    }
    emitted = voice;
    rows.emplace_back(row.note(note));
  }
  return rows;
}

}  // namespace pt3gen
