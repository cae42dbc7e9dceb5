#pragma once
// Dynamic: the script value. Copying a value copies its contents (arrays,
// maps and host values included), which gives the language's copy-on-assign;
// arrays, maps, blobs and function pointers share their contents until one
// copy is written. A reference from a non-const accessor (`array()`, `map()`,
// ...) is for writing now: once the value is copied again, take it afresh.
// A value and its copies are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace rhai {

using INT = std::int64_t;
using FLOAT = float;

class Dynamic;
using Array = std::vector<Dynamic>;
using Blob = std::vector<std::uint8_t>;
using Map = std::map<std::string, Dynamic, std::less<>>;

struct FnDef;  // a compiled script function (internal)

// A function pointer: a function name, curried arguments, and for an
// anonymous function the definition itself.
struct FnPtr {
  std::string name;
  std::vector<Dynamic> curry;
  std::shared_ptr<const FnDef> lambda;
};

struct Range {
  INT start = 0;
  INT end = 0;
};

// Type keys: small numbers for the built-in kinds, the address of the
// std::type_info for host types. `kAnyType` matches any value.
using TypeKey = std::uintptr_t;
inline constexpr TypeKey kAnyType = ~TypeKey{0};

enum class Kind : std::uint8_t {
  Unit, Bool, Int, Float, Char, String, Array, Blob, Map, FnPtr, Range, RangeInclusive, Host
};

template <class T>
TypeKey host_type_key() {
  return reinterpret_cast<TypeKey>(&typeid(T));
}

// A host value: the type-erased object behind a registered host type.
struct HostBox {
  virtual ~HostBox() = default;
  virtual std::unique_ptr<HostBox> clone() const = 0;
  virtual TypeKey key() const = 0;
};

template <class T>
struct HostBoxOf final : HostBox {
  T value;
  explicit HostBoxOf(T v) : value(std::move(v)) {}
  std::unique_ptr<HostBox> clone() const override { return std::make_unique<HostBoxOf>(value); }
  TypeKey key() const override { return host_type_key<T>(); }
};

namespace detail {
// The sizes the engine's limits count over a value and everything nested in
// it: array items (and blob bytes), map properties, string bytes.
struct NestedSizes {
  std::size_t arrays = 0, maps = 0, strings = 0;
};

// The shared body of a container, with its nested sizes once counted.
template <class T>
struct Shared {
  T value;
  mutable NestedSizes sizes;
  mutable bool sized = false;
  explicit Shared(T v) : value(std::move(v)) {}
};

// Empties the containers nested in a container that is about to go, one
// level at a time, so dropping a deeply nested value never recurses deeply.
void release_nested(Array& a);
void release_nested(Map& m);
void release_nested(FnPtr& f);
inline void release_nested(Blob&) {}
}  // namespace detail

// A container held by value, shared until written: copying is a reference
// count, the first write through a shared copy copies one level. This keeps
// copy-on-assign cheap for nested values and makes copying never recurse.
template <class T>
class Box {
 public:
  Box() : p_(std::make_shared<detail::Shared<T>>(T{})) {}
  explicit Box(T v) : p_(std::make_shared<detail::Shared<T>>(std::move(v))) {}
  Box(const Box&) = default;
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) {
      Box old(std::move(*this));  // released below, one level at a time
      p_ = o.p_;
    }
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) {
      Box old(std::move(*this));
      p_ = std::move(o.p_);
    }
    return *this;
  }
  ~Box() {
    if (p_ && p_.use_count() == 1) detail::release_nested(p_->value);
  }

  const T& get() const { return p_->value; }
  // The contents for writing: copied first when another value shares them.
  T& mut() {
    if (p_.use_count() != 1) p_ = std::make_shared<detail::Shared<T>>(p_->value);
    p_->sized = false;
    return p_->value;
  }
  bool unique() const { return p_ && p_.use_count() == 1; }
  bool empty_handle() const { return !p_; }
  const detail::Shared<T>& shared() const { return *p_; }
  // Contents changed through a reference taken earlier: count sizes afresh.
  void forget_sizes() const {
    if (p_) p_->sized = false;
  }

 private:
  std::shared_ptr<detail::Shared<T>> p_;
};

struct HostHolder {
  std::unique_ptr<HostBox> box;
  HostHolder() = default;
  explicit HostHolder(std::unique_ptr<HostBox> b) : box(std::move(b)) {}
  HostHolder(const HostHolder& o) : box(o.box ? o.box->clone() : nullptr) {}
  HostHolder(HostHolder&&) noexcept = default;
  HostHolder& operator=(const HostHolder& o) {
    if (this != &o) box = o.box ? o.box->clone() : nullptr;
    return *this;
  }
  HostHolder& operator=(HostHolder&&) noexcept = default;
};

