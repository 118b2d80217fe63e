; PT3 player (Pro Tracker 3.x and Vortex Tracker II modules) for one AY-3-8910.
;
; Entry points, from PLAYERORG (49152 unless cadenzor assembles the player for the gap
; the game leaves: pasmo --equ PLAYERORG=n; a multiple of 256), shown here at 49152:
;   49152  ld hl,module : store the module address at 49153 and call 49152 to start it.
;          Keeps A (the song switch code tests A again after each call). Takes no
;          longer than a frame: a note table built for an earlier song is kept, and
;          a new one is built in the next two calls of 49157, which send silence.
;          The first start builds it at once (about 20,000 T-states).
;   49157  plays one frame: call it 50 times a second. Writes R0-R12 every frame and
;          R13 only in frames where a channel set an envelope shape (restarting it).
;          Uses AF, BC, DE, HL and IX; leaves IY and the alternate set alone, so the
;          ROM's own interrupt code may run after it.
;   49160  silences the AY (volumes to 0; tones and the rest sent again as they were).
;          Keeps A; uses BC, DE and HL.
; Everything of the player, variables and tables included, lies in 49152-51309
; (PLAYERORG up to PLAYERORG+2157). The
; start writes the module's addresses into a few of the player's own instructions.
;
; This file sets its own ORG: include it after the last byte the including file places
; below 49152, and put an ORG before anything that must follow it.

; Channel record; the first PT3_RESETLEN bytes are what a note or a note-off clears.
PT3_PSSM    equ 0
PT3_PSOR    equ 1
PT3_CRAMSL  equ 2
PT3_CRNSSL  equ 3
PT3_CRENSL  equ 4
PT3_TSLCNT  equ 5
PT3_CRTNSL  equ 6
PT3_TNACC   equ 8
PT3_CONOFF  equ 10
PT3_RESETLEN equ 11
PT3_ADDR    equ 11
PT3_SMP     equ 13              ; sample and ornament: their entries in pt3smpptrs
PT3_ORN     equ 14              ; and pt3ornptrs (low bytes)
PT3_NTSKCN  equ 15
PT3_NNTSKP  equ 16
PT3_VOLUME  equ 17
PT3_NOTE    equ 18
PT3_TARGET  equ 19
PT3_FLAGS   equ 20              ; bit 0: enabled, 1: envelope, 2: glissando
PT3_TNSLDL  equ 21
PT3_TSLSTP  equ 22
PT3_TNDELT  equ 24
PT3_ONOFFD  equ 26
PT3_OFFOND  equ 27
PT3_SIZE    equ 28


        if defined PLAYERORG
        else
PLAYERORG   equ 49152
        endif
        if PLAYERORG AND 0FFh
        .error "PLAYERORG must be a multiple of 256: the player's tables start pages"
        endif
        org PLAYERORG

pt3module equ pt3start+1        ; the module address, the operand of the first ld

pt3start:
        ld hl,0
        jr pt3setup
pt3frameop:
        jp pt3play              ; 49157: a jp, so that 49160 follows; pt3prepare while a
                                ; start is being prepared

pt3mute:
        jp pt3mutebody

; ---------------------------------------------------------------------------
; Initialisation

pt3setup:
        push af
        ld de,pt3vars+1
        ld hl,pt3vars
        ld bc,pt3varsend-pt3vars-1
        ld (hl),0
        ldir

        ld hl,(pt3module)
        ld de,13
        add hl,de
        ld a,(hl)               ; version digit; anything else counts as 6
        sub '0'
        cp 10
        jr c,pt3setup1
        ld a,6
pt3setup1:
        ld (pt3version),a
        ld e,99-13              ; D is still 0
        add hl,de
        cp 4                    ; carry when old (3.3x-3.4r tables)
        ld a,(hl)
        rla
        xor 1
        and 7                   ; the note table: its number (0-3) * 2 + new
        ld (pt3ntkeyop+1),a
        inc hl
        ld a,(hl)
        ld (pt3delayop+1),a
        ld a,1
        ld (pt3delycnt),a

        ld e,0C8h-100           ; one before the position list: the first row moves on
        add hl,de
        ld (pt3curposop+1),hl

        ld hl,(pt3module)
        ld b,h
        ld c,l
        ld e,67h
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl
        add hl,bc
        ld (pt3pattabop+1),hl
        ex de,hl                ; the address of each sample and ornament, so that
        ld de,pt3smpptrs        ; a command only picks an entry
