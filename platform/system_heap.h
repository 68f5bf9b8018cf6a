// The system's own allocation, behind the heap seam of heap.h. Each
// platform supplies these in its own file.
#pragma once

#include <cstddef>

namespace quill {

// A block of `size` bytes, ready to be written; null when it cannot be had.
void* SystemAllocate(std::size_t size);
void SystemRelease(void* block);

}  // namespace quill
