#include "OutputFormats.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace granulon {

namespace {

// C and C++ keywords a file could plausibly be named after; an array named
// after one would not compile.
constexpr std::array<std::string_view, 62> kKeywords = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "const", "constexpr", "continue", "default", "delete", "do", "double", "else", "enum", "explicit",
    "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "not", "operator", "or", "private", "protected", "public",
    "register", "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch",
    "template", "this", "throw", "true", "try", "typedef", "typename", "union", "unsigned", "using",
    "void", "while"};

void AppendHexBytes(std::string& text, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr std::size_t kPerLine = 12;
    if (bytes.empty()) text += "    0x00  /* no pixels: C has no empty arrays */\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += i % kPerLine == 0 ? "    " : " ";
        text += "0x";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        if (i + 1 < bytes.size()) text += ',';
        if (i % kPerLine == kPerLine - 1 || i + 1 == bytes.size()) text += '\n';
    }
}

// A file name inside a block comment must neither end it nor, under
// -Wall, look like a nested comment or a trigraph.
std::string CommentSafe(const std::string& text) {
    std::string safe;
    for (char c : text) {
        if (!safe.empty()) {
            const char last = safe.back();
            if ((last == '*' && c == '/') || (last == '/' && c == '*') || (last == '?' && c == '?')) safe += ' ';
        }
        safe += c;
    }
    return safe;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string CHeader(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    const std::string guard = "GRANULON_" + Upper(d.Name) + "_H";
    std::string text;
    text.reserve(64 * 6 + bytes.size() * 6);
    text += "/* " + CommentSafe(d.Name) + ": " + std::to_string(d.Width) + " x " + std::to_string(d.Height) +
            " pixels, written by granulon-bin\n";
    text += " * from " + CommentSafe(d.Source) + "\n";
    text += " * options: " + CommentSafe(d.Options.empty() ? "(none)" : d.Options) + " */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    text += "#define " + d.Name + "_WIDTH " + std::to_string(d.Width) + "\n";
    text += "#define " + d.Name + "_HEIGHT " + std::to_string(d.Height) + "\n\n";
    text += "static const unsigned char " + d.Name + "[] = {\n";
    AppendHexBytes(text, bytes);
    text += "};\n\n#endif /* " + guard + " */\n";
    return text;
}

std::string Xbm(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(64 * 3 + bytes.size() * 6);
    text += "#define " + d.Name + "_width " + std::to_string(d.Width) + "\n";
    text += "#define " + d.Name + "_height " + std::to_string(d.Height) + "\n";
    text += "static unsigned char " + d.Name + "_bits[] = {\n";
    AppendHexBytes(text, bytes);
    text += "};\n";
    return text;
}

std::vector<std::uint8_t> Pbm(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> file = Bytes("P4\n" + std::to_string(d.Width) + " " + std::to_string(d.Height) + "\n");
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

}  // namespace

namespace {
// In TOutputFormat's order.
constexpr std::array<const char*, 4> kFormatNames = {"bin", "c", "xbm", "pbm"};
}  // namespace

std::optional<TOutputFormat> ParseOutputFormat(std::string_view name) {
    for (std::size_t i = 0; i < kFormatNames.size(); ++i)
        if (name == kFormatNames[i]) return static_cast<TOutputFormat>(i);
    return std::nullopt;
}

const char* FormatName(TOutputFormat format) { return kFormatNames[static_cast<std::size_t>(format)]; }

const char* OutputExtension(TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Bin: return ".bin";
        case TOutputFormat::CHeader: return ".h";
        case TOutputFormat::Xbm: return ".xbm";
        case TOutputFormat::Pbm: return ".pbm";
    }
    return ".bin";
}

const char* FormatConflict(TOutputFormat format, const TLayout& options) {
    if (format != TOutputFormat::Xbm && format != TOutputFormat::Pbm) return nullptr;
    const bool xbm = format == TOutputFormat::Xbm;
    if (options.FourShades)
        return xbm ? "XBM output is black and white only." : "PBM output is black and white only.";
    if (options.Arrangement != TArrangement::Rows || options.BitOrder != TBitOrder::Natural)
        return xbm ? "XBM output has its own layout; only --invert applies to it."
                   : "PBM output has its own layout; only --invert applies to it.";
    return nullptr;
}

TLayout FormatLayout(TOutputFormat format, const TLayout& options) {
    switch (format) {
        case TOutputFormat::Bin:
        case TOutputFormat::CHeader: return options;
        case TOutputFormat::Xbm: return {false, TArrangement::Rows, TBitOrder::LsbFirst, options.Invert, true};
        case TOutputFormat::Pbm: return {false, TArrangement::Rows, TBitOrder::MsbFirst, options.Invert, true};
    }
    return options;
}

std::string CIdentifier(std::string_view baseName) {
    std::string name;
    for (char c : baseName) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128;
        if (alnum) name += c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) name = "image_" + name;
    if (name.back() == '_') name.pop_back();
    if (std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end()) name = "image_" + name;
    return name;
}

std::vector<std::uint8_t> OutputFile(TOutputFormat format, const TOutputDescription& description,
                                     std::span<const std::uint8_t> bytes) {
    switch (format) {
        case TOutputFormat::Bin: break;
        case TOutputFormat::CHeader: return Bytes(CHeader(description, bytes));
        case TOutputFormat::Xbm: return Bytes(Xbm(description, bytes));
        case TOutputFormat::Pbm: return Pbm(description, bytes);
    }
    return {bytes.begin(), bytes.end()};
}

}  // namespace granulon
