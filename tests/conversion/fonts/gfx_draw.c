/* Draws a line of text with an Adafruit GFX font the way that library's
 * documentation describes a GFXfont: the cursor stands on the baseline row,
 * each glyph's bits (packed on without row padding, first pixel in bit 7)
 * go from the cursor plus the glyph's x and y offset, and the cursor then
 * moves right by the glyph's x advance; characters outside first..last draw
 * nothing and do not move it.
 *
 *   gfx_draw WIDTH HEIGHT CURSOR_X CURSOR_Y CODE_POINT...
 *
 * prints HEIGHT lines of WIDTH characters, '#' for a set pixel, '.' else.
 * Built with the header under test as GFX_FONT_HEADER and its font as GFX_FONT. */
#include <stdio.h>
#include <stdlib.h>
#include GFX_FONT_HEADER

static char canvas[512][16384];

static void DrawGlyph(const GFXfont *font, long x, long y, const GFXglyph *glyph, int width, int height) {
  const uint8_t *bits = font->bitmap + glyph->bitmapOffset;
  unsigned index = 0;
  int row, column;
  for (row = 0; row < glyph->height; ++row)
    for (column = 0; column < glyph->width; ++column, ++index) {
      long px = x + glyph->xOffset + column, py = y + glyph->yOffset + row;
      if (bits[index / 8] & (0x80 >> (index % 8)) && px >= 0 && py >= 0 && px < width && py < height)
        canvas[py][px] = '#';
    }
}

int main(int argc, char **argv) {
  const GFXfont *font = &GFX_FONT;
  int width, height, i, y;
  long x, cursorY;
  if (argc < 5) return 2;
  width = atoi(argv[1]);
  height = atoi(argv[2]);
  x = atol(argv[3]);
  cursorY = atol(argv[4]);
  if (width > 16384 || height > 512) return 2;
  for (y = 0; y < height; ++y)
    for (i = 0; i < width; ++i) canvas[y][i] = '.';
  for (i = 5; i < argc; ++i) {
    unsigned long c = strtoul(argv[i], NULL, 0);
    const GFXglyph *glyph;
    if (c < font->first || c > font->last) continue;
    glyph = &font->glyph[c - font->first];
    if (glyph->width > 0 && glyph->height > 0) DrawGlyph(font, x, cursorY, glyph, width, height);
    x += glyph->xAdvance;
  }
  for (y = 0; y < height; ++y) printf("%.*s\n", width, canvas[y]);
  return 0;
}
