; PT3 player (Pro Tracker 3.x and Vortex Tracker II modules) for one AY-3-8910.
;
; Entry points, fixed by the loader:
;   49152  ld hl,module : store the module address at 49153 and call 49152 to start it.
;          Keeps A (the song switch code tests A again after each call).
;   49157  plays one frame: call it 50 times a second. Writes R0-R12 every frame and
;          R13 only in frames where a channel set an envelope shape (restarting it).
;          Uses AF, BC, DE, HL and IX; leaves IY and the alternate set alone, so the
;          ROM's own interrupt code may run after it.
;   49160  silences the AY (volumes to 0). Keeps A.
; Everything of the player, variables and tables included, lies in 49152-51309.
;
; This file sets its own ORG: include it after the last byte the including file places
; below 49152, and put an ORG before anything that must follow it.

        org 49152

pt3module equ pt3start+1        ; the module address, the operand of the first ld

pt3start:
        ld hl,0
        jr pt3init
        jp pt3play

pt3mute:
        push af
        push bc
        ld a,10
pt3mute1:
        ld bc,0FFFDh
        out (c),a
        ld b,0BFh
        push af
        xor a
        out (c),a
        pop af
        dec a
        cp 7
        jr nz,pt3mute1
        pop bc
        pop af
        ret

; ---------------------------------------------------------------------------
; Initialisation

pt3init:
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
        jr c,pt3init1
        ld a,6
pt3init1:
        ld (pt3version),a

        ld de,100-13
        add hl,de
        ld a,(hl)
        ld (pt3delay),a
        ld a,1
        ld (pt3delycnt),a

        ld de,0C8h-100          ; one before the position list: the first row moves on
        add hl,de
        ld (pt3curpos),hl

        ld hl,(pt3module)
        ld de,67h
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(pt3module)
        add hl,de
        ld (pt3pattab),hl

        ld ix,pt3chana
        ld de,pt3empty
        ld bc,CHSIZE
        ld a,3
pt3init2:
        ld (ix+CHADDR),e        ; channel A starts on a zero byte: a pattern end
        ld (ix+CHADDR+1),d
        ld (ix+CHSMP),e
        ld (ix+CHSMP+1),d
        ld (ix+CHORN),e
        ld (ix+CHORN+1),d
        ld (ix+CHNTSKCN),1
        ld (ix+CHVOLUME),15
        add ix,bc
        dec a
        jr nz,pt3init2

        call pt3mknotes
        pop af
        ret

; Note table for the module's table number and version: each octave halves the base
; octave (rounded or truncated), then single entries are corrected.
pt3mknotes:
        ld hl,(pt3module)
        ld de,99
        add hl,de
        ld a,(hl)
        add a,a
        ld c,a
        ld a,(pt3version)
        cp 4                    ; carry when old (3.3x-3.4r tables)
        ccf
        ld a,c
        adc a,0
        ld c,a
        add a,a
        add a,c
        ld e,a
        ld d,0
        ld hl,pt3ntdesc
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,(hl)
        push af
        and 80h
        ld c,a                  ; bit 7: round; bits 0-2: octave
        ex de,hl
        ld de,pt3nt
pt3mkn1:
        push hl
        ld b,12
pt3mkn2:
        push bc
        ld a,(hl)
        inc hl
        push hl
        ld h,(hl)
        ld l,a
        add hl,hl
        ld a,c
        and 7
        inc a
        ld b,a
pt3mkn3:
        srl h
        rr l
        djnz pt3mkn3
        jr nc,pt3mkn4           ; carry is the half bit
        bit 7,c
        jr z,pt3mkn4
        inc hl
pt3mkn4:
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ex de,hl
        pop hl
        inc hl
        pop bc
        djnz pt3mkn2
        pop hl
        inc c
        ld a,c
        and 7
        jr nz,pt3mkn1

        pop af
        and 7Fh
        ld e,a
        ld d,0
        ld hl,pt3ntcorr
        add hl,de
