// Typed reading of a parsed Value with the standard error wording: integer
// widths ("invalid value: integer `256`, expected u8"), records in object or
// array form ("missing field `id`", "duplicate field `id`", "invalid length
// 3, expected struct Span with 2 elements"), externally tagged enums ("unknown
// variant `X`, expected one of `A`, `B`") and untagged enums.
//
// Errors carry the position where a streaming reader would have stopped: the
// last character of a scalar, the closing bracket of a record, the closing
// quote of an offending key. Over a value that was not parsed from text here
// (Positions::Omit) they carry none, and the messages that a streaming reader
// words differently take their value-reader form.
//
// Reading a type T goes through Read<T>. Built in: bool, the integer types,
// double, float, std::string, BorrowedString, std::vector, std::array,
// std::pair, std::map<std::string, T, std::less<>>, std::optional and Value.
// A type of one's own is read by a function found by argument-dependent
// lookup,
//   Result<T> read_json(const Reader&, const Value&, std::type_identity<T>);
// or by specialising Read<T>.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_text/error.hpp"
#include "json_text/parse.hpp"
#include "json_text/value.hpp"

namespace json_text {

enum class Duplicates : std::uint8_t {
  Refuse,    // "duplicate field `k`"
  LastWins,  // the last member with the key is read, earlier ones are skipped
};

enum class Positions : std::uint8_t {
  Report,  // the value came from parse(): errors say where
  Omit,    // an already parsed value: errors carry no position
};

struct ReadOptions {
  Duplicates duplicates = Duplicates::Refuse;
  Positions positions = Positions::Report;
};

class Reader;

template <class T>
struct Read {
  static Result<T> read(const Reader& r, const Value& v) {
    return read_json(r, v, std::type_identity<T>{});
  }
};

// How a value is named inside "invalid type" and "invalid value" messages:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const Value& v);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

class Reader {
 public:
  explicit Reader(ReadOptions options = {}) : options_(options) {}
  const ReadOptions& options() const { return options_; }
  bool streaming() const { return options_.positions == Positions::Report; }

  template <class T>
  Result<T> read(const Value& v) const {
    return Read<T>::read(*this, v);
  }

  // The errors, positioned as described above.
  Error error(std::string message, Position at) const;
  Error invalid_type(const Value& found, std::string_view expected) const;
  Error invalid_value(const Value& found, std::string_view expected) const;
  Error invalid_length(std::size_t length, std::string_view expected, const Value& container) const;
  // A format's own message about v, placed by the record or list around v.
  Error custom(std::string message, const Value& at) const;
  // An error whose position the surrounding record or list fixes (see
  // Error::settled); at is where reading stood when it arose.
  Error pending(std::string message, Position at) const;
  // Fixes the position of an unsettled error raised while reading the value
  // of the member at index member of object, or the element at index item of
  // array. Readers of containers of their own call these on their
  // children's errors; a settled error is returned unchanged.
  Error settle_in_object(Error e, const Value& object, std::size_t member) const;
  Error settle_in_array(Error e, const Value& array, std::size_t item) const;

  // Where a streaming reader stops when it meets v where something else was
  // wanted: after a scalar, but before an array or object.
  Position found_at(const Value& v) const;

 private:
  ReadOptions options_;
};

// A record: named fields, read from an object (any key order, unknown keys
// skipped or refused) or from an array of the values in declared order.
//
//   Span span;
//   auto done = Record(reader, value, "struct Span")
//                   .required("range", span.range)
//                   .required("style", span.style)
//                   .finish();
//
// Fields are bound to the destinations they fill; an optional field left out
// keeps what its destination held. finish() reads the members in text order,
// so the first problem in the text is the one reported.
class Record {
 public:
  Record(const Reader& reader, const Value& value, std::string_view name);

  template <class T>
  Record& required(std::string_view key, T& out) {
    return add(key, Presence::Required, &read_into<T>, &out);
  }
  template <class T>
  Record& optional(std::string_view key, T& out) {
    return add(key, Presence::Optional, &read_into<T>, &out);
  }
  // A field that an object may leave out (typically a std::optional) but
  // that the array form must still give: [target, key] is too short for a
  // record of three fields even when the third may be absent from an object.
  template <class T>
  Record& optional_in_object(std::string_view key, T& out) {
    return add(key, Presence::OptionalInObject, &read_into<T>, &out);
  }
  // A field read by a function of one's own: Result<void>(const Value&).
  Record& required_with(std::string_view key, std::function<Result<void>(const Value&)> read);
  Record& optional_with(std::string_view key, std::function<Result<void>(const Value&)> read);

