/*
 * Brings pictures decoded by the readers under test and by ImageMagick or Pillow to one form,
 * packed blue-green-red bytes without row padding, so that tests can compare them byte by byte.
 * The batch functions write the inputs into a scratch folder, run one shell command and read back
 * out0.rgb, out1.rgb and so on, so results pair with inputs by index. An absent output becomes
 * empty bytes.
 */
#include "ReaderTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Exceptions.h"

namespace granulon::test {

// Grows row by row, so that a forged size costs only the rows read before
// the refusal.
Bytes ReadAllRows(TPictureRows& rows) {
    Bytes row(3 * static_cast<std::size_t>(rows.Width())), bgr;
    for (int y = 0; y < rows.Height(); ++y) {
        rows.ReadRow(row.data());
        bgr.insert(bgr.end(), row.begin(), row.end());
    }
    return bgr;
}

Bytes Decode(OpenRows open, const Bytes& file) {
    auto rows = open(MemorySource(file));
    return ReadAllRows(*rows);
}

namespace {

// Reads the red-green-blue file a tool wrote, as blue-green-red; empty when
// there is none.
Bytes RgbFileAsBgr(const std::filesystem::path& path) {
    // Empty bytes then differ in size from a real picture, which WorstDifference reports as 1000.
    if (!std::filesystem::exists(path)) return {};
    Bytes rgb = ReadBytes(path);
    // Adding 2 to i, rather than subtracting it from the unsigned size, keeps an empty file from
    // wrapping around. Of 7 bytes, the triples at 0 and 3 are swapped and the last byte stays.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

std::vector<Bytes> ReadOutputs(const ScratchFolder& folder, std::size_t count) {
    std::vector<Bytes> outputs;
    for (std::size_t i = 0; i < count; ++i) outputs.push_back(RgbFileAsBgr(folder.Path() / Text("out", i, ".rgb")));
    return outputs;
}

void WriteInputs(const ScratchFolder& folder, const std::vector<OutsideDecode>& decodes) {
    for (std::size_t i = 0; i < decodes.size(); ++i) {
        WriteBytes(folder.Path() / decodes[i].name, decodes[i].file);
        // Without this, a decoder that fails would leave the output of an earlier batch in the
        // same folder to be taken for its own.
        std::filesystem::remove(folder.Path() / Text("out", i, ".rgb"));
    }
}

}  // namespace

std::vector<Bytes> ImageMagickBgr(const ScratchFolder& folder, const std::vector<OutsideDecode>& decodes) {
    WriteInputs(folder, decodes);
    std::string command = Text("cd '", folder.Path().string(), "'");
    // The semicolons let later conversions run after one fails. The name is quoted and must hold
    // no single quote; the options are not, so that the shell splits them into words.
    for (std::size_t i = 0; i < decodes.size(); ++i)
        command += Text("; convert '", decodes[i].name, "' ", decodes[i].how,
                        " -background white -alpha remove -alpha off -depth 8 rgb:out", i, ".rgb");
    Shell(command);
    return ReadOutputs(folder, decodes.size());
}

Bytes ImageMagickBgr(const ScratchFolder& folder, const Bytes& file, const std::string& name,
                     const std::string& options) {
    return ImageMagickBgr(folder, {{name, file, options}}).front();
}

std::vector<Bytes> PillowBgr(const ScratchFolder& folder, const std::vector<OutsideDecode>& decodes) {
    WriteInputs(folder, decodes);
    std::string script = "from PIL import Image, ImageOps\njobs = [\n";
    // Raw triple quotes let a statement contain 'RGBA' in single quotes, but it must not end with
    // one.
    for (std::size_t i = 0; i < decodes.size(); ++i)
        script += Text("    (r'''", decodes[i].name, "''', r'''", decodes[i].how, "''', 'out", i, ".rgb'),\n");
    // Each job runs in its own dictionary, so a statement that rebinds im is seen when names['im']
    // is written. An uncaught exception ends the script, leaving later jobs without output.
    script += R"(]
for name, how, out in jobs:
    names = {'Image': Image, 'ImageOps': ImageOps, 'im': Image.open(name)}
    exec(how, names)
    open(out, 'wb').write(names['im'].convert('RGB').tobytes())
)";
    WriteBytes(folder.Path() / "decode.py", ToBytes(script));
    // Debian's Python, which has Debian's Pillow, whatever else is first on the path.
    Shell(Text("cd '", folder.Path().string(), "' && /usr/bin/python3 decode.py"));
    return ReadOutputs(folder, decodes.size());
}

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    if (at < bytes.size()) bytes[at] = value;
    return bytes;
}

int WorstDifference(const Bytes& a, const Bytes& b) {
    // Byte differences reach 255 at most, so 1000 exceeds any tolerance on them.
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

void ExpectRefusals(OpenRows open, const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Decode(open, c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            // Stops before a null message reaches rfind; being fatal, it also skips the remaining
            // cases.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(c.message, nullptr) << e.what();
        }
    }
}

}  // namespace granulon::test
