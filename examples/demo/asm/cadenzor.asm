; The music code that cadenzor puts on the finished tape. It is loaded at
; 25500 and entered twice by the loader:
;   25500  unpacks every song, starts song 1 and returns to BASIC with the
;          music running from an IM2 interrupt
;   25509  jumps to the game (after the loader has loaded the game's code)
; README.md has the memory map.

        include "variable.asm"          ; VARM, BASICMODE (generated)
        include "musicsizes.asm"        ; MUSLEN1.. (generated)
        include "gamesettings.asm"      ; GAMEENTRY (from the generated gamestart.asm)

MUSICSTART      equ     51310           ; the songs unpack from here up to 65535
PLAYERINIT      equ     49152           ; ld hl,module: the song address is the word at 49153
PLAYERFRAME     equ     49157
PLAYERMUTE      equ     49160

IM2PAGE         equ     65h             ; vector table at 6500h..6600h (25856..26112)
IM2VECTOR       equ     6464h           ; every entry of the table points here (25700)
RESIDENTEND     equ     IM2PAGE*256+257 ; 26113: the game may load from here up to 49151

; What must survive the game's loading; cadenzor refuses a game block over it.
KEEP1START      equ     25500
KEEP1END        equ     RESIDENTEND-1
KEEP2START      equ     PLAYERINIT
KEEP2END        equ     MUSICSTART-1

; ---- resident: must survive the game's loading --------------------------

        org     25500
        jp      start
playing:
        db      0                       ; the song number the handler last acted on
        db      0,0,0,0,0
        org     25509
        jp      GAMEENTRY

; Called before a song starts: the old song's notes must not hang on.
; Keeps A: irinclude.asm tests A again after each song routine.
msetup:
        push    af
        call    PLAYERMUTE
        pop     af
        ret

        include "musicplayback.asm"     ; mus1.. (generated)

        if      $ > IM2VECTOR
        .error  "the song routines run into the interrupt handler"
        endif

        org     IM2VECTOR
im2handler:
        push    af
        push    bc
        push    de
        push    hl
        ex      af,af'
        push    af
        exx
        push    bc
        push    de
        push    hl
        push    ix
        push    iy

        call    PLAYERFRAME

        ; VARM holds the song the game asks for; 0 asks for nothing.
        ld      a,(VARM)
        or      a
        jr      z,im2restore
        ld      hl,playing
        cp      (hl)
        jr      z,im2restore
        ld      (hl),a
        include "irinclude.asm"         ; starts song A (generated)

im2restore:
        pop     iy
        pop     ix
        pop     hl
        pop     de
        pop     bc
        exx
        pop     af
        ex      af,af'
        pop     hl
        pop     de
        pop     bc
        pop     af
        if      BASICMODE
        jp      56                      ; BASIC still needs the ROM's keyboard scan and clock
        else
        ei
        reti
        endif

        if      $ > IM2PAGE*256
        .error  "the interrupt handler runs into its vector table"
        endif

        org     IM2PAGE*256
        defs    257,IM2VECTOR/256

; ---- start-up: used once, then free for the game ------------------------

        org     RESIDENTEND
start:
        di
        push    iy                      ; BASIC needs IY and HL' back
        push    ix
        exx
        push    hl
        exx

        ; The player travels in this block, just below the game's code, so the tape
        ; stays short; it is assembled for 49152 and copied there.
        ld      hl,playerimage
        ld      de,PLAYERINIT
        ld      bc,playerimageend-playerimage
        ldir

        include "musicdepacks.asm"      ; unpacks every song (generated)

        ; The loaded block may reach over VARM; what lies there now is not a request.
        xor     a
        ld      (VARM),a
        ld      a,1
        ld      (playing),a
        call    mus1

        ld      a,IM2PAGE
        ld      i,a
        im      2

        exx
        pop     hl
        exx
        pop     ix
        pop     iy
        ei
        ret

        include "zx7bin.asm"
playerimage:
        incbin  "pt3player.bin"         ; pt3player.asm assembled at 49152
playerimageend:
        include "music.asm"             ; the compressed songs (generated)

        if      $ > PLAYERINIT
        .error  "the compressed songs run into the player"
        endif
        if      playerimageend-playerimage > MUSICSTART-PLAYERINIT
        .error  "the player runs into the songs"
        endif