  // Unknown keys are refused: "unknown field `k`, expected `start` or `end`".
  Record& deny_unknown();
  // Only the object form is accepted.
  Record& object_only();
  // The phrase of the array form when it is not "<name> with N elements".
  Record& array_phrase(std::string_view phrase);

  Result<void> finish();

 private:
  using Reading = std::function<Result<void>(const Value&)>;
  // Reads a value into the destination behind the pointer.
  using Into = Result<void> (*)(const Reader&, const Value&, void*);
  enum class Presence : std::uint8_t { Required, Optional, OptionalInObject };
  // A field bound to a destination (into and out), or read by a function of
  // one's own (custom indexes customs_).
  struct Field {
    std::string_view key;
    Presence presence = Presence::Required;
    Into into = nullptr;
    void* out = nullptr;
    std::size_t custom = 0;
  };
  // The first few fields live in the record itself: most records have a
  // handful, and one record is made for every value read.
  class Fields {
   public:
    void push_back(const Field& field) {
      if (size_ < kInline) {
        inline_[size_++] = field;
        return;
      }
      if (more_.empty()) more_.assign(inline_.begin(), inline_.end());
      more_.push_back(field);
      ++size_;
    }
    std::size_t size() const { return size_; }
    const Field* begin() const { return size_ <= kInline ? inline_.data() : more_.data(); }
    const Field* end() const { return begin() + size_; }
    const Field& operator[](std::size_t i) const { return begin()[i]; }

   private:
    static constexpr std::size_t kInline = 8;
    std::array<Field, kInline> inline_;
    std::vector<Field> more_;
    std::size_t size_ = 0;
  };
  template <class T>
  static Result<void> read_into(const Reader& r, const Value& v, void* out) {
    auto got = r.read<T>(v);
    if (!got) return std::unexpected(std::move(got.error()));
    *static_cast<T*>(out) = std::move(*got);
    return {};
  }
  Result<void> read_field(const Field& field, const Value& v) const {
    if (field.into) return field.into(reader_, v, field.out);
    return customs_[field.custom](v);
  }
  Record& add(std::string_view key, Presence presence, Into into, void* out);
  Record& add_custom(std::string_view key, Presence presence, Reading read);
  Result<void> finish_object();
  Result<void> finish_array();

  const Reader& reader_;
  const Value& value_;
  std::string_view name_;
  Fields fields_;
  std::vector<Reading> customs_;
  std::string_view array_phrase_;
  bool deny_unknown_ = false;
  bool object_only_ = false;
};

// The value a record was read into once its `finish()` succeeded, else the
// record's error:
//   auto done = Record(r, v, "struct Span").required(...).finish();
//   return finished(std::move(done), std::move(span));
template <class T>
Result<T> finished(Result<void> done, T value) {
  if (!done) return std::unexpected(std::move(done.error()));
  return value;
}

// An externally tagged enum: a unit variant is a string naming it or a
// one-key object whose value is null; a variant with data is a one-key
// object {"Name": data}.
class VariantAccess {
 public:
  std::size_t index() const { return index_; }
  std::string_view name() const { return name_; }
  bool has_data() const { return data_ != nullptr; }

  // A variant without data: given as a string, or with null as its value.
  Result<void> unit() const;
  // A variant holding one value: "invalid type: unit variant, expected
  // newtype variant" when given as a bare string.
  template <class T>
  Result<T> newtype() const {
    if (!data_) return std::unexpected(unit_variant_error("newtype variant"));
    return reader_->read<T>(*data_);
  }
  // A variant with named fields: its data, to be read with a Record named
  // phrase ("struct variant BlockKind::NumberedList").
  Result<const Value*> struct_data() const;

 private:
  friend class Reader;
  friend struct EnumReading;
  Error unit_variant_error(std::string_view expected) const;

