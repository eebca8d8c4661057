// The font path under libFuzzer: the bytes are a font, converted the way
// granulon-bin --font does. The first byte chooses the size, the mode, the
// layout, the format and the characters, so that every writer meets every
// font; the rest is the font file. FreeType may refuse the font with an
// Exception of one line; anything else is a finding.
//
// The seeds in fuzz/corpus/font/ are such a byte before: the BDF drawn for
// the tests (tests/platform/fonts/data/tiny.bdf); 4x6.pcf.gz of the X fonts
// (xfonts-base); 8-bit and 2-bit BDFs whose one glyph has a size and no
// pixels (once read, and converted by FreeType, through a null buffer); and
// five glyphs (space, 1, A, g, é) of DejaVu Sans with its
// hinting programs, cut out with fontTools' subsetter
//   python3 -m fontTools.subset DejaVuSans.ttf --unicodes=U+0020,U+0031,U+0041,U+0067,U+00E9
// and renamed "Granulon Seed" (name IDs 1, 3, 4, 6, 16, 17), as DejaVu's
// licence asks of a changed font.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Exceptions.h"
#include "FontConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace granulon;
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> font(data + 1, size - 1);
    TFontRequest request;
    // Small sizes keep each run fast; a bitmap font at any other size is
    // refused, which is checked too.
    const int sizes[] = {0, 6, 13, 16};
    request.PixelSize = sizes[choice & 3];
    request.Conversion.Levels = DefaultLevels((choice & 4) != 0 ? 4 : 2);
    request.Conversion.Layout.Arrangement = (choice & 8) != 0 ? TArrangement::Pages : TArrangement::Rows;
    request.Conversion.Layout.BitOrder = (choice & 16) != 0 ? TBitOrder::LsbFirst : TBitOrder::Natural;
    request.Conversion.Format = (choice & 32) != 0 ? TOutputFormat::Bin : TOutputFormat::CHeader;
    request.Characters = (choice & 64) != 0 ? "0x20-0x7E,0xA0-0x17F,0x391-0x3A9,0xFFFD" : "";
    request.Conversion.Description = {"fuzz", "fuzz", "", 0, 0};
    request.Conversion.KeepGray = true;
    try {
        ConvertFontBytes(font, request);
    } catch (const Exception& refused) {
        const std::string message = refused.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
