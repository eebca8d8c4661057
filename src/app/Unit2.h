#pragma once
// The About box: the program's name and version and the author's credits.
#include "Forms.h"

namespace granulon {

class TAboutBox : public TForm {
public:
    TAboutBox();
};

extern TAboutBox* AboutBox;

}  // namespace granulon
