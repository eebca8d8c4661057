/* A stand-in for Adafruit GFX's gfxfont.h: its include guard and its two
 * types as the library declares them, so that a header included after it
 * must take these and not declare its own. */
#ifndef _GFXFONT_H_
#define _GFXFONT_H_
#include <stdint.h>
typedef struct {
    uint16_t bitmapOffset;
    uint8_t width;
    uint8_t height;
    uint8_t xAdvance;
    int8_t xOffset;
    int8_t yOffset;
} GFXglyph;
typedef struct {
    uint8_t* bitmap;
    GFXglyph* glyph;
    uint16_t first;
    uint16_t last;
    uint8_t yAdvance;
} GFXfont;
#endif
