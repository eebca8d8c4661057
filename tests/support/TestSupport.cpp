/*
 * Makes the inputs that tests feed to the program and reads back what comes out: BMP files from
 * loose fields, bitmaps from a pixel function, PPM pictures, command runs, scratch folders and
 * lists of corpus files. The noise and worked example pictures both go through MakeBitmap, and
 * ReadText and ReadPpm take their data from ReadBytes. BuildBmp does not check its fields against
 * each other, so a test can describe a malformed file. Failures are reported in different ways: an
 * empty result, nullopt, -1, a failed assertion or an exception.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace granulon::test {

// The information header and all that follows it are gathered first, because the file header in
// front holds a total size and a pixel offset that depend on their lengths. Defaults with 4 pixel
// bytes give offset 14 + 40 = 54 and size 58.
Bytes BuildBmp(const BmpFields& fields) {
    constexpr std::uint32_t kMaxWrittenHeader = 4096;
    Bytes info;
    if (fields.headerSize == 12) {
        PutU16(info, static_cast<std::uint32_t>(fields.width));
        PutU16(info, static_cast<std::uint32_t>(fields.height));
        PutU16(info, fields.planes);
        PutU16(info, fields.bitsPerPixel);
    } else {
        PutU32(info, static_cast<std::uint32_t>(fields.width));
        PutU32(info, static_cast<std::uint32_t>(fields.height));
        PutU16(info, fields.planes);
        PutU16(info, fields.bitsPerPixel);
        PutU32(info, fields.compression);
        PutU32(info, static_cast<std::uint32_t>(fields.pixels.size()));
        PutU32(info, 2835);
        PutU32(info, 2835);
        PutU32(info, fields.colorsUsed);
        PutU32(info, 0);
        // info leaves out the header's own 4-byte size field, hence the 4 in the sums below. For a
        // header size of 108, 36 bytes of fields and three masks make 48, padded with zeros to
        // 104.
        if (fields.headerSize >= 52)
            for (const auto mask : fields.masks) PutU32(info, mask);
        // Sizes beyond any real header are only written into the field.
        if (info.size() + 4 < fields.headerSize && fields.headerSize <= kMaxWrittenHeader)
            info.resize(fields.headerSize - 4, 0);
    }
    Bytes out = {'B', 'M'};
    Bytes rest;
    PutU32(rest, fields.headerSize);
    rest.insert(rest.end(), info.begin(), info.end());
    if (fields.headerSize > 12 && fields.headerSize < 52)
        for (const auto mask : fields.masks) PutU32(rest, mask);
    for (const auto& c : fields.palette) {
        rest.push_back(c.Blue);
        rest.push_back(c.Green);
        rest.push_back(c.Red);
        if (fields.headerSize != 12) rest.push_back(0);
    }
    // Taken before the pixels are appended, so rest ends where they begin. A given dataOffset
    // changes only the field; the pixels stay where they are.
    const auto offset = fields.dataOffset ? fields.dataOffset : static_cast<std::uint32_t>(14 + rest.size());
    rest.insert(rest.end(), fields.pixels.begin(), fields.pixels.end());
    PutU32(out, static_cast<std::uint32_t>(14 + rest.size()));
    PutU32(out, 0);
    PutU32(out, offset);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::filesystem::path& path) {
    const Bytes bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE returns from this function only: the test is marked failed, but the caller
    // carries on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::optional<TBitmap> ReadPpm(const std::filesystem::path& path) {
    const Bytes bytes = ReadBytes(path);
    // The header is parsed from a copy of at most 64 bytes. A # comment in it makes a number fail
    // to parse and gives nullopt.
    std::string header(bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 64)));
    std::istringstream in(header);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
    // For "P6\n2 1\n255\n" the stream stops at 10, after maxval, so the pixels start at 11.
    const auto start = static_cast<std::size_t>(in.tellg()) + 1;  // one whitespace byte ends the header
    if (bytes.size() < start + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return std::nullopt;
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    const std::uint8_t* p = bytes.data() + start;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // PPM stores red first, the bitmap's rows blue first.
            row[3 * x] = p[2];
            row[3 * x + 1] = p[1];
            row[3 * x + 2] = p[0];
        }
    }
    return bitmap;
}

// The fourth byte of TRGBQuad is left out of the comparison.
int MaxChannelDifference(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRGBQuad p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            worst = std::max({worst, std::abs(p.Red - q.Red), std::abs(p.Green - q.Green), std::abs(p.Blue - q.Blue)});
        }
    return worst;
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on long chains of string +.
int ShellIn(const ScratchFolder& folder, const std::string& command) {
    // The quotes keep a path with spaces whole, and && keeps the command from running elsewhere
    // when cd fails.
    std::string line = "cd '";
    line += folder.Path().string();
    line += "' && ";
    line += command;
    return Shell(line);
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status;
#else
    // Outside Windows, std::system gives a wait status that has to be unpacked to get the exit
    // code.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Calls pixel once for each position, row by row from the top and left to right; NoiseBitmap
// relies on this order to repeat its picture.
TBitmap MakeBitmap(int width, int height, const PixelFunction& pixel) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, row += 3) {
            const TRGBQuad c = pixel(x, y);
            row[0] = c.Blue;
            row[1] = c.Green;
            row[2] = c.Red;
        }
    }
    return bitmap;
}

TBitmap NoiseBitmap(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    auto next = [&] { return static_cast<std::uint8_t>(byte(random)); };
    // Braced initialisers are evaluated left to right, so the draws fall to blue, green and red in
    // a fixed order.
    return MakeBitmap(width, height, [&](int, int) { return TRGBQuad{next(), next(), next(), 0}; });
}

TBitmap WorkedExampleBitmap() {
    return MakeBitmap(8, 1, [](int x, int) { return kWorkedExamplePixels[x]; });
}

ScratchFolder::ScratchFolder() {
    std::random_device entropy;
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        path_ = std::filesystem::temp_directory_path() / (std::string("granulon-test-") + suffix);
        // create_directory returns false when the folder already exists, which leads to another
        // name; other failures throw.
        if (std::filesystem::create_directory(path_)) return;
        if (attempt == 100) throw std::runtime_error("no scratch folder in " + path_.parent_path().string());
    }
}

ScratchFolder::~ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // The top folder comes first, since it must be readable to be listed. The iterator yields a
    // folder before entering it, so each gets its permissions back in time.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> CorpusFiles(const std::filesystem::path& root, std::initializer_list<const char*> folders,
                                     const std::string& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // A folder that cannot be opened sets error and adds no files; opening the next one resets it.
    for (const char* folder : folders)
        for (fs::recursive_directory_iterator it(root / folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == extension) files.push_back(fs::relative(it->path(), root).generic_string());
    // Directory order is unspecified, so sorting keeps the test order stable.
    std::sort(files.begin(), files.end());
    if (files.empty()) files.emplace_back(kNoCorpus);
    return files;
}

}  // namespace granulon::test
