// Writes an animation of FRAMES frames of WIDTH x HEIGHT pixels, each the
// whole screen in 16 grays: a gradient that moves one pixel a frame with a
// ball crossing it, as a small display's animation would. For
// bench/cli/frames.sh. Not installed.
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Streams the GIF in the order the format demands: screen description with one shared palette,
// loop extension, then for each frame its control extension, its image descriptor and its rows,
// one reused row buffer at a time. The flag ok carries a failure forward: once false, later writes
// are skipped, yet control still reaches the report and the close. Bad arguments return 2, a
// failed write 1.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT OUT.gif\n", argv[0]);
        return 2;
    }
    const int frames = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    // GIF stores its sides in 16 bits, hence 65535; atoi gives 0 for text without a number, which
    // the lower bound catches.
    if (frames < 1 || width < 1 || height < 1 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "%s: FRAMES, WIDTH and HEIGHT must be whole numbers from 1 on\n", argv[0]);
        return 2;
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(argv[4], false, &error);
    if (!gif) {
        std::fprintf(stderr, "%s: %s\n", argv[4], GifErrorString(error));
        return 1;
    }
    ColorMapObject* grays = GifMakeMapObject(16, nullptr);
    for (int i = 0; i < 16; ++i)
        grays->Colors[i] = {static_cast<GifByteType>(17 * i), static_cast<GifByteType>(17 * i),
                            static_cast<GifByteType>(17 * i)};
    // Must precede the screen description, which writes the version into the header; the
    // extensions below need GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 4, 0, grays) == GIF_OK;
    // giflib has made its own copy of the map by now.
    GifFreeMapObject(grays);
    // Looping, as animations for a display are.
    const GifByteType loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1, then a 16-bit loop count, low byte first; 0 repeats without end.
    const GifByteType forever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (int f = 0; ok && f < frames; ++f) {
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        // At 296 x 128, frame 5 puts the centre at (15, 48) with radius 22; the + 1 keeps the
        // radius above 0 on very low screens.
        const int ballX = f * 3 % width, ballY = height / 2 + (f % 20 - 10) * height / 40, radius = height / 6 + 1;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int dx = x - ballX, dy = y - ballY;
                row[static_cast<std::size_t>(x)] =
                    dx * dx + dy * dy < radius * radius ? 0 : static_cast<GifPixelType>((x + y + f) / 4 % 16);
            }
            ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
        }
    }
    if (!ok) std::fprintf(stderr, "%s: %s\n", argv[4], GifErrorString(gif->Error));
    // Closing writes the trailer, so it can still fail; it also frees gif, so gif->Error has to be
    // read before.
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[4], GifErrorString(error));
        ok = false;
    }
    return ok ? 0 : 1;
}
