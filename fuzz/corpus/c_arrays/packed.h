/* packed: 2 frames of 16 x 8 pixels, written by granulon-bin
 * from a.bmp, a.bmp
 * options: --frames --compress packbits
 * frames packed with PackBits (TIFF's run-length scheme): frame i is the bytes
 * from packed[packed_OFFSETS[i]] up to packed[packed_OFFSETS[i + 1]], and
 * unpacks to packed_FRAME_BYTES bytes */
#ifndef GRANULON_PACKED_H
#define GRANULON_PACKED_H

/* On a board with program memory (AVR) the arrays stay there, PROGMEM: read them
 * with pgm_read_byte() (pgm_read_word(), pgm_read_dword()), as Adafruit GFX does. */
#if defined(__AVR__)
#include <avr/pgmspace.h>
#elif defined(ARDUINO)
#include <Arduino.h>
#endif
#ifndef PROGMEM
#define PROGMEM
#endif

#define packed_FRAMES 2
#define packed_WIDTH 16
#define packed_HEIGHT 8
#define packed_FRAME_BYTES 32 /* a frame unpacked */
#define packed_PACKBITS 1     /* the frames are packed with PackBits */

static const unsigned char packed[] PROGMEM = {
    0xf1, 0xf0, 0x0f, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00,
    0xf1, 0xf0, 0x0f, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00};

static const unsigned short packed_OFFSETS[packed_FRAMES + 1] PROGMEM = {0, 19, 38};

#endif /* GRANULON_PACKED_H */
