// The main window through its menu, on the offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include "BmpWriter.h"
#include "ConversionSettings.h"
#include "Exceptions.h"
#include "Layout.h"
#include "PictureBuilders.h"
#include "PngBuilder.h"
#include "Reduction.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ProgramForms.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

namespace fs = std::filesystem;
using test::MessageBoxRecorder;
using test::ScriptedFileDialogs;

std::vector<std::uint8_t> ReadAll(const fs::path& path) { return test::ReadBytes(path); }

// The gray value of each pixel of a 24-bit bitmap's first row.
std::vector<int> FirstRowGrays(TBitmap& bitmap) {
    std::vector<int> grays;
    // A pixel takes three bytes, so pixel x starts at byte 3 * x. Only the first of the three is
    // read, which stands for the whole pixel only while the picture is gray.
    for (int x = 0; x < bitmap.Width(); ++x) grays.push_back(bitmap.ScanLine(0)[3 * x]);
    return grays;
}

// Fixture for the tests below. GoogleTest builds a fresh one for each test, and the ProgramForms
// base is constructed before the members declared here. Actions are triggered through the menu,
// dialogs are answered from a script, and message boxes end up in `boxes`, so a test reads the
// outcome from the forms, the global ConversionSettings and the scratch folder.
class MainWindowTest : public ::testing::Test, protected test::ProgramForms {
protected:
    // A picture of the worked example's eight pixels, repeated along the
    // rows and shifted by one on each row down.
    fs::path WritePicture(const std::string& name, int width, int height) {
        // With width 8 and height 1 the row is exactly the eight sample pixels in order. In a
        // taller picture row 1 starts with the second sample, row 2 with the third, and so on
        // modulo 8.
        const TBitmap bitmap =
            test::MakeBitmap(width, height, [](int x, int y) { return test::kWorkedExamplePixels[(x + y) % 8]; });
        const fs::path path = folder / name;
        SaveBitmapToFile(bitmap, path.string());
        return path;
    }

    // The script lives only for this call and holds one answer. Whatever goes wrong while opening
    // is left in `boxes` for the caller to check.
    void Open(const fs::path& path) {
        ScriptedFileDialogs dialogs({path.string()});
        Form1->Open1->Action()->trigger();
    }
    // Runs Make BIN File with the save dialog answering `chosen`.
    ScriptedFileDialogs::Run MakeBin(const fs::path& chosen) {
        ScriptedFileDialogs dialogs({chosen.string()});
        Form1->MakeBINFile1->Action()->trigger();
        // When the program never asks for a name there is no run to return, so the caller gets a
        // default one. A test that must prove no dialog appeared therefore keeps its own script
        // and looks at `runs`.
        return dialogs.runs.empty() ? ScriptedFileDialogs::Run{} : dialogs.runs.front();
    }

    // Collects over the whole test, so a test that counts boxes more than once has to clear the
    // list between steps.
    MessageBoxRecorder boxes;
    test::ScratchFolder scratch;
    // Initialised from `scratch`, and members are built in declaration order, so it must stay
    // declared after it.
    const fs::path folder = scratch.Path();
};

TEST_F(MainWindowTest, StartsInFourShadesWithBothPanesEmpty) {
    EXPECT_EQ(Form1->Caption(), "Granulon");
    EXPECT_EQ(app.MainForm(), Form1);
    EXPECT_TRUE(Form1->N4Shades1->Checked());
    EXPECT_FALSE(Form1->BlackandWhite1->Checked());
    EXPECT_TRUE(ConversionSettings.FourShades);
    EXPECT_FALSE(ConversionSettings.ImageLoaded);
    EXPECT_EQ(ConversionSettings.Threshold32, 64);
    EXPECT_EQ(ConversionSettings.Threshold21, 128);
    EXPECT_EQ(ConversionSettings.Threshold10, 192);
    EXPECT_EQ(ConversionSettings.ThresholdBW, 128);
    EXPECT_EQ(Form1->Image1->Picture().Width(), 0);
    EXPECT_EQ(Form1->Image2->Picture().Width(), 0);
    // Fatal on failure, because the next lines dereference the pointer.
    ASSERT_NE(PreviewBitmap, nullptr);
    EXPECT_EQ(PreviewBitmap->Width(), 512);
    EXPECT_EQ(PreviewBitmap->Height(), 50);
    EXPECT_EQ(PreviewBitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_FALSE(Form1->Convert1->Visible());
    EXPECT_FALSE(Form1->Image1->Stretch());
    EXPECT_TRUE(Form1->Image1->Center());

    // Before any open: the mode moves, Make BIN File does nothing at all.
    Form1->BlackandWhite1->Action()->trigger();
    EXPECT_FALSE(ConversionSettings.FourShades);
    EXPECT_TRUE(Form1->BlackandWhite1->Checked());
    EXPECT_FALSE(Form1->N4Shades1->Checked());
    // A script without answers: the empty `runs` below shows that no file dialog was even asked
    // for.
    ScriptedFileDialogs dialogs;
    Form1->MakeBINFile1->Action()->trigger();
    EXPECT_TRUE(dialogs.runs.empty());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Form1->Image2->Picture().Width(), 0);
}

