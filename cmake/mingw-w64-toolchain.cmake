# Cross-compiles the Windows program (64-bit, console) with Debian's mingw-w64.
# The posix-threads flavour is the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the .exe files run on a bare Windows (and under wine) without mingw's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# -municode (wmain as the entry point) is not set here: it fails the link of every program
# that defines main (gtest_main, zx7, cadenzor). Programs with wmain add it themselves.

# Lets try_run, test discovery and add_test start the cross-built programs through wine; the
# caller provides the wine prefix (scripts/windows-tests.sh keeps one in the build folder).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
