// Writes granulon-bin's bash completion: the template on standard input
// with its value lists filled in from the option and reader tables, so the
// completion offers what the program takes without a list of its own.
//   @VALUE_CASES@       case branches for options with values to offer
//   @INPUT_EXTENSIONS@  the extensions of the pictures read
#include <iostream>
#include <string>

#include "OptionTable.h"
#include "ReaderTable.h"

namespace {

using namespace granulon;
using namespace granulon::cli;

std::string ValueCases() {
    std::string text;
    for (const TOptionRow& row : OptionTable()) {
        const std::string completion = row.Values.CompletionWords();
        if (completion.empty()) continue;
        text += "        ";
        if (row.Short != 0) text.append("-").append(1, row.Short).append(" | ");
        text.append("--").append(row.Long).append(")\n            ");
        if (completion == "<file>") text.append("_filedir");
        else if (completion.starts_with("<file:"))
            text.append("_granulon_bin_files ").append(completion, 6, completion.size() - 7);
        else text.append("COMPREPLY=($(compgen -W '").append(completion).append("' -- \"$cur\"))");
        text.append("\n            return ;;\n");
    }
    return text;
}

std::string InputExtensions() {
    std::string text;
    for (const TReaderRow& reader : ReaderTable())
        for (const std::string_view extension : reader.Extensions)
            if (!extension.empty()) text.append(text.empty() ? "" : " ").append(extension);
    return text;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find("@VALUE_CASES@") != std::string::npos) {
            std::cout << ValueCases();
            continue;
        }
        if (const std::size_t at = line.find("@INPUT_EXTENSIONS@"); at != std::string::npos)
            line.replace(at, std::string("@INPUT_EXTENSIONS@").size(), InputExtensions());
        std::cout << line << '\n';
    }
    return std::cout.good() ? 0 : 1;
}
