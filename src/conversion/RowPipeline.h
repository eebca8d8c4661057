#pragma once
// The rows of one picture through the gray rule, the ditherer and the
// layout's packer, a block at a time; a big picture in parts on threads of
// their own.
#include <cstdint>
#include <span>

#include "ConversionRequest.h"
#include "Layout.h"
#include "PictureRows.h"

namespace granulon {

// `height` rows, row by row from the geometry's last step through the gray
// rule and the ditherer: each reduced row goes to `packer` when there is
// one, and its grays to `gray` (width bytes a row) when given. A block of
// rows is all it holds; rows that the reader lends are reduced where they
// lie.
void ReduceRows(TPictureRows& rows, int height, const TConversionRequest& request, TLayoutPacker* packer,
                std::uint8_t* gray);

// The picture's rows reduced into `out` in `layout` (when given) and into
// `gray` (when given), in parts on threads of their own where PartReaders
// finds them. A part's failure is raised after every thread has ended, the
// first part's first, as one run over the rows would raise it.
void ReduceInParts(TPictureRows& rows, const TConversionRequest& request, const TLayout* layout,
                   std::span<std::uint8_t> out, std::uint8_t* gray);

}  // namespace granulon
