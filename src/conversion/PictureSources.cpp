/*
 * Pairs a picture's bytes with the row of the reader table that takes them, then lets that row
 * open the picture. OpenPictureRows passes on rows still to be read, while ReadWholePicture drains
 * them into a bitmap.
 */
#include "PictureSources.h"

#include <utility>

#include "Exceptions.h"
#include "Texts.h"

namespace granulon {

std::unique_ptr<TByteSource> OpenSource(const std::string& fileName, std::uint64_t limit) {
    if (fileName == kStandardInputName) return StandardInputSource(limit);
    return OpenFileSource(fileName);
}

std::vector<std::uint8_t> ReadAll(TByteSource& source) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Size()));
    if (source.ReadAt(0, bytes) != bytes.size()) throw EReadError(Tr(kReadErrorMessage));
    return bytes;
}

TOpenedPicture OpenPicture(const std::string& fileName) {
    if (fileName == kStandardInputName) {
        std::unique_ptr<TByteSource> source = OpenSource(fileName);
        // Standard input cannot be opened a second time, so the source whose start is examined
        // here is the one handed to the reader.
        const TReaderRow& reader = ReaderByContent(*source);
        return {reader, std::move(source)};
    }
    // The extension is settled first, so an unknown one raises before the file is opened.
    const TReaderRow& reader = ReaderByExtension(fileName);
    return {reader, OpenSource(fileName)};
}

std::unique_ptr<TPictureRows> OpenPictureRows(const std::string& fileName, const TReadOptions& options) {
    TOpenedPicture opened = OpenPicture(fileName);
    return opened.Reader.Open(std::move(opened.Source), fileName, options);
}

std::optional<TBitmap> ReadWholePicture(const std::string& fileName) {
    const TReaderRow* reader = FindReaderByExtension(fileName);
    // Kinds without pixels must stop here: their Open returns nullptr, and the rows are used below
    // without a test.
    if (reader == nullptr || !reader->HasPixels) return std::nullopt;
    const std::unique_ptr<TPictureRows> rows = reader->Open(OpenFileSource(fileName), fileName, TReadOptions{});
    TBitmap picture;  // 24 bits a pixel
    picture.SetSize(rows->Width(), rows->Height());
    for (int y = 0; y < picture.Height(); ++y) rows->ReadRow(picture.ScanLine(y));
    return picture;
}

}  // namespace granulon
