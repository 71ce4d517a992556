// The coroutine types the timed sequences use, from <coroutine> where the standard library has
// it, else from <experimental/coroutine> (the libc++ of Debian's emscripten), so the engine
// builds for WebAssembly with the same code.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::co {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::co
#else
#include <experimental/coroutine>
namespace engine::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::co
#endif
