/*
 * Holds the shared settings; a reset overwrites every field, ImageLoaded included.
 */
#include "ConversionSettings.h"

namespace granulon {

TConversionSettings ConversionSettings;

void ResetConversionSettings() { ConversionSettings = TConversionSettings{}; }

}  // namespace granulon
