// Theme expressions: `var(--name)` and `var(--name, fallback)` insert a
// design token's value, `calc(...)` evaluates arithmetic. Expansion is a pure
// function of the value and a token lookup; it never changes stored data.
// Limits keep hostile or cyclic themes cheap: 16 levels of expansion, texts
// of at most 65,536 bytes, 256 references per value (4,096 per markup text),
// 31 levels of calculator nesting.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/props/value.hpp"

namespace tsr_model::themes::expressions {

using props::PropValue;

// A token name (the text after "--") to its value, unexpanded.
using Lookup = std::function<std::optional<PropValue>(std::string_view name)>;

inline constexpr std::size_t kMaxDepth = 16;
inline constexpr std::size_t kMaxText = 65536;
inline constexpr std::size_t kValueBudget = 256;
inline constexpr std::size_t kSourceBudget = 4096;
inline constexpr int kMaxCalcNesting = 31;

struct Reference {
  std::string_view name;            // without "--"
  std::size_t end = 0;              // position of the closing ")"
  std::optional<std::string_view> fallback;
};

// One reference whose "var(" starts at `position`, or none when the text
// there is not one.
std::optional<Reference> reference(std::string_view text, std::size_t position);

// The value with its references expanded, or none when a reference cannot be
// resolved or a limit is reached. Booleans and numbers pass unchanged.
std::optional<PropValue> resolve(const PropValue& value, const Lookup& lookup);
std::optional<PropValue> expand(const PropValue& value, const Lookup& lookup, std::size_t depth,
                                std::size_t& budget);

// A number when the text is a well-formed calc with a finite result, else
// the text itself.
PropValue evaluate(std::string_view text);

// References inside a markup text replaced by their values, escaped for
// markup; unresolvable references stay as written.
std::string expand_source(std::string_view text, const Lookup& lookup);

// The text form of a value: numbers in the shortest round-trip decimal form,
// never in exponent form.
void append_value(std::string& out, const PropValue& value);

// The calculator over a cursor into the text.
class Calc {
 public:
  explicit Calc(std::string_view text) : text_(text) {}
  std::optional<double> sum(int nesting);
  std::optional<double> product(int nesting);
  std::optional<double> atom(int nesting);
  std::string_view rest() const { return text_.substr(at_); }

 private:
  void skip_space();
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace tsr_model::themes::expressions