  const Reader* reader_ = nullptr;
  const Value* tagged_ = nullptr;  // the string or the object
  const Value* data_ = nullptr;
  std::size_t index_ = 0;
  std::string_view name_;
};

struct EnumReading {
  // Picks the variant named by v among names; the variant's data is read by
  // on_variant, after which an object with a second key is refused.
  static Result<VariantAccess> begin(const Reader& r, const Value& v,
                                     std::span<const std::string_view> names);
  static Result<void> end(const Reader& r, const Value& v);
};

template <class T, class F>
requires std::invocable<F&, const VariantAccess&> Result<T> read_enum(
    const Reader& r, const Value& v, std::span<const std::string_view> names, F&& on_variant) {
  auto access = EnumReading::begin(r, v, names);
  if (!access) return std::unexpected(std::move(access.error()));
  Result<T> out = on_variant(*access);
  if (!out) return out;
  if (auto ended = EnumReading::end(r, v); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

// An enum whose variants carry nothing: a string naming one (or a one-key
// object with null). Returns the index into names.
Result<std::size_t> read_unit_enum(const Reader& r, const Value& v,
                                   std::span<const std::string_view> names);

// The error of an untagged enum whose variants all failed:
// "data did not match any variant of untagged enum PropValue".
Error untagged_mismatch(const Reader& r, const Value& v, std::string_view enum_name);

// An untagged enum read by trying each shape in turn, each a callable
// Result<T>(const Reader&, const Value&); the first that succeeds wins, and
// why the others failed is not reported.
template <class T, class... Attempts>
Result<T> read_untagged(const Reader& r, const Value& v, std::string_view enum_name,
                        Attempts&&... attempts) {
  std::optional<Result<T>> found;
  const auto attempt = [&](auto& f) {
    if (found) return;
    Result<T> got = f(r, v);
    if (got) found.emplace(std::move(got));
  };
  (attempt(attempts), ...);
  if (found) return std::move(*found);
  return std::unexpected(untagged_mismatch(r, v, enum_name));
}

// ---- Built-in readers ----

template <>
struct Read<bool> {
  static Result<bool> read(const Reader& r, const Value& v);
};
template <>
struct Read<double> {
  static Result<double> read(const Reader& r, const Value& v);
};
template <>
struct Read<float> {
  static Result<float> read(const Reader& r, const Value& v);
};
template <>
struct Read<std::string> {
  static Result<std::string> read(const Reader& r, const Value& v);
};
template <>
struct Read<Value> {
  static Result<Value> read(const Reader&, const Value& v) { return v; }
};

// A string that must appear in the text exactly as it is held, without any
// escape sequence (for text kept as a view into the document). A string
// with an escape is refused: "invalid type: string \"a\\nb\", expected a
// borrowed string". A value not parsed here has no escapes to refuse.
struct BorrowedString {
  std::string text;
  friend bool operator==(const BorrowedString&, const BorrowedString&) = default;
};
template <>
struct Read<BorrowedString> {
  static Result<BorrowedString> read(const Reader& r, const Value& v);
};

namespace detail {
Result<std::uint64_t> read_unsigned(const Reader& r, const Value& v, std::uint64_t max,
                                    std::string_view name);
Result<std::int64_t> read_signed(const Reader& r, const Value& v, std::int64_t min,
                                 std::int64_t max, std::string_view name);
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  else
    return "i64";
}
}  // namespace detail

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 8) struct Read<T> {
  static Result<T> read(const Reader& r, const Value& v) {
    using Fixed = std::conditional_t<
        std::is_signed_v<T>,
        std::conditional_t<
            sizeof(T) == 1, std::int8_t,
            std::conditional_t<sizeof(T) == 2, std::int16_t,
                               std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>>>,
        std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>>;
    constexpr std::string_view name = detail::integer_name<Fixed>();
    if constexpr (std::is_signed_v<T>) {
      auto n = detail::read_signed(r, v, std::numeric_limits<T>::min(),
                                   std::numeric_limits<T>::max(), name);
      if (!n) return std::unexpected(std::move(n.error()));
      return static_cast<T>(*n);
    } else {
      auto n = detail::read_unsigned(r, v, std::numeric_limits<T>::max(), name);
      if (!n) return std::unexpected(std::move(n.error()));
      return static_cast<T>(*n);
    }
  }
};

template <class T>
struct Read<std::optional<T>> {
  static Result<std::optional<T>> read(const Reader& r, const Value& v) {
    if (v.is_null()) return std::optional<T>{};
    auto got = r.read<T>(v);
    if (!got) return std::unexpected(std::move(got.error()));
    return std::optional<T>(std::move(*got));
  }
};

template <class T>
struct Read<std::vector<T>> {
  static Result<std::vector<T>> read(const Reader& r, const Value& v) {
    if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.items().size());
    const auto& items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto got = r.read<T>(items[i]);
      if (!got) return std::unexpected(r.settle_in_array(std::move(got.error()), v, i));
      out.push_back(std::move(*got));
    }
    return out;
  }
};

