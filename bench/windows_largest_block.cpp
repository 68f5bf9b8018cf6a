// The largest CF_TEXT block (GlobalAlloc, movable) that this process can
// have, found by bisection to 1 MiB, and the largest file whose text and
// terminating zero fit it.
//   windows_largest_block [--2gib]
// --2gib first reserves the address space above 2 GiB, leaving what a
// 32-bit process has on 32-bit Windows.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "../tests/win32/two_gib_space.h"

namespace {

bool Grantable(unsigned long long size) {
  if (size > SIZE_T(-1)) return false;
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size));
  if (block == nullptr) return false;
  GlobalFree(block);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool twoGib = argc == 2 && std::strcmp(argv[1], "--2gib") == 0;
  unsigned long long reserved = 0;
  if (twoGib) reserved = quill::testing::ReserveAboveTwoGib();
  constexpr unsigned long long kMib = 1 << 20;
  unsigned long long low = 0, high = 8192;  // in MiB
  while (low + 1 < high) {
    const unsigned long long middle = (low + high) / 2;
    (Grantable(middle * kMib) ? low : high) = middle;
  }
  const unsigned long long block = low * kMib;
  const unsigned long long file = block == 0 ? 0 : (block - 1) / 4 * 3;
  std::printf("reserved above 2 GiB: %llu MiB; largest block: %llu MiB; "
              "largest file: %llu bytes\n",
              reserved / kMib, low, file);
  return 0;
}
