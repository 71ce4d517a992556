// Vector and rotation math with the game's conventions: left-handed, y up, +z forward;
// a positive angle about y turns +z toward +x. Euler angles are degrees, applied about z,
// then x, then y. Built on glm, which supplies the storage types and the algebra.
#pragma once

#include <glm/glm.hpp>              // vec3, mat3
#include <glm/gtc/quaternion.hpp>   // quat, quat_cast

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

inline constexpr Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

float Clamp01(float t);

// Rotation of Euler angles in degrees (about z, then x, then y).
Quat Euler(const Vec3& degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3{x, y, z}); }
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 EulerAngles(const Quat& q);

Quat Identity();

// Forward along `direction`, up as close to world up as possible. A zero (or non-finite)
// direction gives `current` unchanged; a direction straight up or down keeps yaw 0.
Quat LookRotation(const Vec3& direction, const Quat& current = Quat{1, 0, 0, 0});

// a + (b - a) * clamp01(t).
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
float Lerp(float a, float b, float t);

// Normalised linear blend, t clamped to [0, 1], along the shorter arc. Two opposite
// rotations (a half turn apart) blend without flipping, so a sweep of +-180 degrees turns
// the way the sign of its angle says, the same in every run.
Quat Blend(const Quat& a, const Quat& b, float t);

Vec3 Rotate(const Quat& q, const Vec3& v);

// The rotation whose forward points from `from` at `point`; `current` when they coincide.
Quat FacePoint(const Vec3& from, const Vec3& point, const Quat& current);

bool IsFinite(const Vec3& v);
bool IsFinite(const Quat& q);

}  // namespace engine