namespace detail {
std::string array_phrase(std::size_t n);
Error too_many_elements(const Reader& r, const Value& array, std::size_t wanted);
}  // namespace detail

// An object with keys of one's choosing. As for any map, a repeated key
// replaces the earlier value.
template <class T>
struct Read<std::map<std::string, T, std::less<>>> {
  static Result<std::map<std::string, T, std::less<>>> read(const Reader& r, const Value& v) {
    if (!v.is_object()) return std::unexpected(r.invalid_type(v, "a map"));
    std::map<std::string, T, std::less<>> out;
    const auto& members = v.members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      auto got = r.read<T>(members[i].value);
      if (!got) return std::unexpected(r.settle_in_object(std::move(got.error()), v, i));
      out.insert_or_assign(members[i].key, std::move(*got));
    }
    return out;
  }
};

template <class A, class B>
struct Read<std::pair<A, B>> {
  static Result<std::pair<A, B>> read(const Reader& r, const Value& v) {
    constexpr std::string_view phrase = "a tuple of size 2";
    if (!v.is_array()) return std::unexpected(r.invalid_type(v, phrase));
    const auto& items = v.items();
    if (items.empty()) return std::unexpected(r.invalid_length(0, phrase, v));
    auto first = r.read<A>(items[0]);
    if (!first) return std::unexpected(r.settle_in_array(std::move(first.error()), v, 0));
    if (items.size() < 2) return std::unexpected(r.invalid_length(1, phrase, v));
    auto second = r.read<B>(items[1]);
    if (!second) return std::unexpected(r.settle_in_array(std::move(second.error()), v, 1));
    if (items.size() > 2) return std::unexpected(detail::too_many_elements(r, v, 2));
    return std::pair<A, B>(std::move(*first), std::move(*second));
  }
};

template <class T, std::size_t N>
struct Read<std::array<T, N>> {
  static Result<std::array<T, N>> read(const Reader& r, const Value& v) {
    const std::string phrase = detail::array_phrase(N);
    if (!v.is_array()) return std::unexpected(r.invalid_type(v, phrase));
    const auto& items = v.items();
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= items.size()) return std::unexpected(r.invalid_length(items.size(), phrase, v));
      auto got = r.read<T>(items[i]);
      if (!got) return std::unexpected(r.settle_in_array(std::move(got.error()), v, i));
      out[i] = std::move(*got);
    }
    if (items.size() > N) return std::unexpected(detail::too_many_elements(r, v, N));
    return out;
  }
};

// Parses text and reads one T from it: syntax errors first, then the
// reading errors, all with positions.
template <class T>
Result<T> read_text(std::string_view text, ReadOptions options = {},
                    ParseOptions parse_options = {}) {
  options.positions = Positions::Report;
  auto value = parse(text, parse_options);
  if (!value) return std::unexpected(std::move(value.error()));
  auto out = Reader(options).read<T>(*value);
  if (!out && !out.error().settled) {
    out.error().position.reset();
    out.error().settled = true;
  }
  return out;
}

// Reads one T from a value that was parsed elsewhere: errors carry no position.
template <class T>
Result<T> read_value(const Value& value, Duplicates duplicates = Duplicates::Refuse) {
  return Reader(ReadOptions{duplicates, Positions::Omit}).read<T>(value);
}

}  // namespace json_text
