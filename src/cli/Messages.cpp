#include "Messages.h"

namespace granulon::cli {

std::string MessageLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = "granulon-bin: ";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) line += c;
        else if (c == '\n') line += "\\n";
        else if (c == '\t') line += "\\t";
        else if (c == '\r') line += "\\r";
        else line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    line += '\n';
    return line;
}

}  // namespace granulon::cli
