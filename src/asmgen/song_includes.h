#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/build_state.h"

// "MUSICSTART" followed by "+MUSLEN1" ... "+MUSLEN<n-1>": where song n lies once unpacked.
std::string songDestination(int songNumber);

std::vector<std::string> musicAsmLines(int songCount);
std::vector<std::string> musicDepacksAsmLines(int songCount);

// Every song in one ZX7 stream, `stream`, unpacked at once from MUSICSTART: the songs lie one
// after the other there, and a stream of them all finds what they share. With
// `unpackedFirst` (the music while loading, whose start-up unpacks musicbin1 before it starts
// song 1, which then is all of them) the unpacking lines are none.
std::vector<std::string> jointMusicAsmLines(const std::vector<std::uint8_t>& stream);
std::vector<std::string> jointMusicDepacksAsmLines(bool unpackedFirst = false);

void writeMusicAsm(BuildState& state, int songCount);
void writeMusicDepacksAsm(BuildState& state, int songCount);
