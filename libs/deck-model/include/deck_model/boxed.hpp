// A value held on the heap: copies are deep and equality compares the held
// values, so a recursive record (a styled geometry owning its inner geometry)
// behaves like a plain value. Never empty.
#pragma once

#include <memory>
#include <utility>

namespace deck_model {

template <class T>
class Boxed {
 public:
  Boxed() : ptr_(std::make_unique<T>()) {}
  Boxed(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Boxed(const Boxed& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Boxed(Boxed&& other) noexcept : ptr_(std::make_unique<T>(std::move(*other.ptr_))) {}
  Boxed& operator=(const Boxed& other) {
    if (this != &other) *ptr_ = *other.ptr_;
    return *this;
  }
  Boxed& operator=(Boxed&& other) noexcept {
    if (this != &other) *ptr_ = std::move(*other.ptr_);
    return *this;
  }
  ~Boxed() = default;

  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }

  friend bool operator==(const Boxed& a, const Boxed& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace deck_model
