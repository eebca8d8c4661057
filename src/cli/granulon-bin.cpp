// granulon-bin: the program's conversion for build scripts. Each input is
// loaded, reduced and packed exactly as Make BIN File does, and written next
// to it with the extension ".bin".
#include "Files.h"
#include "Program.h"

int main(int argc, char** argv) {
    return granulon::cli::RunProgram(granulon::ProgramArguments(argc, argv));
}
