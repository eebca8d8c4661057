/*
 * Reads packed picture files back into gray levels, from a raw .bin, from a C header or from an
 * LVGL image. Each decoder checks sizes against the layout or the image's header before it
 * unpacks, and reports a mismatch as an exception. A C header is first turned into the bytes its
 * .bin would have, so the checks and the unpacking after that are the same for both. The two
 * decoders that unpack into further buffers reserve memory for them first.
 */
#include "BinDecoding.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "ByteSource.h"
#include "CArrays.h"
#include "CheckedSize.h"
#include "Exceptions.h"
#include "Lz4Block.h"
#include "MemoryBudget.h"
#include "OutputFormats.h"
#include "Picture.h"
#include "PictureSources.h"
#include "Refusals.h"
#include "Texts.h"

namespace granulon {

namespace {

// A C header is read back by its extension; standard input is always a .bin.
bool IsCHeader(const std::string& fileName) {
    const std::string extension = LowerGraphicExtension(fileName);
    return fileName != kStandardInputName && (extension == "h" || extension == "c");
}

// The bytes of the .bin that a C header written by granulon-bin holds: its
// array (named after the file, or the only array of bytes in it); for
// packed frames, the offset table first, as the .bin has it (Frames.h),
// made from the header's NAME_OFFSETS.
std::vector<std::uint8_t> HeaderBytes(const std::string& fileName, TCompression compression) {
    // arrays below owns copies of the names and values, but CArraysIn reads through a view of this
    // buffer, so file has to stay alive during that call.
    const std::vector<std::uint8_t> file = ReadAll(*OpenSource(fileName));
    const std::vector<TCArray> arrays =
        CArraysIn(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    std::string name;
    // The file's stem, made into a C identifier, is the preferred array name. CArrayBytes sets
    // name to the array it really took, and the offset table is looked up under that one.
    std::vector<std::uint8_t> bytes =
        CArrayBytes(arrays, CIdentifier(std::filesystem::path(fileName).stem().string()), name);
    if (compression != TCompression::PackBits) return bytes;
    const std::string offsetsName = name + "_OFFSETS";
    const TCArray* offsets = nullptr;
    for (const TCArray& array : arrays)
        if (array.Name == offsetsName) offsets = &array;
    // CArrayBytes checks only the array it chooses, so the table needs its own test for a missing
    // closing brace or an element that is not a number.
    if (!offsets || !offsets->Closed || !offsets->Numbers)
        throw Exception(Message("packed frames need the table %s beside the array %s", offsetsName, name));
    // The header's offsets count from the start of the array, the .bin's from the start of the
    // file, so each grows by the table's size. Offsets 0, 10 and 25 make a table of 12 bytes and
    // are written as 12, 22 and 37.
    const std::uint64_t start = 4 * std::uint64_t{offsets->Values.size()};
    std::vector<std::uint8_t> bin;
    bin.reserve(static_cast<std::size_t>(start) + bytes.size());
    for (const std::uint64_t offset : offsets->Values) {
        // Past 32 bits the .bin's check of the table refuses it as it is.
        const std::uint64_t at = offset > 0xFFFFFFFFu - start ? 0xFFFFFFFFu : start + offset;
        // Four bytes an offset, lowest first, the order in which DecodeFramesFile reads the first
        // one back: 22 becomes 16 00 00 00 in hexadecimal.
        for (int shift = 0; shift < 32; shift += 8) bin.push_back(static_cast<std::uint8_t>(at >> shift));
    }
    bin.insert(bin.end(), bytes.begin(), bytes.end());
    return bin;
}

}  // namespace

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width, int height) {
    // Comes before LayoutSize, so that the expected length is worked out only for a size the
    // layout accepts.
    CheckSize(layout, width, height);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    if (IsCHeader(fileName)) {
        const std::vector<std::uint8_t> bytes = HeaderBytes(fileName, TCompression::None);
        if (bytes.size() != expected)
            throw Exception(Plural("its array holds %s byte; %s in this layout take %s",
                                   "its array holds %s bytes; %s in this layout take %s",
                                   static_cast<unsigned long>(bytes.size()), bytes.size(), PixelsText(width, height),
                                   expected));
        return DecodeLayout(layout, width, height, bytes);
    }
    // One byte more than needed tells a longer stream from the right one.
    const std::unique_ptr<TByteSource> source = OpenSource(fileName, expected + 1);
    const std::uint64_t size = source->Size();
    if (size != expected) {
        // The stream was opened with a limit of expected + 1 bytes, so its size here does not tell
        // how long the input really is; the message says "more than" instead of giving a number.
        if (fileName == kStandardInputName && size > expected)
            throw Exception(Message("standard input holds more than %s bytes; %s in this layout take %s", expected,
                                    PixelsText(width, height), expected));
        throw Exception(Plural("the file holds %s byte; %s in this layout take %s",
                               "the file holds %s bytes; %s in this layout take %s", static_cast<unsigned long>(size),
                               size, PixelsText(width, height), expected));
    }
    return DecodeLayout(layout, width, height, ReadAll(*source));
}

std::vector<std::uint8_t> DecodeFramesFile(const std::string& fileName, const TLayout& layout, int width, int height,
                                           TCompression compression, std::size_t& count) {
    CheckSize(layout, width, height);
    const std::size_t frameBytes = LayoutSize(layout, width, height);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Both ways give the bytes in the .bin's form, with the offset table in front when the frames
    // are packed, so the code below need not know where they came from.
    const std::vector<std::uint8_t> file =
        IsCHeader(fileName) ? HeaderBytes(fileName, compression) : ReadAll(*OpenSource(fileName));
    // How many frames the file says it holds, checked before any is
    // unpacked: a packed frame of one run of 2 bytes unpacks to 128.
    const std::uint64_t firstOffset =
        file.size() >= 4 ? file[0] | (file[1] << 8) | (file[2] << 16) | (std::uint64_t{file[3]} << 24) : 0;
    // A packed file starts with one offset more than it has frames, and the first offset is the
    // table's length: 12 / 4 - 1 is 2 frames. The max keeps a first offset below 4, or a file too
    // short to have one, at 0 frames instead of wrapping around.
    const std::uint64_t said =
        compression == TCompression::None ? file.size() / frameBytes : std::max<std::uint64_t>(firstOffset / 4, 1) - 1;
    if (said > kMaxFrames)
        throw EOutOfResources(
            Message("the file holds more than %s frames of %s in this layout", kMaxFrames, PixelsText(width, height)));
    // Counts the file, the unpacked frames and their gray levels, and holds that share until the
    // function returns. Ten frames of 1024 bytes and 8192 pixels add 10 * 9216 = 92160 bytes to
    // the file's size.
    const TMemoryReservation reservation(
        CheckedPictureBytes(width, height, file.size() + said * (frameBytes + pixels)));
    std::vector<std::uint8_t> frames;
    // An empty text means that the frames were accepted; anything else becomes the exception's
    // message.
    const std::string refusal = FramesRefusalText(ReadFramesBin(file, frameBytes, compression, frames), frameBytes);
    if (!refusal.empty()) throw Exception(Message("%s (%s in this layout)", refusal, PixelsText(width, height)));
    // Counted from what was really unpacked, not from said. count is set only here, so it keeps
    // the caller's value when an exception is raised earlier.
    count = frames.size() / frameBytes;
    std::vector<std::uint8_t> gray;
    gray.reserve(count * pixels);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> one = DecodeLayout(
            layout, width, height, std::span<const std::uint8_t>(frames).subspan(i * frameBytes, frameBytes));
        // Frames are appended in file order, so frame i starts at i * pixels in the result.
        gray.insert(gray.end(), one.begin(), one.end());
    }
    return gray;
}

