/*
 * Routes allocation and release through one current heap pointer, which ScopedHeap swaps and
 * restores.
 */
#include "platform/heap.h"

#include "platform/system_heap.h"

namespace quill {
namespace {

class RuntimeHeap final : public Heap {
 public:
  void* Allocate(std::size_t size) override { return SystemAllocate(size); }
  void Release(void* block) override { SystemRelease(block); }
};

RuntimeHeap runtimeHeap;
Heap* currentHeap = &runtimeHeap;

}  // namespace

void* HeapAllocate(std::size_t size) { return currentHeap->Allocate(size); }
// Goes to the heap current now, whichever one allocated the block.
void HeapRelease(void* block) { currentHeap->Release(block); }

ScopedHeap::ScopedHeap(Heap& heap) : previous_(currentHeap) {
  currentHeap = &heap;
}
// Nested scopes must end in reverse order, since each restores the heap it replaced.
ScopedHeap::~ScopedHeap() { currentHeap = previous_; }

}  // namespace quill
