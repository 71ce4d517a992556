// Heap allocations counted by replacing the global operator new in a benchmark binary (link
// alloc_count.cpp into it). C code's malloc (the GL driver's) is not counted.
#pragma once

#include <cstdint>

namespace bench {

// Every operator new since the program started.
std::uint64_t Allocations();

}  // namespace bench
