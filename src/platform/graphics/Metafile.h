#pragma once
#include <cstdint>
#include <span>

#include "Icon.h"

namespace granulon {

inline constexpr const char* kInvalidMetafileMessage = N_("damaged metafile");

// Accepts, whatever the extension ("wmf" or "emf") says, since both name the
// same kind of picture:
//   - a Windows metafile with its placeable header (key, matching checksum,
//     non-empty bounds, units per inch > 0) followed by a metafile header;
//     size: the bounds at 96 pixels per inch;
//   - a Windows metafile without placeable header; it states no size, so 0 x 0;
//   - an enhanced metafile (EMR_HEADER record with the " EMF" signature);
//     size: its frame (in 0.01 mm) at 96 pixels per inch.
// Raises EReadError when the file ends inside a header, EInvalidGraphic
// ("Métafichier incorrect") for anything else wrong.
TGraphicSize CheckMetafile(std::span<const std::uint8_t> file);

}  // namespace granulon
