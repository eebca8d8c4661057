// TPicture: the loader chosen by extension, its messages, and a failed load
// leaving the previous picture in place. Icons and metafiles: header checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "Icon.h"
#include "Metafile.h"
#include "Picture.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

// A 2 x 1 24-bit bitmap: red, then green.
Bytes SmallBmp() {
    BmpFields s;
    s.width = 2;
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Two of them take 6 bytes, and 2
    // zeros pad the row to a multiple of four.
    s.pixels = {0, 0, 255, 0, 255, 0, 0, 0};
    return BuildBmp(s);
}

// Turns the outcome of a load into text, so that one comparison covers both the message and an
// unexpected success, which shows up as "(loaded)". An exception of another type passes through
// and fails the test.
std::string MessageOfLoad(TPicture& picture, const std::string& fileName, TOtherPictureReader others = nullptr) {
    try {
        picture.LoadFromFile(fileName, others);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(loaded)";
}

// ---------------------------------------------------------------- extensions

TEST(GraphicExtension, TextAfterTheLastDotOfTheName) {
    // A backslash separates folders on Windows only.
#ifdef _WIN32
    const char* const afterBackslash = "";
#else
    // Elsewhere a backslash is an ordinary character of the name, so everything after the last dot
    // counts, backslash included.
    const char* const afterBackslash = "c\\name";
#endif
    // A dot in a folder's name doesn't count, and a leading dot does: ".bmp" is all extension. No
    // dot and a final dot give the same empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"picture.bmp", "bmp"},
        {"/a/b/Picture.BMP", "BMP"},
        {"archive.tar.bmp", "bmp"},
        {"/dir.d/file", ""},
        {"file", ""},
        {"file.", ""},
        {".bmp", "bmp"},
        {"/x/.hidden.ico", "ico"},
        {"a\\b.c\\name", afterBackslash},
        {"", ""},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(GraphicExtension(name), extension) << name;
}

// A new folder and a new picture are made for each test, so nothing loaded in one is seen by the
// next.
class PictureLoad : public ::testing::Test {
protected:
    ScratchFolder folder;
    TPicture picture;
};

TEST_F(PictureLoad, UnknownExtensionRefusedBeforeOpening) {
    // None of these files exists: the extension is judged first.
    const std::pair<std::string, std::string> cases[] = {
        {folder / "photo.JPG", "Extension de fichier graphique inconnue (.JPG)"},
        {folder / "noextension", "Extension de fichier graphique inconnue (.)"},
        {folder / "trailing.", "Extension de fichier graphique inconnue (.)"},
        {folder / "dir.bmp/inside", "Extension de fichier graphique inconnue (.)"},
        {folder / "image.bmpx", "Extension de fichier graphique inconnue (.bmpx)"},
    };
    // Loaded twice, once for the text and once for the type: EInvalidGraphic rather than
    // EFOpenError shows that the extension was refused, not the missing file. The message keeps
    // the extension's case, and shows "(.)" where there is none.
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(MessageOfLoad(picture, name), message);
        EXPECT_THROW(picture.LoadFromFile(name), EInvalidGraphic);
    }
}

TEST_F(PictureLoad, ExtensionComparedWithoutRegardToCase) {
    for (const char* name : {"a.bmp", "b.BMP", "c.BmP"}) {
        WriteBytes(folder / name, SmallBmp());
        // A new picture for each name, so that a kind or width left by an earlier load can't make
        // the checks pass.
        TPicture p;
        p.LoadFromFile(folder / name);
        EXPECT_EQ(p.Kind(), TGraphicKind::Bitmap) << name;
        EXPECT_EQ(p.Width(), 2);
    }
}

TEST_F(PictureLoad, FileThatCannotBeOpenedNamesTheFullName) {
    // A folder with a known extension gets past the extension check, and has to be refused with
    // the same message as a file that doesn't exist.
    std::filesystem::create_directory(folder / "folder.bmp");
    for (const std::string& name : {folder / "missing.bmp", folder / "folder.bmp", folder / "nowhere/x.ico"}) {
        EXPECT_EQ(MessageOfLoad(picture, name), "Impossible d'ouvrir le fichier " + name);
        EXPECT_THROW(picture.LoadFromFile(name), EFOpenError);
    }
}