TEST_F(MainWindowTest, OpeningReducesTheRightPaneAndModesReconvert) {
    const fs::path picture = WritePicture("eight.bmp", 8, 1);
    ScriptedFileDialogs dialogs({picture.string()});
    Form1->Open1->Action()->trigger();
    // Fatal on failure, since the run is indexed right after.
    ASSERT_EQ(dialogs.runs.size(), 1u);
    EXPECT_EQ(dialogs.runs[0].filter, "Bitmap (*.bmp)|*.bmp");
    EXPECT_FALSE(dialogs.runs[0].save);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ConversionSettings.ImageLoaded);
    EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), (std::vector<int>{0, 255, 128, 128, 192, 128, 192, 0}));
    // Byte 3 * 3 = 9 is the first byte of pixel 3. It is still 200 here, while the same pixel on
    // the right has become 128.
    EXPECT_EQ(Form1->Image1->Picture().Bitmap().ScanLine(0)[3 * 3], 200);  // the left pane keeps the original

    Form1->BlackandWhite1->Action()->trigger();
    EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), (std::vector<int>{0, 255, 0, 0, 255, 0, 255, 0}));
    Form1->BlackandWhite1->Action()->trigger();  // the checked mode again: same picture
    EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), (std::vector<int>{0, 255, 0, 0, 255, 0, 255, 0}));
    // Going back brings the 128 and 192 values again, which could not be recovered from a picture
    // of only 0 and 255. Each mode change must therefore start from the original in the left pane,
    // not from the reduced copy.
    Form1->N4Shades1->Action()->trigger();
    EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), (std::vector<int>{0, 255, 128, 128, 192, 128, 192, 0}));
}

TEST_F(MainWindowTest, CancellingTheOpenDialogChangesNothing) {
    // An empty optional in the script stands for a cancelled dialog, which still counts as one
    // run.
    ScriptedFileDialogs dialogs({std::nullopt});
    Form1->Open1->Action()->trigger();
    EXPECT_EQ(dialogs.runs.size(), 1u);
    EXPECT_FALSE(ConversionSettings.ImageLoaded);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindowTest, AFailedOpenKeepsBothPanesAndShowsTheErrorBox) {
    struct Case {
        std::string name;
        std::string contents;  // empty: the file is not created
        std::string message;   // as shown, full stop included
    };
    // Three different ways to fail: no file at all, an extension no reader answers to, and a known
    // extension over contents that are not a bitmap. The first message holds the full path, so the
    // table has to be built when the scratch folder is known.
    const std::vector<Case> cases = {
        {"missing.bmp", "", "Impossible d'ouvrir le fichier " + (folder / "missing.bmp").string() + "."},
        {"notes.txt", "hello", "Extension de fichier graphique inconnue (.txt)"},
        {"fake.bmp", "XX not a bitmap at all, just long enough", "Image bitmap incorrecte."},
    };
    // First with no picture open, then after a good one.
    for (bool afterGoodOpen : {false, true}) {
        if (afterGoodOpen) Open(WritePicture("good.bmp", 8, 1));
        // Taken after the good open and before the first failure. In the first round there is no
        // picture, hence no row to read, and the vector stays empty.
        const std::vector<int> reducedBefore =
            afterGoodOpen ? FirstRowGrays(Form1->Image2->Picture().Bitmap()) : std::vector<int>{};
        for (const Case& c : cases) {
            // The temporary stream is destroyed at the end of the statement, so the contents are
            // flushed and the file closed before Open reads it.
            if (!c.contents.empty()) std::ofstream(folder / c.name) << c.contents;
            boxes.boxes.clear();
            Open(folder / c.name);
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes.boxes[0].Caption, "Granulon");
            EXPECT_EQ(boxes.boxes[0].Text, c.message);
            EXPECT_EQ(boxes.boxes[0].Icon, TMessageIcon::Error);
            // False in the first round and true in the second: a failed open neither sets the flag
            // nor clears it.
            EXPECT_EQ(ConversionSettings.ImageLoaded, afterGoodOpen);
            EXPECT_EQ(Form1->Image1->Picture().Width(), afterGoodOpen ? 8 : 0);
            if (afterGoodOpen) {
                EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), reducedBefore);
            }
        }
    }
}

