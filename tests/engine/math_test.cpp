// The math conventions: left-handed, y up, +z forward; Euler degrees about z, then x, then y.
#include "engine/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr float kEps = 1e-4f;
const float kSin15 = std::sin(glm::radians(15.0f));
const float kCos15 = std::cos(glm::radians(15.0f));

void ExpectVec(const Vec3& actual, const Vec3& expected, float eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps) << "x";
  EXPECT_NEAR(actual.y, expected.y, eps) << "y";
  EXPECT_NEAR(actual.z, expected.z, eps) << "z";
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const Quat& a, const Quat& b) {
  const float d = std::abs(glm::dot(a, b));
  if (d > 1.0f - 1e-5f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ: |dot| = " << d;
}

float AngleDiff(float a, float b) { return std::abs(std::remainder(a - b, 360.0f)); }

struct TurnCase {
  Vec3 euler;
  Vec3 input;
  Vec3 expected;
};

class EulerTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(EulerTurns, TurnsVectorsByTheConventions) {
  const TurnCase& c = GetParam();
  ExpectVec(Rotate(Euler(c.euler), c.input), c.expected);
}

// Hand-computed: positive y turns +z toward +x; positive x pitches +z down; positive z turns
// +x toward +y. The last two cases only come out right when z goes first, then x, then y.
INSTANTIATE_TEST_SUITE_P(
    Math, EulerTurns,
    ::testing::Values(TurnCase{{0, 90, 0}, kForward, kRight},
                      TurnCase{{0, 90, 0}, kRight, {0, 0, -1}},
                      TurnCase{{0, -90, 0}, kForward, {-1, 0, 0}},
                      TurnCase{{90, 0, 0}, kForward, {0, -1, 0}},
                      TurnCase{{0, 0, 90}, kRight, kWorldUp},
                      TurnCase{{15, -90, 0}, kForward, {-kCos15, -kSin15, 0}},
                      TurnCase{{30, 0, 90}, kRight, {0, std::cos(glm::radians(30.0f)), 0.5f}},
                      TurnCase{{30, 90, 0}, kForward, {std::cos(glm::radians(30.0f)), -0.5f, 0}}));

TEST(Math, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0},   {15, 270, 0}, {10, 20, 30},  {330, 45, 350},
                        {60, 180, 90}, {85, 300, 10}, {275, 135, 300}};
  for (const Vec3& a : cases) {
    SCOPED_TRACE(testing::Message() << a.x << ", " << a.y << ", " << a.z);
    const Vec3 back = EulerAngles(Euler(a));
    EXPECT_LT(AngleDiff(back.x, a.x), 1e-2f);
    EXPECT_LT(AngleDiff(back.y, a.y), 1e-2f);
    EXPECT_LT(AngleDiff(back.z, a.z), 1e-2f);
    for (float v : {back.x, back.y, back.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
  // Negative input comes back in [0, 360).
  const Vec3 wrapped = EulerAngles(Euler(15, -90, 0));
  EXPECT_NEAR(wrapped.x, 15.0f, 1e-2f);
  EXPECT_NEAR(wrapped.y, 270.0f, 1e-2f);
  EXPECT_LT(AngleDiff(wrapped.z, 0.0f), 1e-2f);
}

TEST(Math, EulerAnglesStraightUpOrDownStillRoundTrip) {
  // At +-90 pitch roll and yaw are one angle; the rotation must survive even so.
  for (const Vec3& a : {Vec3{90, 30, 20}, Vec3{-90, 200, 45}, Vec3{90, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << a.x << ", " << a.y << ", " << a.z);
    EXPECT_TRUE(SameRotation(Euler(EulerAngles(Euler(a))), Euler(a)));
  }
}

TEST(Math, LookRotationPointsForwardWithWorldUp) {
  const Vec3 directions[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, -0.5f, 2}, {0.2f, -4, 0.1f}};
  for (const Vec3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << ", " << d.z);
    const Quat q = LookRotation(d);
    ExpectVec(Rotate(q, kForward), glm::normalize(d));
    EXPECT_NEAR(Rotate(q, kRight).y, 0.0f, kEps) << "no roll";
    EXPECT_GT(Rotate(q, kWorldUp).y, 0.0f) << "up stays up";
  }
  EXPECT_TRUE(SameRotation(LookRotation({1, 0, 0}), Euler(0, 90, 0)));
  EXPECT_TRUE(SameRotation(LookRotation({-kCos15, -kSin15, 0}), Euler(15, -90, 0)));
}

TEST(Math, LookRotationOfNothingKeepsTheRotation) {
  const Quat current = Euler(10, 20, 30);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(SameRotation(LookRotation(Vec3{0.0f}, current), current));
  EXPECT_TRUE(SameRotation(LookRotation(Vec3{nan, 0, 1}, current), current));
  // Straight up or down has no yaw to keep up: forward still follows.
  ExpectVec(Rotate(LookRotation({0, 2, 0}, current), kForward), kWorldUp);
  ExpectVec(Rotate(LookRotation({0, -2, 0}, current), kForward), {0, -1, 0});
}

TEST(Math, FacePointLooksFromTheOwnPosition) {
  const Vec3 from{1, 0, 1};
  const Quat current = Euler(0, 45, 0);
  EXPECT_TRUE(SameRotation(FacePoint(from, {1, 0, 5}, current), Identity()));
  EXPECT_TRUE(SameRotation(FacePoint(from, {3, 0, 1}, current), Euler(0, 90, 0)));
  EXPECT_TRUE(SameRotation(FacePoint(from, from, current), current));
}

TEST(Math, LerpClampsT) {
  const Vec3 a{1, 2, 3};
  const Vec3 b{5, -2, 3};
  const struct {
    float t;
    Vec3 expected;
  } cases[] = {{-1.0f, a}, {0.0f, a}, {0.25f, {2, 1, 3}}, {1.0f, b}, {3.0f, b},
               {std::numeric_limits<float>::quiet_NaN(), a}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectVec(Lerp(a, b, c.t), c.expected);
  }
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 7.0f), 4.0f);
}

