// granulon-bin's C headers on a small board: built for the Arduino Uno's
// ATmega328P with Debian's avr-gcc and avr-libc, every array stays in flash
// (PROGMEM), where Adafruit GFX's drawBitmap(), drawXBitmap() and setFont()
// read it through pgm_read_byte(), and holds there the bytes of the .bin.
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "PictureBuilders.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

const std::string kTinyFont = GRANULON_FONT_TEST_DATA "/tiny.bdf";

std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

struct Symbol {
    std::string section;
    std::size_t address = 0, size = 0;
};

// avr-objdump -t's lines "ADDRESS FLAGS SECTION\tSIZE NAME", by name.
std::map<std::string, Symbol> Symbols(const std::string& table) {
    std::map<std::string, Symbol> symbols;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab < 9) continue;
        std::istringstream before(line.substr(0, tab)), after(line.substr(tab + 1));
        std::string address, word, section, size, name;
        before >> address;
        while (before >> word) section = word;
        after >> size;
        std::getline(after >> std::ws, name);
        if (address.find_first_not_of("0123456789abcdef") != std::string::npos ||
            size.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        symbols[name] = {section, std::stoul(address, nullptr, 16), std::stoul(size, nullptr, 16)};
    }
    return symbols;
}

class BoardHeaders : public ScratchTest {
protected:
    void Succeed(const Args& args) const {
        const RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(args) << "\n" << run.err;
    }
};

// A picture for drawBitmap() (rows padded, any width) and for
// drawXBitmap(), plain and PackBits-packed frames of an animation, a GFX
// font for setFont() and a font table, all in one program, as C99 and as
// C++11 with every warning an error, each header included twice: for the
// board every array is in .text (the flash), none in .data (the RAM it
// would be copied into at start), and holds the .bin's bytes there (packed
// frames: the .bin's frames after its offsets, and the offsets less the
// table's size as 16-bit numbers; the delays as 16-bit numbers); for the
// computer the same program compiles as clean and runs.
TEST_F(BoardHeaders, OnAvrEveryArrayIsInFlashHoldingTheBinBytes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    WriteBmp("logo.bmp", NoiseBitmap(13, 7, 5));
    GifFields gif;
    gif.screenWidth = 16;
    gif.screenHeight = 8;
    gif.colours = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    for (const int centiseconds : {4, 9, 30}) {
        GifFrameFields& frame = gif.frames.emplace_back();
        frame.width = 16;
        frame.height = 8;
        frame.delayCentiseconds = centiseconds;
        for (int p = 0; p < 16 * 8; ++p)
            frame.indices.push_back(static_cast<std::uint8_t>(p / (centiseconds % 7 + 1) % 3));
    }
    WriteBytes("anim.gif", BuildGif(gif));
    WriteBytes("tiny.bdf", test::ReadBytes(std::filesystem::path(kTinyFont)));

    // The packed frames' offsets as the board stores its unsigned short table.
    auto offsets = [](const Bytes& bin) {
        const std::uint32_t start = Little32(bin, 0);
        Bytes table;
        for (std::size_t at = 0; at < start; at += 4) {
            const std::uint32_t offset = Little32(bin, at) - start;
            table.insert(table.end(), {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)});
        }
        return table;
    };
    auto afterOffsets = [](const Bytes& bin) { return Bytes(bin.begin() + Little32(bin, 0), bin.end()); };
    auto whole = [](const Bytes& bin) { return bin; };
    auto delays = [](const Bytes&) { return Bytes{40, 0, 90, 0, 0x2C, 0x01}; };  // 40, 90 and 300 ms
    using Expected = std::function<Bytes(const Bytes&)>;
    const struct {
        std::string name;
        Args args;
        std::vector<std::pair<std::string, Expected>> arrays;  // no function: in flash, bytes unchecked
    } cases[] = {
        {"logo", {"--target", "adafruit-gfx", "logo.bmp"}, {{"logo", whole}}},
        {"xlogo", {"--target", "xbm", "logo.bmp"}, {{"xlogo", whole}}},
        {"anim", {"--frames", "anim.gif"}, {{"anim", whole}, {"anim_DELAYS_MS", delays}}},
        {"packed",
         {"--frames", "--compress", "packbits", "--bw", "anim.gif"},
         {{"packed", afterOffsets}, {"packed_OFFSETS", offsets}, {"packed_DELAYS_MS", delays}}},
        {"gfx", {"--font", "tiny.bdf", "--bw"}, {{"gfxBitmaps", nullptr}, {"gfxGlyphs", nullptr}, {"gfx", nullptr}}},
        {"table", {"--font", "tiny.bdf", "--pages", "--lsb-first"}, {{"table", whole}}},
    };
    std::string program;
    std::string reads;
    for (const auto& c : cases) {
        Succeed(Joined({c.args, {"-o", c.name + ".bin"}}));
        Succeed(Joined({c.args, {"--format", "c", "-o", c.name + ".h"}}));
        program += "#include \"" + c.name + ".h\"\n#include \"" + c.name + ".h\"\n";
        for (const auto& array : c.arrays)
            reads += "    sink ^= pgm_read_byte((const unsigned char *)&" + array.first + ");\n";
    }
    program +=
        "#ifndef pgm_read_byte\n#define pgm_read_byte(address) (*(address))\n#endif\n"
        "volatile unsigned char sink;\n"
        "int main(void) {\n" +
        reads + "    return 0;\n}\n";
    WriteBytes("main.c", ToBytes(program));

    for (const char* compiler : {"avr-gcc -std=c99", "avr-g++ -x c++ -std=c++11"}) {
        SCOPED_TRACE(compiler);
        ASSERT_EQ(ShellHere(std::string(compiler) +
                            " -mmcu=atmega328p -Os -Wall -Wextra -Werror -pedantic main.c -o main.elf 2> errors && "
                            "avr-objdump -t -C main.elf > symbols && avr-objcopy -O binary -j .text main.elf flash"),
                  0)
            << Text(ReadBytes("errors"));
        const std::map<std::string, Symbol> symbols = Symbols(Text(ReadBytes("symbols")));
        const Bytes flash = ReadBytes("flash");
        for (const auto& c : cases)
            for (const auto& [name, expected] : c.arrays) {
                SCOPED_TRACE(name);
                const auto found = symbols.find(name);
                ASSERT_NE(found, symbols.end()) << Text(ReadBytes("symbols"));
                const Symbol& symbol = found->second;
                EXPECT_EQ(symbol.section, ".text");
                if (!expected) continue;
                ASSERT_LE(symbol.address + symbol.size, flash.size());
                EXPECT_EQ(Bytes(flash.begin() + static_cast<std::ptrdiff_t>(symbol.address),
                                flash.begin() + static_cast<std::ptrdiff_t>(symbol.address + symbol.size)),
                          expected(ReadBytes(c.name + ".bin")));
            }
    }
    for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++11"}) {
        SCOPED_TRACE(compiler);
        EXPECT_EQ(
            ShellHere(std::string(compiler) + " -Wall -Wextra -Werror -pedantic main.c -o main 2> errors && ./main"), 0)
            << Text(ReadBytes("errors"));
    }
}

}  // namespace
}  // namespace granulon::test
