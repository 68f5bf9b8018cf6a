// The C run-time heap, behind a seam so tests can make it refuse.
#pragma once

#include <cstddef>

namespace quill {

class Heap {
 public:
  virtual ~Heap() = default;
  // Returns null when the block cannot be had; never throws.
  virtual void* Allocate(std::size_t size) = 0;
  virtual void Release(void* block) = 0;
};

void* HeapAllocate(std::size_t size);
void HeapRelease(void* block);

// Routes HeapAllocate/HeapRelease to `heap` for the lifetime of this object.
class ScopedHeap {
 public:
  explicit ScopedHeap(Heap& heap);
  ~ScopedHeap();
  ScopedHeap(const ScopedHeap&) = delete;
  ScopedHeap& operator=(const ScopedHeap&) = delete;

 private:
  Heap* previous_;
};

}  // namespace quill
