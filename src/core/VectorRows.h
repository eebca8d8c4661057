#pragma once
// The row kernels of Avx2Rows.h that both vector widths have (the reduction,
// the plane packing, the diffusion's scaled means and grays), written once
// over the type of vector operations of DiffusionWave.h: Avx2Rows.cpp builds
// them from 256-bit operations, Lanes128.cpp from 128-bit ones, so both give
// the same bytes by construction. As for the wave, each of the two files
// defines GRANULON_LANES_TARGET before it includes this.
//
// A group is kPixels = 2 kWidth pixels of three bytes, read and written as
// three vectors. Besides the wave's operations, `Ops` has:
//   LoadPixels(p, part), StorePixels(p, part, v): vector `part` of the
//     group at p, whose byte k of each 16 is byte 16 part + k of a run of 16
//     pixels (AVX2: the two runs of a group, one in each 128-bit half);
//   LoadMask(mask): a Mask<kMaskBytes>, a 16-byte mask in each 16 bytes;
//   Shuffle(v, mask): pshufb within each 16 bytes;
//   Or, Equal8, Set8, MoveMask (the top bit of each byte);
//   UnpackLow8(v, zero), UnpackHigh8(v, zero): bytes 0-7, 8-15 of each 16
//     widened to 16-bit lanes;
//   Packs16(a, b): a's and b's 16-bit lanes as bytes, signed saturated,
//     a's then b's in each 16 bytes;
//   LoadWords(p), unaligned; MulHighU16; ShiftLeft16<n>, ShiftRight16<n>;
//   StoreWordsInOrder(p, low, high): ChannelSums' low (pixels 0-7 of each
//     16) and high (8-15) stored as 2 kWidth words in pixel order;
//   PackWordsInOrder(low, high): 2 kWidth words (pixels in order) packed
//     with unsigned saturation into bytes in pixel order.
#include <array>
#include <cstdint>
#include <cstring>

#include "Avx2Rows.h"
#include "ConversionSettings.h"

#ifndef GRANULON_LANES_TARGET
#error "define GRANULON_LANES_TARGET before including VectorRows.h"
#endif