// A file named on the command line goes to OpenPicture from the message loop,
// through the dispatch point; it must end exactly as File > Open ends with the
// same name chosen: the same error box, the same panes, the same flag.
TEST_F(MainWindowTest, OpeningAtStartEndsAsFileOpenDoes) {
    // What a user could see after an open, in a form that can be compared whole. The defaulted
    // operator== covers every member, so a field added here joins the comparison by itself.
    struct Outcome {
        std::vector<std::string> boxes;  // caption and text
        bool loaded;
        int width;
        std::vector<int> reduced;
        bool operator==(const Outcome&) const = default;
    };
    const auto outcome = [&] {
        Outcome o{{}, ConversionSettings.ImageLoaded, Form1->Image1->Picture().Width(), {}};
        for (const TMessageBoxRequest& box : boxes.boxes) o.boxes.push_back(box.Caption + ": " + box.Text);
        // Without a picture there is no first row to read, so `reduced` stays empty after a failed
        // open.
        if (Form1->Image2->Picture().Width() > 0) o.reduced = FirstRowGrays(Form1->Image2->Picture().Bitmap());
        return o;
    };
    // Puts the program back to its starting state, so that the second way of opening cannot
    // inherit anything from the first. The settings are global and are reset on their own, besides
    // the forms being created anew, and the recorded boxes are dropped.
    const auto restart = [&] {
        app.DestroyForms();
        ResetConversionSettings();
        app.CreateForm(Form1);
        app.CreateForm(AboutBox);
        app.CreateForm(Form3);
        boxes.boxes.clear();
    };
    // missing.bmp in the list below is deliberately not written.
    std::ofstream(folder / "notes.txt") << "hello";
    std::ofstream(folder / "fake.bmp") << "XX not a bitmap at all, just long enough";
    const fs::path good = WritePicture("good.bmp", 8, 1);
    for (const fs::path& path : {good, folder / "missing.bmp", folder / "notes.txt", folder / "fake.bmp"}) {
        restart();
        Open(path);
        const Outcome byMenu = outcome();

        restart();
        bool done = false;
        // The zero timer fires only once the event loop turns, inside qWaitFor below. The lambda
        // refers to `path` and `done` by reference, so both must outlive it. `done` is set after
        // SafeCall returns, so the wait also ends for the files that fail to open.
        QTimer::singleShot(0, Form1, [&] {
            SafeCall([&] { Form1->OpenPicture(path.string()); });
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; })) << path;
        const Outcome atStart = outcome();

        // The boxes are compared on their own first, because a mismatch then prints the texts; the
        // whole comparison after it reports only true or false.
        EXPECT_EQ(atStart.boxes, byMenu.boxes) << path;
        EXPECT_TRUE(atStart == byMenu) << path;
        // Agreement alone would also hold if both ways were wrong alike, so the result is checked
        // against fixed expectations too: only the good file loads, and each of the others gives
        // exactly one box.
        EXPECT_EQ(atStart.loaded, path == good) << path;
        EXPECT_EQ(atStart.boxes.size(), path == good ? 0u : 1u) << path;
        if (path == good) {
            EXPECT_EQ(atStart.reduced, (std::vector<int>{0, 255, 128, 128, 192, 128, 192, 0}));
        }
    }
}

