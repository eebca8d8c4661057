// The page's way into granulon-bin: its whole run (options, readers,
// conversion, writers and messages) on the page's in-memory files. The
// page's script puts the picture into a fresh folder, makes it the current
// one and runs granulon-bin there on the picture's name, as a user would in
// the picture's folder.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Messages.h"
#include "PreviewStrip.h"
#include "Program.h"

// The arguments, each ended by a NUL, the first the program's name.
extern "C" EMSCRIPTEN_KEEPALIVE int GranulonRun(const char* joined, int size) {
    std::vector<std::string> arguments;
    for (int start = 0; start < size;) {
        arguments.emplace_back(joined + start);
        start += static_cast<int>(arguments.back().size()) + 1;
    }
    // granulon-bin reports what fails in a conversion itself; what could
    // still escape is running out of the page's memory outside of one.
    try {
        return granulon::cli::RunProgram(std::move(arguments));
    } catch (const std::bad_alloc&) {
        std::cerr << granulon::cli::MessageLine("not enough memory");
    } catch (const std::exception& error) {
        std::cerr << granulon::cli::MessageLine(error.what());
    }
    return 1;
}

// The Contrast dialog's preview strip for the page's bars: one row of the
// 512 x 50 strip, 1536 bytes (three equal channels a pixel).
extern "C" EMSCRIPTEN_KEEPALIVE void GranulonPreviewStrip(int fourShades, int p1, int p2, int p3,
                                                          std::uint8_t* row) {
    granulon::PreviewRow strip;
    granulon::FillPreviewRow(strip, fourShades != 0, p1, p2, p3);
    std::copy(strip.begin(), strip.end(), row);
}
