#include "Unit1.h"

#include <filesystem>

#include "BitmapReduction.h"
#include "ConversionSettings.h"
#include "Files.h"
#include "Layout.h"
#include "PictureSources.h"
#include "Unit2.h"
#include "Unit3.h"

namespace granulon {

TForm1* Form1 = nullptr;
TBitmap* PreviewBitmap = nullptr;

namespace {

// The program's own sentence for a size its layout refuses, word for word.
const char* RefusalSentence(const TSizeRefusal& refusal) {
    if (refusal.Width && refusal.Height) return "Bitmap width and height must be multiples of 8.";
    if (refusal.Height) return "Bitmap height must be a multiple of 8.";
    return refusal.Multiple == 4 ? "Bitmap width must be a multiple of 4." : "Bitmap width must be a multiple of 8.";
}

}  // namespace

TForm1::TForm1() {
    SetLeft(197);
    SetTop(143);
    // Designed as 664 x 433 outside; the frame belongs to the window manager
    // here, so the client area below the menu bar gets its designed size.
    SetClientWidth(656);
    SetClientHeight(379);
    SetCaption("Granulon");
    OnCreate = Bind(this, &TForm1::FormCreate);
    OnDestroy = Bind(this, &TForm1::FormDestroy);
    OnResize = Bind(this, &TForm1::FormResize);

    Image1 = new TImage(this);
    Image1->SetBounds(0, 0, 329, 379);
    Image1->SetAlign(alLeft);
    Image1->SetCenter(true);

    Splitter1 = new TSplitter(this);
    Splitter1->SetBounds(329, 0, 3, 379);
    Splitter1->SetBeveled(true);
    Splitter1->SetAlign(alLeft);

    Image2 = new TImage(this);
    Image2->SetBounds(332, 0, 324, 379);
    Image2->SetAlign(alClient);
    Image2->SetCenter(true);

    MainMenu1 = new TMainMenu(this);
    File1 = new TMenuItem(this);
    File1->SetCaption("File");
    MainMenu1->Items()->Add(File1);
    Open1 = new TMenuItem(this);
    Open1->SetCaption("Open");
    Open1->OnClick = Bind(this, &TForm1::Open1Click);
    File1->Add(Open1);
    Quit1 = new TMenuItem(this);
    Quit1->SetCaption("Quit");
    Quit1->OnClick = Bind(this, &TForm1::Quit1Click);
    File1->Add(Quit1);

    Tools1 = new TMenuItem(this);
    Tools1->SetCaption("Tools");
    MainMenu1->Items()->Add(Tools1);
    Convert1 = new TMenuItem(this);
    Convert1->SetCaption("Convert");
    Convert1->SetVisible(false);
    Convert1->OnClick = Bind(this, &TForm1::Convert1Click);
    Tools1->Add(Convert1);
    MakeBINFile1 = new TMenuItem(this);
    MakeBINFile1->SetCaption("Make BIN File");
    MakeBINFile1->OnClick = Bind(this, &TForm1::MakeBINFile1Click);
    Tools1->Add(MakeBINFile1);

    Options1 = new TMenuItem(this);
    Options1->SetCaption("Options");
    MainMenu1->Items()->Add(Options1);
    GrayScale1 = new TMenuItem(this);
    GrayScale1->SetCaption("GrayScale");
    Options1->Add(GrayScale1);
    BlackandWhite1 = new TMenuItem(this);
    BlackandWhite1->SetCaption("Black and White");
    BlackandWhite1->SetRadioItem(true);
    BlackandWhite1->OnClick = Bind(this, &TForm1::BlackandWhite1Click);
    GrayScale1->Add(BlackandWhite1);
    N4Shades1 = new TMenuItem(this);
    N4Shades1->SetCaption("4 Shades");
    N4Shades1->SetRadioItem(true);
    N4Shades1->OnClick = Bind(this, &TForm1::N4Shades1Click);
    GrayScale1->Add(N4Shades1);
    Contrast1 = new TMenuItem(this);
    Contrast1->SetCaption("Contrast");
    Contrast1->OnClick = Bind(this, &TForm1::Contrast1Click);
    Options1->Add(Contrast1);
    N1 = new TMenuItem(this);
    N1->SetCaption("-");
    Options1->Add(N1);
    StretchImage11 = new TMenuItem(this);
    StretchImage11->SetCaption("Stretch Image1");
    StretchImage11->OnClick = Bind(this, &TForm1::StretchImage11Click);
    Options1->Add(StretchImage11);
    StretchImage21 = new TMenuItem(this);
    StretchImage21->SetCaption("Stretch Image2");
    StretchImage21->OnClick = Bind(this, &TForm1::StretchImage21Click);
    Options1->Add(StretchImage21);

    N2 = new TMenuItem(this);
    N2->SetCaption("?");
    MainMenu1->Items()->Add(N2);
    About1 = new TMenuItem(this);
    About1->SetCaption("About");
    About1->OnClick = Bind(this, &TForm1::About1Click);
    N2->Add(About1);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetFilter("Bitmap (*.bmp)|*.bmp");
    OpenDialog1->SetFilterIndex(1);
    OpenDialog1->SetOptions({ofHideReadOnly, ofEnableSizing});

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetFilter("Binary File (*.bin)|*.bin");
    SaveDialog1->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});

    SetMenu(MainMenu1);
}

