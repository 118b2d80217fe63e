; tapeloader: loads a standard-speed data block whose bits carry slots for the
; music (cadenzor's --music-while-loading), playing one frame of the song at
; every slot, and more frames in the silence and the pilot before the block.
;
;   in:  IX = address, DE = length, A = flag, as for the ROM's LD-BYTES
;   out: carry set when the block loaded: IX just past it, DE = 0, A = 0;
;        carry clear when it did not (no flag, a bad check byte, a signal lost),
;        with the AY silenced. SPACE stops the load at once with the ROM's
;        "D BREAK - CONT repeats". Interrupts are on again at the return, as
;        after LD-BYTES, and the border shows BORDCR's colour.
;   uses AF, BC, DE, HL, IX and AF'; keeps IY and the other alternate registers.
;
; The file is assembled where the music code lies but runs at LOADERORG, in
; memory that is never contended, where the includer copies the bytes from
; tlsource to tlsourceend: every absolute address in it therefore adds TLOFF. The
; includer defines:
;   LOADERORG    where the copy runs (the bytes must not be loaded over)
;   LOADERSTACK  the top of a stack of 64 bytes the loader may use, also
;                uncontended; the player's frame runs on it
;   LOADFRAME    one frame of the song; it may use AF, BC, DE, HL and IX,
;                and leaves IY and the alternate registers alone
;   LOADMUTE     silences the AY
;   LOADFRAMET   the longest a frame of LOADFRAME takes, in T-states
;   LOADSPAN     the data between two slots in 256ths of a unit (a 0 bit is
;                a unit, a 1 bit two), as the tool sized the slots
; It gives the includer, for a block whose slots have room for more than a frame:
;   TAPEWORK     a word holding the address of a routine called after every
;                frame, which finds the place of the next byte to load (bytes
;                below it have loaded) on the stack, in the word above its return
;                address; it may use AF, BC, DE, HL and IX. TAPENOWORK
;                calls nothing, as at first; the slots must hold the frame and
;                the routine together
;   TAPESPAN     a word holding the span the next block's slots are sized for:
;                LOADSPAN at first
;
; The tape: after the sync the block's bits follow at the ROM's timings (a
; 0 bit two pulses of 855 T, a 1 bit two of 1,710 T). Both the tool and this
; loader count the units from the flag's first bit; where the count reaches
; LOADSPAN, the span is taken off it and a slot follows the bit: some 1 bits
; and a 0 bit, for as long as the player needs. The loader calls the frame at
; once, then resynchronises: it lets the edge that ends the pulse under way
; go, needs one whole long pulse (so the frame may last until the slot's last
; long pulse starts), takes the next short one as the slot's 0 bit and lets
; its partner go. The block ends with the check byte (the XOR of the flag and
; the data), a few 0 bits and the block's own checksum, which this loader
; does not need.
;
; Timing: every edge is found by a loop of 50 T that reads the EAR bit, and B
; counts its rounds; between two edges some fixed work adds to the time. The
; thresholds below are in rounds, worked out from the pulse lengths less that
; work, with the widest margins a tape 5% slow or fast with every pulse 5%
; longer or shorter allows.
;
; Emulators that start and stop their tape by watching a loader poll the EAR
; bit (Fuse does by default) stop it when two reads in a row come more than
; about 1,000 T apart or with B moved by more than one. A frame is one long
; gap, which cannot be helped; so every read that follows a gap (after a
; frame, and the first one here) is made with B as the next read has it, or
; one less, and the tape keeps playing.

BORDCR          equ     23624           ; the ROM's border colour, in bits 3-5

tlsource:
TLOFF           equ     LOADERORG-tlsource

TLROUND         equ     50              ; T-states a round of the edge loop takes

; A bit: both pulses counted, from TLBITBASE. The threshold lies at 2,565 T
; (a 0 bit is 1,710 T, a 1 bit 3,420 T), less about 340 T of work between
; the edges; a signal that stops ends the count after 128 rounds (6,400 T).
TLBITBASE       equ     128
TLBITTHR        equ     TLBITBASE+(2565-340)/TLROUND+2

; One pulse in the resynchronisation: long (1,710 T) or short (855 T), with
; the threshold at 1,280 T less about 130 T of work.
TLRSBASE        equ     128
TLRSTHR         equ     TLRSBASE+(1280-130)/TLROUND+1

; The pilot (2,168 T a pulse) and the first sync pulse (667 T), counted
; from TLSEARCHBASE with about 200 T of work; 64 rounds without an edge
; (3,200 T, longer than any pilot pulse) count as silence, so that the
; frames there come on time to within that.
TLSEARCHBASE    equ     192
TLPILOTLOW      equ     (1800-200)/TLROUND+1
TLSYNCHIGH      equ     (1300-200)/TLROUND+1
; 256 pilot pulses in a row make a pilot; frames go on being played until
; TLPILOTPLAY of them (and those the frames cut short), so that about 0.75 s
; of the pilot's 2 s is left silent, with room for a loader that starts
; listening a little late.
TLPILOTPLAY     equ     1792
; Rounds between two frames while no block plays: a frame's time less half
; the player's worst frame. An edge costs TLEDGEWORK rounds' time more than
; B counts.
TLCLOCK         equ     (69888-LOADFRAMET/2)/TLROUND
TLEDGEWORK      equ     6
TLQUIETWORK     equ     3               ; and so does a round of silence

tlentry:
TAPELOAD        equ     tlentry+TLOFF   ; the entry, as it runs (defined after the label
                                        ; so that a call before the include sees it)
        di
        ld      (tlsp+1+TLOFF),sp
        ld      sp,LOADERSTACK
        exx
        push    hl                      ; the caller's HL' and DE', BASIC's among them
        push    de
        exx
        push    ix
        push    de
        ld      (tlflag+1+TLOFF),a
        ld      hl,tlflagbyte+TLOFF
        ld      (tlbyte+1+TLOFF),hl
        ; C: the EAR level as last heard in bit 6, the border colour in bits
        ; 0-2; every edge flips both (red and cyan in the pilot, blue and
        ; yellow in the data, as the ROM's stripes).
        ld      b,0                     ; as tlhear's first read
        ld      a,7Fh
        in      a,(0FEh)
        and     40h
        or      2
        ld      c,a
tlstartclock:
        ld      hl,0                    ; 0 the first time: a frame at once

; ---- the pilot, with frames in the silence and its first part -----------
; HL counts rounds down to the next frame, DE the pilot pulses in a row.
tlsearch:
        ld      de,0
tlhear:
        ld      a,7Fh
        in      a,(0FEh)
        rra
        jp      nc,tlbreak+TLOFF        ; SPACE
        ld      b,TLSEARCHBASE
        call    tledge+TLOFF
        jr      z,tlquiet
        ld      a,l                     ; HL less the rounds and the edge's work
        sub     b
        jr      nc,tlclocked
        dec     h
tlclocked:
        add     a,TLSEARCHBASE-TLEDGEWORK
        ld      l,a
        jr      nc,tlclocked2
        inc     h
tlclocked2:
        ld      a,b
        cp      TLSEARCHBASE+TLSYNCHIGH
        jr      c,tlshort
        cp      TLSEARCHBASE+TLPILOTLOW
        jr      c,tlnopilot
        inc     de                      ; a pilot pulse
        bit     7,h
        jr      z,tlhear
        ld      a,d
        cp      TLPILOTPLAY/256
        jr      nc,tlhear               ; the rest of the pilot stays silent
        call    tlplay+TLOFF
        ld      hl,TLCLOCK
        ld      b,0
        call    tledge+TLOFF            ; the pulse the frame cut short
        jr      tlhear
tlquiet:
        ld      a,l                     ; no edge: no pilot either
        sub     256-TLSEARCHBASE+TLQUIETWORK
        ld      l,a
        jr      nc,tlnopilot
        dec     h
tlnopilot:
        ld      de,0
        bit     7,h
        jr      z,tlhear
        call    tlplay+TLOFF
        ld      hl,TLCLOCK
        jr      tlhear
tlshort:
        ld      a,d                     ; a sync pulse after a pilot?
        or      a
        jr      z,tlsearch
        ; The second sync pulse; the data's first bit starts at its end.
        ld      b,0
        call    tledge+TLOFF
        jp      z,tlfail+TLOFF
        pop     de
        pop     ix
        ld      a,c
        xor     3                       ; blue and yellow
        ld      c,a
        ld      hl,1                    ; H: the XOR so far, L: the bits of a byte behind a marker bit
        exx
tlspan:
        ld      de,LOADSPAN             ; the block's span (TAPESPAN), as the caller set it
        ld      h,d                     ; the units left to the next slot, less one
        ld      l,e
        dec     hl
        exx

; ---- the data ------------------------------------------------------------
tlbits:
        ld      b,TLBITBASE
        call    tledge+TLOFF
        jr      z,tlfail
        call    tledge+TLOFF
        jr      z,tlfail
        ld      a,TLBITTHR
        cp      b                       ; carry: a 1 bit
        exx
        jr      nc,tlzero
        dec     h                       ; a 1 bit is two units
tlzero:
        dec     h
        exx
        jp      m,tlslot+TLOFF
tlslotted:
        rl      l
        jp      nc,tlbits+TLOFF
        ld      a,h
        xor     l
        ld      h,a
tlbyte:
        jp      tlflagbyte+TLOFF        ; tldatabyte once the flag has come
tldatabyte:
        ld      a,d
        or      e
        jr      z,tlcheck
        ld      (ix+0),l
        inc     ix
        dec     de
tlnext:
        ld      l,1
        ld      a,7Fh
        in      a,(0FEh)
        rra
        jp      nc,tlbreak+TLOFF        ; SPACE
        jp      tlbits+TLOFF
tlflagbyte:
        ld      a,l
tlflag:
        cp      0                       ; the flag asked for
        jr      nz,tlfail
        push    hl
        ld      hl,tldatabyte+TLOFF
        ld      (tlbyte+1+TLOFF),hl
        pop     hl
        jr      tlnext
tlcheck:
        ld      a,h                     ; the XOR of every byte, the check byte's included
        or      a
        jr      nz,tlfail
        ; The next block's first frame comes a frame after the last slot: the units
        ; since then are LOADSPAN-1 less what is left, about 8 to a round.
        exx
        push    hl
        exx
        pop     de
        ld      hl,(tlspan+1+TLOFF)
        dec     hl
        sbc     hl,de                   ; (carry is clear)
        srl     h
        rr      l
        srl     h
        rr      l
        srl     h
        rr      l
        ex      de,hl
        ld      hl,TLCLOCK
        sbc     hl,de
        jr      nc,tlclockset
        ld      hl,0
tlclockset:
        ld      (tlstartclock+1+TLOFF),hl
        ld      de,0
        xor     a
        scf
        jr      tlend

tlfail:
        call    LOADMUTE
        and     a                       ; carry clear: not loaded
tlend:
        ld      sp,LOADERSTACK-4
        exx
        pop     de
        pop     hl
        exx
        push    af
        call    tlborder+TLOFF
        pop     af
tlsp:
        ld      sp,0                    ; the caller's stack
        ei
        ret

tlbreak:
        call    LOADMUTE
        call    tlborder+TLOFF
        ld      sp,(tlsp+1+TLOFF)
        im      1                       ; the ROM's interrupt in BASIC, whatever played before
        ei
        rst     8
        db      0Ch                     ; D BREAK - CONT repeats

tlborder:
        ld      a,(BORDCR)
        and     38h
        rrca
        rrca
        rrca
        out     (0FEh),a
        ret

; A slot: the frame at once, then the slot's own bits.
tlslot:
        ex      af,af'                  ; the bit just read, in the carry
        call    tlplay+TLOFF
        exx
        add     hl,de                   ; a span more to the next slot
        exx
        ld      b,0
        call    tledge+TLOFF            ; the pulse under way
        jr      z,tlfail
        ld      b,TLRSBASE
        call    tledge+TLOFF
        jr      z,tlfail
        ld      a,b
        cp      TLRSTHR
        jr      c,tlfail                ; short: the frame took too long
tlrslong:
        ld      b,TLRSBASE
        call    tledge+TLOFF
        jr      z,tlfail
        ld      a,b
        cp      TLRSTHR
        jr      nc,tlrslong
        ld      b,0                     ; the 0 bit's partner ends the slot
        call    tledge+TLOFF
        jr      z,tlfail
        ex      af,af'
        jp      tlslotted+TLOFF

; One frame of the song. The level is read the moment it returns, so that any
; edge after that is seen; C takes it once the registers are back.
tlplay:
        push    bc
        push    de
        push    hl
        push    ix
        call    LOADFRAME
tlwork:
        call    tlnowork+TLOFF          ; TAPEWORK, the next byte's place above its return
        ld      b,0                     ; as the next edge loop's first round
        ld      a,7Fh
        in      a,(0FEh)
        pop     ix
        pop     hl
        pop     de
        pop     bc
        xor     c
        and     40h
        xor     c
        ld      c,a
        ret

tlnowork:
        ret

; Waits for the EAR bit to change, B counting rounds up. Z set: B ran out
; first. Otherwise the level in C and the border flip.
tledge:
        inc     b
        ret     z
        ld      a,7Fh
        in      a,(0FEh)
        xor     c
        and     40h
        jr      z,tledge
        ld      a,c
        xor     47h
        ld      c,a
        and     7
        or      8                       ; MIC off; leaves Z clear
        out     (0FEh),a
        ret
tlsourceend:
TAPEWORK        equ     tlwork+1+TLOFF  ; the word to set to a routine of the caller's
TAPENOWORK      equ     tlnowork+TLOFF  ; and to set it back to
TAPESPAN        equ     tlspan+1+TLOFF  ; the word to set to another block's LOADSPAN
