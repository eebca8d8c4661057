#pragma once
// What the reader tests share: reading every row, the outside decoders
// (ImageMagick, Pillow) as blue-green-red bytes, and the table of damaged
// files each reader must refuse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ByteSource.h"
#include "PictureRows.h"
#include "TestSupport.h"

namespace granulon::test {

using OpenRows = std::unique_ptr<TPictureRows> (*)(std::unique_ptr<TByteSource>);

Bytes ReadAllRows(TPictureRows& rows);
Bytes Decode(OpenRows open, const Bytes& file);

inline Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Strings and numbers appended in turn: GCC 12 warns falsely (-Wrestrict) on
// chains of operator+ that start with a literal.
template <class... Parts>
std::string Text(const Parts&... parts) {
    std::string text;
    auto add = [&text](const auto& part) {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>) text += std::to_string(part);
        else text += part;
    };
    (add(parts), ...);
    return text;
}

// A file for an outside decoder: its name in the scratch folder, its bytes,
// and how to decode it (ImageMagick: options between the input and the
// output, such as "-flatten"; Pillow: a statement that turns the opened
// picture `im` into the one to write, such as
// "im = ImageOps.exif_transpose(im)").
struct OutsideDecode {
    std::string name;
    Bytes file;
    std::string how;
};

// What ImageMagick makes of each file, laid over white, as blue-green-red
// bytes (empty when it fails). One call decodes a whole batch, which
// starts far fewer processes on a busy machine.
std::vector<Bytes> ImageMagickBgr(const ScratchFolder& folder, const std::vector<OutsideDecode>& decodes);
Bytes ImageMagickBgr(const ScratchFolder& folder, const Bytes& file, const std::string& name,
                     const std::string& options = "");

// What Pillow makes of each file, in RGB: one Python process for the batch.
std::vector<Bytes> PillowBgr(const ScratchFolder& folder, const std::vector<OutsideDecode>& decodes);

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value);

// Largest difference of two byte strings; 1000 when their sizes differ.
int WorstDifference(const Bytes& a, const Bytes& b);

// One damaged or forged file and what its reader must say.
struct RefusalCase {
    const char* what;
    Bytes bytes;
    const char* message;  // EInvalidGraphic's, its start; nullptr: EOutOfResources
};
void ExpectRefusals(OpenRows open, const std::vector<RefusalCase>& cases);

}  // namespace granulon::test
