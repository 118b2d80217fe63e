; The game image: what the game's own tape left in the machine when the game's
; code took over, loaded from our own headerless blocks and unpacked over
; itself, then the registers, the paging and the interrupts as they were, and on
; to the game where its own load left it. cadenzor writes gameimage.asm (the
; machine, GAMEIMAGE) and imageparts.asm (the parts). Part of the resident code:
; the parts overwrite everything else, the start-up code and the loader too.
; With GAMEIMAGE 0 (the loader loads the game's blocks itself) it is left out.
;
; gamehook.asm (generated) holds, from the label gamehooks, one stub per
; interrupt handler of the game's own (IM 2): CALL MUSICFRAME on imagestack
; (the game's stack may lie at C000h up, where the music's bank goes in while
; it plays; imagepointer keeps the game's SP), the first
; instructions of the handler, and a JP back after them. cadenzor puts a JP to
; the stub over those instructions in the image, so that every interrupt the
; game serves plays a frame of the music first.
;
; imageparts: 12 bytes per entry. First, when the parts share a block, 0FDh, 0,
; the block's load address and length: it loads before anything unpacks. Then
; per part: the bank paged at C000h while it loads (0FFh for a part below
; C000h), 1 when its stream is in memory already (in this block when it is
; short, or in the shared block) else 0 (a block of its own, loaded over the
; part), the stream's address and length (0: no stream), the destination, and
; the address and length of its tail, the part's last bytes, which are copied
; in after the unpacking; 0FEh ends the table. A part's flag byte is 2 for the
; game's bytes where the tape loader lay (below).
;
; With --music-while-loading (LOADMUSIC) every block comes through the tape
; loader with the song playing, and the vector table's interrupts (loadtick)
; play it while a part unpacks. The parts load around the tape loader and the
; table; the last parts, in this code, are the game's bytes where those lay.

; IMAGESECTION (cadenzor.asm): 0, all of it here; with MUSICSTUB first 1, the
; part that stays resident (the last step, the hooks), then 2, the loader,
; which runs from bytes whose game bytes the last step loads over it.

        if      GAMEIMAGE
        if      IMAGESECTION NE 2

LDBYTES         equ     0556h           ; the ROM's LD-BYTES

; The paging, the interrupts and the registers as the game's load left them,
; and on to the game.
imagerestore    macro
        local   imagepaged
        ld      a,(pagebank)
        or      a
        jr      nz,imagepaged           ; a 48K
        ; 1FFDh first: a 128K takes 1FFDh for 7FFDh, and the next write wins.
        ld      a,IMAGE1FFD
        ld      bc,1FFDh
        out     (c),a
        ld      a,IMAGE7FFD
        if      IMAGE128K = 0
        ld      (BANKM),a               ; a 48K game on a 128K: the 48 BASIC ROM stays in
        endif
        ld      b,7Fh
        out     (c),a
imagepaged:
        ld      a,IMAGEBORDER
        out     (0FEh),a
        if      IMAGEIM = 2 OR IMAGEOWNHANDLER
        ld      a,IMAGEI                ; the game's own handler
        ld      i,a
        if      IMAGEIM = 2
        im      2
        else
        im      1                       ; until the game sets up its own (joined) handler
        endif
        endif
        ; (Other IM 0 and IM 1 games keep the music's handler, which chains the ROM's.)
        ld      a,1
        ld      (musicon),a
        ld      sp,imageregisters
        pop     bc
        pop     de
        pop     hl
        exx
        pop     af
        ex      af,af'
        pop     ix
        pop     iy
        pop     bc
        pop     de
        pop     hl
        ld      a,0+((IMAGER-4) AND 7Fh) | (IMAGER AND 80h)
        ld      r,a                     ; the four instructions up to the game's own count
        pop     af
        ld      sp,IMAGESP
        if      IMAGEIFF
        ei
        endif
        jp      IMAGEPC

imageregisters:
        dw      IMAGEBC2,IMAGEDE2,IMAGEHL2,IMAGEAF2
        dw      IMAGEIX,IMAGEIY,IMAGEBC,IMAGEDE,IMAGEHL,IMAGEAF
        endm
        endif

        if      IMAGESECTION = 1
; The last step: the game's bytes where the loader ran, from the last block
; (IMAGELASTSTART, IMAGELASTLENGTH: cadenzor's, which it makes hold the
; loader's bytes, LASTLOADSTART up), or filled in when they are all one value
; (IMAGEFILLVALUE), or copied from the music's bank, where a part of the image
; put them (IMAGELASTBANK, from IMAGELASTFROM at C000h up), then on to the
; game. A block that does not load is waited for again: BASIC is gone by now.
        if      defined IMAGELASTSTART
        else
IMAGELASTSTART  equ     LASTLOADSTART
IMAGELASTLENGTH equ     LASTLOADEND+1-LASTLOADSTART
        endif
imagefinal:
        ld      sp,imagestack
        if      defined IMAGEFILLVALUE
        ; The game's bytes there are all one value: filled in, no block to load.
        ld      hl,IMAGELASTSTART
        ld      de,IMAGELASTSTART+1
        ld      bc,IMAGELASTLENGTH-1
        ld      (hl),IMAGEFILLVALUE
        ldir
        else
        if      defined IMAGELASTBANK
        ; The game's bytes there wait in the music's bank: copied over the loader.
        ld      a,(imagepaging)
        or      IMAGELASTBANK
        ld      bc,7FFDh
        out     (c),a
        ld      hl,IMAGELASTFROM
        ld      de,IMAGELASTSTART
        ld      bc,IMAGELASTLENGTH
        ldir
        else
imagefinalload:
        ld      ix,IMAGELASTSTART
        ld      de,IMAGELASTLENGTH
        ld      a,0FFh
        scf
        call    LDBYTES
        di
        jr      nc,imagefinalload
        endif
        endif
        imagerestore
imagepointer:
        dw      0                       ; the game's SP while a hook plays a frame
        ds      24                      ; the stack of the last load (LD-BYTES' 4 bytes,
                                        ; and 18 for the ROM's interrupt routine should
                                        ; one come as LD-BYTES ends) and of the hooks
imagestack:
        include "gamehook.asm"          ; the hooks on the game's own handlers (generated)
        endif

        if      IMAGESECTION NE 1
imageload:
        di
        ld      sp,imageloadstack
        xor     a
        ld      (musicon+PARKED),a      ; nothing plays while the image loads
        ld      a,(BANKM)
        and     0F8h                    ; the ROM that has LD-BYTES, screen 5
        ld      (imagepaging),a
        if      IMAGE128K
        ld      a,(pagebank+PARKED)
        or      a
        jp      nz,imagefailed          ; a 48K: the image's banks have nowhere to go
        endif
        if      LOADMUSIC
        ld      a,(imagepaging)
        ld      (loadpage),a
        loadticks                       ; the frames while a part unpacks
        endif
        ld      hl,imageparts
        ld      (imagepointer+PARKED),hl
imagenext:
        ld      ix,(imagepointer+PARKED)
        ld      a,(ix+0)
        cp      0FEh
        jp      z,imagedone
        cp      0FDh
        jr      z,imageshared
        cp      0FFh
        jr      z,imagepart
        ld      b,a
        ld      a,(imagepaging)
        or      b
        if      LOADMUSIC
        ld      (loadpage),a
        endif
        call    pagebank+PARKED
imagepart:
        ld      e,(ix+6)
        ld      d,(ix+7)                ; the destination: a part with no stream has only a tail
        ld      c,(ix+4)
        ld      b,(ix+5)
        ld      a,b
        or      c
        jr      z,imagetail
        ld      l,(ix+2)
        ld      h,(ix+3)
        ld      a,(ix+1)
        or      a
        jr      z,imagefromtape
        if      LOADMUSIC
        dec     a
        jr      nz,imagegivenback
        ei                              ; loadtick plays on
        call    zx7bin                  ; a stream in memory already
        di
        jr      imagetail
imagegivenback:
        endif
        call    zx7bin                  ; a stream in memory already
        jr      imagetail
imagefromtape:
        push    de
        push    hl
        push    hl
        pop     ix
        ld      d,b
        ld      e,c
        call    imageblock
        pop     hl
        pop     de
        jp      nc,imagefailed
        if      LOADMUSIC
        ei                              ; loadtick plays on
        call    zx7bin                  ; DE: just past the unpacked bytes, where the tail goes
        di
        else
        call    zx7bin                  ; DE: just past the unpacked bytes, where the tail goes
        endif
imagetail:
        ld      ix,(imagepointer+PARKED)
        ld      l,(ix+8)
        ld      h,(ix+9)
        ld      c,(ix+10)
        ld      b,(ix+11)
        ld      a,b
        or      c
        jr      z,imagepartdone
        ldir
imagepartdone:
        ld      de,12
        add     ix,de
        ld      (imagepointer+PARKED),ix
        jp      imagenext

; The shared block, below C000h: the streams of the parts after it.
imageshared:
        ld      e,(ix+4)
        ld      d,(ix+5)
        ld      l,(ix+2)
        ld      h,(ix+3)
        push    hl
        pop     ix
        call    imageblock
        jp      nc,imagefailed
        ld      ix,(imagepointer+PARKED)
        jr      imagepartdone

; The one place that reads the tape: IX = address, DE = length of a block of
; flag 0FFh. Returns with carry set when it loaded, interrupts off.
imageblock:
        ld      a,0FFh
        scf
        if      LOADMUSIC
        call    TAPELOAD
        else
        call    LDBYTES
        endif
        di
        ret

; A block that did not load, or a 128K image on a 48K: BASIC reports a tape
; loading error (no part unpacks over BASIC before the last block has loaded).
imagefailed:
        if      LOADMUSIC
        di
        im      1                       ; no music after the error
        call    loadmute
        endif
        if      IMAGEBASICGONE
        ; From the part at imagebasicgone on, a block loads over BASIC's memory (its
        ; variables, program and stack) and may have written some of itself there: no
        ; BASIC is left to report to, and no game to run. The machine stops, border red.
        ld      hl,(imagepointer+PARKED)
        ld      de,imagebasicgone
        or      a
        sbc     hl,de
        jr      c,imagebasic
        di
        ld      a,2
        out     (0FEh),a
        halt
imagebasic:
        endif
        ld      a,(imagepaging)
        call    pagebank+PARKED
        ld      sp,(23613)              ; ERR_SP: the error goes back to BASIC
        ei
        rst     8
        db      1Ah                     ; R Tape loading error

imagedone:
        if      LOADMUSIC AND IMAGEOWNHANDLER = 0
        im2build                        ; the table's jump to the music's handler again
        endif
        if      IMAGESECTION = 2
        if      defined MUSICLOADAT
        ; BASIC is done with: the stub to the gap it was assembled for.
        ld      hl,MUSICCODE+PARKED
        ld      de,MUSICCODE
        ld      bc,RESIDENTEND-MUSICCODE
        ldir
        endif
        jp      imagefinal
        else
        imagerestore
        endif
imagepaging:
        db      0
        if      IMAGESECTION = 0
imagepointer:
        dw      0
        endif
        ds      64                      ; the stack while the image loads: LD-BYTES, zx7bin, the handler
        if      LOADMUSIC
        ds      32                      ; and loadtick's frame
        endif
imageloadstack:
        if      IMAGESECTION = 0
imagestack      equ     imageloadstack
        include "gamehook.asm"          ; the hooks on the game's own handlers (generated)
        endif

        include "zx7bin.asm"            ; resident here: it unpacks the parts
        include "imageparts.asm"        ; the parts and their tails (generated)
        endif

        endif
