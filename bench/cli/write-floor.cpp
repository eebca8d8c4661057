// The floor of a batch conversion: reads every input whole and writes, for
// each, an output of the given size through a temporary file and a rename,
// then flushes the disk once. No converter that reads its inputs and writes
// its outputs safely can do less.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    std::size_t size = 0;
    const std::string_view sizeText = argc > 1 ? argv[1] : "";
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (argc < 3 || error != std::errc{} || end != sizeText.data() + sizeText.size()) {
        std::fprintf(stderr, "usage: granulon-write-floor OUTPUT_BYTES INPUT...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.resize(size);
        const std::string output = std::string(argv[i]) + ".floor";
        const std::string temporary = output + ".tmp";
        std::ofstream out(temporary, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) {
            std::perror(output.c_str());
            return 1;
        }
    }
    ::sync();
    return 0;
}
