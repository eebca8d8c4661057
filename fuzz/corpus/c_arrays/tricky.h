// x[] = { 9 };
#define A(x)   \
    { x = 1; } \
    [] = {
char s[] = "= {";
/* y[] = { 8 }; */ uint8_t bits[2] = {3, /* 4, */ 5};
static const GFXfont f PROGMEM = {(uint8_t*)b, 0x20};
unsigned char picture[] = {0x1, 010, 99999999999999999999999, 1, , 2
