#pragma once
// The main window: the picture as opened on the left, its reduced copy on the
// right, and the menu from which every command is reached.
#include <string>

#include "Bitmap.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Menus.h"

namespace granulon {

class TForm1 : public TForm {
public:
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* Open1;
    TMenuItem* Quit1;
    TImage* Image1;
    TMenuItem* Options1;
    TMenuItem* GrayScale1;
    TMenuItem* Tools1;
    TMenuItem* Convert1;
    TMenuItem* N2;
    TMenuItem* About1;
    TSplitter* Splitter1;
    TImage* Image2;
    TMenuItem* N1;
    TMenuItem* StretchImage11;
    TMenuItem* StretchImage21;
    TOpenDialog* OpenDialog1;
    TMenuItem* MakeBINFile1;
    TSaveDialog* SaveDialog1;
    TMenuItem* Contrast1;
    TMenuItem* BlackandWhite1;
    TMenuItem* N4Shades1;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormResize(TObject* Sender);
    void Open1Click(TObject* Sender);
    void Quit1Click(TObject* Sender);
    void Convert1Click(TObject* Sender);
    void MakeBINFile1Click(TObject* Sender);
    void BlackandWhite1Click(TObject* Sender);
    void N4Shades1Click(TObject* Sender);
    void Contrast1Click(TObject* Sender);
    void StretchImage11Click(TObject* Sender);
    void StretchImage21Click(TObject* Sender);
    void About1Click(TObject* Sender);

    // What File > Open does once a name is chosen: loads the picture into
    // Image1 and, only when that succeeds, sets ImageLoaded and converts.
    // Also opens the file named on the command line.
    void OpenPicture(const std::string& fileName);

    TForm1();
};

extern TForm1* Form1;

// The threshold preview strip, 512 x 50 at 24 bits: created by the main
// window's FormCreate, freed by its FormDestroy, drawn by the Contrast dialog.
extern TBitmap* PreviewBitmap;

}  // namespace granulon
