#pragma once
// The About box: the program's name and version and the author's credits.
#include "Controls.h"
#include "Forms.h"

namespace granulon {

class TAboutBox : public TForm {
public:
    TMemo* Memo1;

    TAboutBox();
};

extern TAboutBox* AboutBox;

}  // namespace granulon