TEST_F(MainWindowTest, APictureTooLargeToHoldGivesAMessageNotACrash) {
    // A header claiming 40000 x 40000 pixels at 24 bits, followed by nothing.
    std::vector<std::uint8_t> header(54, 0);
    // Writes a 32-bit value least significant byte first, as bitmap headers store it: 40000 is
    // 0x9C40 and becomes 40 9C 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    // The bitmap file header takes 14 bytes and the info header 40, so pixel data would begin at
    // 54, which is also where this file ends.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    // 40000 pixels of 3 bytes make rows of 120000 bytes, and 40000 such rows come to 4,800,000,000
    // bytes, more than a 32-bit size can express.
    put32(18, 40000);
    put32(22, 40000);
    header[26] = 1;
    header[28] = 24;
    std::ofstream(folder / "huge.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    Open(folder / "huge.bmp");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Caption, "Granulon");
    // Only the presence of a text is required; its wording is left open.
    EXPECT_FALSE(boxes.boxes[0].Text.empty());
    EXPECT_FALSE(ConversionSettings.ImageLoaded);
}

// Every kind granulon-bin reads opens from File > Open as shown upright,
// and Make BIN File writes the very bytes the built granulon-bin writes
// for the same picture, mode and thresholds.
TEST_F(MainWindowTest, EveryPictureGranulonBinReadsOpensAndWritesItsBytes) {
    struct Settings {
        bool fourShades;
        int threshold32, threshold21, threshold10, thresholdBW;
        std::string arguments;
    };
    // Each row states the same choice twice, once as values for the window and once as command
    // line arguments, and the two must be kept in step. The first row passes no arguments, so it
    // also requires the tool's defaults to be four shades at 64, 128 and 192.
    const Settings settings[] = {{true, 64, 128, 192, 128, ""},
                                 {true, 40, 100, 200, 128, "--thresholds 40,100,200"},
                                 {false, 64, 128, 192, 90, "--bw --threshold 90"}};
    for (const test::NamedPicture& picture : test::PicturesOfEveryReader()) {
        SCOPED_TRACE(picture.name);
        test::WriteBytes(folder / picture.name, picture.bytes);
        Open(folder / picture.name);
        // The streamed text is evaluated only when the assertion fails, that is when at least one
        // box exists to index.
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].Text;
        ASSERT_TRUE(ConversionSettings.ImageLoaded);
        EXPECT_EQ(Form1->Image1->Picture().Width(), picture.width);
        EXPECT_EQ(Form1->Image1->Picture().Height(), picture.height);
        for (const Settings& s : settings) {
            // The thresholds go straight into the shared settings and must be in place before the
            // mode is triggered below, since triggering it converts the picture with whatever
            // values are set then.
            ConversionSettings.Threshold32 = s.threshold32;
            ConversionSettings.Threshold21 = s.threshold21;
            ConversionSettings.Threshold10 = s.threshold10;
            ConversionSettings.ThresholdBW = s.thresholdBW;
            (s.fourShades ? Form1->N4Shades1 : Form1->BlackandWhite1)->Action()->trigger();
            // Without this a file left from the previous settings could pass for the new result if
            // nothing were written.
            fs::remove(folder / "desktop.bin");
            MakeBin(folder / "desktop.bin");
            // GRANULON_BIN is a string literal joined to its neighbours by the compiler. The
            // command writes expected.bin by a relative name into the scratch folder, where it is
            // read back below.
            ASSERT_EQ(test::ShellIn(scratch, "'" GRANULON_BIN "' " + s.arguments + " -o expected.bin '" + picture.name +
                                                 "' 2>/dev/null"),
                      0)
                << s.arguments;
            const auto bytes = ReadAll(folder / "desktop.bin");
            // Two bits a pixel against one: 128 bytes and 64 bytes both stand for 512 pixels.
            EXPECT_EQ(bytes.size(), s.fourShades ? 128u : 64u) << s.arguments;
            EXPECT_EQ(bytes, ReadAll(folder / "expected.bin")) << s.arguments;
        }
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// The Open dialog offers bitmaps only, yet a name typed in it with another
// extension opens; one that neither program knows keeps the loader's words.
TEST_F(MainWindowTest, ANameTypedInTheOpenDialogOpensWhateverItsExtension) {
    // The two pictures have different widths, 24 and 40, so the width alone tells which one is
    // open. The upper-case .JPG also checks that the extension is matched without regard to case.
    test::JpegFields jpeg;
    jpeg.width = 24;
    jpeg.samples.assign(3 * 24, 90);
    test::WriteBytes(folder / "photo.JPG", test::BuildJpeg(jpeg));
    test::GifFields gif;
    gif.screenWidth = 40;
    gif.colours = {0, 0, 0};
    gif.frames = {test::GifFrameFields{0, 0, 40, 1, false, {}, std::vector<std::uint8_t>(40, 0), -1, 0, 0}};
    test::WriteBytes(folder / "anim.gif", test::BuildGif(gif));
    std::ofstream(folder / "scan.tif") << "II*";
    // Drives the real dialog instead of a scripted one. The handler has to be registered before
    // the action is triggered, because the trigger does not return until the dialog closes.
    const auto typeAndOpen = [&](const fs::path& path) {
        QStringList filters;
        // An ASSERT inside the handler leaves only the handler, not the test. This flag, set as
        // its last step, shows that the whole handler ran.
        bool typed = false;
        test::WhenModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                filters = dialog->nameFilters();
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(edit, nullptr);
                // Typed as a user types: into the focused name, which lets the
                // name offered from the last time go.
                dialog->activateWindow();
                edit->setFocus(Qt::OtherFocusReason);
                // Activation and focus arrive through the event loop, so the focus is waited for
                // rather than assumed.
                ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 30000));
                edit->setText(QString::fromStdString(path.string()));
                QTest::keyClick(edit, Qt::Key_Return);
                typed = true;
            },
            3000);
        Form1->Open1->Action()->trigger();
        EXPECT_TRUE(typed) << path;
        EXPECT_EQ(Form1->OpenDialog1->FileName(), path.string());
        EXPECT_EQ(filters, QStringList{"Bitmap (*.bmp)"});
    };
    for (const auto& [name, width] : {std::pair{"photo.JPG", 24}, std::pair{"anim.gif", 40}}) {
        typeAndOpen(folder / name);
        EXPECT_TRUE(boxes.boxes.empty()) << name;
        EXPECT_EQ(Form1->Image1->Picture().Width(), width) << name;
        EXPECT_EQ(Form1->Image2->Picture().Width(), width) << name;
    }
    typeAndOpen(folder / "scan.tif");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "Extension de fichier graphique inconnue (.tif)");
    // Still the width of anim.gif, the last picture that opened.
    EXPECT_EQ(Form1->Image1->Picture().Width(), 40);
}