pt3setup4:
        ld a,(hl)
        inc hl
        add a,c
        ld (de),a
        inc e
        ld a,(hl)
        inc hl
        adc a,b
        ld (de),a
        inc e
        jr nz,pt3setup4         ; up to the page end: 32 samples, then 16 ornaments

        ld hl,pt3chana+PT3_ADDR
        ld b,3
pt3setup2:
        ld (hl),low pt3empty    ; channel A starts on a zero byte: a pattern end
        inc hl
        ld (hl),high pt3empty
        inc hl
        ld (hl),low pt3ptrempty ; the empty sample and ornament
        inc hl
        ld (hl),low pt3ptrempty
        inc hl
        ld (hl),1               ; row countdown
        inc hl
        inc hl
        ld (hl),low pt3steps + 30 ; volume 15
        ld de,PT3_SIZE-PT3_VOLUME+PT3_ADDR
        add hl,de
        djnz pt3setup2

; Amplitude = high byte of a*step + rounding. 3.3x-3.4x: step 10h*(v+1), truncated;
; 3.5x on: step 11h*v, one more from v=8, rounded half up.
        ld a,(pt3version)
        cp 5
        ld hl,16
        ld d,h
        ld e,l
        ld b,h
        jr c,pt3mks1
        ld b,16                 ; 80h after the three doublings
        ld l,h
        inc e
pt3mks1:
        ld a,b
        ld (pt3roundop+1),a
        ld ix,pt3steps
        ld b,16
pt3mks2:
        ld (ix+0),l
        ld (ix+1),h
        inc ix
        inc ix
        ld a,l
        cp 77h                  ; 11h*7: from here on one more
        jr nz,pt3mks3
        inc hl
pt3mks3:
        add hl,de
        djnz pt3mks2
        call pt3mknotes
        pop af
        ret

; The note table for the module's table number and version. One built for an earlier
; song is kept. A new one is built in two halves, in the next two calls of 49157,
; which send silence meanwhile: a song switch then costs no more than a frame. At the
; first start nothing plays yet, and both halves are built at once.
pt3mknotes:
        ld a,(pt3ntkeyop+1)
        ld hl,pt3ntkey
        ld e,(hl)
        cp e
        ret z
        ld (hl),0FEh            ; a table half built belongs to no song
        ld l,a
        add a,a
        add a,l
        add a,low pt3ntdesc
        ld l,a
        ld h,high pt3ntdesc
        ld (pt3ntdescop+1),hl
        xor a
        ld (pt3ntdestop+1),a
        inc e                   ; FFh: the first start
        jr nz,pt3mknotes1
        call pt3notes
        jr pt3notes
pt3mknotes1:
        ld hl,pt3prepare
        ld (pt3frameop+1),hl
        ret

; Six of the twelve notes in all eight octaves (each octave halves the base octave,
; rounded or truncated); after the second six, single entries are corrected.
pt3notes:
pt3ntdescop:
        ld hl,0                 ; the table's entry in pt3ntdesc
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ld a,(hl)
        rlca
        and 1
        push bc
        pop ix
pt3ntdestop:
        ld de,pt3nt             ; E: the first note's entry, which is also its offset
        add ix,de               ; in the base octave
        ld c,a                  ; 1: rounded
        ld a,6
pt3notes1:
        push af
        ld l,(ix+0)
        ld h,(ix+1)
        inc ix
        inc ix
        add hl,hl               ; the first halving gives the base itself
        push de
        ld b,8
pt3notes2:
        srl h
        rr l                    ; carry: the half bit
        sbc a,a
        and c
        add a,l
        ld (de),a
        inc e
        ld a,h
        adc a,0
        ld (de),a
        ld a,e
        add a,23                ; the same note an octave up
        ld e,a
        djnz pt3notes2
        pop de
        inc e
        inc e
        pop af
        dec a
        jr nz,pt3notes1
        ld a,e
        ld (pt3ntdestop+1),a
        cp low pt3nt + 24
        ret nz
        ld hl,(pt3ntdescop+1)
        inc hl
        inc hl
        ld a,(hl)
        and 7Fh
        add a,low pt3ntcorr
        ld e,a
        ld d,high pt3ntcorr
