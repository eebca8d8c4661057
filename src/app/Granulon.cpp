// The program's entry point: creates the three windows and runs the message
// loop until the main window closes. A picture named on the command line is
// opened once the loop runs, as File > Open would open it.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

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

// Qt's own options, with one dash or two, which the application object takes
// out of the arguments (QGuiApplication, QApplication, the X11 platform):
// those of the first list take a value, after a blank or an "=".
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowtitle",
    "title",    "qwindowicon",        "icon",          "session", "display",         "name",     "visual",
    "style",    "stylesheet",         "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "nograb", "dograb", "widgetcount", "testability", "sync"};

// How many arguments from argv[i] on are one of Qt's options: 0 when none.
int QtOptionLength(int argc, char** argv, int i) {
    std::string_view option = argv[i];
    if (option.size() < 2 || option[0] != '-') return 0;
    option.remove_prefix(option.starts_with("--") ? 2 : 1);
    const std::size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    if (std::find(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), name) !=
        std::end(kQtOptionsWithValue))
        return equals != std::string_view::npos || i + 1 >= argc ? 1 : 2;
    if (equals == std::string_view::npos &&
        std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags))
        return 1;
    return 0;
}

// The program's own arguments: "--" and at most one FILE (--help and
// --version are answered before). Before the application object exists,
// Qt's options are still there and are passed over; the arguments are read
// again once it has taken them out. Returns the usage error, if any.
std::optional<std::string> ReadArguments(int argc, char** argv, bool qtOptionsLeft,
                                         std::optional<std::string>& startFile) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            const int qtOption = qtOptionsLeft ? QtOptionLength(argc, argv, i) : 0;
            if (qtOption == 0) return "unknown option " + argument;
            i += qtOption - 1;
        } else if (startFile) {
            return std::string("only one FILE can be opened");
        } else {
            startFile = argument;
        }
    }
    return std::nullopt;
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
    // A usage error needs no display: it is told before the application
    // object, which cannot start without one, exists.
    std::optional<std::string> startFile;
    if (const std::optional<std::string> error = ReadArguments(argc, argv, true, startFile)) return UsageError(*error);
    // Qt takes its own options (-platform, -style, ...) out of argv here.
    TApplication application(argc, argv);
    startFile.reset();
    if (const std::optional<std::string> error = ReadArguments(argc, argv, false, startFile)) return UsageError(*error);
    if (startFile) startFile = FullPath(*startFile);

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
