#pragma once
// TPicture: what a picture pane holds, loaded from a file whose extension
// chooses the kind: "bmp" a bitmap, "ico" an icon, "wmf"/"emf" a metafile,
// and any other kind the caller's reader takes (the desktop program's: the
// reader table's PNG, netpbm, JPEG, GIF and WebP), as a bitmap.
#include <memory>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "ByteSource.h"
#include "Icon.h"

namespace granulon {

enum class TGraphicKind { None, Bitmap, Icon, Metafile };

// A reader of the kinds the loader does not know itself: the named file's
// picture whole as a bitmap, raising the reader's messages; nothing when the
// name's extension is not one it takes.
using TOtherPictureReader = std::optional<TBitmap> (*)(const std::string& fileName);

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Either replaces the picture or raises an Exception with the loader's
    // message and leaves the previous picture in place. A name whose
    // extension is none of the loader's own goes to `others` when given; the
    // loader's refusal of an unknown extension stands for what it does not
    // take either.
    void LoadFromFile(const std::string& fileName, TOtherPictureReader others = nullptr);

    TGraphicKind Kind() const { return kind_; }
    bool HasBitmap() const { return kind_ == TGraphicKind::Bitmap; }

    // The bitmap this picture holds, the same object on every call. When the
    // picture is empty or of another kind, an empty bitmap takes its place.
    TBitmap& Bitmap();

    int Width() const;
    int Height() const;

private:
    TGraphicKind kind_ = TGraphicKind::None;
    TBitmap bitmap_;
    int otherWidth_ = 0, otherHeight_ = 0;  // size of an icon or metafile
};

// The kind of picture the file's extension names; raises EInvalidGraphic
// "Extension de fichier graphique inconnue (.EXT)" for any other.
TGraphicKind GraphicKindOf(const std::string& fileName);
// The same, None for an extension the loader does not know.
TGraphicKind FindGraphicKind(const std::string& fileName);

// That refusal of an extension no reader takes.
[[noreturn]] void RaiseUnknownExtension(const std::string& fileName);

// Checks an icon or a metafile as the loader does, raising its messages, and
// gives its size: these kinds have no pixels to convert.
TGraphicSize CheckOtherGraphic(TGraphicKind kind, TByteSource& file, const std::string& fileName);

// The extension as the loader sees it: the text after the last "." that
// follows the last folder separator, without the dot; empty when there is none.
std::string GraphicExtension(const std::string& fileName);

// GraphicExtension in lower case (ASCII only): how every reader chooses a
// format by extension, whatever the case of the name.
std::string LowerGraphicExtension(const std::string& fileName);

}  // namespace granulon
