// The program's entry point: creates the three windows and runs the message
// loop until the main window closes. A picture named on the command line is
// opened once the loop runs, as File > Open would open it.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "Exceptions.h"
#include "Forms.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#ifndef GRANULON_VERSION
#error "GRANULON_VERSION must come from the build"
#endif

namespace {
#include "granulon.xpm"

// help2man makes the man page from this text: one "Usage:" line, then the
// options, each line starting with the option.
const char kHelpText[] =
    "Usage: granulon [OPTION]... [FILE]\n"
    "Shows a picture beside a copy reduced to two or four gray levels, lets the\n"
    "level boundaries move, and writes the reduced picture as a raw bit-plane\n"
    "\".bin\" file for monochrome and 4-gray displays.\n"
    "\n"
    "With FILE, the program starts with it open, as after choosing it in\n"
    "File > Open; a file it cannot read shows the same error box.\n"
    "\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// Answered before the application object exists, so that they need no display.
bool Requests(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

int UsageError(const std::string& message) {
    std::cerr << "granulon: " << message << "\nTry 'granulon --help' for more information.\n";
    return 2;
}

// The dialog hands the loader a full path, and the loader's messages show it.
std::string FullPath(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? fileName : path.lexically_normal().string();
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace granulon;
    if (Requests(argc, argv, "--help")) {
        std::cout << kHelpText;
        return 0;
    }
    if (Requests(argc, argv, "--version")) {
        std::cout << "granulon " GRANULON_VERSION "\n";
        return 0;
    }
    // Qt takes its own options (-platform, -style, ...) out of argv here.
    TApplication application(argc, argv);
    std::optional<std::string> startFile;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return UsageError("unknown option " + argument);
        } else if (startFile) {
            return UsageError("only one FILE can be opened");
        } else {
            startFile = FullPath(argument);
        }
    }

    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.granulon"));
    QApplication::setWindowIcon(QIcon(QPixmap(granulon_xpm)));
    try {
        Application->Initialize();
        Application->SetTitle("Granulon");
        Application->CreateForm(Form1);
        Application->CreateForm(AboutBox);
        Application->CreateForm(Form3);
        // Queued behind the showing of the main window, so that an error box
        // comes up over it, and through the dispatch point like a menu click.
        if (startFile)
            QTimer::singleShot(0, Form1, [file = *startFile] { SafeCall([&] { Form1->OpenPicture(file); }); });
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
