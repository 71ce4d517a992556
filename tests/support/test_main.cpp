// Test entry point: quiet logs unless a test asks for them.
#include <gtest/gtest.h>

#include "engine/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
