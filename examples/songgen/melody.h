// A compact text notation for channel rows, so that songs read like tracker columns.
#pragma once

#include <string_view>

#include "pt3_row.h"

namespace pt3gen {

// Note number of a PT3 note name such as "C-4" or "F#5" (0 = C-1, 95 = B-8).
int noteNumber(std::string_view name);

struct Voice {
  int sample = 1;
  int ornament = 0;
  int volume = 15;
};

// One whitespace-separated token per row: "." is an empty row, "x" a note off, "r" a rest,
// otherwise a note name with optional suffixes "/s" (sample), "@o" (ornament) and "vN"
// (volume) that override `voice` from that row on. "|" tokens are ignored.
// The first note sets sample, ornament and volume; later notes only what changes.
ChannelRows melodyRows(std::string_view text, Voice voice);

}  // namespace pt3gen
