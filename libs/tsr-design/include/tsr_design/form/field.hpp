// The identity of a form field: a text key and, for fields that do not
// belong to the form's own object, the target they are bound to. Ids are
// equal and hash by the key alone, so maps keyed by ids are looked up by
// the plain key text.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "tsr_design/form/context.hpp"

namespace tsr_design::form::field {

class FieldId {
 public:
  FieldId() : name_(empty_name()) {}
  FieldId(std::string_view name) : name_(std::make_shared<const std::string>(name)) {}  // NOLINT: implicit from text
  FieldId(const char* name) : FieldId(std::string_view(name)) {}                      // NOLINT
  FieldId(const std::string& name) : FieldId(std::string_view(name)) {}               // NOLINT

  static FieldId from(std::string_view name) { return FieldId(name); }
  template <class T>
  static FieldId bound(std::string_view name, T target) {
    FieldId id(name);
    id.binding_ = context::FormScope::new_(std::move(target));
    return id;
  }

  std::string_view as_str() const { return *name_; }
  const context::FormScope& scope() const { return binding_; }
  template <class T>
  const T* binding() const {
    return binding_.get<T>();
  }

  std::string debug() const;

  friend bool operator==(const FieldId& a, const FieldId& b) {
    if (a.name_->size() != b.name_->size()) return false;
    return a.name_ == b.name_ || *a.name_ == *b.name_;
  }
  friend bool operator==(const FieldId& a, std::string_view b) { return *a.name_ == b; }
  friend std::ostream& operator<<(std::ostream& os, const FieldId& id) { return os << *id.name_; }

 private:
  static const std::shared_ptr<const std::string>& empty_name();
  std::shared_ptr<const std::string> name_;
  context::FormScope binding_;
};

// Hashes the name only; transparent, so a map finds an id by its text.
struct FieldHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const FieldId& id) const { return (*this)(id.as_str()); }
};
struct FieldEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) == view(b);
  }

 private:
  static std::string_view view(const FieldId& id) { return id.as_str(); }
  static std::string_view view(std::string_view s) { return s; }
};

}  // namespace tsr_design::form::field
