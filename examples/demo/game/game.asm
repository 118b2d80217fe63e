; The example game: it keeps the loading screen, writes a line of help under
; it and, while a key 1 to 3 is held, asks for that song by writing its number
; to SONGVAR. The border shows the song last asked for.
;
; Build: pasmo --tapbas game/game.asm game.tap   (from the working folder)

        include "game/gamelayout.asm"   ; GAMEORG, SONGVAR

ROMFONT         equ     3D00h           ; the ROM's character set, from the space on
HELPROW         equ     23              ; bottom line of the screen

        org     GAMEORG
game:
        ld      hl,helptext
        ld      de,4000h+(HELPROW/8)*800h+(HELPROW%8)*20h
        call    printline
        ld      hl,5800h+HELPROW*32
        ld      b,32
gameattributes:
        ld      (hl),47h                ; bright white ink on black paper
        inc     hl
        djnz    gameattributes

gameloop:
        ei
        halt
        ld      bc,0F7FEh               ; the half row 1 2 3 4 5; a held key reads 0
        in      a,(c)
        ld      b,1
        rra
        jr      nc,gamepick
        inc     b
        rra
        jr      nc,gamepick
        inc     b
        rra
        jr      c,gameloop
gamepick:
        ld      a,b
        ld      (SONGVAR),a
        out     (254),a
        jr      gameloop

; Prints the 32 characters at HL on the character line whose first screen
; byte is DE.
printline:
        ld      b,32
printchar:
        push    bc
        push    de
        ld      a,(hl)
        inc     hl
        push    hl
        ld      l,a
        ld      h,0
        add     hl,hl
        add     hl,hl
        add     hl,hl
        ld      bc,ROMFONT-32*8
        add     hl,bc
        ld      b,8
printpixels:
        ld      a,(hl)
        ld      (de),a
        inc     hl
        inc     d                       ; the next pixel row is 256 bytes on
        djnz    printpixels
        pop     hl
        pop     de
        pop     bc
        inc     e
        djnz    printchar
        ret

helptext:
        db      "  Keys 1, 2, 3: choose a song   "

        end     game
