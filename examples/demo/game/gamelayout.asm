; Where the example game lies, for the game's sources (assembled before
; cadenzor runs, so they cannot include the player's gamesettings.asm).

; pasmo's loader starts the game here (RANDOMIZE USR 32768), and cadenzor reads
; that address from it for the player (GAMESTART in asm/gamestart.asm).
GAMEORG         equ     32768

; The byte the game writes a song number to. It must be the address that
; cadenzor's /var option chooses (VARM in the generated variable.asm);
; 32041 is the letter m, cadenzor's default.
SONGVAR         equ     32041