// A reader's refusal goes to the error box the loader's use, and leaves the
// picture that was open and its reduced copy as they were.
TEST_F(MainWindowTest, AReadersRefusalShowsInTheErrorBoxAndKeepsThePicture) {
    for (const test::NamedPicture& picture : test::PicturesOfEveryReader())
        test::WriteBytes(folder / picture.name, picture.bytes);
    const test::Bytes png = test::ReadBytes(folder / "alpha.png");
    const test::Bytes jpeg = test::ReadBytes(folder / "turned.jpg");
    // The header claims a row of 70000 pixels but the image data is a single byte. The expected
    // message names the size, so the size has to be judged before the data is missed.
    test::PngFields huge;
    huge.width = 70000;
    huge.imageData = {0};
    struct Case {
        std::string name;
        test::Bytes bytes;
        std::string message;  // as shown
    };
    const std::vector<Case> cases = {
        {"cut.png", test::Truncated(png, png.size() - 20), "damaged PNG file: the file ends too early."},
        {"huge.png", test::BuildPng(huge), "Image trop grande (70000 x 1 pixels)"},
        {"cut.jpg", test::Truncated(jpeg, jpeg.size() / 2), "damaged JPEG file: the file ends too early."},
        {"empty.webp", {}, "damaged WebP file: the file ends too early."},
        {"missing.gif", {}, "Impossible d'ouvrir le fichier " + (folder / "missing.gif").string() + "."},
        {"picture.tiff", {'I', 'I', '*', 0}, "Extension de fichier graphique inconnue (.tiff)"},
    };
    Open(folder / "alpha.png");
    const std::vector<int> reducedBefore = FirstRowGrays(Form1->Image2->Picture().Bitmap());
    // One byte from inside the original. The width check alone would not notice another picture 32
    // pixels wide taking its place.
    const int leftBefore = Form1->Image1->Picture().Bitmap().ScanLine(5)[7];
    for (const Case& c : cases) {
        // Unlike in the earlier table, empty contents do not mean an absent file: empty.webp must
        // exist with zero length, and only missing.gif is left out, by name.
        if (c.name != "missing.gif") test::WriteBytes(folder / c.name, c.bytes);
        boxes.boxes.clear();
        Open(folder / c.name);
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes[0].Caption, "Granulon");
        EXPECT_EQ(boxes.boxes[0].Text, c.message);
        EXPECT_EQ(boxes.boxes[0].Icon, TMessageIcon::Error);
        EXPECT_EQ(Form1->Image1->Picture().Width(), 32) << c.name;
        EXPECT_EQ(Form1->Image1->Picture().Bitmap().ScanLine(5)[7], leftBefore) << c.name;
        EXPECT_EQ(FirstRowGrays(Form1->Image2->Picture().Bitmap()), reducedBefore) << c.name;
    }
}

