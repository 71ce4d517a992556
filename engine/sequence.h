// Timed sequences: C++20 coroutines owned by a component. A sequence suspends on a scaled
// wait (seconds of game time, frozen while the time scale is 0), a real-time wait (seconds of
// wall time) or a frame wait (until the next frame). Starting one runs its first pass inside
// the starting call; the World resumes the rest in frame phase 5, in the order they started.
//
//   engine::Sequence Component::BlinkAnim(int times) {   // parameters by value, never by reference
//     for (int i = 0; i < times; ++i) { Toggle(); co_await engine::WaitFrame(); }
//     co_await engine::WaitScaled(1.5f);
//   }
//   handle = StartSequence(BlinkAnim(3));
#pragma once

#include "engine/coroutine.h"  // <coroutine> or its experimental forerunner
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/pool.h"

namespace engine {

enum class WaitKind : std::uint8_t { none, scaled, real, frame };

struct WaitState {
  WaitKind kind = WaitKind::none;
  double seconds = 0.0;     // length of a scaled or real wait
  double beganAt = 0.0;     // the clock value (scaled or real) when the wait began
  std::uint64_t beganFrame = 0;
};

class Sequence {
 public:
  struct promise_type {
    WaitState wait;
    std::exception_ptr error;

    // The game starts a sequence for every walk, turn and fade: their frames are pooled.
    static void* operator new(std::size_t size) { return pool::Allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { pool::Free(frame, size); }

    Sequence get_return_object() {
      return Sequence{co::coroutine_handle<promise_type>::from_promise(*this)};
    }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = co::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Identifies a started sequence; an empty handle (id 0) stands for "not started".
struct SequenceHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const SequenceHandle&) const = default;
};

namespace detail {
// Fills in the wait from the running world's clocks (defined in world.cpp).
void BeginWait(WaitState& wait, WaitKind kind, double seconds);

struct WaitAwaiter {
  WaitKind kind;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const { BeginWait(h.promise().wait, kind, seconds); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// N seconds of scaled (game) time: frozen while the time scale is 0.
inline detail::WaitAwaiter WaitScaled(double seconds) { return {WaitKind::scaled, seconds}; }
// N seconds of real (wall) time: runs while the game is frozen.
inline detail::WaitAwaiter WaitReal(double seconds) { return {WaitKind::real, seconds}; }
// Until the next frame's sequence phase; never completes within the frame it began in.
inline detail::WaitAwaiter WaitFrame() { return {WaitKind::frame, 0.0}; }

}  // namespace engine
