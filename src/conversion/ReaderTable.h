#pragma once
// Every picture format granulon-bin reads, a row each: the extensions that
// choose it for a named file, the signature that recognises it on standard
// input, and how its rows are opened. A named file and standard input are
// dispatched through the same rows, so a new reader is one row. The desktop
// program's loader keeps its own kinds (BMP, icons, metafiles) and takes the
// others from this table (ReadWholePicture, PictureSources.h).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ByteSource.h"
#include "PictureReaders.h"
#include "PictureRows.h"

namespace granulon {

// What a reader is asked besides the bytes.
struct TReadOptions {
    bool Orient = true;  // turn a photograph upright by its EXIF orientation; false: as stored (--no-orient)
    std::uint8_t Matte = kWhiteMatte;  // the gray transparent pixels are laid over (--matte)
};

struct TReaderRow {
    std::array<std::string_view, 4> Extensions;  // lower case, without the dot; unused entries empty
    // Whether a file starting with these bytes (at most kSignatureBytes, fewer
    // when the file is shorter) is of this kind; nullptr: not recognised by
    // content.
    bool (*Recognises)(std::span<const std::uint8_t> start);
    const char* SignatureText;  // how the message on an unknown standard input describes the signature
    bool HasPixels;             // false: checked, then converted as an empty picture (icons, metafiles)
    // The picture's rows; nullptr for a kind without pixels once checked.
    std::unique_ptr<TPictureRows> (*Open)(std::unique_ptr<TByteSource> source, const std::string& fileName,
                                          const TReadOptions& options);
    // Every frame of an animation, for --frames; nullptr: a kind that holds
    // one picture (Open's).
    std::unique_ptr<TPictureFrames> (*OpenFrames)(std::unique_ptr<TByteSource> source, const TReadOptions& options);
};

inline constexpr std::size_t kSignatureBytes = 16;

std::span<const TReaderRow> ReaderTable();

// The extensions of the pictures read, as ".bmp, .png, ...".
std::string PictureExtensionsText();

// The row whose extension the name has (in any case); raises EInvalidGraphic
// naming the extensions of the pictures read for one no row takes.
const TReaderRow& ReaderByExtension(const std::string& fileName);
// The same, nullptr for an extension no row takes.
const TReaderRow* FindReaderByExtension(const std::string& fileName);

// The row whose signature the source starts with; raises EInvalidGraphic
// describing the signatures for a source of no known kind, or saying that it
// is empty.
const TReaderRow& ReaderByContent(TByteSource& source);

}  // namespace granulon
