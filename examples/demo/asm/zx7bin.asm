; zx7bin: unpacks a forward ZX7 stream.
;   in:  HL = first byte of the stream, DE = where the output starts
;   out: DE = the byte after the output
;   uses AF, BC, DE, HL and four bytes of stack.
;
; A is the bit reader: the bits still to be used, then a marker 1 bit, then
; zeros. When the marker is shifted out A is zero and the next stream byte is
; taken as a fresh flag byte.

zx7bin:
        ld a,128                ; empty reader: the next bit fetches a flag byte
zx7literal:
        ldi                     ; the first byte, and every literal after a 0 bit
zx7next:
        call zx7bit
        jr nc,zx7literal

        ; A match. Its length - 1 is an Elias gamma number: count the leading
        ; zeros (sixteen of them mark the end of the stream), then read as
        ; many bits again below the 1 that ends them.
        push de
        ld bc,1
        ld d,b
zx7zeros:
        call zx7bit
        jr c,zx7value
        inc d
        bit 4,d
        jr z,zx7zeros
        pop de                  ; end marker
        ret
zx7value:
        inc d
zx7valuebits:
        dec d
        jr z,zx7distance
        call zx7bit
        rl c
        rl b
        jr zx7valuebits
zx7distance:
        inc bc                  ; the length; 65536 leaves BC = 0, which LDIR copies in full

        ; The distance - 1: one byte below 128, or 7 low bits in a byte with
        ; bit 7 set followed by 4 high bits from the reader, plus 128.
        ld e,(hl)
        inc hl
        bit 7,e
        jr z,zx7copy
        res 7,e
        call zx7bit
        rl d
        call zx7bit
        rl d
        call zx7bit
        rl d
        call zx7bit
        rl d
        inc d                   ; + 128, counted in the high part before it is halved
        srl d
        jr nc,zx7copy
        set 7,e
zx7copy:
        ex (sp),hl              ; HL = output position, the stream position kept on the stack
        push hl
        scf
        sbc hl,de               ; output position - (distance - 1) - 1
        pop de
        ldir
        pop hl
        jr zx7next

zx7bit:
        add a,a
        ret nz
        ld a,(hl)
        inc hl
        rla                     ; the top bit out, the marker bit in
        ret
