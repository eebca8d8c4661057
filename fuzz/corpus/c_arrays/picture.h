/* picture: 16 x 8 pixels, written by granulon-bin
 * from a.bmp
 * options: (none) */
#ifndef GRANULON_PICTURE_H
#define GRANULON_PICTURE_H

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

#define picture_WIDTH 16
#define picture_HEIGHT 8

static const unsigned char picture[] PROGMEM = {0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0,
                                                0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00,
                                                0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00};

#endif /* GRANULON_PICTURE_H */
