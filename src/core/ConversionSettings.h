#pragma once
// The one process-wide record that the main window and the Contrast dialog
// share: the reduction mode, whether a picture is open, and the thresholds.
#include <cstdint>

namespace granulon {

struct TConversionSettings {
    bool FourShades = false;         // four gray levels; false: black and white
    bool ImageLoaded = false;        // set by the first successful open, never cleared
    std::int32_t Threshold32 = 64;   // black (colour 3) | gray 128 (colour 2)
    std::int32_t Threshold21 = 128;  // gray 128 (colour 2) | gray 192 (colour 1)
    std::int32_t Threshold10 = 192;  // gray 192 (colour 1) | white (colour 0)
    std::int32_t ThresholdBW = 128;  // black | white in black-and-white mode
};
static_assert(sizeof(bool) == 1, "the record's flags are 8-bit booleans");

// Lives in static storage and holds its initial values before any form exists.
extern TConversionSettings ConversionSettings;

// Puts the record back to its initial values; a fresh start of the program
// does this implicitly, tests do it explicitly.
void ResetConversionSettings();

// The gray values written into a reduced picture and their colour numbers
// (the value of a pixel's bits in the BIN file).
namespace gray {
inline constexpr std::uint8_t Black = 0;    // colour 3 (colour 1 in black and white)
inline constexpr std::uint8_t Dark = 128;   // colour 2
inline constexpr std::uint8_t Light = 192;  // colour 1
inline constexpr std::uint8_t White = 255;  // colour 0
}  // namespace gray

}  // namespace granulon