pt3mkn5:
        ld a,(hl)
        inc hl
        inc a
        ret z
        dec a
        ld c,a                  ; bit 7: +1, else -1
        push hl
        and 7Fh
        call pt3ntaddr
        ld e,(hl)
        inc hl
        ld d,(hl)
        dec de
        bit 7,c
        jr z,pt3mkn6
        inc de
        inc de
pt3mkn6:
        ld (hl),d
        dec hl
        ld (hl),e
        pop hl
        jr pt3mkn5

; ---------------------------------------------------------------------------
; One frame

pt3play:
        xor a
        ld (pt3addtoen),a
        ld (pt3mixer),a
        dec a
        ld (pt3regs+13),a       ; bit 7: R13 not to be written
        ld hl,pt3delycnt
        dec (hl)
        jr nz,pt3play3
        ld ix,pt3chana
        dec (ix+CHNTSKCN)
        jr nz,pt3play1
        ld hl,(pt3chana+CHADDR)
        ld a,(hl)
        or a
        call z,pt3newpos
        call pt3decode
pt3play1:
        ld ix,pt3chanb
        dec (ix+CHNTSKCN)
        call z,pt3decode
        ld ix,pt3chanc
        dec (ix+CHNTSKCN)
        call z,pt3decode
        ld a,(pt3delay)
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

        ld a,(pt3nsbase)
        ld hl,pt3addtons
        add a,(hl)
        ld (pt3regs+6),a
        ld a,(pt3mixer)
        ld (pt3regs+7),a

        ld a,(pt3addtoen)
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
        ld a,(pt3envdel)
        ld (hl),a
        ld hl,(pt3curesld)
        ld de,(pt3esldadd)
        add hl,de
        ld (pt3curesld),hl
pt3play4:
        ld hl,pt3regs
        xor a
        ld c,0FDh
pt3play5:
        ld b,0FFh
        out (c),a
        ld b,0C0h               ; outi sends on port B-1: 0BFFDh
        outi
        inc a
        cp 13
        jr nz,pt3play5
        bit 7,(hl)
        ret nz
        ld b,0FFh
        out (c),a
        ld b,0C0h
        outi
        ret

; Next position, or the loop position after the last one; loads the three streams.
pt3newpos:
        xor a
        ld (pt3nsbase),a
        ld hl,(pt3curpos)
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
        ld (pt3curpos),hl
        ld l,(hl)
        ld h,0
        add hl,hl
        ld de,(pt3pattab)
        add hl,de
        ld de,pt3chana+CHADDR
        ld b,3
pt3newpos2:
        push bc
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        push hl
        ld hl,(pt3module)
        add hl,bc
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        ld bc,CHSIZE-1
        add hl,bc
        ex de,hl
        pop hl
        pop bc
        djnz pt3newpos2
        ret

; One row of the channel at IX. Effect markers are stacked as they come; their
; parameters follow the row, the last marker's first.
pt3decode:
        ld a,(ix+CHNOTE)
        ld (pt3prnote),a
        ld l,(ix+CHCRTNSL)
        ld h,(ix+CHCRTNSL+1)
        ld (pt3prsl),hl
        ld l,(ix+CHADDR)
        ld h,(ix+CHADDR+1)
        ld a,10h                ; end of the stacked markers
        push af
pt3dec:
        ld a,(hl)
        inc hl
        cp 10h
        jr c,pt3dmarker
        jr z,pt3dsmpoff
        cp 20h
        jr c,pt3denvs
        cp 40h
        jr c,pt3dnoise
        cp 50h
        jr c,pt3dorn
        cp 0B0h
        jr c,pt3dnote
        jr z,pt3denvoff
        cp 0B2h
        jr c,pt3dskip
        cp 0C0h
        jr c,pt3denv
        jr z,pt3dnoteoff
        cp 0D0h
        jr c,pt3dvol
        jr z,pt3deffects
        cp 0F0h
        jr c,pt3dsmp
        sub 0F0h
        call pt3setorn
        ld a,(hl)
        inc hl
        call pt3setsmp
        jr pt3denvoff
pt3dmarker:
        push af
        jr pt3dec
pt3dsmpoff:
        ld a,(hl)
        inc hl
        call pt3setsmp
pt3denvoff:
        res 1,(ix+CHFLAGS)
        ld (ix+CHPSOR),0
        jr pt3dec
