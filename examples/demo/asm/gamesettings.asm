; Where the game starts, for the player sources.

        include "gamestart.asm"         ; GAMESTART (generated)
        include "gameimage.asm"         ; GAMEIMAGE and the machine the image restores (generated)

; Where the music lives: cadenzor writes musicplace.asm, the fixed layout
; (25500, 48640, 49152, 51310) whenever the game fits around it, else the gaps
; the game leaves (the player from a 256-byte boundary, PLAYERORG), or a RAM
; bank the game never pages in on a 128K. To fix the place by hand, put your
; own MUSICCODE, MUSICTABLE, MUSICTABLEJUMP, MUSICBANK and MUSICSTART equates
; here instead of this include (the player then stays at 49152: PLAYERORG is
; cadenzor's to set); cadenzor then only checks them. The finished tape's
; loader CLEARs below MUSICCODE and calls it there (and 9 bytes on).
        include "musicplace.asm"        ; (generated)

; The loader's second USR call (25509) jumps here once the game's code is
; loaded. cadenzor reads GAMESTART from the game's own BASIC loader (the
; number after its first USR); write a number here instead when that loader
; does not say, or says something else.
; With a game image the music code loads the game itself (imageloader.asm) and
; goes on where the game's own load left it.
        if      GAMEIMAGE
GAMEENTRY       equ     imageload
        else
GAMEENTRY       equ     GAMESTART
        endif

        if      BASICMODE = 0 AND GAMEIMAGE = 0
        if      GAMEENTRY = 0
        .error  "The game's start is not known: set GAMEENTRY in asm/gamesettings.asm"
        endif
        endif

; 1 when the game sets up its own interrupt mode 2 handler and that handler calls
; MUSICFRAME (25517) once a frame itself; cadenzor refuses a game whose blocks hold
; IM 2 otherwise, as its handler would stop the music.
GAMECALLSMUSIC  equ     0
