#pragma once
// The rows of one picture through the gray rule, the ditherer and the
// layout's packer, a block at a time; a big picture in parts on threads of
// their own.
#include <array>
#include <cstdint>
#include <span>

#include "ConversionRequest.h"
#include "Layout.h"
#include "PictureRows.h"

namespace granulon {

// What a picture's rows held, counted on the way when a request asks
// (TConversionRequest::Tally), for the note on a light photograph going to
// a lit panel: every row of a picture of up to a million pixels, evenly
// spread rows making about a million of a larger one.
struct TGrayTally {
    std::array<std::uint64_t, 256> Grays{};  // pixels of each gray before the reduction (the gray rule's)
    std::uint64_t Light = 0;                 // pixels lighter than the middle, 128, after it
    std::uint64_t Pixels = 0;
    void Add(const TGrayTally& other);
};

// Whether the tally is of a mostly light photograph: more than half its
// pixels light after the reduction, and a photograph: dithered, or of at
// least 32 grays that each hold one pixel in a thousand or more before it
// (a logo's anti-aliased edges spread over many grays but hold few pixels).
bool IsLightPhotograph(const TGrayTally& tally, DitherMethod dither);

// `height` rows, row by row from the geometry's last step through the gray
// rule and the ditherer: each reduced row goes to `packer` when there is
// one, and its grays to `gray` (width bytes a row) when given. A block of
// rows is all it holds; rows that the reader lends are reduced where they
// lie.
void ReduceRows(TPictureRows& rows, int height, const TConversionRequest& request, TLayoutPacker* packer,
                std::uint8_t* gray, TGrayTally* tally = nullptr);

// The picture's rows reduced into `out` in `layout` (when given) and into
// `gray` (when given), in parts on threads of their own where PartReaders
// finds them. A part's failure is raised after every thread has ended, the
// first part's first, as one run over the rows would raise it.
void ReduceInParts(TPictureRows& rows, const TConversionRequest& request, const TLayout* layout,
                   std::span<std::uint8_t> out, std::uint8_t* gray, TGrayTally* tally = nullptr);

}  // namespace granulon
