#pragma once
// Large pixel and file buffers on transparent huge pages.
//
// A picture of 8192 x 8192 pixels takes 192 MiB, twice over while it is
// loaded (the file's bytes, then the bitmap). In 4 KiB pages that is close
// to 100,000 page faults, which on virtual machines cost far more than
// copying the pixels: profiles of granulon-bin showed three quarters of its
// time in faulting and clearing pages. Where the system leaves huge pages to
// the program's request ("madvise" mode, the common default), asking for
// them cuts the faults 512-fold. The advice is only a hint: where it is
// refused or unknown, nothing changes.
#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace granulon {

// Advises huge pages for the whole 2 MiB blocks inside [data, data + bytes).
// Call it before the memory is first written: pages already touched keep
// their size. Buffers under 4 MiB gain too little to bother.
inline void AdviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 2 * kHugePage) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace granulon
