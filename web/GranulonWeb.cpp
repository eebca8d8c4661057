// The page's way into granulon-bin: its whole run (options, readers,
// conversion, writers and messages) on the page's in-memory files. The
// page's script puts the picture into a fresh folder, makes it the current
// one and runs granulon-bin there on the picture's name, as a user would in
// the picture's folder.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "Choices.h"
#include "Reduction.h"
#include "Messages.h"
#include "OptionTable.h"
#include "Options.h"
#include "FrameConversion.h"
#include "Frames.h"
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
// 512 x 50 strip, 1536 bytes (three equal channels a pixel). The strip is
// drawn for 2 and 4 levels; for others it returns 0 and the page shows none.
extern "C" EMSCRIPTEN_KEEPALIVE int GranulonPreviewStrip(int levels, int p1, int p2, int p3, std::uint8_t* row) {
    if (levels != 2 && levels != 4) return 0;
    granulon::PreviewRow strip;
    granulon::FillPreviewRow(strip, levels == 4, p1, p2, p3);
    std::copy(strip.begin(), strip.end(), row);
    return 1;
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
        // Arguments that do not parse read the picture as without them: the
        // page's conversion gives their message.
        const granulon::cli::TParseResult parsed = granulon::cli::ParseOptions(std::move(arguments));
        const granulon::TReadOptions read =
            parsed.Error.empty() ? parsed.Options.Request.Read : granulon::TReadOptions{};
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

// The frames granulon-bin makes of the picture in the current folder when
// run on the arguments with --frames (the first the program's name, the
// last the picture's name), for the page to cut its preview's sheet back
// into frames and play them: as JSON, their width and height, how many of
// them its sheet lays in a row, whether they came from an animation, and
// each one's delay in milliseconds. null when the arguments do not parse or
// the picture has no frames: the page's conversion says why.
extern "C" EMSCRIPTEN_KEEPALIVE const char* GranulonFrames(const char* joined, int argumentBytes) {
    static std::string json;
    json = "null";
    try {
        std::vector<std::string> arguments = Arguments(joined, argumentBytes);
        const std::string name = arguments.back();
        const granulon::cli::TParseResult parsed = granulon::cli::ParseOptions(std::move(arguments));
        if (!parsed.Error.empty() || !parsed.Options.Frames) return json.c_str();
        const granulon::TFramesConversion converted = granulon::ConvertPictureFrames(name, parsed.Options.Request);
        const granulon::TFrameSet& frames = converted.Frames;
        if (frames.Count() == 0 || frames.Width() == 0) return json.c_str();
        std::string delays = "[";
        for (const int delay : frames.DelaysMs()) delays += (delays.size() > 1 ? "," : "") + std::to_string(delay);
        json = "{\"width\":" + std::to_string(frames.Width()) + ",\"height\":" + std::to_string(frames.Height()) +
               ",\"columns\":" + std::to_string(granulon::SheetColumns(frames.Count(), frames.Width())) +
               ",\"animated\":" + (frames.Animated() ? "true" : "false") + ",\"delays\":" + delays + "]}";
    } catch (const std::exception&) {
        json = "null";
    }
    return json.c_str();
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

// The help's groups by name, for the page to place a row's control.
const char* GroupName(granulon::cli::TOptionGroup group) {
    using enum granulon::cli::TOptionGroup;
    switch (group) {
        case Levels: return "levels";
        case Geometry: return "geometry";
        case Layout: return "layout";
        case Output: return "output";
        case Fonts: return "fonts";
        case Running: return "running";
    }
    return "";
}

// The row that chooses the number of levels, when granulon-bin has one.
const granulon::cli::TOptionRow* LevelsRow() {
    for (const granulon::cli::TOptionRow& row : granulon::cli::OptionTable())
        if (std::string_view(row.Long) == "levels" && row.Values.Choices) return &row;
    return nullptr;
}

// The options that choose the levels and their thresholds: the page's Levels
// and Contrast controls give them, not a control of their own.
bool ChoosesLevels(const granulon::cli::TOptionRow& row) {
    using enum granulon::cli::TOptionId;
    return row.Id == Bw || row.Id == Thresholds || row.Id == Threshold || &row == LevelsRow();
}

std::string JsonChoices(const std::vector<granulon::TChoiceText>& choices) {
    std::string out = "[";
    for (const granulon::TChoiceText& choice : choices) {
        if (out.size() > 1) out += ',';
        out += "{\"name\":" + JsonString(std::string(choice.Name).c_str()) +
               ",\"help\":" + JsonString(std::string(choice.Help).c_str()) +
               ",\"default\":" + (choice.Default ? "true" : "false") + '}';
    }
    return out + ']';
}

std::string JsonNumbers(const std::vector<int>& numbers) {
    std::string out = "[";
    for (const int number : numbers) out += (out.size() > 1 ? "," : "") + std::to_string(number);
    return out + ']';
}

std::string JsonWords(const std::vector<std::string>& words) {
    std::string out = "[";
    for (const std::string& word : words) out += (out.size() > 1 ? "," : "") + JsonString(word.c_str());
    return out + ']';
}

// Every number of levels the page offers: its name and words, the arguments
// that choose it, the option its thresholds go to and their defaults (none
// known: the page leaves them to granulon-bin). From the --levels row's
// choices when granulon-bin has one, else from the levels' own table
// (--bw or four shades).
std::string JsonLevels() {
    using granulon::cli::OptionRow;
    using enum granulon::cli::TOptionId;
    const granulon::cli::TOptionRow* levelsRow = LevelsRow();
    const std::vector<granulon::TChoiceText> choices =
        levelsRow ? levelsRow->Values.Choices() : granulon::ChoiceTexts(granulon::LevelChoices());
    std::string out = "[";
    for (const granulon::TChoiceText& choice : choices) {
        int count = 0;
        const std::string name(choice.Name);
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), count);
        if (error != std::errc{} || end != name.data() + name.size()) continue;
        std::vector<std::string> args;
        if (count == 2) args = {granulon::cli::Dashed(Bw)};
        else if (!choice.Default && levelsRow) args = {std::string("--") + levelsRow->Long, name};
        // The bars take 2 and 4 levels; more levels get a field of values.
        std::vector<int> thresholds;
        if (count == 2 || count == 4)
            for (const std::int32_t threshold : granulon::DefaultLevels(count).Thresholds)
                thresholds.push_back(threshold);
        if (out.size() > 1) out += ',';
        out += "{\"count\":" + std::to_string(count) + ",\"name\":" + JsonString(name.c_str()) +
               ",\"help\":" + JsonString(std::string(choice.Help).c_str()) +
               ",\"default\":" + (choice.Default ? "true" : "false") + ",\"args\":" + JsonWords(args) +
               ",\"thresholdOption\":" + JsonString(OptionRow(count == 2 ? Threshold : Thresholds).Long) +
               ",\"thresholds\":" + JsonNumbers(thresholds) + '}';
    }
    return out + ']';
}