TLvglDecoded DecodeLvglFile(const std::string& fileName, TLvglVersion version, int width, int height) {
    const char* named = version == TLvglVersion::V9 ? "v9" : "v8";
    const std::vector<std::uint8_t> file = ReadAll(*OpenSource(fileName));
    // The header is read ahead of the decoding so that its size can be checked and memory reserved
    // before any data is unpacked.
    const auto header = ReadLvglHeader(file, version);
    if (!header) throw Exception(Message("not an LVGL %s image of gray levels (its header is not one)", named));
    // Only 0 for both skips the comparison; as soon as one is given, both must match the header.
    if ((width != 0 || height != 0) && (header->Width != width || header->Height != height))
        throw Exception(Message("the LVGL image holds %s, not %s", PixelsText(header->Width, header->Height),
                                PixelsText(width, height)));
    if (header->Width == 0 || header->Height == 0 || !PictureSizeAllowed(header->Width, header->Height))
        throw Exception(
            Message("the LVGL image's size is not one of a picture: %s", PixelsText(header->Width, header->Height)));
    // Both factors are widened before the multiplication, so the product is not limited to an int.
    // For 100 x 50 pixels with a stride of 100, the reservation below is 2 * 5000 + 100 = 10100
    // bytes.
    const auto pixels = static_cast<std::uint64_t>(header->Width) * static_cast<std::uint64_t>(header->Height);
    // The unpacked data (a byte a pixel at most) and the gray picture.
    const TMemoryReservation reservation(2 * pixels + header->Stride);
    TLvglDecoded decoded;
    // Each refusal listed throws, so decoded is returned only after None.
    switch (DecodeLvglImage(file, version, Lz4Decompressor(), decoded)) {
        case TLvglRefusal::None: break;
        case TLvglRefusal::NoHeader:
            throw Exception(Message("not an LVGL %s image of gray levels (its header is not one)", named));
        case TLvglRefusal::Compression: throw Exception(Tr("the LVGL image's compressed data is damaged"));
        case TLvglRefusal::NoLz4:
            throw Exception(Tr("the LVGL image is LZ4-compressed: this granulon-bin is built without LZ4"));
        case TLvglRefusal::Length:
            throw Exception(Message("the LVGL image's data is not the length its header gives for %s",
                                    PixelsText(header->Width, header->Height)));
    }
    return decoded;
}

}  // namespace granulon
