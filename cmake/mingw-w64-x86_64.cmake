# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads variant, which std::thread and std::mutex need), and runs what it
# builds under Wine so that ctest and gtest_discover_tests work here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC cannot align the stack to 32 bytes on 64-bit Windows (GCC bug 54412)
# yet may keep AVX2 values there with aligned moves; the assembler turns
# every aligned vector move into an unaligned one, which costs nothing on
# processors that have AVX2.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# One executable that needs no DLL: the C and C++ runtimes and winpthreads
# are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests; its prefix lives in the build folder (a first run
# creates it), and WINEDEBUG keeps its own diagnostics out of test output.
find_program(GRANULON_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GRANULON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
      WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all ${GRANULON_WINE})
endif()