pt3notes4:
        ld a,(de)
        inc de
        inc a
        jr z,pt3notes6
        dec a
        add a,a                 ; carry: +1, else -1
        ld l,a
        ld h,high pt3nt
        ld c,(hl)
        inc l
        ld b,(hl)
        dec bc
        jr nc,pt3notes5
        inc bc
        inc bc
pt3notes5:
        ld (hl),b
        dec l
        ld (hl),c
        jr pt3notes4
pt3notes6:
pt3ntkeyop:
        ld a,0
        ld (pt3ntkey),a
        ld hl,pt3play
        ld (pt3frameop+1),hl
        ret

; ---------------------------------------------------------------------------
; One frame

pt3play:
        xor a
        ld (pt3addtoenop+1),a
        ld (pt3regs+7),a        ; the mixer is built in place
        dec a
        ld (pt3regs+13),a       ; bit 7: R13 not to be written
        ld hl,pt3delycnt
        dec (hl)
        jr nz,pt3play3
        ld ix,pt3chana
        dec (ix+PT3_NTSKCN)
        jr nz,pt3play1
        ld hl,(pt3chana+PT3_ADDR)
        ld a,(hl)
        or a
        call z,pt3newpos
        call pt3decode
pt3play1:
        ld ix,pt3chanb
        dec (ix+PT3_NTSKCN)
        call z,pt3decode
        ld ix,pt3chanc
        dec (ix+PT3_NTSKCN)
        call z,pt3decode
pt3delayop:
        ld a,0                  ; frames per row: set by the start and by 09
        ld (pt3delycnt),a
pt3play3:
        ld ix,pt3chana
        ld hl,pt3regs+0
        ld de,pt3regs+8
        call pt3channel
        ld ix,pt3chanb
        ld hl,pt3regs+2
        ld de,pt3regs+9
        call pt3channel
        ld ix,pt3chanc
        ld hl,pt3regs+4
        ld de,pt3regs+10
        call pt3channel

pt3nsbaseop:
        ld a,0                  ; Ns_Base, set by 20-3F and each new position
        ld hl,pt3addtons
        add a,(hl)
        ld (pt3regs+6),a

pt3addtoenop:
        ld a,0                  ; the channels' envelope offsets, summed
        ld e,a
        add a,a
        sbc a,a
        ld d,a
        ld hl,(pt3envbase)
        add hl,de
        ld de,(pt3curesld)
        add hl,de
        ld (pt3regs+11),hl

        ld hl,pt3curedel        ; the envelope slide moves for the next frame
        ld a,(hl)
        or a
        jr z,pt3play4
        dec (hl)
        jr nz,pt3play4
pt3envdelop:
        ld a,0                  ; the slide's delay, set by 08
        ld (hl),a
        ld hl,(pt3curesld)
        ld de,(pt3esldadd)
        add hl,de
        ld (pt3curesld),hl
pt3play4:
        ld de,0FFC0h            ; outd sends on port B-1: C0h gives 0BFFDh
        ld c,0FDh
        ld hl,pt3regs+13
        ld a,13
        bit 7,(hl)              ; R13 only when a shape was set this frame
        jr z,pt3play6
        dec hl
        dec a
        jr pt3play7
pt3play6:                       ; two registers a turn
        ld b,d
        out (c),a
        ld b,e
        outd
        dec a
pt3play7:
        ld b,d
        out (c),a
        ld b,e
        outd
        dec a
        jp p,pt3play6
        ret

; Next position, or the loop position after the last one; loads the three streams.
pt3newpos:
        xor a
        ld (pt3nsbaseop+1),a
pt3curposop:
        ld hl,0                 ; the position, set by the start
        inc hl
        ld a,(hl)
        inc a
        jr nz,pt3newpos1
        ld hl,(pt3module)
        ld de,102
        add hl,de
        ld e,(hl)
        ld hl,(pt3module)
        add hl,de
        ld de,0C9h
        add hl,de
pt3newpos1:
        ld (pt3curposop+1),hl
        ld l,(hl)
        ld h,0
        add hl,hl
