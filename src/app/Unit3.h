#pragma once
// The Contrast dialog: track bars for the thresholds of the current mode.
#include "Forms.h"

namespace granulon {

class TForm3 : public TForm {
public:
    TForm3();
};

extern TForm3* Form3;

}  // namespace granulon
