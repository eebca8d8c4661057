# Compiles for WebAssembly with Debian's emscripten. Its tools are node
# scripts that need Debian's node modules (acorn and friends, in
# /usr/share/nodejs), which a node from elsewhere does not search: the web
# preset and scripts/build-web.sh put that folder in NODE_PATH.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)


# granulon-bin reports failures with C++ exceptions (emscripten turns them
# off by default), and the pixel loops use the 128-bit vector instructions
# every current browser has.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