pt3pattabop:
        ld de,0                 ; the module's pattern table, set by the start
        add hl,de
        ld bc,(pt3module)
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl
        add hl,bc
        ld (pt3chana+PT3_ADDR),hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl
        add hl,bc
        ld (pt3chanb+PT3_ADDR),hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        add hl,bc
        ld (pt3chanc+PT3_ADDR),hl
        ret

; One row of the channel at IX, read through DE. Effect markers are stacked as they
; come; their parameters follow the row, the last marker's first.
pt3decode:
        ld e,(ix+PT3_ADDR)
        ld d,(ix+PT3_ADDR+1)
        xor a                   ; end of the stacked markers: pushed with Z set,
        push af                 ; a marker with Z clear
pt3dec:
        ld a,(de)
        inc de
        cp 50h
        jr c,pt3dlow
        cp 0B0h
        jp c,pt3dnote
        cp 0D0h
        jr c,pt3dbc
        jp z,pt3deffects
        cp 0F0h
        jr c,pt3dsmp
        sub 0F0h                ; F0-FF: ornament, then as 10
        add a,a
        add a,low pt3ornptrs
        ld (ix+PT3_ORN),a
pt3dsmpoff:                     ; 10: sample, envelope off, ornament restarted
        res 1,(ix+PT3_FLAGS)
        ld (ix+PT3_PSOR),0
        ld a,(de)
        inc de
pt3setsmp:                      ; A = sample byte of a command (twice the number);
        and 3Eh                 ; samples are 0-31, so the entry stays in the table
pt3setsmp2:
        add a,low pt3smpptrs
        ld (ix+PT3_SMP),a
        jp pt3dec
pt3dsmp:
        sub 0D0h
        add a,a
        jr pt3setsmp2
pt3dbc:
        cp 0B1h                 ; B1 first: nearly every row has one
        jr z,pt3dskip
        jr c,pt3denvoff
        cp 0C0h
        jr z,pt3dnoteoff
        jr nc,pt3dvol
        sub 0B1h
        call pt3envset
        jr pt3dec
pt3dlow:
        cp 20h
        jr nc,pt3dnoiseorn
        cp 10h
        jr c,pt3dmarker
        jr z,pt3dsmpoff
        sub 10h
        call pt3envset
        ld a,(de)
        inc de
        jr pt3setsmp
pt3dnoiseorn:
        cp 40h
        jr nc,pt3dorn
        sub 20h
        ld (pt3nsbaseop+1),a
        jp pt3dec
pt3dmarker:
        push af
        cp 2                    ; a portamento slides from the note and the slide of
        jp nz,pt3dec            ; before this row; the row's other commands before
        ld a,(ix+PT3_NOTE)      ; its end change neither
        ld (pt3prnoteop+1),a
        ld l,(ix+PT3_CRTNSL)
        ld h,(ix+PT3_CRTNSL+1)
        ld (pt3prslop+1),hl
        jp pt3dec
pt3dorn:
        sub 40h
        add a,a
        add a,low pt3ornptrs
        ld (ix+PT3_ORN),a
        ld (ix+PT3_PSOR),0
        jp pt3dec
pt3denvoff:
        res 1,(ix+PT3_FLAGS)
        ld (ix+PT3_PSOR),0
        jp pt3dec
pt3dskip:
        ld a,(de)
        inc de
        ld (ix+PT3_NNTSKP),a
        jp pt3dec
pt3dvol:
        add a,a                 ; the volume is kept as its entry in pt3steps
        add a,(low pt3steps + 80h) AND 0FFh
        ld (ix+PT3_VOLUME),a
        jp pt3dec
pt3dnote:
        sub 50h
        ld (ix+PT3_NOTE),a
        set 0,(ix+PT3_FLAGS)
        jr pt3dreset
pt3dnoteoff:
        res 0,(ix+PT3_FLAGS)
pt3dreset:
        push ix
        pop hl
        xor a
        rept PT3_RESETLEN-1
        ld (hl),a
        inc l                   ; the records share one page
        endm
        ld (hl),a