void TForm1::FormCreate(TObject*) {
    PreviewBitmap = new TBitmap;
    PreviewBitmap->SetWidth(512);
    PreviewBitmap->SetHeight(50);
    PreviewBitmap->SetPixelFormat(TPixelFormat::pf24bit);
    N4Shades1Click(nullptr);
}

void TForm1::FormDestroy(TObject*) {
    delete PreviewBitmap;
    PreviewBitmap = nullptr;
}

void TForm1::FormResize(TObject*) { Image1->SetWidth(ClientWidth() / 2); }

void TForm1::Open1Click(TObject*) {
    if (!OpenDialog1->Execute()) return;
    OpenPicture(OpenDialog1->FileName());
}

void TForm1::OpenPicture(const std::string& fileName) {
    // The loader's own kinds as ever; the others through granulon-bin's
    // readers, so that Make BIN File writes granulon-bin's bytes.
    Image1->Picture().LoadFromFile(fileName, ReadWholePicture);
    Image1->Invalidate();
    ConversionSettings.ImageLoaded = true;
    Convert1Click(nullptr);
}

void TForm1::Quit1Click(TObject*) { Close(); }

void TForm1::Convert1Click(TObject*) {
    if (!ConversionSettings.ImageLoaded) return;
    ReduceBitmap(Image1->Picture().Bitmap(), Image2->Picture().Bitmap(), ConversionSettings);
    Image2->Repaint();
}

void TForm1::MakeBINFile1Click(TObject*) {
    if (!ConversionSettings.ImageLoaded) return;
    TBitmap& reduced = Image2->Picture().Bitmap();
    // granulon-bin's default layout: the same encoder, the same refusal.
    const TLayout layout{ConversionSettings.FourShades ? 4 : 2};
    if (const auto refusal = LayoutSizeRefusal(layout, reduced.Width(), reduced.Height())) {
        MessageDlg(RefusalSentence(*refusal), mtError, {mbOK}, 0);
        return;
    }
    if (!SaveDialog1->Execute()) return;
    const std::string fileName = ChangeFileExt(SaveDialog1->FileName(), ".bin");
    // The dialog asked about the name chosen; when the extension changes the
    // name, the file about to be replaced is another one, so ask about it.
    std::error_code error;
    if (fileName != SaveDialog1->FileName() && std::filesystem::exists(fileName, error)) {
        if (MessageDlg(ReplaceFileQuestion(fileName), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
    }
    WriteFileAtomically(fileName, EncodeLayout(reduced, layout));
}

void TForm1::BlackandWhite1Click(TObject*) {
    ConversionSettings.FourShades = false;
    BlackandWhite1->SetChecked(true);
    Convert1Click(nullptr);
}

void TForm1::N4Shades1Click(TObject*) {
    ConversionSettings.FourShades = true;
    N4Shades1->SetChecked(true);
    Convert1Click(nullptr);
}

// Presets the dialog for the current mode, runs it, and on OK stores the
// positions of that mode only and converts again. The thresholds of four
// shades are in order and assigned lowest first, so the bars end exactly at
// them whatever the pushes of the earlier assignments did.
void TForm1::Contrast1Click(TObject*) {
    Form3->TrackBar2->SetVisible(ConversionSettings.FourShades);
    Form3->TrackBar3->SetVisible(ConversionSettings.FourShades);
    Form3->Label2->SetVisible(ConversionSettings.FourShades);
    Form3->Label3->SetVisible(ConversionSettings.FourShades);
    if (ConversionSettings.FourShades) {
        Form3->TrackBar1->SetPosition(ConversionSettings.Threshold32);
        Form3->TrackBar2->SetPosition(ConversionSettings.Threshold21);
        Form3->TrackBar3->SetPosition(ConversionSettings.Threshold10);
    } else {
        Form3->TrackBar1->SetPosition(ConversionSettings.ThresholdBW);
    }
    // The assignments run no handler when the bars already stand there, yet
    // Label1's prefix and the strip must follow a mode that has changed.
    Form3->TrackBar1Change(nullptr);
    if (Form3->ShowModal() != mrOk) return;
    if (ConversionSettings.FourShades) {
        ConversionSettings.Threshold32 = Form3->TrackBar1->Position();
        ConversionSettings.Threshold21 = Form3->TrackBar2->Position();
        ConversionSettings.Threshold10 = Form3->TrackBar3->Position();
    } else {
        ConversionSettings.ThresholdBW = Form3->TrackBar1->Position();
    }
    Convert1Click(nullptr);
}

void TForm1::StretchImage11Click(TObject*) {
    Image1->SetStretch(!Image1->Stretch());
    StretchImage11->SetChecked(Image1->Stretch());
}

void TForm1::StretchImage21Click(TObject*) {
    Image2->SetStretch(!Image2->Stretch());
    StretchImage21->SetChecked(Image2->Stretch());
}

void TForm1::About1Click(TObject*) { AboutBox->ShowModal(); }

}  // namespace granulon
