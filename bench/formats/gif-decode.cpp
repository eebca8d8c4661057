// Decodes every frame of a GIF with giflib alone (DGifSlurp: each frame's
// colour indices, extensions read) and throws them away: the floor for
// granulon-bin --frames on a GIF in bench/cli/frames.sh. Not installed.
#include <gif_lib.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ANIMATION.gif\n", argv[0]);
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) {
        std::fprintf(stderr, "%s: %s\n", argv[1], GifErrorString(error));
        return 1;
    }
    const bool read = DGifSlurp(gif) == GIF_OK;
    if (!read) std::fprintf(stderr, "%s: %s\n", argv[1], GifErrorString(gif->Error));
    // A use of every frame's pixels, so that none of the decoding is skipped.
    unsigned sum = 0;
    for (int i = 0; read && i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const long pixels = static_cast<long>(frame.ImageDesc.Width) * frame.ImageDesc.Height;
        for (long p = 0; p < pixels; ++p) sum += frame.RasterBits[p];
    }
    std::printf("%d frames, checksum %u\n", read ? gif->ImageCount : 0, sum);
    DGifCloseFile(gif, &error);
    return read ? 0 : 1;
}
