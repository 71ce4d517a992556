#include "engine/pool.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CROSSROADS_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CROSSROADS_POOL 0
#endif
#endif
#ifndef CROSSROADS_POOL
#define CROSSROADS_POOL 1
#endif

namespace engine::pool {
namespace {

// Size classes: 16 bytes apart up to 1 KiB, then 256 bytes apart up to 8 KiB; larger blocks
// are rare (a long level script's frame) and go to the heap.
constexpr std::size_t kSmallStep = 16, kSmallLimit = 1024;
constexpr std::size_t kLargeStep = 256, kLargeLimit = 8192;
constexpr std::size_t kSmallClasses = kSmallLimit / kSmallStep;
constexpr std::size_t kClasses = kSmallClasses + (kLargeLimit - kSmallLimit) / kLargeStep;
constexpr std::size_t kSlab = 16384;

struct FreeBlock {
  FreeBlock* next;
};

// Per thread, so that a world stepped on another thread (a test runner) needs no lock; plain
// pointers, so nothing runs at thread exit.
thread_local FreeBlock* t_free[kClasses] = {};

// The class of a block of `size` bytes, kClasses when it is not pooled.
std::size_t ClassOf(std::size_t size) {
  if (size == 0) return 0;
  if (size <= kSmallLimit) return (size - 1) / kSmallStep;
  if (size <= kLargeLimit) return kSmallClasses + (size - kSmallLimit - 1) / kLargeStep;
  return kClasses;
}

std::size_t SizeOf(std::size_t c) {
  return c < kSmallClasses ? (c + 1) * kSmallStep : kSmallLimit + (c - kSmallClasses + 1) * kLargeStep;
}

}  // namespace

void* Allocate(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!CROSSROADS_POOL || c >= kClasses) return ::operator new(size);
  if (!t_free[c]) {
    // A class that runs dry gets a slab of blocks at once: the first pieces of a size made
    // mid-level (a walk's frame) find spares already there.
    const std::size_t block = SizeOf(c);
    const std::size_t count = std::max<std::size_t>(2, kSlab / block);
    char* slab = static_cast<char*>(::operator new(block * count));
    for (std::size_t i = count; i-- > 0;) {
      auto* node = reinterpret_cast<FreeBlock*>(slab + i * block);
      node->next = t_free[c];
      t_free[c] = node;
    }
  }
  FreeBlock* block = t_free[c];
  t_free[c] = block->next;
  return block;
}

void Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  const std::size_t c = ClassOf(size);
  if (!CROSSROADS_POOL || c >= kClasses) {
    ::operator delete(block);
    return;
  }
  auto* node = static_cast<FreeBlock*>(block);
  node->next = t_free[c];
  t_free[c] = node;
}

}  // namespace engine::pool
