#pragma once
// What the geometry between a picture's reader and its reduction can be
// asked: how a picture fits its canvas, the kernel that resizes it, the
// mirror after a turn. Their names are in Choices.h.

namespace granulon {

enum class TFit {
    Contain,  // scaled to fit inside the canvas, the rest bands
    Cover,    // scaled to fill the canvas, the overflow cut away
    Stretch,  // scaled to the canvas, the aspect not kept
    None,     // not scaled: padded or cut to the canvas
};
enum class TResample {
    Auto,  // area when shrinking or enlarging a whole number of times, else Lanczos (each side by itself)
    Box,   // area
    Nearest,
    Lanczos,
};
enum class TFlip { None, Horizontal, Vertical };

}  // namespace granulon
