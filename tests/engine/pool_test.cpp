// The pool: a freed block serves the next piece of its size class, and every block is usable
// and aligned for any ordinary type, whatever its size.
#include "engine/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // every block from the heap, so that a use after free shows
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

TEST(PoolTest, AFreedBlockServesTheNextOfItsSize) {
  if (!kPooled) GTEST_SKIP() << "no pool under AddressSanitizer";
  void* a = pool::Allocate(40);
  pool::Free(a, 40);
  EXPECT_EQ(pool::Allocate(33), a);  // the same class (33 to 48 bytes)
  pool::Free(a, 33);
  void* other = pool::Allocate(200);
  EXPECT_NE(other, a);
  pool::Free(other, 200);
}

TEST(PoolTest, BlocksOfEverySizeAreWholeSeparateAndAligned) {
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (std::size_t size : {1, 15, 16, 17, 100, 1024, 1025, 4000, 8192, 8193, 100000}) {
    for (int i = 0; i < 40; ++i) {
      auto* block = static_cast<unsigned char*>(pool::Allocate(size));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
      std::memset(block, static_cast<int>(blocks.size() & 0xff), size);
      blocks.emplace_back(block, size);
    }
  }
  // No block overlaps another: each still holds its own mark.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, size] = blocks[i];
    EXPECT_TRUE(block[0] == (i & 0xff) && block[size - 1] == (i & 0xff)) << "block " << i << " of " << size;
  }
  for (auto [block, size] : blocks) pool::Free(block, size);
}

}  // namespace
}  // namespace engine
