; A stand-in for the PT3 player: the same entry points and the same promises,
; but it plays silence. Assembled at 49152.
;   49152  ld hl,module : init, keeps A (the song address is the word at 49153)
;   49157  one frame    : writes all 14 AY registers
;   49160  mute         : writes all 14 AY registers with silence

silenceinit:
        ld hl,0
        jr silencestart
        jp silenceframe
        jp silenceframe

silencestart:
        ld (silencemodule),hl
        ret

silenceframe:
        push af
        ld hl,silenceregisters
        ld de,0                 ; D = register number, E = unused
silenceloop:
        ld bc,65533
        out (c),d
        ld a,(hl)
        inc hl
        ld b,191
        out (c),a
        inc d
        ld a,d
        cp 14
        jr c,silenceloop
        pop af
        ret

; R0-R5 tone periods, R6 noise, R7 mixer (all channels off), R8-R10
; volumes, R11-R12 envelope period, R13 envelope shape.
silenceregisters:
        db 0,0,0,0,0,0,0,63,0,0,0,0,0,0

silencemodule:
        dw 0