pt3deffects:
        pop af
        jr z,pt3deffects9
        dec a
        jr z,pt3egliss
        dec a
        jp z,pt3eporta
        dec a
        jr z,pt3esmppos
        dec a
        jr z,pt3eornpos
        dec a
        jr z,pt3eonoff
        sub 3
        jr z,pt3eenvslide
        dec a
        jr nz,pt3deffects
        ld a,(de)               ; 09: speed
        inc de
        ld (pt3delayop+1),a
        jr pt3deffects
pt3deffects9:
        ld (ix+PT3_ADDR),e
        ld (ix+PT3_ADDR+1),d
        ld a,(ix+PT3_NNTSKP)
        ld (ix+PT3_NTSKCN),a
        ret

pt3esmppos:
        ld a,(de)
        inc de
        ld (ix+PT3_PSSM),a
        jr pt3deffects
pt3eornpos:
        ld a,(de)
        inc de
        ld (ix+PT3_PSOR),a
        jr pt3deffects
pt3eonoff:
        ld a,(de)
        inc de
        ld (ix+PT3_ONOFFD),a
        ld (ix+PT3_CONOFF),a
        ld a,(de)
        inc de
        ld (ix+PT3_OFFOND),a
        xor a
        ld (ix+PT3_TSLCNT),a
        ld (ix+PT3_CRTNSL),a
        ld (ix+PT3_CRTNSL+1),a
        jr pt3deffects
pt3eenvslide:
        ld a,(de)
        inc de
        ld (pt3envdelop+1),a
        ld (pt3curedel),a
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld (pt3esldadd),de
        ex de,hl
        jr pt3deffects

pt3egliss:
        set 2,(ix+PT3_FLAGS)
        ld (ix+PT3_CONOFF),a    ; A is 0 here
        ld a,(de)
        inc de
        ld (ix+PT3_TNSLDL),a
        or a
        jr nz,pt3egliss1
        ld a,(pt3version)       ; delay 0 slides once from 3.7 on, never before
        cp 7
        sbc a,a
        inc a
pt3egliss1:
        ld (ix+PT3_TSLCNT),a
        ld a,(de)
        inc de
        ld (ix+PT3_TSLSTP),a
        ld a,(de)
        inc de
        ld (ix+PT3_TSLSTP+1),a
        jp pt3deffects

pt3eporta:
        res 2,(ix+PT3_FLAGS)
        ld (ix+PT3_CONOFF),a    ; A is 0 here
        ld a,(de)
        inc de
        inc de
        inc de
        ld (ix+PT3_TNSLDL),a
        ld (ix+PT3_TSLCNT),a
        ld a,(de)
        ld c,a
        inc de
        ld a,(de)
        ld b,a
        inc de
        push de
        ld a,(ix+PT3_NOTE)
        ld (ix+PT3_TARGET),a
        add a,a
        ld l,a
        ld h,high pt3nt
        ld e,(hl)
        inc l
        ld d,(hl)
pt3prnoteop:
        ld a,0                  ; the note before the row, kept by the marker
        ld (ix+PT3_NOTE),a
        add a,a
        ld l,a
        ld a,(hl)
        inc l
        ld h,(hl)
        ld l,a
        ex de,hl
        or a
        sbc hl,de
        ld (ix+PT3_TNDELT),l
        ld (ix+PT3_TNDELT+1),h
        ld a,(pt3version)       ; from 3.6 on the slide goes on from where it was
        cp 6
        jr c,pt3eporta1
pt3prslop:
        ld de,0                 ; the slide before the row, kept by the marker
        ld (ix+PT3_CRTNSL),e
        ld (ix+PT3_CRTNSL+1),d
pt3eporta1:
        ld e,(ix+PT3_CRTNSL)
        ld d,(ix+PT3_CRTNSL+1)
        or a
        sbc hl,de
        ld a,h                  ; step = |step|, pointing the way TnDelt-CrTnSl goes
        xor b
        jp p,pt3eporta2
        xor a
        sub c
        ld c,a
        sbc a,a
        sub b
        ld b,a
pt3eporta2:
        ld (ix+PT3_TSLSTP),c
        ld (ix+PT3_TSLSTP+1),b
        pop de
        jp pt3deffects

