/*
 * Passes block requests straight to the C heap.
 */
#include "platform/system_heap.h"

#include <cstdlib>

namespace quill {

// Null on failure; contents start uninitialised.
void* SystemAllocate(std::size_t size) { return std::malloc(size); }
void SystemRelease(void* block) { std::free(block); }

}  // namespace quill
