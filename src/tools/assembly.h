#pragma once

#include "core/build_state.h"
#include "core/memory_map.h"

// Assembles baseDir's asm/cadenzor.asm with pasmo twice: into "cadenzorbas.tap" (a tape with
// its own loader) and into "cadenzor.bin", the plain code that goes onto the finished tape,
// with its symbol table "cadenzor.sym". The products of an earlier run are removed first,
// so a failed assembly leaves no code behind. Prints one report line; a pasmo that is
// missing or fails ends the run (runTool), and so does a source in the asm folder ("*.asm")
// that is not a regular file, before pasmo runs. Quiet: no report line (an assembly again
// with new include files).
//
// The player may travel packed: when the asm folder holds "pt3player.asm", it is assembled
// first for `playerOrg` (pasmo --equ PLAYERORG=n, into "pt3player.bin" in baseDir) and
// packed with our ZX7 compressor into "asm/pt3player.zx7", which cadenzor.asm includes.
enum class AssemblyReport { line, quiet };
void assemblePlayer(BuildState& state, AssemblyReport report = AssemblyReport::line,
                    int playerOrg = memoryMap::playerStart);
