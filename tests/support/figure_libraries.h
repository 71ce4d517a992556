// The shipped content's pose and looks libraries, loaded once per test program (as the
// renderer loads them), for tests that pose figures without a window.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "render/figure.h"

namespace test_support {

inline const render::FigureLibraries& ShippedFigureLibraries() {
  static const render::FigureLibraries libraries = [] {
    render::FigureLibraries l;
    std::string error;
    EXPECT_TRUE(l.Load(CROSSROADS_CONTENT_DIR, &error)) << error;
    return l;
  }();
  return libraries;
}

}  // namespace test_support