namespace granulon::rows {

namespace {

template <int bytes>
using Mask = std::array<std::int8_t, bytes>;

// Byte i of channel c of 16 pixels (48 bytes, three vectors) comes from byte
// 3 i + c, found in vector `source`; `reversed` orders each group of eight
// pixels right to left, which is the bit order of a BIN byte under movemask.
// Every 16 bytes of a mask are the same.
template <int bytes>
constexpr Mask<bytes> GatherMask(int channel, int source, bool reversed) {
    Mask<bytes> mask{};
    for (int lane = 0; lane < bytes; ++lane) {
        const int i = lane & 15;
        const int pixel = reversed ? ((i & 8) | (7 - (i & 7))) : i;
        const int byte = 3 * pixel + channel;
        mask[static_cast<std::size_t>(lane)] =
            byte / 16 == source ? static_cast<std::int8_t>(byte % 16) : std::int8_t{-128};
    }
    return mask;
}

// Vector `part` of 16 pixels' 48 bytes: byte k holds the gray of pixel (16 part + k) / 3.
template <int bytes>
constexpr Mask<bytes> SpreadMask(int part) {
    Mask<bytes> mask{};
    for (int lane = 0; lane < bytes; ++lane)
        mask[static_cast<std::size_t>(lane)] = static_cast<std::int8_t>((16 * part + (lane & 15)) / 3);
    return mask;
}

template <int bytes, bool reversed>
struct GatherMasks {
    static constexpr Mask<bytes> m[3][3] = {
        {GatherMask<bytes>(0, 0, reversed), GatherMask<bytes>(0, 1, reversed), GatherMask<bytes>(0, 2, reversed)},
        {GatherMask<bytes>(1, 0, reversed), GatherMask<bytes>(1, 1, reversed), GatherMask<bytes>(1, 2, reversed)},
        {GatherMask<bytes>(2, 0, reversed), GatherMask<bytes>(2, 1, reversed), GatherMask<bytes>(2, 2, reversed)}};
};

template <int bytes>
struct SpreadMasks {
    static constexpr Mask<bytes> m[3] = {SpreadMask<bytes>(0), SpreadMask<bytes>(1), SpreadMask<bytes>(2)};
};

// Channel `channel` of a group's pixels, one byte each, from its three vectors.
template <class Ops, bool reversed>
GRANULON_LANES_TARGET inline typename Ops::Vec Gather(typename Ops::Vec v0, typename Ops::Vec v1, typename Ops::Vec v2,
                                                      int channel) {
    const auto& m = GatherMasks<Ops::kMaskBytes, reversed>::m[channel];
    return Ops::Or(Ops::Or(Ops::Shuffle(v0, Ops::LoadMask(m[0])), Ops::Shuffle(v1, Ops::LoadMask(m[1]))),
                   Ops::Shuffle(v2, Ops::LoadMask(m[2])));
}

template <class Ops, bool reversed>
GRANULON_LANES_TARGET inline typename Ops::Vec Gather(const std::uint8_t* row, int channel) {
    return Gather<Ops, reversed>(Ops::LoadPixels(row, 0), Ops::LoadPixels(row, 1), Ops::LoadPixels(row, 2), channel);
}

// The channel sums of a group in 16-bit lanes: of each run of 16 pixels,
// pixels 0-7 in `low`, 8-15 in `high`.
template <class Ops>
GRANULON_LANES_TARGET inline void ChannelSums(const std::uint8_t* row, typename Ops::Vec& low,
                                              typename Ops::Vec& high) {
    using Vec = typename Ops::Vec;
    const Vec zero = Ops::Zero();
    const Vec v0 = Ops::LoadPixels(row, 0), v1 = Ops::LoadPixels(row, 1), v2 = Ops::LoadPixels(row, 2);
    const Vec b = Gather<Ops, false>(v0, v1, v2, 0);
    const Vec g = Gather<Ops, false>(v0, v1, v2, 1);
    const Vec r = Gather<Ops, false>(v0, v1, v2, 2);
    low = Ops::Add(Ops::Add(Ops::UnpackLow8(b, zero), Ops::UnpackLow8(g, zero)), Ops::UnpackLow8(r, zero));
    high = Ops::Add(Ops::Add(Ops::UnpackHigh8(b, zero), Ops::UnpackHigh8(g, zero)), Ops::UnpackHigh8(r, zero));
}

// Writes a group's grays, one byte of `grays` for each pixel in order, to
// all three channels.
template <class Ops>
GRANULON_LANES_TARGET inline void StoreGrays(std::uint8_t* row, typename Ops::Vec grays) {
    for (int part = 0; part < 3; ++part)
        Ops::StorePixels(row, part, Ops::Shuffle(grays, Ops::LoadMask(SpreadMasks<Ops::kMaskBytes>::m[part])));
}

// A pixel becomes level[i] of the last bound[i] that its sum exceeds, or
// black; bounds are sums minus one, lane k for pixels 8 j + k % 8.
template <class Ops>
GRANULON_LANES_TARGET inline int ReduceWithBounds(std::uint8_t* row, int width, int count,
                                                  const typename Ops::Vec* bound, const typename Ops::Vec* level) {
    constexpr int kPixels = 2 * Ops::kWidth;
    int x = 0;
    for (; x + kPixels <= width; x += kPixels, row += 3 * kPixels) {
        typename Ops::Vec sumLow, sumHigh;
        ChannelSums<Ops>(row, sumLow, sumHigh);
        typename Ops::Vec out = Ops::Zero();
        for (int i = 0; i < count; ++i) {
            const typename Ops::Vec holds =
                Ops::Packs16(Ops::Greater(sumLow, bound[i]), Ops::Greater(sumHigh, bound[i]));
            out = Ops::Select(holds, level[i], out);
        }
        StoreGrays<Ops>(row, out);
    }
    return x;
}

template <class Ops>
GRANULON_LANES_TARGET int ReduceRow(std::uint8_t* row, int width, const avx2::SumBounds& bounds) {
    typename Ops::Vec bound[3], level[3];
    for (int i = 0; i < bounds.count; ++i) {
        // sum >= bound  <=>  sum > bound - 1, in signed 16-bit lanes.
        bound[i] = Ops::Set(static_cast<std::int16_t>(bounds.bound[i] - 1));
        level[i] = Ops::Set8(static_cast<char>(bounds.level[i]));
    }
    return ReduceWithBounds<Ops>(row, width, bounds.count, bound, level);
}

template <class Ops>
GRANULON_LANES_TARGET int ReduceRowCells(std::uint8_t* row, int width, const avx2::CellBounds& bounds) {
    typename Ops::Vec bound[3], level[3];
    for (int i = 0; i < bounds.count; ++i) {
        std::int16_t lanes[Ops::kWidth];
        for (int k = 0; k < Ops::kWidth; ++k) lanes[k] = static_cast<std::int16_t>(bounds.bound[i][k % 8] - 1);
        bound[i] = Ops::LoadWords(lanes);
        level[i] = Ops::Set8(static_cast<char>(bounds.level[i]));
    }
    return ReduceWithBounds<Ops>(row, width, bounds.count, bound, level);
}

template <class Ops>
GRANULON_LANES_TARGET int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2) {
    using Vec = typename Ops::Vec;
    constexpr int kPixels = 2 * Ops::kWidth;
    const Vec dark = Ops::Set8(static_cast<char>(gray::Dark));
    const Vec light = Ops::Set8(static_cast<char>(gray::Light));
    const Vec blackGray = Ops::Set8(static_cast<char>(gray::Black));
    int x = 0;
    for (; x + kPixels <= width; x += kPixels, row += 3 * kPixels) {
        const Vec blue = Gather<Ops, true>(row, 0);
        const Vec black = Ops::Equal8(blue, blackGray);
        // A group's bits, the first pixel's lowest: its plane bytes in order
        // on these little-endian processors.
        std::uint32_t first;
        if (plane2) {
            first = Ops::MoveMask(Ops::Or(black, Ops::Equal8(blue, light)));
            const std::uint32_t second = Ops::MoveMask(Ops::Or(black, Ops::Equal8(blue, dark)));
            std::memcpy(plane2 + x / 8, &second, kPixels / 8);
        } else {
            first = Ops::MoveMask(black);
        }
        std::memcpy(plane1 + x / 8, &first, kPixels / 8);
    }
    return x;
}

template <class Ops>
GRANULON_LANES_TARGET int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means) {
    using Vec = typename Ops::Vec;
    constexpr int kPixels = 2 * Ops::kWidth;
    // floor(sum * 21846 / 65536) is sum / 3 for every sum up to 765.
    const Vec third = Ops::Set(21846);
    int x = 0;
    for (; x + kPixels <= width; x += kPixels, row += 3 * kPixels) {
        Vec sumLow, sumHigh;
        ChannelSums<Ops>(row, sumLow, sumHigh);
        Ops::StoreWordsInOrder(means + x, Ops::template ShiftLeft16<4>(Ops::MulHighU16(sumLow, third)),
                               Ops::template ShiftLeft16<4>(Ops::MulHighU16(sumHigh, third)));
    }
    return x;
}

template <class Ops>
GRANULON_LANES_TARGET int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row) {
    using Vec = typename Ops::Vec;
    constexpr int kPixels = 2 * Ops::kWidth;
    int x = 0;
    for (; x + kPixels <= width; x += kPixels, row += 3 * kPixels) {
        const Vec low = Ops::template ShiftRight16<4>(Ops::LoadWords(grays + x));
        const Vec high = Ops::template ShiftRight16<4>(Ops::LoadWords(grays + x + Ops::kWidth));
        StoreGrays<Ops>(row, Ops::PackWordsInOrder(low, high));
    }
    return x;
}

}  // namespace

}  // namespace granulon::rows
