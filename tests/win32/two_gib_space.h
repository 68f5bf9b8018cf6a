// Leaves a 32-bit process the address space that it has on 32-bit Windows:
// the 2 GiB below 0x80000000. A large-address-aware program on 64-bit
// Windows (or Wine) has up to 4 GiB; reserving every free range above
// 2 GiB takes that extra space away for the rest of the process's life.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quill::testing {

inline constexpr std::uintptr_t kTwoGib = 0x80000000u;

// Reserves every free range at or above 2 GiB; returns the bytes reserved.
inline std::uint64_t ReserveAboveTwoGib() {
  std::uint64_t reserved = 0;
  std::uintptr_t address = kTwoGib;
  MEMORY_BASIC_INFORMATION range{};
  while (address >= kTwoGib &&
         VirtualQuery(reinterpret_cast<void*>(address), &range,
                      sizeof range) == sizeof range) {
    const auto base = reinterpret_cast<std::uintptr_t>(range.BaseAddress);
    const std::uintptr_t end = base + range.RegionSize;
    if (range.State == MEM_FREE) {
      // Reservations start on 64 KiB boundaries.
      const std::uintptr_t start = (address + 0xFFFF) & ~std::uintptr_t{0xFFFF};
      if (start < end &&
          VirtualAlloc(reinterpret_cast<void*>(start), end - start,
                       MEM_RESERVE, PAGE_NOACCESS) != nullptr) {
        reserved += end - start;
      }
    }
    if (end <= address) break;  // the top of the address space
    address = end;
  }
  return reserved;
}

}  // namespace quill::testing
