#pragma once
// Icons (".ico") and metafiles (".wmf", ".emf") are never drawn by this
// program; loading one only checks that its header is sound and takes the
// picture's size from it.
#include <cstdint>
#include <span>

#include "Texts.h"

namespace granulon {

inline constexpr const char* kInvalidIconMessage = N_("damaged icon");

struct TGraphicSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TGraphicSize&, const TGraphicSize&) = default;
};

// An icon directory (reserved 0, type 1, at least one entry) whose every
// entry points inside the file at a bitmap header or a PNG signature. The
// size is that of the first entry (0 standing for 256). Raises EReadError
// when the file ends inside the directory, EInvalidGraphic
// ("Icône incorrecte") for anything else wrong.
TGraphicSize CheckIcon(std::span<const std::uint8_t> file);

}  // namespace granulon
