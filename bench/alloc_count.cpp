#include "bench/alloc_count.h"

#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_library{0};
std::atomic<bool> g_tracing{false};
thread_local bool t_inTrace = false;

// The loaded code of the program itself and of libstdc++, found once (both are mapped before
// the first allocation; the GL driver and its shader compiler are loaded later, elsewhere).
struct Range {
  std::uintptr_t begin = 0, end = 0;
  bool Holds(std::uintptr_t a) const { return a >= begin && a < end; }
};
struct Code {
  Range program, stdcxx;
};

int FindCode(dl_phdr_info* info, std::size_t, void* data) {
  auto& code = *static_cast<Code*>(data);
  const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  const bool stdcxx = !program && std::strstr(info->dlpi_name, "libstdc++") != nullptr;
  if (!program && !stdcxx) return 0;
  Range& range = program ? code.program : code.stdcxx;
  if (range.end) return 0;  // the first unnamed object is the program
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    if (!range.end || begin < range.begin) range.begin = begin;
    if (begin + segment.p_memsz > range.end) range.end = begin + segment.p_memsz;
  }
  return 0;
}

const Code& LoadedCode() {
  static const Code code = [] {
    Code c;
    dl_iterate_phdr(FindCode, &c);
    return c;
  }();
  return code;
}

// Whether an allocation was asked for by a library's own code (the GL driver's shader
// compiler, LLVM) rather than the program's: the caller is outside the program, or libstdc++
// (a string or a path grown out of line) called from outside it.
bool FromLibrary(std::uintptr_t caller) {
  const Code& code = LoadedCode();
  if (code.program.Holds(caller)) return false;
  if (!code.stdcxx.Holds(caller) || t_inTrace) return !code.stdcxx.Holds(caller);
  t_inTrace = true;  // backtrace() mallocs on its first call (it loads the unwinder)
  void* frames[16];
  const int n = backtrace(frames, 16);
  t_inTrace = false;
  bool inStdcxx = false;
  for (int i = 0; i < n; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (code.stdcxx.Holds(a)) {
      inStdcxx = true;
    } else if (inStdcxx) {
      return !code.program.Holds(a);
    }
  }
  return false;
}

// The call stack of one allocation on stderr, symbols resolved by the reader (addr2line):
// backtrace() itself only mallocs, so it is not counted again.
void Trace(std::size_t size, bool library) {
  if (!g_tracing.load(std::memory_order_relaxed) || t_inTrace) return;
  t_inTrace = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  char line[64];
  const int length = std::snprintf(line, sizeof line, "alloc %zu%s\n", size, library ? " library" : "");
  (void)!write(2, line, static_cast<std::size_t>(length));
  backtrace_symbols_fd(frames, n, 2);
  t_inTrace = false;
}

void Count(std::size_t size, void* caller) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const bool library = FromLibrary(reinterpret_cast<std::uintptr_t>(caller));
  if (library) g_library.fetch_add(1, std::memory_order_relaxed);
  Trace(size, library);
}

void* CountedAlloc(std::size_t size, void* caller) {
  Count(size, caller);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* CountedAlignedAlloc(std::size_t size, std::align_val_t align, void* caller) {
  Count(size, caller);
  const auto a = static_cast<std::size_t>(align);
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
  throw std::bad_alloc();
}

#define CALLER __builtin_return_address(0)
}  // namespace

namespace bench {
std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t LibraryAllocations() { return g_library.load(std::memory_order_relaxed); }
std::uint64_t OwnAllocations() { return Allocations() - LibraryAllocations(); }
void TraceAllocations(bool on) { g_tracing.store(on, std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t size) { return CountedAlloc(size, CALLER); }
void* operator new[](std::size_t size) { return CountedAlloc(size, CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size, CALLER);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size, CALLER);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align, CALLER); }
void* operator new[](std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align, CALLER); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
