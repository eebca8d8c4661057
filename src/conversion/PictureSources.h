#pragma once
// Where a conversion's bytes come from: a named file or standard input, and
// the reader of the reader table that takes them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "BmpDecoder.h"  // kMaxGraphicFileBytes
#include "ByteSource.h"
#include "PictureRows.h"
#include "ReaderTable.h"

namespace granulon {

// The name that stands for standard input: its content, not an extension,
// tells the kind of picture (the signatures of the reader table).
inline constexpr const char* kStandardInputName = "-";

// A file by name, or standard input ("-"), which is read no further than a
// file would be: kMaxGraphicFileBytes for a picture, or `limit` when the
// caller knows how much it needs.
std::unique_ptr<TByteSource> OpenSource(const std::string& fileName, std::uint64_t limit = kMaxGraphicFileBytes);
// Every byte of the source; raises EReadError when fewer come than it holds.
std::vector<std::uint8_t> ReadAll(TByteSource& source);

// The file's bytes and the reader that takes them.
struct TOpenedPicture {
    const TReaderRow& Reader;
    std::unique_ptr<TByteSource> Source;
};

// Chooses the reader by content on standard input (kStandardInputName),
// else by the name's extension in any case: .bmp, .png,
// .pbm/.pgm/.ppm/.pnm, .jpg/.jpeg/.jpe/.jfif, .gif, .webp, or the loader's
// other kinds (.ico, .wmf, .emf), which convert as empty pictures once the
// loader has checked them (ReaderTable.h). Any other extension raises the
// loader's EInvalidGraphic.
TOpenedPicture OpenPicture(const std::string& fileName);

// The picture's rows as the conversions read them (the reader chosen the
// same way), before any geometry; nothing for a picture of the loader's
// other kinds, which convert as empty pictures once checked.
std::unique_ptr<TPictureRows> OpenPictureRows(const std::string& fileName, const TReadOptions& options);

// The desktop program's reader of the kinds its loader leaves to this table
// (TOtherPictureReader): the named file's picture whole, as a 24-bit bitmap
// of the very rows granulon-bin converts without options (a JPEG upright by
// its EXIF orientation, transparency over white, an animation's first
// frame), so that Make BIN File writes granulon-bin's bytes. Nothing for an
// extension that no reader with pixels takes; a name is never standard input.
std::optional<TBitmap> ReadWholePicture(const std::string& fileName);

}  // namespace granulon
