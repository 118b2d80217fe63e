; The music code that cadenzor puts on the finished tape. It is loaded at
; MUSICCODE (25500, musicplace.asm) and entered twice by the loader:
;   25500  unpacks the player and every song, starts song 1 and installs the
;          IM2 interrupt handler, then returns to BASIC with the AY silent
;          (in basic mode the music plays from here on)
;   25509  starts the music and jumps to the game (after the loader has loaded
;          the game's code)
;   25517  MUSICFRAME: one frame of the music, for a game's own interrupt
;          handler to call once a frame (keeps every register)
; The AY stays silent in between: the ROM's loader switches interrupts off
; while a block loads, and a chip left with a frame of the song would sound
; it for the whole load. README.md has the memory map.
;
; With cadenzor's --music-while-loading the loader calls 25500 alone: the
; start-up starts song 1 (the other songs unpack while it plays) and loads the
; screen and the game's blocks itself (gamestart.asm lists them) with
; tapeloader.asm, which plays a frame of the song at every slot the tool put in
; their bits, then goes on as 25509; with a game image it loads the image's
; parts the same way (imageloader.asm) and goes on where the game's load left it.

        include "variable.asm"          ; VARM, BASICMODE (generated)
        include "musicsizes.asm"        ; MUSLEN1.. (generated)
        include "gamesettings.asm"      ; GAMEENTRY

; Where the music lives (musicplace.asm, through gamesettings.asm): MUSICCODE,
; the resident part; MUSICSTART, where the songs unpack (51310, at most up to
; 65535); MUSICBANK, on a 128K the RAM bank the player and the songs live in
; (0: the game's own 48K, every model plays; another: only the 128K models
; play, and a 48K runs the game without music); MUSICTABLE and MUSICTABLEJUMP,
; the vector table and the jump every vector points to; PLAYERORG, where the
; player lies (49152, or the gap the game leaves: cadenzor then assembles
; pt3player.asm for it and packs it into pt3player.zx7 before this file).
        if      defined PLAYERORG
        else
PLAYERORG       equ     49152
        endif
PLAYERINIT      equ     PLAYERORG       ; ld hl,module: the song address is the word after
PLAYERFRAME     equ     PLAYERORG+5
PLAYERMUTE      equ     PLAYERORG+8
PLAYERROOM      equ     2158            ; its code, tables and variables

BANKM           equ     23388           ; the 128K ROMs' copy of what port 7FFDh was sent
FRAMES          equ     23672           ; the ROM's frame counter, three bytes
ROMIY           equ     23610           ; IY as BASIC keeps it, which the ROM's routine needs
ROMINTERRUPT    equ     56              ; the ROM's own interrupt routine
CHANOPEN        equ     1601h           ; the ROM's CHAN-OPEN: A = the stream
PRSTRING        equ     203Ch           ; the ROM's PR-STRING: DE = the text, BC = its length

; The vector table lies in 8000h-BFFFh, which is bank 2 on every model: never
; contended (no snow whatever the game pages) and never paged out. Every byte is
; IM2BYTE, so whatever the data bus holds the interrupt goes to IM2JUMP.
IM2TABLE        equ     MUSICTABLE      ; 257 bytes from a page (0BE00h)
IM2BYTE         equ     MUSICTABLEJUMP/257
IM2JUMP         equ     IM2BYTE*257     ; 0BFBFh: jp im2handler

; (Music code from C000h up, for a game that never pages, may have it in
; C000h-FEFFh: bank 0, uncontended too.)
        if      IM2JUMP NE MUSICTABLEJUMP OR IM2TABLE AND 0FFh OR IM2TABLE < 8000h OR IM2TABLE > 0FEFFh
        .error  "MUSICTABLE must be a page of 8000h-FEFFh and MUSICTABLEJUMP a multiple of 257"
        endif
        if      IM2TABLE > 0BEFFh AND MUSICCODE < 0C000h
        .error  "MUSICTABLE may lie from C000h up only with MUSICCODE there too"
        endif

; Builds the vector table and its jump to a handler, and switches to
; interrupt mode 2. Built, not carried on the tape: 257 equal bytes cost
; nothing to make.
im2buildto      macro   handler
        ld      hl,IM2TABLE
        ld      de,IM2TABLE+1
        ld      bc,256
        ld      (hl),IM2BYTE
        ldir
        ld      a,0C3h                  ; jp
        ld      (IM2JUMP),a
        ld      hl,handler
        ld      (IM2JUMP+1),hl
        ld      a,IM2TABLE/256
        ld      i,a
        im      2
        endm

im2build        macro
        im2buildto im2handler
        endm

; The game's area lies between the resident code and the table; VARM, the
; game's song byte, may be any of 32029-32049, so the resident code stays below.
VARMLOWEST      equ     32029

; A = the game's paging. A 48K game restored from an image never pages, and
; may use 23388 (BANKM) for its own: its paging is the image's, unless on a
; 128K it keeps its paging in BANKM (IMAGEBANKM).
        if      GAMEIMAGE
GAMEPAGES       equ     IMAGE128K OR IMAGEBANKM
        else
GAMEPAGES       equ     1
        endif
gamepaging      macro
        if      GAMEPAGES
        ld      a,(BANKM)
        else
        ld      a,IMAGE7FFD
        endif
        endm

; MUSICFRAME pages only when some of the music lies from C000h up, where a
; 128K game may have another bank in: music wholly below C000h leaves the
; game's paging alone, as a game that pages RAM banks in as it runs needs.
MUSICPAGES      equ     (MUSICBANK NE 0) OR (PLAYERORG >= 0C000h) OR (MUSICSTART >= 0C000h)

; MUSICSTUB 1 (musicplace.asm): the game leaves too little room for the whole
; resident part, and a 128K bank it never pages in. Only the entries, a
; MUSICFRAME that pages the bank in, the hooks and the image's last step stay
; in the gap (KEEP1); MUSICFRAME's body and the song routines live in the
; bank (BANKCODESTART up, after the player), with its stack at the bank's top;
; the image's loader runs from the bytes after the gap (LASTLOADSTART up),
; whose game bytes the last step loads over it from the last block.
        if      defined MUSICSTUB
        else
MUSICSTUB       equ     0
        endif
BANKCODESTART   equ     PLAYERORG+PLAYERROOM

; MUSICLOADAT (musicplace.asm), with MUSICSTUB: the gap that holds the stub lies
; where the finished tape's BASIC loader keeps its program and stack while the
; tape loads. The block then loads at MUSICLOADAT instead, its first bytes the
; loader's entries, then the image's loader; the stub, assembled for MUSICCODE,
; waits parked after it (stubpark) and the image's loader copies it into the gap
; once the image is in, BASIC done with, before the last step. Until then the
; start-up and the image's loader use the parked copy (PARKED).
        if      defined MUSICLOADAT
PARKED          equ     stubpark-MUSICCODE
        else
PARKED          equ     0
        endif

; One frame of the song the game asks for in VARM, else of the current one.
songframe       macro
        local   play, back
        ; VARM holds the song the game asks for; 0 asks for nothing. A frame
        ; that starts a song plays none: the start is as long as a frame.
        ld      a,(VARM)
        or      a
        jr      z,play
        ld      hl,playing
        cp      (hl)
        jr      z,play
        ld      (hl),a
        ld      hl,songstarted
        ld      (hl),0
        call    songswitch
        ld      a,(songstarted)
        or      a
        jr      nz,back
play:
        call    PLAYERFRAME
back:
        endm

; The ZX7 unpacker that works a little at a time while its stream loads (see
; scrwork, in the start-up with a game image, else resident).
streamunpacker  macro
scrwork:
        ld      hl,2                    ; the next byte's place, above the return address
        add     hl,sp
        ld      a,(hl)
        inc     hl
        ld      h,(hl)
        ld      l,a
        ld      de,-SCRAHEAD
        add     hl,de
        ld      (scrlimit),hl
        ld      hl,SCRTOKENS*256+SCRBYTES
scrrun:                                 ; H: the tokens, L: the bytes this call may take
        ld      (scrbytes),hl
scrloop:
        ld      hl,(scrleft)
        ld      a,h
        or      l
        jp      nz,scrcopy
        ; A token, while the screen is not whole and the stream holds all it may need.
        ld      hl,scrtokens
        ld      a,(hl)
        or      a
        ret     z
        dec     (hl)
        ld      hl,(scrout)
        ld      de,(scrend)
        or      a
        sbc     hl,de
        ret     nc
        ld      hl,(scrin)
        ld      de,(scrlimit)
        or      a
        sbc     hl,de
        ret     nc
        ld      hl,(scrin)
        ld      de,(scrout)
        ld      a,(scrbits)
        call    scrbit
        jr      c,scrmatch
        ldi                             ; a literal
        ld      (scrin),hl
        ld      (scrout),de
        ld      (scrbits),a
        jp      scrloop
scrmatch:
        ld      bc,1                    ; the length less one, in Elias gamma
        ld      e,b
scrzeros:
        call    scrbit
        jr      c,scrvalue
        inc     e
        bit     4,e
        jr      z,scrzeros
        ld      hl,(scrend)             ; the end: nothing more to write
        ld      (scrout),hl
        ret
scrvalue:
        inc     e
scrvaluebits:
        dec     e
        jr      z,scrdistance
        call    scrbit
        rl      c
        rl      b
        jr      scrvaluebits
scrdistance:
        ld      (scrleft),bc            ; the length less one, for now
        ld      e,(hl)                  ; the distance less one, as zx7bin reads it
        inc     hl
        ld      d,0
        bit     7,e
        jr      z,scrnear
        res     7,e
        call    scrbit
        rl      d
        call    scrbit
        rl      d
        call    scrbit
        rl      d
        call    scrbit
        rl      d
        inc     d
        srl     d
        jr      nc,scrnear
        set     7,e
scrnear:
        ld      (scrin),hl
        ld      (scrbits),a
        ld      hl,(scrout)
        scf
        sbc     hl,de
        ld      (scrfrom),hl
        ; The length, no more than the output has room for.
        ld      hl,(scrend)
        ld      de,(scrout)
        or      a
        sbc     hl,de                   ; the room, 1 or more
        ld      de,(scrleft)
        ex      de,hl
        or      a
        sbc     hl,de
        ex      de,hl
        jr      c,scrlength             ; length - 1 < room
        ld      (scrleft),hl
        jp      scrloop
scrlength:
        ld      hl,(scrleft)
        inc     hl
        ld      (scrleft),hl
        jp      scrloop
scrcopy:                                ; HL: the match's bytes still to copy
        ld      a,(scrbytes)
        or      a
        ret     z
        ld      c,a
        ld      b,0
        sbc     hl,bc                   ; (carry is clear)
        jr      nc,scrpart              ; the call's bytes, and more left
        add     hl,bc
        ld      c,l                     ; all that is left
        ld      hl,0
scrpart:
        ld      (scrleft),hl
        ld      a,(scrbytes)
        sub     c
        ld      (scrbytes),a
        ld      hl,(scrfrom)
        ld      de,(scrout)
        ldir
        ld      (scrfrom),hl
        ld      (scrout),de
        jp      scrloop
scrbit:
        add     a,a
        ret     nz
        ld      a,(hl)
        inc     hl
        rla
        ret

; The rest of the output once its block has loaded, a frame of the song on
; every interrupt (the ROM's, in interrupt mode 1 here) as the next block's
; pilot plays.
scrfinish:
        ld      hl,0FFFFh
        ld      (scrlimit),hl
        ei
scrframe:
        halt
        call    LOADFRAME
        ld      hl,48*256+255
        call    scrrun
        ld      hl,(scrout)
        ld      de,(scrend)
        or      a
        sbc     hl,de
        jr      c,scrframe
        ret

scrin:
        dw      SCREENBUF               ; the stream's next byte
scrout:
        dw      SCREENSTART             ; the output's next byte
scrend:
        dw      SCREENEND               ; and its end
scrleft:
        dw      0                       ; a match's bytes still to copy
scrfrom:
        dw      0                       ; where they come from
scrlimit:
        dw      0                       ; the stream's bytes loaded, less SCRAHEAD
scrbytes:
        db      0
scrtokens:
        db      0
scrbits:
        db      40h                     ; a 0 bit and the marker: the first byte is a literal
        endm

; ---- resident: must survive the game's loading --------------------------

        org     MUSICCODE
        jp      start
        if      MUSICSTUB
        db      0                       ; (playing lies in the bank)
        else
playing:
        db      0                       ; the song number the handler last acted on
        endif
musicon:
        db      0                       ; 0 while the tape loads: the handler plays nothing
        db      0,0,0,0
        org     MUSICCODE+9
        ld      a,1
        ld      (musicon),a
        jp      GAMEENTRY

; MUSICFRAME, at 25517: one frame of the music. The example's own interrupt
; handler calls it, and so may a game's own handler, once a frame, with
; interrupts off. It plays a frame of the current song, or starts the song
; the game asks for in VARM instead; it plays nothing until 25509 has run.
; It keeps every register (the player leaves IY and the alternate set alone)
; and pages the player's bank in and the game's (BANKM) back on a 128K.
MUSICFRAME:
        if      MUSICSTUB
        ; The bank in, a frame there on the bank's own stack, the game's bank
        ; back; on a 48K the start-up puts a ret here.
        push    af
        ld      a,(musicon)
        or      a
        jr      z,musicstuboff
        push    bc
        ld      (musicframesp),sp
        gamepaging
        and     0F8h
        or      MUSICBANK
        ld      sp,0                    ; the bank's top: nothing is pushed before it is in
        ld      bc,7FFDh
        out     (c),a
        call    bankframe
        gamepaging
        ld      bc,7FFDh
        out     (c),a
        ld      sp,(musicframesp)
        pop     bc
musicstuboff:
        pop     af
        ret
musicframesp:
        dw      0
        else
        push    af
        push    bc
        push    de
        push    hl
        push    ix
        ld      a,(musicon)
        or      a
        jr      z,musicframedone
        if      MUSICBANK
        ld      (musicframesp),sp       ; the game's stack may lie at C000h, which the
        ld      sp,musicframestack      ; music's bank takes while it plays
        endif
        if      MUSICPAGES
        gamepaging
        and     0F8h
        or      MUSICBANK
        call    pagebank
        endif

        songframe
        if      MUSICPAGES
        gamepaging                      ; the game's own bank back
        call    pagebank
        endif
        if      MUSICBANK
        ld      sp,(musicframesp)
        endif
musicframedone:
        pop     ix
        pop     hl
        pop     de
        pop     bc
        pop     af
        ret

        if      MUSICBANK
musicframesp:
        dw      0
        ds      64                      ; the stack of a frame in the music's bank
musicframestack:
        endif
        endif

; The worst frame of MUSICFRAME, in T-states, the caller's CALL included: 9,932
; on a 128K (9,880 on a 48K) over the test songs, the example's and the real
; songs (tests/z80), declared at the 10,000 the player must stay within. A
; frame that starts a song stays within 12,000.
MUSICFRAMET     equ     10000

; --music-while-loading: the tape loader runs in 8000h-BFFFh (uncontended on
; every model). Without an image it runs where the vector table will be, built
; only once the game has loaded, with its stack above it. With an image it runs
; in the 512 bytes below the table, which takes the frames (loadtick) while a
; part unpacks; the image's parts load around both, and the game's bytes there
; come last, from the resident code (cadenzor reads LOADKEEP1START..). Its slots
; hold MUSICFRAMET with room to spare, sized as cadenzor sizes them: from the
; slot's start to its last long pulse's start on a tape 5% fast with every pulse
; 5% short (1,547 T each), less 400 T of the loader's own; at least two ones.
        if      defined LOADMUSIC
        if      GAMEIMAGE
        if      MUSICSTUB
; In the minimal form the tape loader runs in the image's loader's range, after
; the vector table (MUSICTABLE, IMAGERUNAT) and its jump, its stack in the
; bytes between the two (LOADERORG is set there).
LOADERSTACK     equ     IM2JUMP
        if      IM2JUMP < IM2TABLE+257+64
        .error  "the tape loader's stack has no room between the vector table and its jump"
        endif
        else
LOADERORG       equ     IM2TABLE-512
LOADERSTACK     equ     IM2TABLE
LOADKEEP1START  equ     LOADERORG       ; the loader, its stack and the table
LOADKEEP1END    equ     IM2TABLE+256
LOADKEEP2START  equ     IM2JUMP         ; the table's jump
LOADKEEP2END    equ     IM2JUMP+2
        if      LOADERORG < 8000h
        .error  "--music-while-loading with a game image needs the vector table at 8200h or above"
        endif
        endif
        else
LOADERORG       equ     IM2TABLE
LOADERSTACK     equ     0C000h
        endif
LOADFRAME       equ     loadframe       ; VARM is not yet the game's
LOADMUTE        equ     loadmute
LOADFRAMET      equ     MUSICFRAMET
SLOTPULSES      equ     (MUSICFRAMET+400+1546)/1547
        if      SLOTPULSES < 3
SLOTONES        equ     2
        else
SLOTONES        equ     (SLOTPULSES+2)/2
        endif
LOADSPAN        equ     10463-256*(2*SLOTONES+1)
; The loading screen (gamestart.asm): SCREENLENGTH bytes on the tape (0: none),
; packed when SCREENPACKED, SCREENRAW bytes into the display.
SCREENSTART     equ     16384
SCREENEND       equ     SCREENSTART+SCREENRAW
        else
LOADMUSIC       equ     0
        endif

        if      MUSICSTUB AND (MUSICBANK = 0 OR GAMEIMAGE = 0)
        .error  "MUSICSTUB needs a game image and a MUSICBANK"
        endif
        if      MUSICSTUB AND LOADMUSIC
        if      IMAGEOWNHANDLER = 0
        .error  "MUSICSTUB with --music-while-loading needs a game with its own interrupt handler"
        endif
        endif
; The example's handler, for the game's interrupts through the music's table.
        if      GAMEIMAGE
NEEDHANDLER     equ     (MUSICSTUB = 0) OR (IMAGEOWNHANDLER = 0)
        else
NEEDHANDLER     equ     1
        endif

        if      NEEDHANDLER
im2handler:
        call    MUSICFRAME
        push    af
        push    de
        push    hl

        ; The ROM's routine counts FRAMES and scans the keyboard, but writes
        ; through IY; with IY elsewhere FRAMES is at least counted here.
        push    iy
        pop     hl
        ld      de,-ROMIY
        add     hl,de
        ld      a,h
        or      l
        ld      hl,ROMINTERRUPT
        jr      z,im2exitset
        ld      hl,FRAMES
        inc     (hl)
        jr      nz,im2counted
        inc     l                       ; FRAMES lies within one page
        inc     (hl)
        jr      nz,im2counted
        inc     l
        inc     (hl)
im2counted:
        ld      hl,im2return
im2exitset:
        ld      (im2exit+1),hl
        pop     hl
        pop     de
        pop     af
im2exit:
        jp      ROMINTERRUPT            ; or im2return, as set above
im2return:
        ei
        reti
        endif

; A = what to send to port 7FFDh. The start-up code turns the ret into a nop
; on a 128K model whose paging works; on a 48K the routine sends nothing.
pagebank:
        ret
        ld      bc,7FFDh
        out     (c),a
        ret

; With MUSICSTUB the song routines lie in the music's bank (they travel at
; the block's end, where the start-up copies them from), MUSICFRAME's body
; before them.
        if      MUSICSTUB
bankresume      equ     $
        org     BANKCODESTART
bankframe:
        push    de
        push    hl
        push    ix
        songframe
        pop     ix
        pop     hl
        pop     de
        ret
playing:
        db      0                       ; the song number the handler last acted on
        endif

; Called before a song starts: the old song's notes must not hang on, and
; MUSICFRAME learns that a song started. The player's silence keeps A, as
; irinclude.asm needs (it tests A again after each song routine).
msetup:
        ld      hl,songstarted
        ld      (hl),h
        jp      PLAYERMUTE
songstarted:
        db      0                       ; not 0: msetup ran since MUSICFRAME cleared it

; Starts song A.
songswitch:
        include "irinclude.asm"         ; (generated)
        ret

        include "musicplayback.asm"     ; mus1.. (generated)

        if      MUSICSTUB
BANKCODEEND     equ     $
        if      BANKCODEEND > MUSICSTART
        .error  "the song routines in the music's bank run into MUSICSTART"
        endif
        org     bankresume
        endif

        if      LOADMUSIC
; A frame of the song (or the silence) while the tape loads, for the tape
; loader's slots and loadtick: the music's bank in at C000h for it, and the bank
; that loadpage names back after. Nothing plays where the player has no room of
; its own: a 48K, when the music lives in a bank and an image fills C000h.
; (Resident, or in the minimal form with the tape loader in the image's
; loader's range: loadcode.)
loadcode        macro
loadframe:
        ld      hl,PLAYERFRAME
        jr      loadplayer
loadmute:
        ld      hl,PLAYERMUTE
loadplayer:
        ld      a,(loadframeon)
        or      a
        ret     z
        ld      a,(loadpage)
        and     0F8h
        or      MUSICBANK
        ld      bc,7FFDh
        out     (c),a
        call    loadjump
        ld      a,(loadpage)
        ld      bc,7FFDh
        out     (c),a
        ret
loadjump:
        jp      (hl)
loadpage:
        db      0                       ; what 7FFDh holds while the tape loads
loadframeon:
        db      1

; The interrupt while songs or the image's parts unpack between blocks: the
; vector table's jump leads here instead of im2handler until the game's start.
loadtick:
        push    af
        push    bc
        push    de
        push    hl
        push    ix
        call    loadframe
        pop     ix
        pop     hl
        pop     de
        pop     bc
        pop     af
        ei
        reti
loadcodeend:
        endm

        if      MUSICSTUB = 0
        loadcode
        endif

; The vector table with its jump to loadtick, interrupts in mode 2.
loadticks       macro
        im2buildto loadtick
        endm
        endif

        if      MUSICSTUB
IMAGESECTION    defl    1               ; the image's last step, the hooks
        else
IMAGESECTION    defl    0               ; all of it
        endif
        include "imageloader.asm"       ; the game image's loader, when there is one

        if      LOADMUSIC
; The tape loader's routine after every frame (TAPEWORK) and the span its
; slots are sized for (TAPESPAN), for the next block it loads.
tapeblock       macro   work, span
        ld      hl,work
        ld      (TAPEWORK),hl
        ld      hl,span
        ld      (TAPESPAN),hl
        endm

; The game's blocks (after the screen, which the start-up loads), each through
; the tape loader with the song playing; then the vector table over the loader,
; and 25509. A block that does not load ends in BASIC's "R Tape loading error",
; as LOAD does, with the AY silent and interrupt mode 1.
        if      GAMEIMAGE
loadgame        equ     imageload       ; the image's parts, then the game
loadfailed:
        rst     8
        db      1Ah                     ; R Tape loading error
        else
loadgame:
        ld      hl,loadblocks
loadnext:
        ld      e,(hl)
        inc     hl
        ld      d,(hl)
        inc     hl
        ld      a,d
        or      e
        jr      z,loadedall
        push    de
        pop     ix
        ld      e,(hl)
        inc     hl
        ld      d,(hl)
        inc     hl
        ld      c,(hl)
        inc     hl
        ld      b,(hl)
        inc     hl
        push    hl
        push    de
        ld      a,b                     ; packed: unpacked to BC as it loads
        or      c
        jr      z,loadasitstands
        ld      (scrout),bc
        ld      (scrin),ix
        ld      e,(hl)
        inc     hl
        ld      d,(hl)
        ex      de,hl
        add     hl,bc
        ld      (scrend),hl
        ld      hl,0
        ld      (scrleft),hl
        ld      a,40h
        ld      (scrbits),a
        ; The last block: its slots hold the frame alone, and it unpacks once it has
        ; loaded, no next pilot to catch (cadenzor slots it so).
        pop     de
        pop     hl
        push    hl
        push    de
        inc     hl
        inc     hl
        ld      a,(hl)
        inc     hl
        or      (hl)
        jr      z,loadlastpacked
        tapeblock scrwork, SCREENSPAN
        jr      loadasitstands
loadlastpacked:
        tapeblock loadafter, LOADSPAN
loadasitstands:
        pop     de
        ld      a,0FFh
        scf
        call    TAPELOAD
        pop     hl
        jr      nc,loadfailed
        inc     hl                      ; past the unpacked length
        inc     hl
        push    hl
        ld      hl,(TAPEWORK)
        ld      de,TAPENOWORK
        or      a
        sbc     hl,de
        ld      (TAPEWORK),de
        ld      de,LOADSPAN
        ld      (TAPESPAN),de
        call    nz,scrfinish            ; the rest of a packed block
        pop     hl
        jr      loadnext
loadafter:                              ; the last packed block's TAPEWORK: nothing, as
        ret                             ; TAPENOWORK, but scrfinish unpacks it all after
loadfailed:
        rst     8
        db      1Ah                     ; R Tape loading error
loadedall:
        di
        im2build
        ei
        jp      MUSICCODE+9
loadblocks:
        loadtable                       ; address, length, unpacked to, unpacked length
        dw      0
        streamunpacker
        endif
        endif

RESIDENTEND     equ     $               ; the game's area starts here

; With MUSICSTUB the image's loader runs from here, over game bytes that load
; last (LASTLOADSTART-LASTLOADEND, cadenzor reads them). With IMAGERUNAT
; (musicplace.asm) it runs there instead, over a run of bytes of one value in
; the game, which the last step fills in again: it travels here in the block
; (LOADERIMAGE, cadenzor moves it) and the start-up copies it to its place.
        if      MUSICSTUB
        if      defined IMAGERUNAT
LOADERIMAGE     equ     RESIDENTEND
        org     IMAGERUNAT
        endif
        if      defined MUSICLOADAT
        org     MUSICLOADAT
        endif
IMAGESECTION    defl    2
LASTLOADSTART   equ     $
        if      defined MUSICLOADAT
        ; The loader's two USR calls, as at MUSICCODE and MUSICCODE+9.
        jp      start
        ds      6
        jp      GAMEENTRY
        if      defined IMAGERUNAT
        .error  "MUSICLOADAT and IMAGERUNAT exclude each other"
        endif
        if      LOADMUSIC OR NEEDHANDLER
        .error  "MUSICLOADAT needs a game with its own interrupt handler, and no music while loading"
        endif
        endif
        if      LOADMUSIC
        ; With the music playing while the image loads, the range holds the
        ; vector table (built there), the tape loader's stack, the table's jump,
        ; then the tape loader and the frames; the game's bytes there come in a
        ; part of the image unpacked into the music's bank (IMAGELASTBANK), which
        ; the last step copies over the range.
        if      defined IMAGERUNAT
        else
        .error  "MUSICSTUB with --music-while-loading needs IMAGERUNAT, at MUSICTABLE"
        endif
        if      IMAGERUNAT NE IM2TABLE OR IMAGERUNAT < 8000h
        .error  "MUSICSTUB with --music-while-loading needs IMAGERUNAT at MUSICTABLE, from 32768 up"
        endif
        ds      IM2JUMP+3-$
LOADERORG       equ     $
        include "tapeloader.asm"        ; runs where it is assembled
        loadcode
        endif
; What the block carries of the range (with the music while loading not the
; table and the stacks before LOADERORG, which are built or need nothing).
        if      LOADMUSIC
LOADERCARRY     equ     LOADERORG
        else
LOADERCARRY     equ     LASTLOADSTART
        endif
        include "imageloader.asm"
        if      defined MUSICLOADAT
stubpark:
        ds      RESIDENTEND-MUSICCODE   ; cadenzor moves the stub's bytes here
        endif
LASTLOADEND     equ     $-1
        if      LASTLOADSTART <= VARM AND LASTLOADEND >= VARM
        .error  "the image's loader covers VARM, the game's song byte"
        endif
        if      defined IMAGERUNAT
        if      LASTLOADEND >= 0C000h
        .error  "the image's loader runs into 49152, where the music's bank goes"
        endif
        org     LOADERIMAGE+LASTLOADEND+1-LOADERCARRY
        endif
        endif

        if      MUSICCODE >= 0C000h AND MUSICBANK
        .error  "music code from C000h up cannot page the music's bank in: MUSICBANK must be 0"
        endif
        if      MUSICFRAME NE MUSICCODE+17
        .error  "MUSICFRAME must stay at MUSICCODE+17 (25517), where games call it"
        endif

        if      MUSICCODE < VARMLOWEST AND RESIDENTEND > VARMLOWEST
        .error  "too many songs: the resident music code would reach 32029, where VARM may lie"
        endif
        if      MUSICCODE <= VARM AND RESIDENTEND > VARM
        .error  "the resident music code covers VARM, the game's song byte"
        endif
        if      BASICMODE EQ 0 AND GAMEIMAGE EQ 0
        if      GAMEENTRY >= MUSICCODE AND GAMEENTRY < RESIDENTEND
        .error  "GAMEENTRY lies inside the resident music code"
        endif
        endif

; What must survive the game's loading (inclusive); cadenzor refuses a game
; whose blocks cover any of it.
KEEP1START      equ     MUSICCODE       ; the entries, the handler and the song routines
KEEP1END        equ     RESIDENTEND-1
OWNTABLE        defl    1               ; the game's interrupts come through our table
        if      GAMEIMAGE
        if      IMAGEOWNHANDLER
OWNTABLE        defl    0               ; the game's own handler, joined: no table
        endif
        endif
        if      OWNTABLE
KEEP2START      equ     IM2TABLE        ; the vector table
        if      LOADMUSIC AND GAMEIMAGE EQ 0
KEEP2END        equ     0BFFFh          ; first the tape loader and its stack
        else
KEEP2END        equ     IM2TABLE+256
        endif
KEEP3START      equ     IM2JUMP         ; the jump to the handler
KEEP3END        equ     IM2JUMP+2
KEEP4START      equ     PLAYERINIT      ; the player, in MUSICBANK (cadenzor keeps the songs
KEEP4END        equ     PLAYERINIT+PLAYERROOM-1 ; from MUSICSTART on, as long as they are)
        else
KEEP2START      equ     PLAYERINIT      ; the player (cadenzor keeps the songs
KEEP2END        equ     PLAYERINIT+PLAYERROOM-1 ; from MUSICSTART on, as long as they are)
        endif

; ---- start-up: used once, then free for the game ------------------------

start:
        di
        push    iy                      ; BASIC needs IY and HL' back
        push    ix
        exx
        push    hl
        exx

        ; A 128K model: page bank 0 in at C000h for the player and the songs.
        ; The test sends 7FFDh bank 1, then bank 0, writing a different byte to
        ; C000h after each, and reads it back with bank 1 in: it is the first
        ; byte only where the two banks are two memories. On a 48K nothing
        ; answers 7FFDh (the ULA takes even ports only, AY interfaces need A15
        ; set), and C000h is where the player goes anyway; a 128K whose paging
        ; is locked (48 BASIC) is rightly taken for a 48K, as no game can page
        ; there either. Bank 1's byte is put back: it may be the RAM disc's.
        ; Code that lies from C000h up (a game that never pages and leaves no
        ; room below) would page itself out: it never pages, and the machine
        ; keeps the ROM and bank 0 that BASIC left, as a 48K game needs.
        if      MUSICCODE < 0C000h
        ld      a,(BANKM)
        and     0F8h                    ; the same ROM and screen
        ld      d,a
        inc     a
        ld      bc,7FFDh
        ld      hl,0C000h
        out     (c),a                   ; bank 1
        ld      e,(hl)
        ld      (hl),0
        out     (c),d                   ; bank 0
        ld      (hl),1
        out     (c),a                   ; bank 1
        ld      a,(hl)
        ld      (hl),e
        out     (c),d                   ; bank 0
        or      a
        jr      nz,startpaged
        ld      (pagebank+PARKED),a     ; nop: the handler pages
        ld      a,d
        ld      (BANKM),a
startpaged:
        endif

        ; The player and the songs go to their bank. A 48K has no other bank
        ; than the game's: there MUSICFRAME plays nothing.
        if      MUSICBANK
        ld      a,(pagebank+PARKED)
        or      a
        jr      z,startbank             ; it pages
        if      MUSICSTUB AND LOADMUSIC
        ; The game's bytes under the image's loader wait in the music's bank
        ; while the image loads: a 48K has nowhere to keep them. It says so,
        ; before anything is loaded over BASIC.
        ei
        ld      a,0F4h                  ; channel S prints again (the loader's
        ld      (23739),a               ; POKE 23739,111 silenced it)
        ld      a,2                     ; the upper screen
        call    CHANOPEN
        ld      de,startneeds128k
        ld      bc,startneeds128kend-startneeds128k
        call    PRSTRING
        rst     8
        db      1Ah                     ; R Tape loading error
startneeds128k:
        db      "This tape needs a 128K",13
startneeds128kend:
        else
        ld      a,0C9h                  ; ret
        ld      (MUSICFRAME+PARKED),a
        endif
startbank:
        ld      a,(BANKM)
        and     0F8h
        or      MUSICBANK
        call    pagebank+PARKED
        endif

        if      MUSICSTUB
        if      defined IMAGERUNAT
        if      LOADMUSIC
        ; What song 1's start needs first (the frames and zx7bin), the rest
        ; once it plays (loadrest): the song starts that much sooner.
        ld      hl,LOADERIMAGE+loadframe-LOADERCARRY
        ld      de,loadframe
        ld      bc,loadcodeend-loadframe
        ldir
        ld      hl,LOADERIMAGE+zx7bin-LOADERCARRY
        ld      de,zx7bin
        ld      bc,imageparts-zx7bin
        ldir
        else
        ld      hl,LOADERIMAGE          ; the image's loader (zx7bin with it) to the run it runs from
        ld      de,LASTLOADSTART
        ld      bc,LASTLOADEND+1-LASTLOADSTART
        ldir
        endif
        endif
        endif
        ; The player travels packed in this block, so the tape stays short.
        ld      hl,playerimage
        ld      de,PLAYERINIT
        call    zx7bin
        if      MUSICSTUB
        ld      hl,BANKCODEIMAGE        ; MUSICFRAME's body and the song routines
        ld      de,BANKCODESTART
        ld      bc,BANKCODEEND-BANKCODESTART
        ldir
        endif

        if      LOADMUSIC
        ; Song 1 first, so that it plays while the others unpack (all of them,
        ; when the songs travel as one stream: musicdepacks.asm then holds nothing).
        ld      hl,musicbin1
        ld      de,MUSICSTART
        call    zx7bin
        else
        include "musicdepacks.asm"      ; unpacks every song (generated)
        endif

        ; The loaded block may reach over VARM; what lies there now is not a request.
        xor     a
        ld      (VARM),a
        inc     a
        ld      (playing),a
        call    mus1                    ; leaves the AY silent, ready to play

        if      LOADMUSIC
        if      MUSICBANK
        ld      a,(pagebank)            ; ret: a machine that does not page, where an
        xor     0C9h                    ; image would fill C000h
        ld      (loadframeon),a
        endif
        ld      a,(BANKM)
        and     0F8h
        or      MUSICBANK
        ld      (loadpage),a
        call    loadframe               ; the song's first frame at once
        if      MUSICSTUB
        ; The rest of the loaders' range (zx7bin again, the same bytes).
        ld      hl,LOADERIMAGE
        ld      de,LOADERORG
        ld      bc,loadframe-LOADERORG
        ldir
        ld      hl,LOADERIMAGE+loadcodeend-LOADERCARRY
        ld      de,loadcodeend
        ld      bc,LASTLOADEND+1-loadcodeend
        ldir
        endif
        loadticks
        ei
        ; Every song, song 1 again (the same bytes over themselves, as it plays),
        ; where each travels packed on its own.
        include "musicdepacks.asm"      ; (generated)
        di
        im      1
        ld      a,(BANKM)
        ld      (loadpage),a
        endif

        if      MUSICBANK
        ld      a,(BANKM)               ; bank 0 back
        call    pagebank+PARKED
        endif

        if      LOADMUSIC
        if      MUSICSTUB = 0
        ld      hl,tlsource             ; the tape loader to where it runs
        ld      de,LOADERORG
        ld      bc,tlsourceend-tlsource
        ldir
        endif
        exx
        pop     hl
        exx
        pop     ix
        pop     iy
        ; The loading screen first, when there is one, from here: the code that
        ; unpacks it lies below where its stream loads.
        ld      hl,SCREENLENGTH
        ld      a,h
        or      l
        jr      z,startloaded
        if      SCREENPACKED
        tapeblock scrwork, SCREENSPAN
        ld      ix,SCREENBUF
        else
        tapeblock TAPENOWORK, LOADSPAN
        ld      ix,SCREENSTART
        endif
        ld      de,SCREENLENGTH
        ld      a,0FFh
        scf
        call    TAPELOAD
        jp      nc,loadfailed
        tapeblock TAPENOWORK, LOADSPAN
        if      SCREENPACKED
        call    scrfinish
        xor     a                       ; the stream may have reached over VARM: nothing
        ld      (VARM),a                ; there is a request
        endif
startloaded:
        jp      loadgame
        endif

        ; A game joined by its own handler gets no table: until the image is in,
        ; interrupt mode 1 runs the ROM's routine, as the handler would.
        if      OWNTABLE
        im2build
        endif

        if      BASICMODE
        ld      a,1                     ; no later load: the music plays from now on
        ld      (musicon+PARKED),a
        endif

        exx
        pop     hl
        exx
        pop     ix
        pop     iy
        ei
        ret

        if      LOADMUSIC
; The loading screen, packed, unpacked into the display while its own block
; loads: after every frame of the song the tape loader calls scrwork (TAPEWORK),
; which writes a little more of the screen from the stream's bytes loaded so
; far, so that the screen builds up in the display's order as a raw one would.
; The block's slots hold a frame and scrwork together (SCREENSPAN). What is
; left when the block has loaded is unpacked a frame at a time (scrfinish). The
; stream is read as zx7bin reads it, a token at a time, its state kept in
; scrin.. between calls. A stream spoilt on the tape writes nothing past the
; screen (its block then fails its check byte).
SCRTOKENS       equ     2               ; tokens a call takes at most
SCRBYTES        equ     16              ; and bytes of a match it copies
SCRAHEAD        equ     6               ; stream bytes a token may read past its first
; The longest scrwork takes, the loader's call included: a match of 16 bytes
; at a far distance, copied, then one whose length has the most bits (15
; zeros), every bit fetching a flag byte: 5,980 T counted, declared with room
; to spare (the slots hold up to 6,617 T more than MUSICFRAMET). The longest
; seen loading real tapes was 4,156 T.
SCREENSTEPT     equ     6600
SCREENPULSES    equ     (MUSICFRAMET+SCREENSTEPT+400+1546)/1547
SCREENONES      equ     (SCREENPULSES+2)/2
SCREENSPAN      equ     10463-256*(2*SCREENONES+1)

; (the unpacker itself, streamunpacker, lies in the resident code when the
; music code loads the game's blocks, which may be packed too; with a game
; image it comes only for a packed screen)
        if      GAMEIMAGE AND SCREENPACKED
        streamunpacker
        endif
SCREENBUF:                              ; the packed screen loads here, over the start-up
        endif

        if      GAMEIMAGE EQ 0
        include "zx7bin.asm"            ; (with an image, resident in imageloader.asm)
        endif
        if      LOADMUSIC AND (MUSICSTUB = 0)
        include "tapeloader.asm"        ; copied to LOADERORG
        if      tlsourceend-tlsource > LOADERSTACK-64-LOADERORG
        .error  "the tape loader runs into its stack"
        endif
        if      tlsourceend > LOADERORG AND tlsource < LOADERSTACK
        .error  "the tape loader's bytes lie where it runs"
        endif
        if      GAMEIMAGE
        if      MUSICCODE <= LOADKEEP1END AND RESIDENTEND > LOADERORG
        .error  "the resident music code lies where the tape loader runs"
        endif
        endif
        endif
playerimage:
        incbin  "pt3player.zx7"         ; pt3player.asm assembled at PLAYERORG, packed
        include "music.asm"             ; the compressed songs (generated)

        if      MUSICCODE < IM2TABLE AND $ > IM2TABLE
        .error  "the compressed songs run into the interrupt vector table"
        endif

; The room the packed loading screen has from SCREENBUF (cadenzor sends the
; screen raw when its stream is longer): up to the first of the player, the
; songs, the tape loader and the vector table above it, and below C000h (where
; the music's bank goes in as a frame plays) or BASIC's UDGs.
        if      LOADMUSIC
        if      MUSICCODE < 0C000h
SCREENTOP       defl    0C000h
        else
SCREENTOP       defl    0FF58h
        endif
screenbelow     macro   address         ; SCREENTOP no higher than an address above SCREENBUF
        if      address >= SCREENBUF AND address < SCREENTOP
SCREENTOP       defl    address
        endif
        endm
        screenbelow PLAYERINIT
        screenbelow MUSICSTART
        screenbelow LOADERORG
        screenbelow IM2TABLE
SCREENROOM      equ     SCREENTOP-SCREENBUF
        if      SCREENPACKED AND SCREENLENGTH > SCREENROOM
        .error  "the packed loading screen has no room to load in"
        endif
        endif
        if      MUSICCODE < PLAYERORG AND $ > PLAYERORG
        .error  "the compressed songs run into PLAYERORG, where the player unpacks"
        endif
        if      MUSICCODE < 0C000h AND $ > 0C000h
        .error  "the compressed songs run into 49152, where the music's bank goes"
        endif

; cadenzor moves what was assembled for the music's bank (BANKCODESTART up) to
; here in cadenzor.bin, where the start-up copies it from.
BANKCODEIMAGE   equ     $
        if      MUSICSTUB
        if      BANKCODEIMAGE+BANKCODEEND-BANKCODESTART > 0C000h OR BANKCODEIMAGE > BANKCODESTART
        .error  "the block with the bank's code runs into 49152"
        endif
        if      defined IMAGERUNAT
        if      LASTLOADSTART < BANKCODEIMAGE+BANKCODEEND-BANKCODESTART AND LASTLOADEND >= MUSICCODE
        .error  "the image's loader runs from the music code's block, which the start-up copies it from"
        endif
        endif
        endif
