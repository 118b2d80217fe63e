#pragma once

#include <cstddef>

// What the tool itself knows of the Spectrum's memory while the finished tape loads and the
// game starts: the screen, where the loader's lines and their workspace lie, the machine
// stack, the music code's entries and the addresses the loader's lines and the player's
// include files name. What the player decides (MUSICSTART, its KEEP ranges) comes from its
// symbol table.
namespace memoryMap {

inline constexpr int memoryTop = 65535;

// The loading screen: the bitmap and its colours.
inline constexpr int screenStart = 16384;
inline constexpr std::size_t screenBytes = 6912;

// BASIC's user-defined graphics, the top of RAM above them: nothing the tool loads reaches them.
inline constexpr int udgStart = 0xFF58;

// The loader's lines start at PROG (no microdrive attached); BASIC needs this much
// workspace above them while they run.
inline constexpr int loaderStart = 23755;
inline constexpr int loaderWorkspace = 256;
// One past a loader of `programLength` bytes and its workspace.
constexpr int loaderEnd(int programLength) { return loaderStart + programLength + loaderWorkspace; }

// The loader's POKE: the low byte of channel S's output address. With 111 the channel prints
// nothing, so no "Bytes:" line lands on the loading screen.
inline constexpr int quietChannelPoke = 23739;
inline constexpr int quietChannelValue = 111;

// The music code, loaded right above the machine stack that the loader's CLEAR sets below
// it, and its two entries: the first unpacks and starts the music, the second (after the
// loader has loaded the game) starts the game.
inline constexpr int musicCodeStart = 25500;
inline constexpr int clearAddress = musicCodeStart - 1;
inline constexpr int machineStackBytes = 256;
inline constexpr int machineStackStart = musicCodeStart - machineStackBytes;
// The longest loader whose lines and workspace still end below the machine stack: it takes
// no more LOAD "" CODE lines than that.
inline constexpr int maxLoaderLength = machineStackStart - loaderWorkspace - loaderStart;
inline constexpr int startMusicEntry = musicCodeStart;
inline constexpr int startGameEntry = 25509;

// The player's first byte, where the song routines call it, unless a game image moves it.
inline constexpr int playerStart = 49152;

// Where the songs unpack, one after the other up to memoryTop, unless the player's
// MUSICSTART says otherwise: the song budget is judged on it before the player is
// assembled.
inline constexpr int musicAreaStart = 51310;

// The game variables /var names, the player watching the one chosen: a at 32029, each next
// letter one byte on, up to u.
inline constexpr int variableA = 32029;
inline constexpr char lastVariable = 'u';
constexpr int variableAddress(char letter) { return variableA + (letter - 'a'); }
inline constexpr int defaultVariable = variableAddress('m');

}  // namespace memoryMap
