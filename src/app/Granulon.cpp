// The program's entry point: creates the three windows and runs the message
// loop until the main window closes.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "Exceptions.h"
#include "Forms.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {
#include "granulon.xpm"
}

int main(int argc, char* argv[]) {
    using namespace granulon;
    // The arguments go to the platform only; the program has no command line.
    TApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("granulon"));
    QApplication::setWindowIcon(QIcon(QPixmap(granulon_xpm)));
    try {
        Application->Initialize();
        Application->SetTitle("Granulon");
        Application->CreateForm(Form1);
        Application->CreateForm(AboutBox);
        Application->CreateForm(Form3);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