pt3denvs:
        sub 10h
        call pt3envset
        ld a,(hl)
        inc hl
        call pt3setsmp
        jr pt3dec
pt3denv:
        sub 0B1h
        call pt3envset
        jr pt3dec
pt3dnoise:
        sub 20h
        ld (pt3nsbase),a
        jr pt3dec
pt3dorn:
        sub 40h
        call pt3setorn
        jr pt3dec
pt3dskip:
        ld a,(hl)
        inc hl
        ld (ix+CHNNTSKP),a
        jr pt3dec
pt3dvol:
        sub 0C0h
        ld (ix+CHVOLUME),a
        jr pt3dec
pt3dsmp:
        sub 0D0h
        add a,a
        call pt3setsmp2
        jp pt3dec
pt3dnote:
        sub 50h
        ld (ix+CHNOTE),a
        set 0,(ix+CHFLAGS)
        jr pt3dreset
pt3dnoteoff:
        res 0,(ix+CHFLAGS)
pt3dreset:
        push ix
        pop de
        ld b,CHRESETLEN
        xor a
pt3dreset1:
        ld (de),a
        inc de
        djnz pt3dreset1

pt3deffects:
        pop af
        cp 10h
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
        ld a,(hl)               ; 09: speed
        inc hl
        ld (pt3delay),a
        jr pt3deffects
pt3deffects9:
        ld (ix+CHADDR),l
        ld (ix+CHADDR+1),h
        ld a,(ix+CHNNTSKP)
        ld (ix+CHNTSKCN),a
        ret

pt3esmppos:
        ld a,(hl)
        inc hl
        ld (ix+CHPSSM),a
        jr pt3deffects
pt3eornpos:
        ld a,(hl)
        inc hl
        ld (ix+CHPSOR),a
        jr pt3deffects
pt3eonoff:
        ld a,(hl)
        inc hl
        ld (ix+CHONOFFD),a
        ld (ix+CHCONOFF),a
        ld a,(hl)
        inc hl
        ld (ix+CHOFFOND),a
        xor a
        ld (ix+CHTSLCNT),a
        ld (ix+CHCRTNSL),a
        ld (ix+CHCRTNSL+1),a
        jr pt3deffects
pt3eenvslide:
        ld a,(hl)
        inc hl
        ld (pt3envdel),a
        ld (pt3curedel),a
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld (pt3esldadd),de
        jr pt3deffects

pt3egliss:
        set 2,(ix+CHFLAGS)
        ld (ix+CHCONOFF),a      ; A is 0 here
        ld a,(hl)
        inc hl
        ld (ix+CHTNSLDL),a
        or a
        jr nz,pt3egliss1
        ld a,(pt3version)       ; delay 0 slides once from 3.7 on, never before
        cp 7
        sbc a,a
        inc a
pt3egliss1:
        ld (ix+CHTSLCNT),a
        ld a,(hl)
        inc hl
        ld (ix+CHTSLSTP),a
        ld a,(hl)
        inc hl
        ld (ix+CHTSLSTP+1),a
        jp pt3deffects

pt3eporta:
        res 2,(ix+CHFLAGS)
        ld (ix+CHCONOFF),a      ; A is 0 here
        ld a,(hl)
        inc hl
        inc hl
        inc hl
        ld (ix+CHTNSLDL),a
        ld (ix+CHTSLCNT),a
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push hl
        push de
        ld a,(ix+CHNOTE)
        ld (ix+CHTARGET),a
        call pt3ntget
        push de
        ld a,(pt3prnote)
        ld (ix+CHNOTE),a
        call pt3ntget
        pop hl
        or a
        sbc hl,de
        ld (ix+CHTNDELT),l
        ld (ix+CHTNDELT+1),h
        ld a,(pt3version)       ; from 3.6 on the slide goes on from where it was
        cp 6
        jr c,pt3eporta1
        ld de,(pt3prsl)
        ld (ix+CHCRTNSL),e
        ld (ix+CHCRTNSL+1),d
