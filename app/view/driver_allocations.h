// Leak checks (AddressSanitizer builds) skip what is allocated while a DriverAllocations
// lives: the GL driver keeps its start-up and shader-compiler allocations for the life of the
// process. Elsewhere it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>  // the GL driver's own allocations are not ours to free
#endif

namespace crossroads {

class DriverAllocations {
 public:
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#else
  // User-provided, so that a scoped instance is not an unused variable.
  DriverAllocations() {}
  ~DriverAllocations() {}
#endif
  DriverAllocations(const DriverAllocations&) = delete;
  DriverAllocations& operator=(const DriverAllocations&) = delete;
};

}  // namespace crossroads
