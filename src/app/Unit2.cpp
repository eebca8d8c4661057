#include "Unit2.h"

namespace granulon {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() { SetCaption("A propos"); }

}  // namespace granulon
