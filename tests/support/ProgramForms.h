#pragma once
// The program's three forms as start-up creates them, for the form tests and
// the window benchmarks: settings back to their defaults, the title
// "Granulon", then the main window, the About box and the Contrast dialog,
// destroyed again most recent first.
#include "ConversionSettings.h"
#include "Forms.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace granulon::test {

class ProgramForms {
public:
    ProgramForms() {
        ResetConversionSettings();
        app.SetTitle("Granulon");
        app.CreateForm(Form1);
        app.CreateForm(AboutBox);
        app.CreateForm(Form3);
    }
    ~ProgramForms() { app.DestroyForms(); }
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

    TApplication app;
};

}  // namespace granulon::test
