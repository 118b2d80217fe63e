#pragma once

// The files a run makes on its way and removes at the end unless /nc is given, in the order
// it removes them, relative to the working folder and written with "/".
inline const char* const intermediateFiles[] = {
    "asm/music.asm",      "asm/irinclude.asm", "asm/musicdepacks.asm", "asm/musicplayback.asm",
    "asm/musicsizes.asm", "asm/variable.asm",  "asm/gamestart.asm",    "asm/gameimage.asm",
    "asm/imageparts.asm", "asm/gamehook.asm",  "asm/musicplace.asm", "cadenzor.tap",
    "cadenzor.bin",
    "cadenzor.sym",
    "screen.tap",         "TEVCode.tap",       "cadenzorbas.tap",   "pt3player.bin",
};
