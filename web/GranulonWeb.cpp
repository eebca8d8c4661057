// The page's way into granulon-bin: its whole run (options, readers,
// conversion, writers and messages) on the page's in-memory files. The
// page's script puts the picture into a fresh folder, makes it the current
// one and runs granulon-bin there on the picture's name, as a user would in
// the picture's folder.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "Messages.h"
#include "OptionTable.h"
#include "Options.h"
#include "PictureSources.h"
#include "PreviewStrip.h"
#include "Program.h"

namespace {

// Arguments as the page passes them: each ended by a NUL.
std::vector<std::string> Arguments(const char* joined, int size) {
    std::vector<std::string> arguments;
    for (int start = 0; start < size;) {
        arguments.emplace_back(joined + start);
        start += static_cast<int>(arguments.back().size()) + 1;
    }
    return arguments;
}

}  // namespace

// granulon-bin's run on its arguments, the first the program's name.
extern "C" EMSCRIPTEN_KEEPALIVE int GranulonRun(const char* joined, int size) {
    // The page speaks granulon-bin's English (the web build has no catalogue).
    static const bool inItsWords = (granulon::cli::UseTheLocalesLanguage(), true);
    (void)inItsWords;
    std::vector<std::string> arguments = Arguments(joined, size);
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

// The picture in the current folder as granulon-bin reads it when run on
// the arguments (the first the program's name, the last the picture's name;
// those that ask the reader something, --no-orient, are taken, the others
// do not matter here), for the page's panes: size[0] and size[1] get its
// width and height, and, unless it
// has more than mostPixels pixels, *pixels its pixels (the page frees them):
// red, green, blue and opaque alpha when channels is 4, the blue channel
// alone when it is 1 (for a picture of grays, which has three equal ones);
// and, unless standIn is null, the file standIn gets the same rows as a
// 24-bit BMP. The page's live preview converts the stand-in: the same pixels
// through the same conversion give the same picture, without decoding a PNG
// again for every move of a bar. Returns 0 when the picture cannot be read:
// the page's conversion says why.
extern "C" EMSCRIPTEN_KEEPALIVE int GranulonReadPicture(const char* joined, int argumentBytes, double mostPixels,
                                                        int channels, int* size, std::uint8_t** pixels,
                                                        const char* standIn) {
    *pixels = nullptr;
    try {
        std::vector<std::string> arguments = Arguments(joined, argumentBytes);
        const std::string name = arguments.back();
        std::vector<char*> pointers;
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        // Arguments that do not parse read the picture as without them: the
        // page's conversion gives their message.
        const granulon::cli::TParseResult parsed =
            granulon::cli::ParseOptions(static_cast<int>(arguments.size()), pointers.data());
        const granulon::TReadOptions read = parsed.Error.empty() ? parsed.Options.Request.Read : granulon::TReadOptions{};
        const std::unique_ptr<granulon::TPictureRows> rows = granulon::OpenPictureRows(name, read);
        if (!rows) return 0;
        const int width = rows->Width(), height = rows->Height();
        size[0] = width;
        size[1] = height;
        if (static_cast<double>(width) * height > mostPixels) return 1;
        granulon::TBitmap bitmap;
        bitmap.SetPixelFormat(granulon::TPixelFormat::pf24bit);
        bitmap.SetSize(width, height);
        for (int y = 0; y < height; ++y) rows->ReadRow(bitmap.ScanLine(y));
        if (standIn) granulon::SaveBitmapToFile(bitmap, standIn);
        const auto w = static_cast<std::size_t>(width);
        const auto n = static_cast<std::size_t>(channels == 1 ? 1 : 4);
        auto* out = static_cast<std::uint8_t*>(std::malloc(n * w * static_cast<std::size_t>(height) + 1));
        if (!out) return 0;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* bgr = bitmap.ScanLine(y);
            std::uint8_t* pixel = out + n * w * static_cast<std::size_t>(y);
            if (n == 1) {
                for (std::size_t x = 0; x < w; ++x) pixel[x] = bgr[3 * x];
                continue;
            }
            for (std::size_t x = 0; x < w; ++x, pixel += 4)
                pixel[0] = bgr[3 * x + 2], pixel[1] = bgr[3 * x + 1], pixel[2] = bgr[3 * x], pixel[3] = 255;
        }
        *pixels = out;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

std::string JsonString(const char* text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += {'\\', *c};
        else if (*c == '\n') out += "\\n";
        else if (static_cast<unsigned char>(*c) < 0x20) out += ' ';
        else out += *c;
    }
    return out + '"';
}

}  // namespace

// granulon-bin's option table as JSON, from which the page makes its
// controls: an option that lands in the table gets its control without a
// change to the page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* GranulonOptionTable() {
    static const std::string json = [] {
        std::string out = "[";
        for (const granulon::cli::TOptionRow& row : granulon::cli::OptionTable()) {
            if (out.size() > 1) out += ',';
            const char shortName[2] = {row.Short, 0};
            const std::string completion = row.Values.CompletionWords();
            out += "{\"long\":" + JsonString(row.Long) + ",\"short\":" + JsonString(row.Short ? shortName : nullptr) +
                   ",\"argument\":" + JsonString(row.Argument) +
                   ",\"group\":" + std::to_string(static_cast<int>(row.Group)) + ",\"help\":" + JsonString(row.HelpText().c_str()) +
                   ",\"shapesTheBytes\":" + (row.ShapesTheBytes ? "true" : "false") +
                   ",\"completion\":" + JsonString(completion.empty() ? nullptr : completion.c_str()) + '}';
        }
        return out + ']';
    }();
    return json.c_str();
}
