#pragma once

// A player that meets the contract and no more: entries at 25500 and 25509, the routines
// the generated files call, and code at 49152.
inline const char* const contractPlayerSource =
    "MUSICSTART\tequ 51310\n"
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
    "\torg 49152\n"
    "\tret\n";