TEST(Math, BlendClampsTAndStaysUnit) {
  const Quat a = Euler(10, 20, 0);
  const Quat b = Euler(-20, 80, 5);
  EXPECT_TRUE(SameRotation(Blend(a, b, -2.0f), a));
  EXPECT_TRUE(SameRotation(Blend(a, b, 0.0f), a));
  EXPECT_TRUE(SameRotation(Blend(a, b, 1.0f), b));
  EXPECT_TRUE(SameRotation(Blend(a, b, 5.0f), b));
  for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(glm::length(Blend(a, b, t)), 1.0f, 1e-5f);
}

TEST(Math, BlendTakesTheShorterArc) {
  // -q is the same rotation as q: blending toward it must not spin the long way round.
  const Quat a = Euler(0, 10, 0);
  const Quat b = -Euler(0, 50, 0);
  EXPECT_TRUE(SameRotation(Blend(a, b, 0.5f), Euler(0, 30, 0)));
}

TEST(Math, HalfTurnBlendFollowsTheSignOfItsAngle) {
  const Quat start = Euler(20, 35, 5);
  const Quat left = start * Euler(0, -180, 0);
  const Quat right = start * Euler(0, 180, 0);
  EXPECT_TRUE(SameRotation(Blend(start, left, 0.5f), start * Euler(0, -90, 0)));
  EXPECT_TRUE(SameRotation(Blend(start, right, 0.5f), start * Euler(0, 90, 0)));
  // Early in the sweep it already leans the chosen way.
  const Vec3 early = Rotate(glm::inverse(start) * Blend(start, left, 0.2f), kForward);
  EXPECT_LT(early.x, 0.0f);
}

}  // namespace
}  // namespace engine
