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
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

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

// Storage for pixels: blocks come from calloc, which hands large blocks over
// as fresh pages that the system has already cleared, so a new picture is
// not cleared a second time in a loop; huge pages are asked for before any
// page is touched. Elements a resize adds are left as calloc gave them, so
// only grow a vector of this kind right after it was made.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        void* block = std::calloc(count, sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        AdviseHugePages(block, count * sizeof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }

    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) noexcept { return true; }
};

using PixelBytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

}  // namespace granulon