#ifndef _WIN32
// Opening a pipe for reading normally blocks until something opens it for writing. Nothing does
// here, so a loader that simply opened the name would hang the test instead of failing it.
TEST_F(PictureLoad, NamedPipeIsRefusedWithoutWaiting) {
    const std::string name = folder / "pipe.bmp";
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    EXPECT_EQ(MessageOfLoad(picture, name), "Impossible d'ouvrir le fichier " + name);
}
#endif

// No bytes at all is accepted for a bitmap, and the kind is still set. Three bytes are refused in
// the next tests, and an empty icon or metafile is a read error.
TEST_F(PictureLoad, ZeroByteBitmapGivesAnEmptyPicture) {
    WriteBytes(folder / "empty.bmp", {});
    picture.LoadFromFile(folder / "empty.bmp");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Bitmap);
    EXPECT_TRUE(picture.Bitmap().Empty());
}

TEST_F(PictureLoad, BitmapPixelsAndIdentity) {
    // Taken before the load, which must fill this same object: a caller's reference has to stay
    // valid across loads.
    TBitmap& before = picture.Bitmap();
    WriteBytes(folder / "small.bmp", SmallBmp());
    picture.LoadFromFile(folder / "small.bmp");
    TBitmap& after = picture.Bitmap();
    EXPECT_EQ(&before, &after) << "the picture's bitmap is one object for its whole life";
    EXPECT_EQ(after.Width(), 2);
    EXPECT_EQ(after.Height(), 1);
    EXPECT_EQ(after.PixelColor(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(after.PixelColor(1, 0), Rgb(0, 255, 0));
}

// A load that fails at any stage leaves the previous picture as it was.
TEST_F(PictureLoad, FailedLoadKeepsThePreviousPicture) {
    WriteBytes(folder / "good.bmp", SmallBmp());
    // The failures below come at different points: a spoilt signature, a header that stops after
    // three bytes, a missing file, an unknown extension, and an icon whose reserved word reads
    // 0x0201 instead of 0.
    Bytes bad = SmallBmp();
    bad[0] = 'X';
    WriteBytes(folder / "bad.bmp", bad);
    WriteBytes(folder / "short.bmp", Bytes{'B', 'M', 1});
    WriteBytes(folder / "bad.ico", Bytes{1, 2, 3, 4, 5, 6, 7});

    picture.LoadFromFile(folder / "good.bmp");
    for (const std::string& name : {folder / "bad.bmp", folder / "short.bmp", folder / "missing.bmp",
                                    folder / "picture.png", folder / "bad.ico"}) {
        EXPECT_THROW(picture.LoadFromFile(name), Exception) << name;
        EXPECT_EQ(picture.Kind(), TGraphicKind::Bitmap);
        ASSERT_EQ(picture.Width(), 2);
        // The green pixel shows that the old pixels survived, not just the old size.
        EXPECT_EQ(picture.Bitmap().PixelColor(1, 0), Rgb(0, 255, 0));
    }
}

// ---------------------------------------------------------------- icons

Bytes IconFile(std::uint16_t type, std::uint16_t count, std::uint8_t width, std::uint8_t height,
               std::function<void(Bytes&)> change = {}) {
    Bytes out;
    PutU16(out, 0);
    PutU16(out, type);
    PutU16(out, count);
    // 56 bytes whatever width and height the entry states. A real 32 x 32 image would need more,
    // so the valid cases also show that CheckIcon does not measure the pixel data.
    const std::uint32_t imageSize = 40 + 8 + 4 + 4;  // header, palette, one row, one mask row
    for (unsigned i = 0; i < count; ++i) {
        // Width and height have one byte each in the directory, then come the colour count and a
        // reserved zero. Each entry takes 16 bytes.
        out.insert(out.end(), {width, height, 2, 0});
        PutU16(out, 1);
        PutU16(out, 1);
        PutU32(out, imageSize);
        // Images follow the 6-byte header and the whole directory. One image starts at 6 + 16 =
        // 22; with two, they start at 38 and 38 + 56 = 94.
        PutU32(out, static_cast<std::uint32_t>(6 + 16 * count + i * imageSize));
    }
    for (unsigned i = 0; i < count; ++i) {
        // Of each image only the DIB header's first field, its own size of 40, is filled in; the
        // other 52 bytes stay zero.
        PutU32(out, 40);
        out.resize(out.size() + imageSize - 4, 0);
    }
    // The change is applied to the finished file, so callers use fixed offsets. With one image, 14
    // is the entry's size field, 18 its offset field and 22 the image's first byte.
    if (change) change(out);
    return out;
}

TEST(IconCheck, ValidIconsGiveTheFirstEntrysSize) {
    EXPECT_EQ(CheckIcon(IconFile(1, 1, 32, 32)), (TGraphicSize{32, 32}));
    EXPECT_EQ(CheckIcon(IconFile(1, 2, 16, 48)), (TGraphicSize{16, 48}));
    // A byte can't hold 256, so the format writes it as 0.
    EXPECT_EQ(CheckIcon(IconFile(1, 1, 0, 0)), (TGraphicSize{256, 256}));
    // An entry holding a PNG stream instead of a DIB.
    const Bytes png = IconFile(1, 1, 64, 64, [](Bytes& b) {
        // The signature overwrites the DIB header's size field, so the image can pass only by
        // being recognised as PNG.
        const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::copy(signature.begin(), signature.end(), b.begin() + 22);
    });
    EXPECT_EQ(CheckIcon(png), (TGraphicSize{64, 64}));
}

struct BadFile {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits or underscores.
    const char* name;
    // Called inside the test, so the bytes are not built while the global tables are being
    // initialised.
    std::function<Bytes()> file;
    const char* message;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// A file that ends before its directory does is a read error; one that is complete but
// inconsistent is an incorrect icon. Two entries need 38 bytes, so 30 cut the directory short.
// Losing one byte of 78 leaves the image ending past the file. In the wrap-around case offset 22
// plus size 0xFFFFFFF0 is 6 in 32-bit arithmetic, which would look as if it fitted; the sum has to
// be made wider or avoided.
const BadFile kBadIcons[] = {
    {"Empty", [] { return Bytes{}; }, "Erreur de lecture du flux"},
    {"DirectoryCutShort", [] { return Truncated(IconFile(1, 2, 32, 32), 30); }, "Erreur de lecture du flux"},
    {"ReservedNotZero", [] { return IconFile(1, 1, 32, 32, [](Bytes& b) { b[0] = 1; }); }, "Icône incorrecte"},
    {"Cursor", [] { return IconFile(2, 1, 32, 32); }, "Icône incorrecte"},
    {"NoImages", [] { return IconFile(1, 0, 32, 32); }, "Icône incorrecte"},
    {"ImageBeyondTheFile", [] { return IconFile(1, 1, 32, 32, [](Bytes& b) { b.pop_back(); }); }, "Icône incorrecte"},
    {"OffsetInsideTheDirectory", [] { return IconFile(1, 1, 32, 32, [](Bytes& b) { PutU32At(b, 18, 4); }); },
     "Icône incorrecte"},
    {"OffsetAndSizeWrapAround", [] { return IconFile(1, 1, 32, 32, [](Bytes& b) { PutU32At(b, 14, 0xFFFFFFF0); }); },
     "Icône incorrecte"},
    {"NotADibNorPng", [] { return IconFile(1, 1, 32, 32, [](Bytes& b) { PutU32At(b, 22, 20); }); }, "Icône incorrecte"},
    {"ABitmapFile", [] { return SmallBmp(); }, "Icône incorrecte"},
};

class IconRefusal : public ::testing::TestWithParam<BadFile> {};

TEST_P(IconRefusal, RaisesTheMessage) {
    try {
        CheckIcon(GetParam().file());
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconRefusal, ::testing::ValuesIn(kBadIcons),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- metafiles

// A placeable Windows metafile: bounds in units of 1/inch, then the
// standard 18-byte header and an end record.
Bytes PlaceableWmf(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::uint16_t inch,
                   std::function<void(Bytes&)> change = {}) {
    Bytes out;
    PutU32(out, 0x9AC6CDD7);
    PutU16(out, 0);
    // The cast keeps the two's complement bits of negative bounds: -100 is written as 0xFF9C.
    for (const auto v : {left, top, right, bottom}) PutU16(out, static_cast<std::uint16_t>(v));
    PutU16(out, inch);
    PutU32(out, 0);
    // The checksum is the exclusive or of the ten 16-bit words before it. It lands at offset 20,
    // so the standard header starts at 22.
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
        checksum = static_cast<std::uint16_t>(checksum ^ (out[i] | (out[i + 1] << 8)));
    PutU16(out, checksum);
    PutU16(out, 1);       // on disk
    PutU16(out, 9);       // header words
    PutU16(out, 0x0300);  // version
    // The header's 9 words and the end record's 3 make 12.
    PutU32(out, 12);      // size in words
    PutU16(out, 0);
    PutU32(out, 3);
    PutU16(out, 0);
    PutU32(out, 3);  // end record
    PutU16(out, 0);
    // Runs after the checksum is computed. A change from offset 22 on leaves the checksum right,
    // so such a case is refused for its own reason and not for the checksum.
    if (change) change(out);
    return out;
}

// The frame starts at 0, 0 and is given in hundredths of a millimetre. The header record fills 88
// bytes, with its size at offset 4 and the signature at 40, and a 20-byte end record follows.
Bytes Enhanced(std::int32_t frameRight, std::int32_t frameBottom, std::function<void(Bytes&)> change = {}) {
    Bytes out;
    PutU32(out, 1);                              // EMR_HEADER
    PutU32(out, 88);                             // record size
    for (int i = 0; i < 4; ++i) PutU32(out, 0);  // bounds
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(frameRight));
    PutU32(out, static_cast<std::uint32_t>(frameBottom));
    PutU32(out, 0x464D4520);
    PutU32(out, 0x10000);
    PutU32(out, 88 + 20);
    PutU32(out, 2);
    PutU16(out, 1);
    PutU16(out, 0);
    for (int i = 0; i < 3; ++i) PutU32(out, 0);
    // The device's size in pixels, then in millimetres: 508 mm is 20 inches, so 1920 pixels make
    // 96 per inch.
    for (const std::uint32_t v : {1920u, 1080u, 508u, 286u}) PutU32(out, v);
    PutU32(out, 14);  // EMR_EOF
    PutU32(out, 20);
    for (int i = 0; i < 3; ++i) PutU32(out, 0);
    if (change) change(out);
    return out;
}

TEST(MetafileCheck, ValidMetafilesGiveTheirSizeAt96PixelsPerInch) {
    // 1440 units at 1440 per inch are one inch, so 96 pixels, and 720 are 48. Below, bounds from
    // -100 to 100 span 200 units at 96 per inch. An enhanced frame of 2540 is 25.4 mm, again one
    // inch.
    EXPECT_EQ(CheckMetafile(PlaceableWmf(0, 0, 1440, 720, 1440)), (TGraphicSize{96, 48}));
    EXPECT_EQ(CheckMetafile(PlaceableWmf(-100, -50, 100, 50, 96)), (TGraphicSize{200, 100}));
    EXPECT_EQ(CheckMetafile(Enhanced(2540, 5080)), (TGraphicSize{96, 192}));
    // Without its placeable header a Windows metafile states no size.
    Bytes plain = PlaceableWmf(0, 0, 10, 10, 96);
    // Drops the 22 bytes of the placeable header and leaves the standard one at the front.
    plain.erase(plain.begin(), plain.begin() + 22);
    EXPECT_EQ(CheckMetafile(plain), (TGraphicSize{0, 0}));
}

// As with icons, a file too short for its headers is a read error and wrong contents are an
// incorrect metafile. The placeable file has 46 bytes, and 30 end inside its standard header; 60
// end inside the enhanced header's 88. Zero units per inch would mean dividing by zero, and bounds
// from 10 to 10 have no width.
const BadFile kBadMetafiles[] = {
    {"Empty", [] { return Bytes{}; }, "Erreur de lecture du flux"},
    {"PlaceableCutShort", [] { return Truncated(PlaceableWmf(0, 0, 10, 10, 96), 30); }, "Erreur de lecture du flux"},
    {"EnhancedCutShort", [] { return Truncated(Enhanced(100, 100), 60); }, "Erreur de lecture du flux"},
    {"WrongChecksum", [] { return PlaceableWmf(0, 0, 10, 10, 96, [](Bytes& b) { b[20] ^= 1; }); },
     "Métafichier incorrect"},
    {"ZeroUnitsPerInch", [] { return PlaceableWmf(0, 0, 10, 10, 0); }, "Métafichier incorrect"},
    {"EmptyBounds", [] { return PlaceableWmf(10, 0, 10, 10, 96); }, "Métafichier incorrect"},
    {"BadHeaderAfterPlaceable", [] { return PlaceableWmf(0, 0, 10, 10, 96, [](Bytes& b) { b[24] = 7; }); },
     "Métafichier incorrect"},
    {"BadVersion",
     [] {
         // Turns the version word at offset 26, four bytes into the standard header, from 0x0300
         // into 0x0202.
         return PlaceableWmf(0, 0, 10, 10, 96, [](Bytes& b) {
             b[26] = 0x02;
             b[27] = 0x02;
         });
     },
     "Métafichier incorrect"},
    {"EnhancedWithoutSignature", [] { return Enhanced(100, 100, [](Bytes& b) { b[40] = 'X'; }); },
     "Métafichier incorrect"},
    {"EnhancedRecordLongerThanFile", [] { return Enhanced(100, 100, [](Bytes& b) { PutU32At(b, 4, 100000); }); },
     "Métafichier incorrect"},
    {"EnhancedNegativeFrame", [] { return Enhanced(-100, 100); }, "Métafichier incorrect"},
    {"ABitmapFile", [] { return SmallBmp(); }, "Métafichier incorrect"},
};

class MetafileRefusal : public ::testing::TestWithParam<BadFile> {};

TEST_P(MetafileRefusal, RaisesTheMessage) {
    try {
        CheckMetafile(GetParam().file());
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Metafiles, MetafileRefusal, ::testing::ValuesIn(kBadMetafiles),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- other kinds in a picture

TEST_F(PictureLoad, IconsAndMetafilesLoadWithTheirSize) {
    WriteBytes(folder / "app.ico", IconFile(1, 1, 32, 32));
    WriteBytes(folder / "drawing.WMF", PlaceableWmf(0, 0, 960, 480, 96));
    WriteBytes(folder / "drawing.emf", Enhanced(2540, 2540));
    // Enhanced contents under the other metafile extension: the file's bytes decide which of the
    // two formats is read.
    WriteBytes(folder / "enhanced-named.wmf", Enhanced(2540, 2540));

    picture.LoadFromFile(folder / "app.ico");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Icon);
    EXPECT_EQ(picture.Width(), 32);
    // HasBitmap() is the way to ask without changing anything; Bitmap() would replace the icon
    // with an empty bitmap.
    EXPECT_FALSE(picture.HasBitmap());

    picture.LoadFromFile(folder / "drawing.WMF");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Metafile);
    EXPECT_EQ(picture.Width(), 960);
    EXPECT_EQ(picture.Height(), 480);

    picture.LoadFromFile(folder / "drawing.emf");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Metafile);
    EXPECT_EQ(picture.Width(), 96);

    picture.LoadFromFile(folder / "enhanced-named.wmf");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Metafile);
}

TEST_F(PictureLoad, ABitmapFileNamedAsAnIconIsRefused) {
    // Between bitmap, icon and metafile the extension decides. Valid bitmap contents don't make
    // the loader fall back to its bitmap reader.
    WriteBytes(folder / "fake.ico", SmallBmp());
    WriteBytes(folder / "fake.emf", SmallBmp());
    EXPECT_EQ(MessageOfLoad(picture, folder / "fake.ico"), "Icône incorrecte");
    EXPECT_EQ(MessageOfLoad(picture, folder / "fake.emf"), "Métafichier incorrect");
    EXPECT_EQ(picture.Kind(), TGraphicKind::None);
}

TEST_F(PictureLoad, BitmapOfAnotherKindIsReplacedByAnEmptyOne) {
    WriteBytes(folder / "app.ico", IconFile(1, 1, 32, 32));
    picture.LoadFromFile(folder / "app.ico");
    // Not a plain getter: on an icon this call drops the icon and turns the picture into an empty
    // bitmap. Calling it again returns the same object.
    TBitmap& bitmap = picture.Bitmap();
    EXPECT_EQ(picture.Kind(), TGraphicKind::Bitmap);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(&picture.Bitmap(), &bitmap);
}

// ---------------------------------------------------------------- kinds of another reader

// Stands for the desktop program's reader of the other kinds: a 3 x 2
// picture for ".png", a failure for ".bad", nothing for the rest; every name
// it is asked about is noted.
std::vector<std::string> askedOthers;
// Names go into a variable that outlives the test, so a test must clear it before counting on its
// contents.
std::optional<TBitmap> StandInReader(const std::string& fileName) {
    askedOthers.push_back(fileName);
    const std::string extension = LowerGraphicExtension(fileName);
    if (extension == "bad") throw EInvalidGraphic("damaged stand-in file");
    if (extension != "png") return std::nullopt;
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    // A single marked byte in the second row, by which the tests recognise this picture later.
    bitmap.ScanLine(1)[2] = 77;
    return bitmap;
}

// The loader's own kinds never reach the other reader, even a bitmap it
// tolerates and a reader would refuse; every other extension goes there,
// and one the reader does not take either keeps the loader's message word
// for word. A failure there leaves the picture as it was, whatever it was.
TEST_F(PictureLoad, AnotherReaderTakesOnlyTheKindsTheLoaderDoesNotKnow) {
    Bytes cut = SmallBmp();
    // Four of the row's 8 bytes remain: the red pixel and one byte of the green one.
    cut.resize(cut.size() - 4);  // the last row cut short: the loader keeps what is there
    WriteBytes(folder / "cut.BMP", cut);
    WriteBytes(folder / "app.ico", IconFile(1, 1, 32, 32));
    askedOthers.clear();

    // Held across the bitmap, icon and PNG loads below, to show that even an icon in between
    // doesn't replace the object.
    TBitmap& bitmap = picture.Bitmap();
    picture.LoadFromFile(folder / "cut.BMP", StandInReader);
    EXPECT_EQ(picture.Width(), 2);
    picture.LoadFromFile(folder / "app.ico", StandInReader);
    EXPECT_EQ(picture.Kind(), TGraphicKind::Icon);
    EXPECT_TRUE(askedOthers.empty());

    // Neither needs the file to exist: the reader opens it itself.
    picture.LoadFromFile(folder / "photo.PNG", StandInReader);
    EXPECT_EQ(picture.Kind(), TGraphicKind::Bitmap);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Bitmap().ScanLine(1)[2], 77);
    EXPECT_EQ(&picture.Bitmap(), &bitmap) << "the picture's bitmap is one object for its whole life";

    for (const std::string name : {"notes.txt", "noextension", "broken.bad"}) {
        // The reader's own message comes through unchanged. The other two names get the loader's
        // message, with "(.txt)" and "(.)".
        const std::string expected = name == "broken.bad"
                                         ? "damaged stand-in file"
                                         : "Extension de fichier graphique inconnue (." + GraphicExtension(name) + ")";
        EXPECT_EQ(MessageOfLoad(picture, folder / name, StandInReader), expected);
        EXPECT_EQ(picture.Width(), 3) << name;
        EXPECT_EQ(picture.Bitmap().ScanLine(1)[2], 77) << name;
    }
    // The same failure again with an icon in place, since the rounds above only had a bitmap to
    // preserve.
    picture.LoadFromFile(folder / "app.ico", StandInReader);
    EXPECT_EQ(MessageOfLoad(picture, folder / "broken.bad", StandInReader), "damaged stand-in file");
    EXPECT_EQ(picture.Kind(), TGraphicKind::Icon);
    EXPECT_EQ(picture.Width(), 32);
    // One entry for each load that reached the reader, in order. broken.bad was loaded twice, and
    // neither cut.BMP nor app.ico appears.
    EXPECT_EQ(askedOthers, (std::vector<std::string>{folder / "photo.PNG", folder / "notes.txt", folder / "noextension",
                                                     folder / "broken.bad", folder / "broken.bad"}));
}

TEST(Picture, StartsEmpty) {
    TPicture picture;
    EXPECT_EQ(picture.Kind(), TGraphicKind::None);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_FALSE(picture.HasBitmap());
}

}  // namespace
}  // namespace granulon::test