TEST_F(MainWindowTest, MakeBinRefusesAWidthThatIsNotAMultipleOfEight) {
    Open(WritePicture("twelve.bmp", 12, 3));
    // The script holds a usable name even though no dialog should open. If one did, out.bin would
    // be written and the last check would catch it as well.
    ScriptedFileDialogs dialogs({(folder / "out.bin").string()});
    Form1->MakeBINFile1->Action()->trigger();
    EXPECT_TRUE(dialogs.runs.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Caption, "Erreur");
    EXPECT_EQ(boxes.boxes[0].Text, "Bitmap width must be a multiple of 8.");
    EXPECT_EQ(boxes.boxes[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(boxes.boxes[0].Buttons, (TMsgDlgButtons{mbOK}));
    EXPECT_FALSE(fs::exists(folder / "out.bin"));
}

TEST_F(MainWindowTest, TheWrittenFileIsTheCoresOutputUnderTheBinName) {
    struct Case {
        bool fourShades;
        std::vector<std::uint8_t> eightPixelBytes;
    };
    Open(WritePicture("eight.bmp", 8, 1));
    // Read from the top bit, black and white stores 1 for black: 0 255 0 0 255 0 255 0 gives
    // 10110101, or B5. Four shades spread two bits over two bytes, with 0 as 11, 192 as 10, 128 as
    // 01 and 255 as 00. So 0 255 128 128 192 128 192 0 gives 10001011 and 10110101, or 8B B5.
    for (const Case& c : {Case{true, {0x8B, 0xB5}}, Case{false, {0xB5}}}) {
        (c.fourShades ? Form1->N4Shades1 : Form1->BlackandWhite1)->Action()->trigger();
        // The second round would otherwise find the first round's logo.bin and bring up the
        // replace question, which the check after the loop forbids.
        fs::remove(folder / "logo.bin");
        // The chosen extension is replaced, not extended: logo.bmp becomes logo.bin and never
        // logo.bmp.bin.
        const auto run = MakeBin(folder / "logo.bmp");
        EXPECT_TRUE(run.save);
        EXPECT_EQ(run.filter, "Binary File (*.bin)|*.bin");
        EXPECT_EQ(ReadAll(folder / "logo.bin"), c.eightPixelBytes);
        EXPECT_FALSE(fs::exists(folder / "logo.bmp.bin"));
    }
    EXPECT_TRUE(boxes.boxes.empty());  // nothing was there to replace

    // A larger picture: byte for byte what the core packs from the same reduction.
    Open(WritePicture("wide.bmp", 64, 48));
    Form1->N4Shades1->Action()->trigger();
    MakeBin(folder / "wide");
    TBitmap expected;
    expected.Assign(Form1->Image1->Picture().Bitmap());
    expected.SetPixelFormat(TPixelFormat::pf24bit);
    // Reduces in place with the same global settings the window has just used, so the mode must
    // not change between MakeBin and this call.
    ReducePicture(expected, ConversionSettings);
    const auto bytes = ReadAll(folder / "wide.bin");
    // 64 x 48 is 3072 pixels, and four of them share a byte at two bits each.
    EXPECT_EQ(bytes.size(), 768u);
    EXPECT_EQ(bytes, EncodeLayout(expected, TLayout{4}));
    // The dialog offers the last name again.
    EXPECT_EQ(MakeBin(folder / "wide.bin").offeredName, (folder / "wide").string());
}

TEST_F(MainWindowTest, ReplacingAnotherFileThanTheOneChosenIsAskedFirst) {
    Open(WritePicture("eight.bmp", 8, 1));
    // The save dialog is given logo.bmp, which does not exist, so it has no reason to ask about
    // logo.bin. The program has to ask that itself.
    std::ofstream(folder / "logo.bin") << "earlier";
    boxes.SetAnswer(mrNo);
    MakeBin(folder / "logo.bmp");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Caption, "Confirmation");
    EXPECT_EQ(boxes.boxes[0].Icon, TMessageIcon::Question);
    EXPECT_EQ(boxes.boxes[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    // The platform's question, in its French, like the save dialog's own.
    EXPECT_EQ(boxes.boxes[0].Text,
              "Le fichier " + (folder / "logo.bin").string() + " existe déjà\nVoulez-vous l'écraser ?");
    // After No the old seven bytes are still there, so the answer is obeyed before the file is
    // touched.
    EXPECT_EQ(ReadAll(folder / "logo.bin"), (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));

    boxes.SetAnswer(mrYes);
    MakeBin(folder / "logo.bmp");
    EXPECT_EQ(ReadAll(folder / "logo.bin"), (std::vector<std::uint8_t>{0x8B, 0xB5}));

    // Choosing the .bin name itself: the save dialog did the asking.
    boxes.boxes.clear();
    MakeBin(folder / "logo.bin");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindowTest, AFailedWriteIsReportedAndTheEarlierFileIsLeftIntact) {
    Open(WritePicture("wide.bmp", 64, 48));
    const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
    std::ofstream(folder / "out.bin") << "old";

    // A folder that does not exist, and a folder where the file would go:
    // the platform's French for the reason.
    MakeBin(folder / "no-such-folder" / "out.bin");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Caption, "Granulon");
    EXPECT_EQ(boxes.boxes[0].Text, "Impossible d'écrire le fichier " +
                                       (folder / "no-such-folder" / "out.bin").string() +
                                       " : Aucun fichier ou dossier de ce nom.");
    boxes.boxes.clear();
    fs::create_directory(folder / "folder.bin");
    MakeBin(folder / "folder.bin");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text,
              "Impossible d'écrire le fichier " + (folder / "folder.bin").string() + " : C'est un dossier.");
    // Removed so that the count of folder entries at the end of the test holds only the files.
    fs::remove(folder / "folder.bin");

    // A write cut short: the process may not write files beyond 100 bytes.
    boxes.boxes.clear();
    // By default this signal ends the process when the size limit is passed. Ignored, it lets the
    // write fail with an error that the program can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // The picture needs 768 bytes, so a write starts and then fails partway. Only the soft limit
    // is lowered; the hard one stays, so the old value can be put back.
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    MakeBin(folder / "out.bin");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit and the handler are restored before any assertion, because a failing ASSERT
    // returns at once and would leave both in force for the rest of the test process.
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text,
              "Impossible d'écrire le fichier " + (folder / "out.bin").string() + " : Fichier trop volumineux.");
    EXPECT_EQ(ReadAll(folder / "out.bin"), earlier);
    std::size_t leftovers = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++leftovers;
    EXPECT_EQ(leftovers, 2u);  // wide.bmp and out.bin: no temporary file left behind
}