// The levels each target implies, by its name.
std::string TargetLevels() {
    std::string out = "{";
    for (const granulon::TTarget& target : granulon::Targets()) {
        if (out.size() > 1) out += ',';
        out += JsonString(std::string(target.Name).c_str()) + ":" + std::to_string(target.Layout.Levels);
    }
    return out + '}';
}

}  // namespace

// granulon-bin's option table as JSON, from which the page makes its
// controls: an option that lands in the table gets its control without a
// change to the page. A row that chooses the levels says so, and the target's
// row gives the levels each target implies; beside the rows, the numbers of
// levels (see JsonLevels).
extern "C" EMSCRIPTEN_KEEPALIVE const char* GranulonOptionTable() {
    static const std::string json = [] {
        std::string rows = "[";
        for (const granulon::cli::TOptionRow& row : granulon::cli::OptionTable()) {
            if (rows.size() > 1) rows += ',';
            const char shortName[2] = {row.Short, 0};
            const std::string completion = row.Values.CompletionWords();
            rows += "{\"long\":" + JsonString(row.Long) + ",\"short\":" + JsonString(row.Short ? shortName : nullptr) +
                    ",\"argument\":" + JsonString(row.Argument) + ",\"group\":" + JsonString(GroupName(row.Group)) +
                    ",\"help\":" + JsonString(row.HelpText().c_str()) +
                    ",\"shapesTheBytes\":" + (row.ShapesTheBytes ? "true" : "false") +
                    ",\"choosesLevels\":" + (ChoosesLevels(row) ? "true" : "false") +
                    ",\"choices\":" + (row.Values.Choices ? JsonChoices(row.Values.Choices()) : "null") +
                    (row.Id == granulon::cli::TOptionId::Target ? ",\"levelsOfChoices\":" + TargetLevels() : "") +
                    ",\"completion\":" + JsonString(completion.empty() ? nullptr : completion.c_str()) + '}';
        }
        return "{\"options\":" + rows + "],\"levels\":" + JsonLevels() + '}';
    }();
    return json.c_str();
}
