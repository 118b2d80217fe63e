#pragma once

#include "core/build_state.h"

// Compresses bin/music01.pt3 ... bin/musicNN.pt3 with zx7 into the same name plus ".zx7",
// after removing the compressed file of an earlier run, and reports each compressed size
// and the total. Ends the run when a song is missing, not a regular file or larger than the
// budget, when an old compressed file cannot be removed, when zx7 is missing or fails
// (runTool), and when the compressed file's size cannot be read.
void compressSongs(BuildState& state, int songCount);

// Packs every song into one ZX7 stream, which finds what the songs share, and when that is
// shorter than their own streams together writes "music.asm" and "musicdepacks.asm" again to
// carry it and unpack it at once, and reports its size. Called after compressSongs, which
// has checked the songs. With the music while loading the start-up unpacks the stream
// (musicbin1) before it starts song 1, and musicdepacks.asm holds nothing.
void packSongsTogether(BuildState& state, int songCount);
