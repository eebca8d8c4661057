// The font path of granulon-bin --font, whole: the file read, FreeType's
// glyphs, the reduction and the writer.
//   ConvertFont/ascii16: DejaVu Sans, the printable ASCII set at 16 px (goal: under 50 ms)
//   ConvertFont/glyphs/N: a generated 16-pixel BDF of N glyphs, all of them (goal: linear in N)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FontConversion.h"

namespace {

using namespace granulon;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TFontRequest Request(bool fourShades, TOutputFormat format, int size, std::string characters) {
    TFontRequest request;
    request.PixelSize = size;
    request.Characters = std::move(characters);
    request.Conversion.Levels = DefaultLevels(fourShades ? 4 : 2);
    request.Conversion.Format = format;
    request.Conversion.Description = {"bench", "bench", "", 0, 0};
    return request;
}

void Ascii16(benchmark::State& state) {
    const bool four = state.range(0) != 0;
    const TFontRequest request = Request(four, four ? TOutputFormat::Bin : TOutputFormat::CHeader, 16, "");
    for (auto _ : state) benchmark::DoNotOptimize(ConvertFontFile(kDejaVu, request).File.data());
    state.SetLabel(four ? "four shades, font table" : "black and white, GFX header");
}
BENCHMARK(Ascii16)->Name("ConvertFont/ascii16")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr char32_t kFirst = 0x4E00;  // the CJK ideographs, as a large font would hold them

// A BDF of `count` 16 x 16 glyphs from U+4E00 on, each a different pattern.
std::vector<std::uint8_t> GeneratedBdf(int count) {
    std::string text =
        "STARTFONT 2.1\nFONT -granulon-bench-medium-r-normal--16-160-75-75-c-160-iso10646-1\n"
        "SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 4\nPIXEL_SIZE 16\n"
        "FONT_ASCENT 14\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\n";
    text += "CHARS " + std::to_string(count) + "\n";
    char row[8];
    for (int i = 0; i < count; ++i) {
        text += "STARTCHAR g" + std::to_string(i) + "\nENCODING " + std::to_string(kFirst + static_cast<unsigned>(i)) +
                "\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 -2\nBITMAP\n";
        for (int y = 0; y < 16; ++y) {
            std::snprintf(row, sizeof row, "%04X\n", static_cast<unsigned>((i * 2654435761u >> (y % 16)) & 0xFFFF));
            text += row;
        }
        text += "ENDCHAR\n";
    }
    text += "ENDFONT\n";
    return {text.begin(), text.end()};
}

void Glyphs(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> font = GeneratedBdf(count);
    char range[32];
    std::snprintf(range, sizeof range, "0x%X-0x%X", static_cast<unsigned>(kFirst),
                  static_cast<unsigned>(kFirst) + static_cast<unsigned>(count) - 1);
    const TFontRequest request = Request(false, TOutputFormat::Bin, 0, range);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertFontBytes(font, request).File.data());
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(Glyphs)
    ->Name("ConvertFont/glyphs")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
