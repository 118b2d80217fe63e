#pragma once

// The files a run makes on its way to the finished tape: the stages write them under these
// names, and the clean-up removes every one of them.
namespace ownFiles {
// Generated include files, in the asm folder.
inline constexpr const char* musicAsm = "music.asm";
inline constexpr const char* irIncludeAsm = "irinclude.asm";
inline constexpr const char* musicDepacksAsm = "musicdepacks.asm";
inline constexpr const char* musicPlaybackAsm = "musicplayback.asm";
inline constexpr const char* musicSizesAsm = "musicsizes.asm";
inline constexpr const char* variableAsm = "variable.asm";
inline constexpr const char* gameStartAsm = "gamestart.asm";
inline constexpr const char* gameImageAsm = "gameimage.asm";
inline constexpr const char* imagePartsAsm = "imageparts.asm";
inline constexpr const char* gameHookAsm = "gamehook.asm";
inline constexpr const char* musicPlaceAsm = "musicplace.asm";

// Tapes and code, in baseDir.
inline constexpr const char* codeTape = "cadenzor.tap";
inline constexpr const char* code = "cadenzor.bin";
inline constexpr const char* symbolTable = "cadenzor.sym";
inline constexpr const char* screenTape = "screen.tap";
inline constexpr const char* loaderTape = "TEVCode.tap";
inline constexpr const char* assembledTape = "cadenzorbas.tap";
inline constexpr const char* playerCode = "pt3player.bin";  // the player alone, for PLAYERORG
// The player's source in the asm folder, when it travels packed, and where it is packed to.
inline constexpr const char* playerSource = "pt3player.asm";
inline constexpr const char* packedPlayer = "pt3player.zx7";
// The run's lock, in baseDir; it stays.
inline constexpr const char* lockFile = "cadenzor.lock";

// In the order the clean-up removes them.
inline constexpr const char* includeFiles[] = {musicAsm,         irIncludeAsm,  musicDepacksAsm,
                                               musicPlaybackAsm, musicSizesAsm, variableAsm,
                                               gameStartAsm,     gameImageAsm,  imagePartsAsm,
                                               gameHookAsm,    musicPlaceAsm};
inline constexpr const char* baseFiles[] = {codeTape,   code,       symbolTable,
                                            screenTape, loaderTape, assembledTape,
                                            playerCode};
}  // namespace ownFiles