pt3eporta1:
        ld e,(ix+CHCRTNSL)
        ld d,(ix+CHCRTNSL+1)
        or a
        sbc hl,de
        pop de
        ld a,h                  ; step = |step|, pointing the way TnDelt-CrTnSl goes
        xor d
        jp p,pt3eporta2
        xor a
        sub e
        ld e,a
        sbc a,a
        sub d
        ld d,a
pt3eporta2:
        ld (ix+CHTSLSTP),e
        ld (ix+CHTSLSTP+1),d
        pop hl
        jp pt3deffects

; A = shape; HL at the big-endian period. Restarts the envelope this frame.
pt3envset:
        ld (pt3regs+13),a
        ld d,(hl)
        inc hl
        ld e,(hl)
        inc hl
        ld (pt3envbase),de
        set 1,(ix+CHFLAGS)
        xor a
        ld (ix+CHPSOR),a
        ld (pt3curedel),a
        ld (pt3curesld),a
        ld (pt3curesld+1),a
        ret

; A = sample byte of a command (twice the sample number).
pt3setsmp:
        and 0FEh
pt3setsmp2:
        ld de,69h
        call pt3tblptr
        ld (ix+CHSMP),e
        ld (ix+CHSMP+1),d
        ret

; A = ornament number; restarts it.
pt3setorn:
        add a,a
        ld de,0A9h
        call pt3tblptr
        ld (ix+CHORN),e
        ld (ix+CHORN+1),d
        ld (ix+CHPSOR),0
        ret

; DE = table offset in the module, A = byte offset in it: DE = module + entry.
pt3tblptr:
        push hl
        ld hl,(pt3module)
        add hl,de
        ld e,a
        ld d,0
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(pt3module)
        add hl,de
        ex de,hl
        pop hl
        ret

; A = note: DE = its period. Keeps HL and BC.
pt3ntget:
        push hl
        call pt3ntaddr
        ld e,(hl)
        inc hl
        ld d,(hl)
        pop hl
        ret

; A = note: HL = its entry in the note table.
pt3ntaddr:
        add a,a
        ld e,a
        ld d,0
        ld hl,pt3nt
        add hl,de
        ret

; Tone, amplitude, noise and envelope offsets of the channel at IX.
; HL = where its tone period goes, DE = where its amplitude goes.
pt3channel:
        push de
        push hl
        bit 0,(ix+CHFLAGS)
        jp z,pt3choff
        ld l,(ix+CHPSSM)
        ld h,0
        add hl,hl
        add hl,hl
        ld e,(ix+CHSMP)
        ld d,(ix+CHSMP+1)
        add hl,de
        inc hl
        inc hl
        ld c,(hl)               ; C = b0, B = b1 of the sample line
        inc hl
        ld b,(hl)
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld l,(ix+CHTNACC)
        ld h,(ix+CHTNACC+1)
        add hl,de
        bit 6,b
        jr z,pt3ch1
        ld (ix+CHTNACC),l
        ld (ix+CHTNACC+1),h
pt3ch1:
        push hl
        ld l,(ix+CHORN)
        ld h,(ix+CHORN+1)
        ld e,(ix+CHPSOR)
        ld d,0
        add hl,de
        inc hl
        inc hl
        ld a,(hl)
        add a,(ix+CHNOTE)
        jp p,pt3ch2
        xor a
pt3ch2:
        cp 96
        jr c,pt3ch3
        ld a,95
pt3ch3:
        call pt3ntget
        pop hl
        add hl,de
        ld e,(ix+CHCRTNSL)
        ld d,(ix+CHCRTNSL+1)
        add hl,de
        ex de,hl
        pop hl
        ld (hl),e
        inc hl
        ld (hl),d

        ld a,(ix+CHTSLCNT)      ; the tone slide moves for the next frame
        or a
        jr z,pt3ch5
        dec a
        ld (ix+CHTSLCNT),a
        jr nz,pt3ch5
        ld a,(ix+CHTNSLDL)
        ld (ix+CHTSLCNT),a
        ld l,(ix+CHCRTNSL)
        ld h,(ix+CHCRTNSL+1)
        ld e,(ix+CHTSLSTP)
        ld d,(ix+CHTSLSTP+1)
        add hl,de
        ld (ix+CHCRTNSL),l
        ld (ix+CHCRTNSL+1),h
        bit 2,(ix+CHFLAGS)
        jr nz,pt3ch5
        ld e,(ix+CHTNDELT)      ; portamento ends on reaching the target note
        ld d,(ix+CHTNDELT+1)
        bit 7,(ix+CHTSLSTP+1)
        jr z,pt3ch4
        ex de,hl
