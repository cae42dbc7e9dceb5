// Immutable text shared by reference count: shader sources, theme filter
// programs and text parameter values are large and copied with every layer,
// so copies share one string. Equality compares the text, not the handle.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace deck_model {

class SharedText {
 public:
  SharedText() : SharedText(std::string()) {}
  SharedText(std::string text)  // NOLINT: implicit by design, like std::string
      : ptr_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT
  // Copies only, so no handle is ever left empty by a move.
  SharedText(const SharedText&) = default;
  SharedText& operator=(const SharedText&) = default;

  const std::string& str() const { return *ptr_; }
  // Written to JSON as a string through this conversion.
  operator std::string_view() const { return *ptr_; }  // NOLINT
  // Both handles hold the very same string.
  bool shares(const SharedText& other) const { return ptr_ == other.ptr_; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
  }

 private:
  std::shared_ptr<const std::string> ptr_;
};

}  // namespace deck_model
