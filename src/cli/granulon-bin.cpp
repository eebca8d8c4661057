// granulon-bin: the program's conversion for build scripts. Each input is
// loaded, reduced and packed exactly as Make BIN File does, and written next
// to it with the extension ".bin".
#include <iostream>

#include "Exceptions.h"
#include "Files.h"
#include "Messages.h"
#include "Program.h"
#include "Texts.h"

int main(int argc, char** argv) {
    using namespace granulon;
    // Before anything opens a file, and so before the catalogue.
    const int streams = PrepareStandardStreams();
    cli::UseTheLocalesLanguage();
    if (streams != 0) {
        std::cerr << cli::MessageLine(Message("cannot open %s: %s", "/dev/null", SystemReason(streams)));
        return 1;
    }
    return cli::RunProgram(ProgramArguments(argc, argv));
}
