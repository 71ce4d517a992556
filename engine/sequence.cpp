// Recycles the coroutine frames of timed sequences. Frames are rounded up to a size class and,
// when freed, kept on that class's free list for the next sequence of about the same size;
// they are never handed back, so the pool holds at most the peak number of live sequences.
// Under AddressSanitizer frames go straight to the heap, so that a use after free still shows.
#include "engine/sequence.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CROSSROADS_POOL_SEQUENCE_FRAMES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CROSSROADS_POOL_SEQUENCE_FRAMES 0
#endif
#endif
#ifndef CROSSROADS_POOL_SEQUENCE_FRAMES
#define CROSSROADS_POOL_SEQUENCE_FRAMES 1
#endif

namespace engine::detail {
namespace {
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;  // frames up to 4 KiB are pooled; larger ones are rare

struct FreeFrame {
  FreeFrame* next;
};

// Per thread, so that a world stepped on another thread (a test runner) needs no lock; plain
// pointers, so nothing runs at thread exit.
thread_local FreeFrame* t_free[kClasses] = {};

std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
}  // namespace

void* AllocateSequenceFrame(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (!CROSSROADS_POOL_SEQUENCE_FRAMES || c >= kClasses) return ::operator new(size);
  if (FreeFrame* frame = t_free[c]) {
    t_free[c] = frame->next;
    return frame;
  }
  return ::operator new((c + 1) * kGranule);
}

void FreeSequenceFrame(void* frame, std::size_t size) noexcept {
  const std::size_t c = ClassOf(size);
  if (!CROSSROADS_POOL_SEQUENCE_FRAMES || c >= kClasses) {
    ::operator delete(frame);
    return;
  }
  auto* node = static_cast<FreeFrame*>(frame);
  node->next = t_free[c];
  t_free[c] = node;
}

}  // namespace engine::detail