; A = shape; DE at the big-endian period. Restarts the envelope this frame.
pt3envset:
        ld (pt3regs+13),a
        ld a,(de)
        ld h,a
        inc de
        ld a,(de)
        ld l,a
        inc de
        ld (pt3envbase),hl
        set 1,(ix+PT3_FLAGS)
        xor a
        ld (ix+PT3_PSOR),a
        ld (pt3curedel),a
        ld h,a
        ld l,a
        ld (pt3curesld),hl
        ret

; Tone, amplitude, noise and envelope offsets of the channel at IX.
; HL = where its tone period goes, DE = where its amplitude goes.
pt3channel:
        push de
        push hl
        bit 0,(ix+PT3_FLAGS)
        jp z,pt3choff
        ld l,(ix+PT3_ORN)       ; this frame's offset; the next position is pos+1
        ld h,high pt3ornptrs    ; while below the length, else the loop position
        ld a,(hl)
        inc l
        ld h,(hl)
        ld l,a
        ld a,(ix+PT3_PSOR)
        ld e,a
        inc a
        inc hl
        cp (hl)
        jr c,pt3ch1
        dec hl
        ld a,(hl)
        inc hl
pt3ch1:
        ld (ix+PT3_PSOR),a
        ld d,0
        add hl,de
        inc hl
        ld a,(hl)
        add a,(ix+PT3_NOTE)
        jp p,pt3ch2
        xor a
pt3ch2:
        cp 96
        jr c,pt3ch3
        ld a,95
pt3ch3:
        add a,a
        ld l,a
        ld h,high pt3nt
        ld a,(hl)
        inc l
        ld h,(hl)
        ld l,a
        push hl
        ld l,(ix+PT3_SMP)       ; this frame's line, and the next as for the ornament
        ld h,high pt3smpptrs
        ld a,(hl)
        inc l
        ld h,(hl)
        ld l,a
        ld a,(ix+PT3_PSSM)
        ld e,a
        inc a
        inc hl
        cp (hl)
        jr c,pt3ch3a
        dec hl
        ld a,(hl)
        inc hl
pt3ch3a:
        ld (ix+PT3_PSSM),a      ; D is still 0
        ex de,hl
        add hl,hl
        add hl,hl
        add hl,de
        inc hl
        ld c,(hl)               ; C = b0, B = b1 of the sample line
        inc hl
        ld b,(hl)
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld l,(ix+PT3_TNACC)
        ld h,(ix+PT3_TNACC+1)
        add hl,de
        bit 6,b
        jr z,pt3ch3b
        ld (ix+PT3_TNACC),l
        ld (ix+PT3_TNACC+1),h
pt3ch3b:
        pop de
        add hl,de
        ld e,(ix+PT3_CRTNSL)
        ld d,(ix+PT3_CRTNSL+1)
        add hl,de
        ex de,hl
        pop hl
        ld (hl),e
        inc hl
        ld (hl),d

        ld a,(ix+PT3_TSLCNT)    ; the tone slide moves for the next frame
        or a
        jr z,pt3ch5
        dec a
        ld (ix+PT3_TSLCNT),a
        jr nz,pt3ch5
        ld a,(ix+PT3_TNSLDL)
        ld (ix+PT3_TSLCNT),a
        ld l,(ix+PT3_CRTNSL)
        ld h,(ix+PT3_CRTNSL+1)
        ld e,(ix+PT3_TSLSTP)
        ld d,(ix+PT3_TSLSTP+1)
        add hl,de
        ld (ix+PT3_CRTNSL),l
        ld (ix+PT3_CRTNSL+1),h
        bit 2,(ix+PT3_FLAGS)
        jr nz,pt3ch5
        ld e,(ix+PT3_TNDELT)    ; portamento ends on reaching the target note
        ld d,(ix+PT3_TNDELT+1)
        bit 7,(ix+PT3_TSLSTP+1)
        jr z,pt3ch4
        ex de,hl
pt3ch4:
        or a
        sbc hl,de
        jp m,pt3ch5
        ld a,(ix+PT3_TARGET)
        ld (ix+PT3_NOTE),a
        xor a
        ld (ix+PT3_TSLCNT),a
        ld (ix+PT3_CRTNSL),a
        ld (ix+PT3_CRTNSL+1),a
pt3ch5:
        bit 7,c
        jr z,pt3ch7
        ld a,(ix+PT3_CRAMSL)
        bit 6,c
        jr z,pt3ch6
        cp 15
        jr z,pt3ch7
        inc a
        jr pt3ch6a
