// Lifetime of engine objects: every scene object and component carries a shared life token,
// so that a Ref<T> held across frames reads empty once its target has been removed.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "engine/pool.h"

namespace engine {

struct LifeToken {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::allocate_shared<LifeToken>(pool::Allocator<LifeToken>())) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  // Scene objects and components come and go with every level and emoji: pooled.
  static void* operator new(std::size_t size) { return pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { pool::Free(block, size); }
  // Pooled blocks are 16-byte aligned; a type that asks for more gets the heap's.
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* block, std::size_t size, std::align_val_t align) noexcept {
    (void)size;  // clang without -fsized-deallocation has no sized aligned delete
    ::operator delete(block, align);
  }

  bool Alive() const { return life_->alive; }
  const std::shared_ptr<LifeToken>& life() const { return life_; }

 protected:
  void MarkRemoved() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

// A reference that reads empty (nullptr) once its target is removed from the scene.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target), life_(target ? target->life() : nullptr) {}  // NOLINT: implicit by design

  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // True when a target was set at some point (it may have been removed since).
  bool WasSet() const { return ptr_ != nullptr; }
  // The target as it was set, removed or not: a key for relinking a copied reference, never
  // to be dereferenced.
  const T* AsSet() const { return ptr_; }
  bool operator==(const Ref& other) const { return get() == other.get(); }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace engine