TEST_F(MainWindowTest, StretchItemsToggleTheirOwnPaneOnly) {
    for (int click = 1; click <= 2; ++click) {
        Form1->StretchImage11->Action()->trigger();
        // The first click switches stretching on and the second off again, so the left pane is
        // unstretched when the loop ends.
        const bool on = click == 1;
        EXPECT_EQ(Form1->Image1->Stretch(), on);
        EXPECT_EQ(Form1->StretchImage11->Checked(), on);
        // The item's own state and that of its QAction are separate readings and must agree after
        // each click.
        EXPECT_EQ(Form1->StretchImage11->Action()->isChecked(), on);
        EXPECT_FALSE(Form1->Image2->Stretch());
        EXPECT_FALSE(Form1->StretchImage21->Checked());
    }
    Form1->StretchImage21->Action()->trigger();
    EXPECT_TRUE(Form1->Image2->Stretch());
    EXPECT_FALSE(Form1->Image1->Stretch());
}

TEST_F(MainWindowTest, ResizingGivesTheLeftPaneHalfTheClientWidth) {
    Form1->Show();
    Form1->resize(657, Form1->height());
    QApplication::processEvents();
    // The figures below hold only for this client width, so the test stops here if the window did
    // not get it.
    ASSERT_EQ(Form1->ClientWidth(), 657);
    // 657 / 2 rounds down to 328. The splitter takes the next 3 pixels, so the right pane starts
    // at 331 and gets the remaining 657 - 331 = 326.
    EXPECT_EQ(Form1->Image1->Width(), 328);
    EXPECT_EQ(Form1->Splitter1->Left(), 328);
    EXPECT_EQ(Form1->Splitter1->Width(), 3);
    EXPECT_EQ(Form1->Image2->Left(), 331);
    EXPECT_EQ(Form1->Image2->Width(), 326);
    EXPECT_EQ(Form1->Image1->Height(), Form1->ClientHeight());
}

