#include "Unit3.h"

namespace granulon {

TForm3* Form3 = nullptr;

TForm3::TForm3() { SetCaption("Contrast"); }

}  // namespace granulon
