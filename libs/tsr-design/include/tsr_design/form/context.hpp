// The object a form edits, carried type-erased so the form builder needs
// no knowledge of selections, devices or inspector bindings. Every edit
// takes the scope along, so its owner applies it to the object the form
// was built for even when the selection moved on meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "ecs/ecs.hpp"

namespace tsr_design::form::context {

// Implemented by every scope target.
class Context {
 public:
  virtual ~Context() = default;
  virtual std::string debug() const = 0;
  virtual const std::type_info& type() const = 0;
  virtual const void* as_any() const = 0;
  // The same object; false for a target of another type.
  virtual bool equals(const Context& other) const = 0;
};

namespace detail {
template <class T>
class Target final : public Context {
 public:
  explicit Target(T value) : value_(std::move(value)) {}
  std::string debug() const override {
    if constexpr (requires(const T& t) { t.debug(); })
      return value_.debug();
    else
      return std::string(ecs::type_name<T>());
  }
  const std::type_info& type() const override { return typeid(T); }
  const void* as_any() const override { return &value_; }
  bool equals(const Context& other) const override {
    return other.type() == typeid(T) && value_ == *static_cast<const T*>(other.as_any());
  }

 private:
  T value_;
};
}  // namespace detail

// Empty (the form's default object) or a shared immutable target.
class FormScope {
 public:
  FormScope() = default;

  template <class T>
  static FormScope new_(T target) {
    FormScope s{};
    s.target_ = std::make_shared<const detail::Target<T>>(std::move(target));
    return s;
  }

  bool empty() const { return target_ == nullptr; }
  const Context* target() const { return target_.get(); }

  template <class T>
  const T* get() const {
    if (!target_ || target_->type() != typeid(T)) return nullptr;
    return static_cast<const T*>(target_->as_any());
  }

  std::string debug() const { return target_ ? target_->debug() : "FormScope(none)"; }

  friend bool operator==(const FormScope& a, const FormScope& b) {
    if (!a.target_ || !b.target_) return !a.target_ && !b.target_;
    return a.target_->equals(*b.target_);
  }

 private:
  std::shared_ptr<const Context> target_{};
};

// The scope of the nearest form: walks from the entity up through its
// ancestors to the first `BuiltScope`. Nothing for an entity in no form.
struct ScopeLookup {
  const ecs::World& world;
  std::optional<FormScope> of(ecs::Entity entity) const;
};

}  // namespace tsr_design::form::context

namespace tsr_design::form::spec {

// The scope a form's current nodes were built for.
struct BuiltScope {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::BuiltScope";
  context::FormScope scope{};
};

}  // namespace tsr_design::form::spec
