#include "BinDecoding.h"

#include <memory>
#include <span>

#include "ByteSource.h"
#include "CheckedSize.h"
#include "Exceptions.h"
#include "Lz4Block.h"
#include "MemoryBudget.h"
#include "PictureSources.h"
#include "Refusals.h"
#include "Texts.h"

namespace granulon {

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height) {
    CheckSize(layout, width, height);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    // One byte more than needed tells a longer stream from the right one.
    const std::unique_ptr<TByteSource> source = OpenSource(fileName, expected + 1);
    const std::uint64_t size = source->Size();
    if (size != expected) {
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
    const std::vector<std::uint8_t> file = ReadAll(*OpenSource(fileName));
    std::vector<std::uint8_t> frames;
    const std::string refusal = FramesRefusalText(ReadFramesBin(file, frameBytes, compression, frames), frameBytes);
    if (!refusal.empty())
        throw Exception(Message("%s (%s in this layout)", refusal, PixelsText(width, height)));
    count = frames.size() / frameBytes;
    std::vector<std::uint8_t> gray;
    gray.reserve(count * pixels);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> one =
            DecodeLayout(layout, width, height, std::span<const std::uint8_t>(frames).subspan(i * frameBytes, frameBytes));
        gray.insert(gray.end(), one.begin(), one.end());
    }
    return gray;
}

TLvglDecoded DecodeLvglFile(const std::string& fileName, TLvglVersion version, int width, int height) {
    const char* named = version == TLvglVersion::V9 ? "v9" : "v8";
    const std::vector<std::uint8_t> file = ReadAll(*OpenSource(fileName));
    const auto header = ReadLvglHeader(file, version);
    if (!header) throw Exception(Message("not an LVGL %s image of gray levels (its header is not one)", named));
    if ((width != 0 || height != 0) && (header->Width != width || header->Height != height))
        throw Exception(Message("the LVGL image holds %s, not %s", PixelsText(header->Width, header->Height),
                                PixelsText(width, height)));
    if (header->Width == 0 || header->Height == 0 || !PictureSizeAllowed(header->Width, header->Height))
        throw Exception(Message("the LVGL image's size is not one of a picture: %s",
                                PixelsText(header->Width, header->Height)));
    const auto pixels = static_cast<std::uint64_t>(header->Width) * static_cast<std::uint64_t>(header->Height);
    // The unpacked data (a byte a pixel at most) and the gray picture.
    const TMemoryReservation reservation(2 * pixels + header->Stride);
    TLvglDecoded decoded;
    switch (DecodeLvglImage(file, version, Lz4Decompressor(), decoded)) {
        case TLvglRefusal::None: break;
        case TLvglRefusal::NoHeader:
            throw Exception(Message("not an LVGL %s image of gray levels (its header is not one)", named));
        case TLvglRefusal::Compression: throw Exception(Tr("the LVGL image's compressed data is damaged"));
        case TLvglRefusal::NoLz4: throw Exception(Tr("the LVGL image is LZ4-compressed: this granulon-bin is built without LZ4"));
        case TLvglRefusal::Length:
            throw Exception(Message("the LVGL image's data is not the length its header gives for %s",
                                    PixelsText(header->Width, header->Height)));
    }
    return decoded;
}

}  // namespace granulon