class Dynamic {
 public:
  struct RangeIncl {
    Range r;
  };
  using Storage = std::variant<std::monostate, bool, INT, FLOAT, char32_t, std::string, Box<Array>,
                               Box<Blob>, Box<Map>, Box<FnPtr>, Range, RangeIncl, HostHolder>;

  Dynamic() = default;
  Dynamic(bool b) : v_(b) {}
  Dynamic(INT i) : v_(i) {}
  Dynamic(int i) : v_(INT{i}) {}
  Dynamic(FLOAT f) : v_(f) {}
  Dynamic(double f) : v_(static_cast<FLOAT>(f)) {}
  Dynamic(char32_t c) : v_(c) {}
  Dynamic(std::string s) : v_(std::move(s)) {}
  Dynamic(std::string_view s) : v_(std::string(s)) {}
  Dynamic(const char* s) : v_(std::string(s)) {}
  Dynamic(Array a) : v_(Box<Array>(std::move(a))) {}
  Dynamic(Blob b) : v_(Box<Blob>(std::move(b))) {}
  Dynamic(Map m) : v_(Box<Map>(std::move(m))) {}
  Dynamic(FnPtr f) : v_(Box<FnPtr>(std::move(f))) {}
  static Dynamic range(INT a, INT b, bool inclusive) {
    Dynamic d;
    if (inclusive)
      d.v_ = RangeIncl{Range{a, b}};
    else
      d.v_ = Range{a, b};
    return d;
  }
  template <class T>
  static Dynamic host(T v) {
    Dynamic d;
    d.v_ = HostHolder(std::make_unique<HostBoxOf<T>>(std::move(v)));
    return d;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  TypeKey type_key() const {
    if (kind() == Kind::Host) return std::get<HostHolder>(v_).box->key();
    return static_cast<TypeKey>(v_.index());
  }
  bool is_unit() const { return kind() == Kind::Unit; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_char() const { return kind() == Kind::Char; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_blob() const { return kind() == Kind::Blob; }
  bool is_map() const { return kind() == Kind::Map; }
  bool is_fnptr() const { return kind() == Kind::FnPtr; }
  bool is_host() const { return kind() == Kind::Host; }
  bool is_range() const { return kind() == Kind::Range || kind() == Kind::RangeInclusive; }

  bool as_bool() const { return std::get<bool>(v_); }
  INT as_int() const { return std::get<INT>(v_); }
  FLOAT as_float() const { return std::get<FLOAT>(v_); }
  char32_t as_char() const { return std::get<char32_t>(v_); }
  const std::string& str() const { return std::get<std::string>(v_); }
  std::string& str() { return std::get<std::string>(v_); }
  const Array& array() const { return std::get<Box<Array>>(v_).get(); }
  Array& array() { return std::get<Box<Array>>(v_).mut(); }
  const Blob& blob() const { return std::get<Box<Blob>>(v_).get(); }
  Blob& blob() { return std::get<Box<Blob>>(v_).mut(); }
  const Map& map() const { return std::get<Box<Map>>(v_).get(); }
  Map& map() { return std::get<Box<Map>>(v_).mut(); }
  const FnPtr& fnptr() const { return std::get<Box<FnPtr>>(v_).get(); }
  FnPtr& fnptr() { return std::get<Box<FnPtr>>(v_).mut(); }
  // The range as a half-open [start, end) pair with the inclusive flag.
  Range range_value() const {
    if (kind() == Kind::Range) return std::get<Range>(v_);
    return std::get<RangeIncl>(v_).r;
  }
  bool range_inclusive() const { return kind() == Kind::RangeInclusive; }

  template <class T>
  T* host_ptr() {
    if (kind() != Kind::Host) return nullptr;
    auto* b = dynamic_cast<HostBoxOf<T>*>(std::get<HostHolder>(v_).box.get());
    return b ? &b->value : nullptr;
  }
  template <class T>
  const T* host_ptr() const {
    return const_cast<Dynamic*>(this)->host_ptr<T>();
  }

  // The built-in kind's type name ("i64", "string", ...); empty for host values.
  std::string_view builtin_type_name() const;

  Storage& storage() { return v_; }
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// Type name of a built-in type key ("()", "bool", "i64", "f32", "char",
// "string", "array", "blob", "map", "Fn", "range", "range="); empty otherwise.
std::string_view builtin_type_name(TypeKey key);

}  // namespace rhai
