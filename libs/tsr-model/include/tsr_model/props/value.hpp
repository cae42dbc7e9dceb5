// A property value: a boolean, a 64-bit number or a text. Colours, lists,
// ids, JSON payloads and enumerations are all carried as text or numbers and
// read by their users through the conversions here, which every subsystem
// relies on behaving the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tsr_model::props {

class PropValue {
 public:
  static PropValue boolean(bool value) { return PropValue(Bool{value}); }
  static PropValue number(double value) { return PropValue(Number{value}); }
  static PropValue text(std::string value) { return PropValue(Text{std::move(value)}); }

  bool is_bool() const { return std::holds_alternative<Bool>(value_); }
  bool is_number() const { return std::holds_alternative<Number>(value_); }
  bool is_text() const { return std::holds_alternative<Text>(value_); }

  // A finite number, or a text that reads as one (trimmed of Unicode white
  // space, a decimal literal); none otherwise.
  std::optional<double> as_f64() const;
  std::optional<std::string_view> as_str() const;
  // Booleans, numbers (zero is false), and exactly "true" or "false".
  std::optional<bool> as_bool() const;
  // The shown form: whole numbers exactly, others to two decimals with
  // trailing zeros dropped ("2.5", "0.33", "-0", "NaN", "inf").
  std::string display() const;
  bool is_non_finite() const;

  // Same variant and equal payload; numbers by IEEE equality, so NaN equals
  // nothing and 0 equals -0.
  friend bool operator==(const PropValue& a, const PropValue& b);

 private:
  struct Bool {
    bool value;
  };
  struct Number {
    double value;
  };
  struct Text {
    std::string value;
  };
  explicit PropValue(std::variant<Bool, Number, Text> v) : value_(std::move(v)) {}
  std::variant<Bool, Number, Text> value_;
};

// Ids are numbers while a double holds them exactly (up to 2^53), and
// decimal text above.
PropValue id_value(std::uint64_t id);

// Both absent, or both present and equal.
bool same_value(const std::optional<PropValue>& a, const std::optional<PropValue>& b);

// Unicode white space at both ends removed. The view points into `text`,
// so a temporary string (a value's `display()`) is refused: hold it first.
std::string_view trim_unicode_space(std::string_view text);
template <class S>
  requires std::is_same_v<S, std::string>
std::string_view trim_unicode_space(S&& text) = delete;

}  // namespace tsr_model::props
