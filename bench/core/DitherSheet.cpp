// Writes one BMP per reduction mode and dithering method of a picture, for
// the sheet in docs/dithering (docs/dithering/make-sheet.sh lays them out).
// Usage: dither_sheet PICTURE.bmp OUTPUT-FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "Bitmap.h"
#include "BmpWriter.h"
#include "Dithering.h"
#include "Picture.h"

using namespace granulon;

// Loads the picture once, brings it to 24 bits, then runs two shade modes by four methods over it,
// saving eight files. The loaded bitmap stays untouched as the common source. An exception from
// loading, dithering or saving ends the run with 1, leaving the files already saved in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dither_sheet PICTURE.bmp OUTPUT-FOLDER\n");
        return 2;
    }
    try {
        TPicture picture;
        picture.LoadFromFile(argv[1]);
        TBitmap& source = picture.Bitmap();
        source.SetPixelFormat(TPixelFormat::pf24bit);
        for (const bool fourShades : {false, true})
            for (const DitherMethod method :
                 {DitherMethod::None, DitherMethod::FloydSteinberg, DitherMethod::Atkinson, DitherMethod::Bayer}) {
                TConversionSettings settings;
                settings.FourShades = fourShades;
                TBitmap reduced;
                // DitherPicture changes its bitmap in place, so each combination needs a fresh
                // copy; otherwise it would dither an already reduced picture.
                reduced.Assign(source);
                DitherPicture(reduced, method, settings);
                SaveBitmapToFile(reduced, std::string(argv[2]) + "/" +
                                              (fourShades ? "four-shades" : "black-and-white") + "-" +
                                              std::string(DitherMethodName(method)) + ".bmp");
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dither_sheet: %s\n", error.what());
        return 1;
    }
    return 0;
}