pt3ch4:
        or a
        sbc hl,de
        jp m,pt3ch5
        ld a,(ix+CHTARGET)
        ld (ix+CHNOTE),a
        xor a
        ld (ix+CHTSLCNT),a
        ld (ix+CHCRTNSL),a
        ld (ix+CHCRTNSL+1),a
pt3ch5:
        bit 7,c
        jr z,pt3ch7
        ld a,(ix+CHCRAMSL)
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
        ld (ix+CHCRAMSL),a
pt3ch7:
        ld a,b
        and 15
        add a,(ix+CHCRAMSL)
        jp p,pt3ch8
        xor a
pt3ch8:
        cp 16
        jr c,pt3ch9
        ld a,15
pt3ch9:
        push bc                 ; amplitude = high byte of a*step (+80h to round from 3.5)
        add a,a
        add a,a
        add a,a
        add a,a
        ld c,a                  ; a in the top nibble
        ld e,(ix+CHVOLUME)
        ld d,0
        ld l,e
        ld h,d
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,(pt3version)
        cp 5
        jr c,pt3ch9old
        add hl,de               ; 3.5x on: step 11h*v, one more from v=8
        ld a,e
        cp 8
        jr c,pt3ch9new
        inc hl
pt3ch9new:
        ld a,8                  ; doubled four times: 80h
        jr pt3ch9mul
pt3ch9old:
        ld e,16                 ; 3.3x-3.4x: step 10h*(v+1), truncated
        add hl,de
        xor a
pt3ch9mul:
        ex de,hl
        ld l,a
        ld h,0
        ld a,c
        ld b,4
pt3ch9bit:
        add hl,hl
        add a,a
        jr nc,pt3ch9next
        add hl,de
pt3ch9next:
        djnz pt3ch9bit
        ld a,h
        pop bc
        bit 0,c
        jr nz,pt3ch10
        bit 1,(ix+CHFLAGS)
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
        add a,(ix+CHCRENSL)
        bit 5,b
        jr z,pt3ch10a
        ld (ix+CHCRENSL),a
pt3ch10a:
        ld hl,pt3addtoen
        add a,(hl)
        ld (hl),a
        jr pt3ch12
pt3ch11:
        ld a,c                  ; noise offset; the last channel to set it wins
        srl a
        add a,(ix+CHCRNSSL)
        ld (pt3addtons),a
        bit 5,b
        jr z,pt3ch12
        ld (ix+CHCRNSSL),a
pt3ch12:
        ld a,b
        rra
        and 48h
        ld hl,pt3mixer
        or (hl)
        rrca
        ld (hl),a

        ld l,(ix+CHSMP)
        ld h,(ix+CHSMP+1)
        ld a,(ix+CHPSSM)
        call pt3advance
        ld (ix+CHPSSM),a
        ld l,(ix+CHORN)
        ld h,(ix+CHORN+1)
        ld a,(ix+CHPSOR)
        call pt3advance
        ld (ix+CHPSOR),a
        jr pt3chonoff

pt3choff:
        pop hl                  ; a silent channel keeps its last tone
        pop hl
        ld (hl),0
        ld hl,pt3mixer
        rrc (hl)
pt3chonoff:
        ld a,(ix+CHCONOFF)
        or a
        ret z
        dec a
        jr nz,pt3chonoff1
        ld a,(ix+CHFLAGS)
        xor 1
        ld (ix+CHFLAGS),a
        rra
        ld a,(ix+CHONOFFD)
        jr c,pt3chonoff1
        ld a,(ix+CHOFFOND)
pt3chonoff1:
        ld (ix+CHCONOFF),a
        ret

; HL = sample or ornament (loop, length, ...), A = position: A = next position.
pt3advance:
        inc a
        inc hl
        cp (hl)
        ret c
        dec hl
        ld a,(hl)
        ret