pt3ch6:
        cp 0F1h
        jr z,pt3ch7
        dec a
pt3ch6a:
        ld (ix+PT3_CRAMSL),a
pt3ch7:
        ld l,(ix+PT3_VOLUME)    ; amplitude: high byte of a*step(volume) + rounding
        ld h,high pt3steps
        ld e,(hl)
        inc l
        ld d,(hl)
        ld a,b
        and 15
        add a,(ix+PT3_CRAMSL)
        jp p,pt3ch8
        xor a
pt3ch8:
        cp 16
        jr c,pt3ch9
        ld a,15
pt3ch9:
        add a,a                 ; a in the top nibble, multiplied from its top bit
        add a,a
        add a,a
        add a,a
pt3roundop:
        ld hl,0                 ; 80h/8 for the rounded table (set by the start),
                                ; doubled three times on the way
        add a,a
        jr nc,$+3
        add hl,de
        rept 3
        add hl,hl
        add a,a
        jr nc,$+3
        add hl,de
        endm
        ld a,h
        bit 0,c
        jr nz,pt3ch10
        bit 1,(ix+PT3_FLAGS)
        jr z,pt3ch10
        or 10h
pt3ch10:
        pop hl
        ld (hl),a

        bit 7,b
        jr z,pt3ch11
        ld a,c                  ; envelope offset: signed 5 bits
        rrca
        and 1Fh
        xor 10h
        sub 10h
        add a,(ix+PT3_CRENSL)
        bit 5,b
        jr z,pt3ch10a
        ld (ix+PT3_CRENSL),a
pt3ch10a:
        ld hl,pt3addtoenop+1
        add a,(hl)
        ld (hl),a
        jr pt3ch12
pt3ch11:
        ld a,c                  ; noise offset; the last channel to set it wins
        srl a
        add a,(ix+PT3_CRNSSL)
        ld (pt3addtons),a
        bit 5,b
        jr z,pt3ch12
        ld (ix+PT3_CRNSSL),a
pt3ch12:
        ld a,b
        rra
        and 48h
        ld hl,pt3regs+7
        or (hl)
        rrca
        ld (hl),a
pt3chonoff:
        ld a,(ix+PT3_CONOFF)
        or a
        ret z
        dec a
        jr nz,pt3chonoff1
        ld a,(ix+PT3_FLAGS)
        xor 1
        ld (ix+PT3_FLAGS),a
        rra
        ld a,(ix+PT3_ONOFFD)
        jr c,pt3chonoff1
        ld a,(ix+PT3_OFFOND)
pt3chonoff1:
        ld (ix+PT3_CONOFF),a
        ret

pt3choff:
        pop hl                  ; a silent channel keeps its last tone
        pop hl
        ld (hl),0
        ld hl,pt3regs+7
        rrc (hl)
        jr pt3chonoff


; ---------------------------------------------------------------------------
; Constant data

; Base octaves, C-1 to B-1. The old PT table is the new one's base, truncated, with
; corrections of its own.
pt3ntst:
        defw 0EF8h,0E10h,0D60h,0C80h,0BD8h,0B28h,0A88h,09F0h,0960h,08E0h,0858h,07E0h
pt3ntasmold:
        defw 0D3Eh,0C80h,0BCCh,0B22h,0A82h,09ECh,095Ch,08D6h,0858h,07E0h,076Eh,0704h
pt3ntasmnew:
        defw 0D10h,0C55h,0BA4h,0AFCh,0A5Fh,09CAh,093Dh,08B8h,083Bh,07C5h,0755h,06ECh
pt3ntreal:                      ; the newer PT table is this one a semitone up
        defw 0CDAh
pt3ntptnew:
        defw 0C22h,0B73h,0ACFh,0A33h,09A1h,0917h,0894h,0819h,07A4h,0737h,06CFh,066Dh

; Corrections: note index, -1; index+80h, +1; 0FFh ends.
pt3ntcorr:
pt3ccptnew:
        defb 14,16,17,19,21,22,24,42,94,95,0FFh
