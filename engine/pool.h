// Memory for the engine's many small, short-lived pieces: scene objects, components, their
// life tokens and lists, the frames of timed sequences. A freed block is kept on the free list
// of its size class and handed to the next piece of about the same size, never back to the
// heap: a level reloaded reuses what the last one freed, and a steady frame (an emoji made and
// removed, a walk started) asks the heap for nothing. The pool holds at most the peak of what
// was live at once (blocks come in slabs of 16 KiB, so a little more). Under AddressSanitizer every block comes from the heap and goes back to it,
// so that a use after free still shows.
#pragma once

#include <cstddef>

namespace engine::pool {

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;

// For the containers of pooled pieces (an object's children and components).
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace engine::pool
