// A parsed JSON value that remembers where it stood in the text. Objects are
// lists of members in text order, repeated keys included, so a reader can tell
// "duplicate field" from "last value wins" after parsing. Numbers keep the
// kind the text gave them: an integer that fits unsigned 64 bits, a negative
// integer that fits signed 64 bits, or a double for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json_text {

// Lines count from 1. Columns count bytes from 1 on their line; a position
// "after" a line break has column 0 on the next line. A value built in code,
// or taken from another JSON library, has the position 0:0.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
enum class NumberKind : std::uint8_t { Unsigned, Signed, Float };

struct Member;

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  static Value boolean(bool b);
  static Value unsigned_integer(std::uint64_t n);
  static Value signed_integer(std::int64_t n);  // a non-negative n is kept unsigned
  static Value floating(double d);
  static Value string(std::string s);
  // Overloads rather than default arguments: a default `{}` would need
  // `Member` complete inside this class.
  static Value array();
  static Value array(Array items);
  static Value object();
  static Value object(Object members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors for a value of the matching kind; asking for another kind is a
  // programming error (std::get throws bad_variant_access).
  bool as_bool() const { return std::get<bool>(data_); }
  NumberKind number_kind() const { return std::get<Number>(data_).kind; }
  std::uint64_t as_unsigned() const { return std::get<Number>(data_).u; }
  std::int64_t as_signed() const { return std::get<Number>(data_).i; }
  double as_double() const;  // any number, converted
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& items() const { return std::get<Array>(data_); }
  Array& items() { return std::get<Array>(data_); }
  const Object& members() const { return std::get<Object>(data_); }
  Object& members() { return std::get<Object>(data_); }

  // The last member named key (the one a "last value wins" reader keeps), or
  // nullptr; also nullptr when this is not an object.
  const Value* find(std::string_view key) const;

  // Where the value's first and last characters stood in the text.
  Position from() const { return from_; }
  Position to() const { return to_; }
  void set_positions(Position from, Position to) {
    from_ = from;
    to_ = to;
  }

  // Same kind and content; positions are not compared. Numbers compare by
  // kind and value, so 1 and 1.0 differ.
  friend bool operator==(const Value& a, const Value& b);

 private:
  struct Number {
    NumberKind kind = NumberKind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
  Position from_, to_;
};

struct Member {
  std::string key;
  Position key_from, key_to;  // the key's opening and closing quote
  Value value;
  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};

}  // namespace json_text