pt3ccst:
        defb 23+80h,23+80h,23+80h,23+80h,23+80h,23+80h,23+80h
        defb 23+80h,23+80h,23+80h,23+80h,23+80h,23+80h,46,0FFh
pt3ccasmold:
        defb 24,27,38,41,47,56,65+80h,70+80h,78+80h,79+80h,80+80h,83+80h,84+80h
        defb 85+80h,86+80h,87+80h,87+80h,0FFh
pt3ccasmnew:
        defb 13,16,18,20,21,29,38,47,93,94,95,0FFh
pt3ccrealnew:
        defb 43
pt3ccrealold:
        defb 15,17,18,20,22,23,25,95,0FFh
pt3ccptold:
        defb 0,2,4,5,6,7,9,10,12,18,30,0FFh

; Per table number and old/new variant: base octave (less pt3nt, which the first entry
; adds), corrections + 80h if rounded.
        if (pt3ntcorr SHR 8) NE ($ SHR 8)
        .error "the corrections cross a page"
        endif
pt3ntdesc:
        if (pt3ntdesc SHR 8) NE ((pt3ntdesc+23) SHR 8)
        .error "the note table descriptions cross a page"
        endif
        defw pt3ntptnew-pt3nt
        defb pt3ccptold-pt3ntcorr
        defw pt3ntptnew-pt3nt
        defb pt3ccptnew-pt3ntcorr+80h
        defw pt3ntst-pt3nt
        defb pt3ccst-pt3ntcorr
        defw pt3ntst-pt3nt
        defb pt3ccst-pt3ntcorr
        defw pt3ntasmold-pt3nt
        defb pt3ccasmold-pt3ntcorr+80h
        defw pt3ntasmnew-pt3nt
        defb pt3ccasmnew-pt3ntcorr+80h
        defw pt3ntreal-pt3nt
        defb pt3ccrealold-pt3ntcorr+80h
        defw pt3ntreal-pt3nt
        defb pt3ccrealnew-pt3ntcorr+80h

; ---------------------------------------------------------------------------
; Tables and variables, rebuilt or cleared by the initialisation.

; The note and step tables share one 256-byte page, so that a note's period is found
; from its index alone.
        if $ > PLAYERORG+069Eh
        .error "the player's code runs into its tables"
        endif
        defs PLAYERORG+069Eh-$
pt3ptrempty: defw pt3empty      ; the sample and ornament a channel starts with
pt3smpptrs: defs 64             ; address of each sample 0-31
pt3ornptrs: defs 32             ; address of each ornament 0-15
        if pt3ornptrs+32 NE PLAYERORG+0700h
        .error "the sample and ornament addresses must end a page"
        endif
pt3nt:      defs 192            ; period of each note 0-95
pt3steps:   defs 32             ; amplitude step of each volume 0-15

; Used as the empty ornament (loop 0, length 1, offset 0), as a silent one-line
; sample, and as the zero byte channel A starts on.
pt3empty:
        defb 0,1,0,0,0,0

pt3vars:
pt3regs:    defs 14
pt3envbase: defs 2
pt3curesld: defs 2
pt3esldadd: defs 2
pt3delycnt: defs 1
pt3addtons: defs 1
pt3curedel: defs 1
pt3version: defs 1
        defs PLAYERORG+0800h-$  ; the records start a page
pt3chana:   defs PT3_SIZE
pt3chanb:   defs PT3_SIZE
pt3chanc:   defs PT3_SIZE
pt3varsend:
        if (pt3chana SHR 8) NE ((pt3varsend-1) SHR 8)
        .error "the channel records cross a page"
        endif

; The rest of 49160: volumes 0 in the copy, and all of it sent again.
pt3mutebody:
        push af
        xor a
        ld hl,pt3regs+8
        ld (hl),a
        inc hl
        ld (hl),a
        inc hl
        ld (hl),a
        dec a
        ld (pt3regs+13),a
        call pt3play4
        pop af
        ret

; 49157 while the note table is built: half of it, and silence.
pt3prepare:
        call pt3notes
        jr pt3mutebody

pt3ntkey:   defb 0FFh       ; which note table pt3nt holds: FFh none yet, FEh half built

pt3end:
        if $ > PLAYERORG+2158
        .error "the player runs past its 2158 bytes, into the songs (51310 at 49152)"
        endif
