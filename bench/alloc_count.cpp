#include "bench/alloc_count.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
std::atomic<bool> g_apart{false};
thread_local bool t_inTrace = false;

// The loaded code of the program itself and of libstdc++, found once (both are mapped before
// the first allocation; the GL driver and its shader compiler are loaded later, elsewhere).
struct Range {
  std::uintptr_t begin = 0, end = 0;
  bool Holds(std::uintptr_t a) const { return a >= begin && a < end; }
};
struct Code {
  Range program, stdcxx;
  // The program's functions a library may call in place of its own copy (the standard
  // library's inline templates the program exports, std::string's among them): an allocation
  // from one of them may be a library's.
  Range exported[128];
  int exportedCount = 0;
  bool Shared(std::uintptr_t a) const {
    if (stdcxx.Holds(a)) return true;
    for (int i = 0; i < exportedCount; ++i) {
      if (exported[i].Holds(a)) return true;
    }
    return false;
  }
};

// The program's exported functions, from its dynamic symbol table (read from the file: plain
// system calls, no allocation).
void FindExported(Code& code, std::uintptr_t base) {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  void* map = fstat(fd, &st) == 0 ? mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                                  : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return;
  const auto* bytes = static_cast<const unsigned char*>(map);
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
  for (int s = 0; s < header->e_shnum; ++s) {
    if (sections[s].sh_type != SHT_DYNSYM) continue;
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + sections[s].sh_offset);
    const std::size_t count = sections[s].sh_size / sizeof(ElfW(Sym));
    for (std::size_t i = 0; i < count && code.exportedCount < 128; ++i) {
      const ElfW(Sym)& symbol = symbols[i];
      // Weak: the inline and template code a library may carry a copy of (main and operator
      // new are the program's alone).
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
          ELF64_ST_BIND(symbol.st_info) != STB_WEAK)
        continue;
      code.exported[code.exportedCount++] = {base + symbol.st_value, base + symbol.st_value + symbol.st_size};
    }
  }
  munmap(map, static_cast<std::size_t>(st.st_size));
}

int FindCode(dl_phdr_info* info, std::size_t, void* data) {
  auto& code = *static_cast<Code*>(data);
  const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  const bool stdcxx = !program && std::strstr(info->dlpi_name, "libstdc++") != nullptr;
  if (!program && !stdcxx) return 0;
  Range& range = program ? code.program : code.stdcxx;
  if (range.end) return 0;  // the first unnamed object is the program
  if (program) FindExported(code, info->dlpi_addr);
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
// compiler, LLVM) rather than the program's: the caller is outside the program, or code both
// share (libstdc++, the program's exported functions) called from outside it.
bool FromLibrary(std::uintptr_t caller) {
  const Code& code = LoadedCode();
  const bool shared = code.Shared(caller);
  if (!shared || t_inTrace) return !shared && !code.program.Holds(caller);
  t_inTrace = true;  // backtrace() mallocs on its first call (it loads the unwinder)
  void* frames[20];
  const int n = backtrace(frames, 20);
  t_inTrace = false;
  // Past this file's frames and operator new, then the shared code, to its caller.
  bool inShared = false;
  for (int i = 0; i < n; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (code.Shared(a)) {
      inShared = true;
    } else if (inShared) {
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
  const bool library =
      g_apart.load(std::memory_order_relaxed) && FromLibrary(reinterpret_cast<std::uintptr_t>(caller));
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
void CountLibraryAllocationsApart() { g_apart.store(true, std::memory_order_relaxed); }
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
