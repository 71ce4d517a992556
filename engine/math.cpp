// Implements the game's math conventions on top of glm.
#include "engine/math.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// The axis must have unit length. Quaternions hold half the angle: 90 degrees about y gives w and
// y of about 0.7071.
Quat AxisAngle(float degrees, const Vec3& axis) {
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return Quat{std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

float Wrap360(float degrees) {
  // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  // Adding 360 to a tiny negative can round to 360 itself; snapping to 0 keeps the result below
  // 360.
  if (d >= 360.0f - 1e-4f) d = 0.0f;
  return d;
}
}  // namespace

float Clamp01(float t) {
  if (!(t > 0.0f)) return 0.0f;  // also maps NaN to 0
  return t < 1.0f ? t : 1.0f;
}

Quat Identity() { return Quat{1.0f, 0.0f, 0.0f, 0.0f}; }

Quat Euler(const Vec3& degrees) {
  const Quat qz = AxisAngle(degrees.z, Vec3{0, 0, 1});
  const Quat qx = AxisAngle(degrees.x, Vec3{1, 0, 0});
  const Quat qy = AxisAngle(degrees.y, Vec3{0, 1, 0});
  // The rightmost factor acts first, which gives the order z, x, y.
  return glm::normalize(qy * qx * qz);
}

Vec3 EulerAngles(const Quat& q) {
  const Vec3 f = Rotate(q, kForward);
  const Vec3 r = Rotate(q, kRight);
  const Vec3 u = Rotate(q, kWorldUp);
  // Rounding can push the sine just past 1, where asin returns NaN.
  const float sx = std::clamp(-f.y, -1.0f, 1.0f);
  float x = std::asin(sx) * kRadToDeg;
  float y = 0.0f;
  float z = 0.0f;
  if (std::abs(sx) > 0.99999f) {
    // Looking straight up or down: roll and yaw mix, so put it all into yaw.
    y = std::atan2(-r.z, r.x) * kRadToDeg;
  } else {
    // Both arguments of each atan2 carry the same factor cos(x), positive here, so it cancels out.
    y = std::atan2(f.x, f.z) * kRadToDeg;
    z = std::atan2(r.y, u.y) * kRadToDeg;
  }
  return Vec3{Wrap360(x), Wrap360(y), Wrap360(z)};
}

Quat LookRotation(const Vec3& direction, const Quat& current) {
  const float len = glm::length(direction);
  // The negated test also catches a NaN length.
  if (!(len > 1e-6f) || !std::isfinite(len)) return current;
  const Vec3 f = direction / len;
  Vec3 right = glm::cross(kWorldUp, f);
  const float rl = glm::length(right);
  // World up and a vertical direction have no usable cross product; pitch -90 looks up, 90 down.
  if (rl < 1e-6f) return Euler(f.y > 0.0f ? -90.0f : 90.0f, 0.0f, 0.0f);
  right /= rl;
  const Vec3 up = glm::cross(f, right);
  glm::mat3 m;
  // glm matrices are indexed by column: these are the images of the x, y and z axes.
  m[0] = right;
  m[1] = up;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

Quat Blend(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  // b and -b are the same rotation; the sign picks the arc.
  Quat end = b;
  // Only a clearly negative dot flips: exact half turns (dot 0 up to rounding) keep their way.
  if (glm::dot(a, b) < -1e-4f) end = -b;
  // Turning speed is not constant: from 0 to 180 degrees about y, t = 0.25 gives about 37 degrees,
  // not 45.
  const Quat mixed{a.w + (end.w - a.w) * t, a.x + (end.x - a.x) * t, a.y + (end.y - a.y) * t,
                   a.z + (end.z - a.z) * t};
  const float len = glm::length(mixed);
  // A sum with no usable length cannot be normalised, so the start is returned.
  if (!(len > 1e-8f)) return a;
  return mixed / len;
}

Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }

Quat FacePoint(const Vec3& from, const Vec3& point, const Quat& current) {
  return LookRotation(point - from, current);
}

bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool IsFinite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

}  // namespace engine
