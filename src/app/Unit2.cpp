#include "Unit2.h"

namespace granulon {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
    SetLeft(200);
    SetTop(108);
    SetBorderStyle(bsDialog);
    SetCaption("A propos");
    SetClientWidth(298);
    SetClientHeight(213);
    // Centred the first time only; later showings keep where the user left it.
    SetPosition(poScreenCenter);

    Memo1 = new TMemo(this);
    Memo1->SetAlign(alClient);
    Memo1->SetReadOnly(true);
    Memo1->SetTabOrder(0);
    Memo1->SetLines({
        "Granulon Version 1.0",
        "Programmed by the Granulon developers",
        "https://granulon.example.org",
        "granulon@example.org",
    });
}

}  // namespace granulon
