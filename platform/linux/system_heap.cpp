// Small blocks come from malloc. Large ones (a whole file, its text) are
// mapped on their own, asked for as huge pages and faulted in by one
// request: first touches of fresh 4 KiB pages, one by one, dominated the
// time of a conversion (see docs/PERFORMANCE.md).
#include "platform/system_heap.h"

#ifndef __linux__
#error "platform/linux/ uses Linux's own interfaces (O_TMPFILE, O_PATH, /proc/self/fd, MADV_POPULATE_WRITE); build another system's layer"
#endif

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace quill {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Stands before every block; keeps the block 16-byte aligned.
struct alignas(16) BlockHeader {
  void* mapping;  // null for a block from malloc
  std::size_t mappedSize;
  std::size_t usableSize;  // from the header on, faulted in
};

// The last large block released, kept for the next request it fits: a
// caller that encodes one buffer after another then writes into memory that
// is already faulted in, as it would with malloc's reuse.
BlockHeader* keptBlock = nullptr;

void Unmap(BlockHeader* header) {
  ::munmap(header->mapping, header->mappedSize);
}

// The kept block, when it holds `total` bytes without wasting more than
// half of itself; null otherwise.
BlockHeader* TakeKeptBlock(std::size_t total) {
  BlockHeader* kept = keptBlock;
  if (kept == nullptr || kept->usableSize < total ||
      kept->usableSize / 2 > total)
    return nullptr;
  keptBlock = nullptr;
  return kept;
}

void Keep(BlockHeader* header) {
  if (keptBlock != nullptr) Unmap(keptBlock);
  keptBlock = header;
}

// A mapping of at least `size` bytes that starts on a huge-page boundary,
// all of it faulted in; null when it cannot be had.
BlockHeader* MapLargeBlock(std::size_t size) {
  // Whole huge pages only: a range that ends inside one gets small pages
  // there, and a block smaller than one gets none at all.
  const std::size_t usable = (size + kHugePage - 1) / kHugePage * kHugePage;
  const std::size_t mappedSize = usable + kHugePage;
  void* mapping = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(mapping);
  auto* start = reinterpret_cast<char*>((address + kHugePage - 1) &
                                        ~(std::uintptr_t{kHugePage} - 1));
  ::madvise(start, usable, MADV_HUGEPAGE);
  // Kernels before 5.14 know no MADV_POPULATE_WRITE; the pages are then
  // faulted in as they are first written.
  ::madvise(start, usable, MADV_POPULATE_WRITE);
  auto* header = reinterpret_cast<BlockHeader*>(start);
  header->mapping = mapping;
  header->mappedSize = mappedSize;
  header->usableSize = usable;
  return header;
}

}  // namespace

void* SystemAllocate(std::size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader) - 2 * kHugePage) return nullptr;
  const std::size_t total = size + sizeof(BlockHeader);
  if (size >= kMappedFrom) {
    BlockHeader* header = TakeKeptBlock(total);
    if (header == nullptr) header = MapLargeBlock(total);
    return header == nullptr ? nullptr : header + 1;
  }
  auto* header = static_cast<BlockHeader*>(std::malloc(total));
  if (header == nullptr) return nullptr;
  header->mapping = nullptr;
  return header + 1;
}

void SystemRelease(void* block) {
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (header->mapping == nullptr) {
    std::free(header);
  } else {
    Keep(header);
  }
}

}  // namespace quill
