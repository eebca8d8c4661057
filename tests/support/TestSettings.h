#pragma once
// Conversion settings for the core's tests, named after their mode.
#include "ConversionSettings.h"

namespace granulon::test {

inline TConversionSettings FourShades(int t32 = 64, int t21 = 128, int t10 = 192) {
    TConversionSettings s;
    s.FourShades = true;
    s.Threshold32 = t32;
    s.Threshold21 = t21;
    s.Threshold10 = t10;
    return s;
}

inline TConversionSettings BlackAndWhite(int tbw = 128) {
    TConversionSettings s;
    s.FourShades = false;
    s.ThresholdBW = tbw;
    // The four-shade thresholds must play no part in this mode.
    s.Threshold32 = s.Threshold21 = s.Threshold10 = 0;
    return s;
}

}  // namespace granulon::test