; ---------------------------------------------------------------------------
; Constant data

; Used as the empty ornament (loop 0, length 1, offset 0), as a silent one-line
; sample, and as the zero byte channel A starts on.
pt3empty:
        defb 0,1,0,0,0,0

; Base octaves, C-1 to B-1.
pt3ntptold:
        defw 0C21h,0B73h,0ACEh,0A33h,09A0h,0916h,0893h,0818h,07A4h,0736h,06CEh,066Dh
pt3ntptnew:
        defw 0C22h,0B73h,0ACFh,0A33h,09A1h,0917h,0894h,0819h,07A4h,0737h,06CFh,066Dh
pt3ntst:
        defw 0EF8h,0E10h,0D60h,0C80h,0BD8h,0B28h,0A88h,09F0h,0960h,08E0h,0858h,07E0h
pt3ntasmold:
        defw 0D3Eh,0C80h,0BCCh,0B22h,0A82h,09ECh,095Ch,08D6h,0858h,07E0h,076Eh,0704h
pt3ntasmnew:
        defw 0D10h,0C55h,0BA4h,0AFCh,0A5Fh,09CAh,093Dh,08B8h,083Bh,07C5h,0755h,06ECh
pt3ntreal:
        defw 0CDAh,0C22h,0B73h,0ACFh,0A33h,09A1h,0917h,0894h,0819h,07A4h,0737h,06CFh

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
        defb 15,17,18,20,22,23,25,95
pt3ccnone:
        defb 0FFh

; Per table number and old/new variant: base octave, corrections + 80h if rounded.
pt3ntdesc:
        defw pt3ntptold
        defb pt3ccnone-pt3ntcorr
        defw pt3ntptnew
        defb pt3ccptnew-pt3ntcorr+80h
        defw pt3ntst
        defb pt3ccst-pt3ntcorr
        defw pt3ntst
        defb pt3ccst-pt3ntcorr
        defw pt3ntasmold
        defb pt3ccasmold-pt3ntcorr+80h
        defw pt3ntasmnew
        defb pt3ccasmnew-pt3ntcorr+80h
        defw pt3ntreal
        defb pt3ccrealold-pt3ntcorr+80h
        defw pt3ntreal
        defb pt3ccrealnew-pt3ntcorr+80h

; ---------------------------------------------------------------------------
; Variables, cleared by the initialisation

; Channel record; the first CHRESETLEN bytes are what a note or a note-off clears.
CHPSSM    equ 0
CHPSOR    equ 1
CHCRAMSL  equ 2
CHCRNSSL  equ 3
CHCRENSL  equ 4
CHTSLCNT  equ 5
CHCRTNSL  equ 6
CHTNACC   equ 8
CHCONOFF  equ 10
CHRESETLEN equ 11
CHADDR    equ 11
CHSMP     equ 13
CHORN     equ 15
CHNTSKCN  equ 17
CHNNTSKP  equ 18
CHVOLUME  equ 19
CHNOTE    equ 20
CHTARGET  equ 21
CHFLAGS   equ 22                ; bit 0: enabled, 1: envelope, 2: glissando
CHTNSLDL  equ 23
CHTSLSTP  equ 24
CHTNDELT  equ 26
CHONOFFD  equ 28
CHOFFOND  equ 29
CHSIZE    equ 30

pt3vars:
pt3chana:   defs CHSIZE
pt3chanb:   defs CHSIZE
pt3chanc:   defs CHSIZE
pt3regs:    defs 14
pt3curpos:  defs 2
pt3pattab:  defs 2
pt3envbase: defs 2
pt3curesld: defs 2
pt3esldadd: defs 2
pt3prsl:    defs 2
pt3delay:   defs 1
pt3delycnt: defs 1
pt3nsbase:  defs 1
pt3addtons: defs 1
pt3addtoen: defs 1
pt3curedel: defs 1
pt3envdel:  defs 1
pt3mixer:   defs 1
pt3version: defs 1
pt3prnote:  defs 1
pt3varsend:

pt3nt:      defs 192
pt3end:
