; Settings shared by the player sources and the example game.

; Where the game's code starts; the loader's second USR call (25509) jumps here.
GAMEENTRY       equ     32768

; The byte the game writes a song number to. It must be the address that
; cadenzor's /var option chooses (VARM in the generated variable.asm);
; 32041 is the letter m, cadenzor's default.
SONGVAR         equ     32041
