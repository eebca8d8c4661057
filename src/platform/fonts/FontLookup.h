#pragma once
// A font named without a folder, looked up where fontconfig finds the
// system's fonts, so that the README's --font DejaVuSans.ttf (and a family,
// --font "DejaVu Sans") works from any folder.
#include <string>

namespace granulon {

// Whether a font of this name is to be looked up: no folder in it, not
// standard input, and no such file in the working folder.
bool FontToLookUp(const std::string& name);

// The file fontconfig's fc-match gives for the name: a file name (with a
// font's extension) is matched against the names of every font file it
// lists; anything else is a family, taken only when fc-match answers that
// family and not its fallback for an unknown one.
struct TFontLookup {
    bool Asked = false;  // fc-match ran (not on Windows, in the browser, or without fontconfig)
    std::string File;    // empty: none found
};
TFontLookup LookUpFont(const std::string& name);

}  // namespace granulon
