// Leaves a 32-bit process the address space that it has on 32-bit Windows:
// the 2 GiB below 0x80000000. A large-address-aware program on 64-bit
// Windows (or Wine) has up to 4 GiB; reserving the space above 2 GiB takes
// that extra space away for the rest of the process's life.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace quill::testing {

inline constexpr std::uintptr_t kTwoGib = 0x80000000u;

// Reserves every range at or above 2 GiB that shows as free; returns the
// bytes reserved.
inline std::uint64_t ReserveFreeRangesAboveTwoGib() {
  std::uint64_t reserved = 0;
  std::uintptr_t address = kTwoGib;
  MEMORY_BASIC_INFORMATION range{};
  while (address >= kTwoGib &&
         VirtualQuery(reinterpret_cast<void*>(address), &range, sizeof range) ==
             sizeof range) {
    const auto base = reinterpret_cast<std::uintptr_t>(range.BaseAddress);
    const std::uintptr_t end = base + range.RegionSize;
    if (range.State == MEM_FREE) {
      // Reservations start on 64 KiB boundaries.
      const std::uintptr_t start = (address + 0xFFFF) & ~std::uintptr_t{0xFFFF};
      if (start < end &&
          VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE,
                       PAGE_NOACCESS) != nullptr) {
        reserved += end - start;
      }
    }
    if (end <= address) break;  // the top of the address space
    address = end;
  }
  return reserved;
}

// Wine keeps part of the space above 2 GiB as its own, shown as reserved,
// and hands it out later to ordinary allocations: so after the free ranges,
// blocks from 1 GiB down to 64 KiB are reserved wherever the system places
// them until none is left. Those at or above 2 GiB are kept; those below
// are released at the end, as is one that straddles 2 GiB, whose upper
// part the last pass over the free ranges takes.
// Returns the bytes reserved at or above 2 GiB.
inline std::uint64_t ReserveAboveTwoGib() {
  std::uint64_t reserved = ReserveFreeRangesAboveTwoGib();
  std::vector<void*> below;
  below.reserve(1024);
  for (SIZE_T size = SIZE_T{1} << 30; size >= 0x10000; size /= 2) {
    while (void* block =
               VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) {
      if (reinterpret_cast<std::uintptr_t>(block) >= kTwoGib) {
        reserved += size;
      } else {
        below.push_back(block);
      }
    }
  }
  for (void* block : below) VirtualFree(block, 0, MEM_RELEASE);
  return reserved + ReserveFreeRangesAboveTwoGib();
}

}  // namespace quill::testing
