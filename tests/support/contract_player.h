#pragma once

#include <string>

#include "support/work_folder.h"

// A player that meets the contract and no more: MUSICSTART, its music code as KEEP1,
// entries at 25500 and 25509, the routines the generated files call, and code at 49152.
inline const char* const contractPlayerSource =
    "MUSICSTART\tequ 51310\n"
    "KEEP1START\tequ 25500\n"
    "KEEP1END\tequ residentend-1\n"
    "\tinclude \"variable.asm\"\n"
    "\tinclude \"musicsizes.asm\"\n"
    "\torg 25500\n"
    "\tjp start\n"
    "\tds 6\n"
    "\tjp game\n"
    "start:\n"
    "\tinclude \"musicdepacks.asm\"\n"
    "\tret\n"
    "game:\n"
    "\tld a,(VARM)\n"
    "\tinclude \"irinclude.asm\"\n"
    "\tret\n"
    "msetup:\n"
    "\tret\n"
    "zx7bin:\n"
    "\tret\n"
    "\tinclude \"musicplayback.asm\"\n"
    "\tinclude \"music.asm\"\n"
    "residentend:\n"
    "\torg 49152\n"
    "\tret\n";

// A small working folder's inputs under `folder` in `work` ("" for its top, else ending in
// "/"): this player, two songs (300 and 204 bytes) and a screen.
inline void writeContractInputs(const WorkFolder& work, const std::string& folder) {
  work.write(folder + "asm/cadenzor.asm", contractPlayerSource);
  work.write(folder + "bin/music01.pt3", std::string(300, '\x5A'));
  work.write(folder + "bin/music02.pt3", std::string(200, '\x00') + "tail");
  work.write(folder + "screen.scr", std::string(6912, '\x38'));
}
