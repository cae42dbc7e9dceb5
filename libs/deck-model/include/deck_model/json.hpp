// The canonical JSON form of render-model values. Every record writes itself
// with `write_json(JsonWriter&)`: keys in declaration order, a tagged union's
// tag first, each field either always written, left out by its own rule or
// written as null when absent. The writer turns values into tokens and hands
// them to a sink: a text sink makes compact JSON text in small chunks (the
// content hash streams those chunks into its hasher and never holds the whole
// text), the tree sink (json_tree.hpp) builds the value tree of the published
// manifest. Both see the same tokens, so they hold the same keys and values.
//
// Render values are written, not read back; reading lives with the few types
// that need it.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace deck_model {

// Receives the tokens of JSON values in order. Strings arrive unescaped;
// numbers arrive as their final text.
class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void string(std::string_view text) = 0;
  virtual void number(std::string_view text) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
};

// Compact JSON text (no spaces, no line breaks), handed on in chunks of at
// most one buffer. Call `flush` once the value is written.
class JsonTextSink : public JsonSink {
 public:
  void begin_object() final;
  void end_object() final;
  void begin_array() final;
  void end_array() final;
  void key(std::string_view name) final;
  void string(std::string_view text) final;
  void number(std::string_view text) final;
  void boolean(bool value) final;
  void null() final;
  // Hands on what is buffered; writing may go on afterwards.
  void flush();

 protected:
  virtual void emit(std::string_view bytes) = 0;

 private:
  void put(char c) {
    if (len_ == buffer_.size()) flush();
    buffer_[len_++] = c;
  }
  void put(std::string_view bytes);
  void separate() {
    if (need_comma_) put(',');
  }
  void put_escaped(std::string_view text);

  std::array<char, 4096> buffer_{};
  std::size_t len_ = 0;
  bool need_comma_ = false;
};

// JSON text collected into one string (tests, dumps, byte vectors).
class StringJsonSink final : public JsonTextSink {
 public:
  std::string take() {
    flush();
    return std::move(text_);
  }

 protected:
  void emit(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string text_;
};

class JsonWriter;

template <class T>
concept JsonRecord = requires(const T& v, JsonWriter& w) {
  v.write_json(w);
};

// An enumeration written as a string provides `json_name(E)` beside it.
template <class T>
concept JsonNamedEnum = std::is_enum_v<T> && requires(T v) {
  { json_name(v) } -> std::convertible_to<std::string_view>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSequence : std::false_type {};
template <class T, class A>
struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct IsSequence<std::array<T, N>> : std::true_type {};
template <class T, std::size_t N>
struct IsSequence<std::span<T, N>> : std::true_type {};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

class JsonWriter {
 public:
  explicit JsonWriter(JsonSink& sink) : sink_(sink) {}

  void begin_object() { sink_.begin_object(); }
  void end_object() { sink_.end_object(); }
  void begin_array() { sink_.begin_array(); }
  void end_array() { sink_.end_array(); }
  void key(std::string_view name) { sink_.key(name); }
  void null() { sink_.null(); }
  void boolean(bool v) { sink_.boolean(v); }
  void string(std::string_view v) { sink_.string(v); }
  // Floats as the shortest text that reads back to the same value of their
  // own width; NaN and infinities as null.
  void number(float v);
  void number(double v);
  void number(std::int64_t v);
  void number(std::uint64_t v);

  template <class T>
  void value(const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
      boolean(v);
    } else if constexpr (std::is_floating_point_v<U>) {
      if constexpr (sizeof(U) <= sizeof(float)) {
        number(static_cast<float>(v));
      } else {
        number(static_cast<double>(v));
      }
    } else if constexpr (std::is_integral_v<U>) {
      if constexpr (std::is_signed_v<U>) {
        number(static_cast<std::int64_t>(v));
      } else {
        number(static_cast<std::uint64_t>(v));
      }
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      string(std::string_view(v));
    } else if constexpr (JsonNamedEnum<U>) {
      string(json_name(v));
    } else if constexpr (JsonRecord<U>) {
      v.write_json(*this);
    } else if constexpr (IsOptional<U>::value) {
      if (v) {
        value(*v);
      } else {
        null();
      }
    } else if constexpr (IsSequence<U>::value) {
      begin_array();
      for (const auto& item : v) value(item);
      end_array();
    } else if constexpr (IsTuple<U>::value) {
      begin_array();
      std::apply([&](const auto&... items) { (value(items), ...); }, v);
      end_array();
    } else {
      static_assert(sizeof(U) == 0, "no JSON form for this type");
    }
  }

  // A key that is always written (an absent optional as null).
  template <class T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  // A key left out when its optional value is absent.
  template <class T>
  void field_if_present(std::string_view name, const std::optional<T>& v) {
    if (v) field(name, *v);
  }

 private:
  JsonSink& sink_;
};

// A tagged union whose alternatives are records: one object holding the tag
// key with the alternative's `tag` first, then the alternative's own keys
// (from its `write_fields`, when it has any).
template <class... Alts>
void write_tagged(JsonWriter& w, std::string_view tag_key, const std::variant<Alts...>& v) {
  w.begin_object();
  std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        w.field(tag_key, A::tag);
        if constexpr (requires { alt.write_fields(w); }) alt.write_fields(w);
      },
      v);
  w.end_object();
}

// The "left out when zero / false / the zero vector" rules. Negative zero is
// zero; NaN is not.
inline bool is_zero(float v) { return v == 0.0F; }
inline bool is_false(bool v) { return !v; }
struct Vec2;
bool is_zero_vec(const Vec2& v);

// The compact JSON text of any render value, list or tuple of them.
template <class T>
std::string to_json_text(const T& value) {
  StringJsonSink sink;
  JsonWriter writer(sink);
  writer.value(value);
  return sink.take();
}

}  // namespace deck_model
