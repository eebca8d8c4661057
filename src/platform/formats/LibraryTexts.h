#pragma once
// The causes that libspng, giflib and libjpeg give, in the run's words: each
// library names a cause by a code and says it in English only; the codes a
// damaged or unusual file meets have words of ours, which the catalogue
// translates, and any other keeps the library's own text.
#include <span>
#include <string>
#include <string_view>

namespace granulon {

// own: spng_strerror's text.
std::string SpngCause(int code, std::string_view own);
// own: GifErrorString's text.
std::string GifCause(int code, std::string_view own);
// numbers: the message's parameters (msg_parm.i); own: libjpeg's formatted text.
std::string JpegCause(int code, std::span<const int> numbers, std::string_view own);

}  // namespace granulon
