// Heap allocations counted by replacing the global operator new in a benchmark binary (link
// alloc_count.cpp into it). C code's malloc (the GL driver's) is not counted.
#pragma once

#include <cstdint>

namespace bench {

// Every operator new since the program started.
std::uint64_t Allocations();
// Of those, the ones a library's own C++ asked for (Mesa's llvmpipe compiles a shader variant
// with LLVM when it first meets a combination of GL state), and the program's own (those of its
// code and of the standard library on its behalf).
// Telling them apart costs a look at the caller of each allocation (and at times its call
// stack), so it is off until asked for: until then every allocation is the program's own.
std::uint64_t LibraryAllocations();
std::uint64_t OwnAllocations();
void CountLibraryAllocationsApart();

// While on, every allocation writes its size (and "library" for a library's) and its call
// stack to stderr (finding the ones that should not be there).
void TraceAllocations(bool on);

}  // namespace bench