TEST_F(MainWindowTest, TheSplitterCollapsesTheLeftPaneAndKeepsThirtyPixelsOnTheRight) {
    Form1->Show();
    QApplication::processEvents();
    const int client = Form1->ClientWidth();
    // Drags the splitter by toX - fromX. The points are relative to the splitter, which is pressed
    // at x = 1: from 328 to 20 the end point is 1 + 20 - 328 = -307. The move event is built by
    // hand so that it carries the left button as held down.
    auto drag = [&](int fromX, int toX) {
        QTest::mousePress(Form1->Splitter1, Qt::LeftButton, Qt::NoModifier, QPoint(1, 20));
        const QPoint end(1 + toX - fromX, 20);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(Form1->Splitter1->mapToGlobal(end)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form1->Splitter1, &move);
        QTest::mouseRelease(Form1->Splitter1, Qt::LeftButton, Qt::NoModifier, end);
    };
    drag(Form1->Splitter1->Left(), 20);
    // A drop at 20 does not leave a pane 20 pixels wide but closes it completely, and the right
    // pane gets all but the splitter's 3 pixels.
    EXPECT_EQ(Form1->Image1->Width(), 0);
    EXPECT_EQ(Form1->Splitter1->Left(), 0);
    EXPECT_EQ(Form1->Image2->Width(), client - 3);

    // The target lies beyond the window, so the right pane is held at 30 and the left one gets the
    // client width less 30 and the splitter's 3.
    drag(0, client + 100);
    EXPECT_EQ(Form1->Image2->Width(), 30);
    EXPECT_EQ(Form1->Image1->Width(), client - 33);
}

TEST_F(MainWindowTest, QuitClosesTheWindowWithoutAQuestionAndEndsTheLoop) {
    // Queued before Run, which does not return until the loop has ended; the timer fires once the
    // loop is running.
    QTimer::singleShot(0, [] { Form1->Quit1->Action()->trigger(); });
    app.Run();
    EXPECT_TRUE(app.Terminated());
    // Read before DestroyForms below, while the form still exists.
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    app.DestroyForms();
    // The preview bitmap goes with the forms, and the global pointer is cleared rather than left
    // dangling.
    EXPECT_EQ(PreviewBitmap, nullptr);
}

}  // namespace
}  // namespace granulon
