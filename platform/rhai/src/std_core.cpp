// Standard library: arithmetic, logic, bit fields, maths, conversions, ranges.
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "lexer.hpp"
#include "ops.hpp"
#include "stdlib.hpp"

namespace rhai {

// Turns a script index into an offset from 0 to len. With len 5, -2 gives 3, -9 gives 0 and 9
// gives 5, so the result may be one past the end: fit for an iterator, not for reading an element.
std::size_t clamp_start(INT start, std::size_t len) {
  INT n = static_cast<INT>(len);
  if (start < 0) start = std::max<INT>(0, n + start);
  return static_cast<std::size_t>(std::min(start, n));
}

// Turns a range into a start and a length: 2..5 gives {2, 3} and 2..=5 gives {2, 4}. A backward
// range such as 5..2 gives a negative length, which span treats as empty and bits_range rejects. A
// negative start is passed through for the caller to interpret.
std::pair<INT, INT> range_span(const Dynamic& r) {
  Range v = r.range_value();
  INT end = r.range_inclusive() ? v.end + 1 : v.end;
  return {v.start, end - v.start};
}

namespace {

Error arith(std::string m) { return make_error(ErrorKind::Arithmetic, std::move(m)); }

// Unpacks bits into an array of bools, lowest bit first: x = 5 with start 0 and length 3 gives
// [true, false, true]. A start of -1 means bit 63. A negative length is an error here, whereas
// get_bits and set_bits treat it as an empty field.
Result<Dynamic> bits_range(INT x, INT start, INT len) {
  if (start < 0) start += 64;
  if (start < 0 || start >= 64) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field index out of bounds"));
  if (len < 0) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field length out of bounds"));
  if (start + len > 64) len = 64 - start;
  Array out;
  for (INT i = start; i < start + len; ++i) out.push_back(Dynamic(((static_cast<std::uint64_t>(x) >> i) & 1) != 0));
  return Dynamic(std::move(out));
}

// Reads a field as a number. For x = 54 (binary 110110), start 1 and length 3, 54 >> 1 is 27 and
// 27 & 7 is 3. The start is checked before the length, so a bad start fails even for an empty
// field.
Result<INT> get_bits(INT x, INT start, INT len) {
  if (start < 0) start += 64;
  if (start < 0 || start >= 64) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field index out of bounds"));
  if (len <= 0) return INT{0};
  if (start + len > 64) len = 64 - start;
  // Shifting a 64-bit value by 64 is undefined in C++, so the full-width mask needs its own case.
  std::uint64_t mask = len >= 64 ? ~0ull : ((1ull << len) - 1);
  // The shift works on an unsigned copy so that zeros, not sign bits, come in from the top when x
  // is negative.
  return static_cast<INT>((static_cast<std::uint64_t>(x) >> start) & mask);
}

// Overwrites a field of x in place; x stays as it was on an error or when len is zero or negative.
Result<void> set_bits(INT& x, INT start, INT len, INT v) {
  if (start < 0) start += 64;
  if (start < 0 || start >= 64) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field index out of bounds"));
  if (len <= 0) return {};
  if (start + len > 64) len = 64 - start;
  std::uint64_t mask = len >= 64 ? ~0ull : ((1ull << len) - 1);
  std::uint64_t u = static_cast<std::uint64_t>(x);
  // Clears the field, then fills it with the low len bits of v, so excess bits cannot spill into
  // their neighbours. On x = 0, start 4, length 4 and v = 0x1F give 0xF0.
  u = (u & ~(mask << start)) | ((static_cast<std::uint64_t>(v) & mask) << start);
  x = static_cast<INT>(u);
  return {};
}

// Formats the unsigned 64-bit pattern, so negative numbers appear in two's complement without a
// minus sign: -1 in base 16 is sixteen f digits. The base must be from 2 to 16 to fit the digit
// table. Digits are produced lowest first, so 26 in base 16 builds "a1" and is reversed to "1a".
std::string radix(INT v, int base) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  // The loop below would produce an empty string for zero.
  if (u == 0) return "0";
  std::string s;
  while (u) {
    s += "0123456789abcdef"[u % unsigned(base)];
    u /= unsigned(base);
  }
  return std::string(s.rbegin(), s.rend());
}

}  // namespace

void register_core_lib(Engine& e) {
  // Integers.
  e.register_fn("abs", [](INT x) -> Result<INT> {
    // The lowest INT has no positive counterpart, so negating it would overflow.
    if (x == std::numeric_limits<INT>::min()) return std::unexpected(arith("Negation overflow: -" + std::to_string(x)));
    return x < 0 ? -x : x;
  });
  e.register_fn("sign", [](INT x) { return INT(x > 0) - INT(x < 0); });
  e.register_fn("is_even", [](INT x) { return x % 2 == 0; });
  // In C++ -3 % 2 is -1, so a test for 1 would miss negative odd numbers.
  e.register_fn("is_odd", [](INT x) { return x % 2 != 0; });
  e.register_fn("is_zero", [](INT x) { return x == 0; });
  e.register_fn("is_zero", [](FLOAT x) { return x == 0; });
  e.register_fn("min", [](INT a, INT b) { return std::min(a, b); });
  e.register_fn("max", [](INT a, INT b) { return std::max(a, b); });
  e.register_fn("min", [](FLOAT a, FLOAT b) { return std::min(a, b); });
  e.register_fn("max", [](FLOAT a, FLOAT b) { return std::max(a, b); });
  // Mixed arguments are compared as FLOAT and the result is FLOAT even when the INT wins: min(1,
  // 2.5) gives 1.0.
  e.register_fn("min", [](INT a, FLOAT b) { return std::min(FLOAT(a), b); });
  e.register_fn("max", [](INT a, FLOAT b) { return std::max(FLOAT(a), b); });
  e.register_fn("min", [](FLOAT a, INT b) { return std::min(a, FLOAT(b)); });
  e.register_fn("max", [](FLOAT a, INT b) { return std::max(a, FLOAT(b)); });
  e.register_fn("to_float", [](INT x) { return FLOAT(x); });
  e.register_fn("to_float", [](FLOAT x) { return x; });
  e.register_fn("to_int", [](INT x) { return x; });
  e.register_fn("to_int", [](FLOAT x) -> Result<INT> {
    // Casting a value that INT cannot hold is undefined, so NaN, infinities and large values are
    // refused first. Both constants round to a magnitude of 2^63; -2^63 itself fits in INT but
    // 2^63 does not, hence >= on one side and < on the other.
    if (!std::isfinite(x) || x >= 9.2233720e18f || x < -9.2233720e18f)
      return std::unexpected(arith("Integer overflow: to_int(" + format_float(x) + ")"));
    return static_cast<INT>(x);
  });
  e.register_fn("to_int", [](char32_t c) { return INT(c); });
  e.register_fn("to_int", [](bool b) { return INT(b); });
  e.register_fn("to_char", [](INT x) -> Result<char32_t> {
    if (x < 0 || x > 0x10FFFF) return std::unexpected(arith("Invalid character code: " + std::to_string(x)));
    return char32_t(x);
  });
  e.register_fn("to_hex", [](INT x) { return radix(x, 16); });
  e.register_fn("to_octal", [](INT x) { return radix(x, 8); });
  e.register_fn("to_binary", [](INT x) { return radix(x, 2); });
  e.register_fn("parse_int", [](const std::string& s) -> Result<INT> {
    INT v = 0;
    std::string t = s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    std::size_t b = 0;
    while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    const char* first = t.data() + b;
    // from_chars accepts a minus sign but neither a plus nor leading spaces, so those are stepped
    // over by hand.
    if (b < t.size() && t[b] == '+') ++first;
    auto r = std::from_chars(first, t.data() + t.size(), v);
    // The whole text must be consumed, so "12abc" fails, as do a blank string and a number too big
    // for INT.
    if (r.ec != std::errc{} || r.ptr != t.data() + t.size() || first == t.data() + t.size())
      return std::unexpected(runtime_error("Error parsing integer number '" + s + "'"));
    return v;
  });
  e.register_fn("parse_int", [](const std::string& s, INT base) -> Result<INT> {
    INT v = 0;
    if (base < 2 || base > 36) return std::unexpected(arith("Invalid radix: '" + std::to_string(base) + "'"));
    // Unlike the form without a base, this one neither trims spaces nor accepts a plus sign. It
    // knows no 0x prefix either: "ff" with base 16 gives 255.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, int(base));
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || s.empty())
      return std::unexpected(runtime_error("Error parsing integer number '" + s + "'"));
    return v;
  });
  e.register_fn("parse_float", [](const std::string& s) -> Result<FLOAT> {
    std::string t = s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    std::size_t b = 0;
    while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    t = t.substr(b);
    char* end = nullptr;
    FLOAT v = std::strtof(t.c_str(), &end);
    // strtof reports where it stopped; anywhere short of the end of the trimmed text is an error,
    // so "1.5x" fails.
    if (t.empty() || end != t.c_str() + t.size())
      return std::unexpected(runtime_error("Error parsing floating-point number '" + s + "'"));
    return v;
  });

  // Bit fields.
  e.register_fn("get_bits", [](INT x, INT start, INT len) { return get_bits(x, start, len); });
  e.register_fn("get_bits", [](INT x, Dynamic r) -> Result<INT> {
    if (!r.is_range()) return std::unexpected(runtime_error("get_bits needs a range"));
    auto [s, l] = range_span(r);
    return get_bits(x, s, l);
  });
  e.register_fn("set_bits", [](INT& x, INT start, INT len, INT v) { return set_bits(x, start, len, v); });
  e.register_fn("get_bit", [](INT x, INT bit) -> Result<bool> {
    // Negative positions count from the top, so -1 becomes 63, the sign bit.
    if (bit < 0) bit += 64;
    if (bit < 0 || bit >= 64) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field index out of bounds"));
    return ((static_cast<std::uint64_t>(x) >> bit) & 1) != 0;
  });
  e.register_fn("set_bit", [](INT& x, INT bit, bool on) -> Result<void> {
    if (bit < 0) bit += 64;
    if (bit < 0 || bit >= 64) return std::unexpected(make_error(ErrorKind::BitFieldBounds, "Bit-field index out of bounds"));
    std::uint64_t u = static_cast<std::uint64_t>(x);
    u = on ? (u | (1ull << bit)) : (u & ~(1ull << bit));
    x = static_cast<INT>(u);
    return {};
  });
  e.register_fn("bits", [](INT x) { return bits_range(x, 0, 64); });
  // The length of 64 means "up to the top bit", since bits_range trims it: start 60 gives four
  // bools.
  e.register_fn("bits", [](INT x, INT start) { return bits_range(x, start, 64); });
  e.register_fn("bits", [](INT x, INT start, INT len) { return bits_range(x, start, len); });
  e.register_fn("bits", [](INT x, Dynamic r) -> Result<Dynamic> {
    if (!r.is_range()) return std::unexpected(runtime_error("bits needs a range"));
    auto [s, l] = range_span(r);
    return bits_range(x, s, l);
  });

  // Floats and maths: FLOAT arguments only.
  using F1 = FLOAT (*)(FLOAT);
  // Pairs a script name with a plain function pointer. The table's lambdas must capture nothing,
  // or they would not convert to F1.
  struct Named {
    const char* name;
    F1 f;
  };
  static constexpr Named kMath[] = {
      {"sin", [](FLOAT x) { return std::sin(x); }},     {"cos", [](FLOAT x) { return std::cos(x); }},
      {"tan", [](FLOAT x) { return std::tan(x); }},     {"asin", [](FLOAT x) { return std::asin(x); }},
      {"acos", [](FLOAT x) { return std::acos(x); }},   {"atan", [](FLOAT x) { return std::atan(x); }},
      {"sinh", [](FLOAT x) { return std::sinh(x); }},   {"cosh", [](FLOAT x) { return std::cosh(x); }},
      {"tanh", [](FLOAT x) { return std::tanh(x); }},   {"asinh", [](FLOAT x) { return std::asinh(x); }},
      {"acosh", [](FLOAT x) { return std::acosh(x); }}, {"atanh", [](FLOAT x) { return std::atanh(x); }},
      {"sqrt", [](FLOAT x) { return std::sqrt(x); }},   {"exp", [](FLOAT x) { return std::exp(x); }},
      {"ln", [](FLOAT x) { return std::log(x); }},      {"log", [](FLOAT x) { return std::log10(x); }},
      {"floor", [](FLOAT x) { return std::floor(x); }}, {"ceiling", [](FLOAT x) { return std::ceil(x); }},
      {"round", [](FLOAT x) { return std::round(x); }}, {"int", [](FLOAT x) { return std::trunc(x); }},
      {"fraction", [](FLOAT x) { return x - std::trunc(x); }},
      {"abs", [](FLOAT x) { return std::fabs(x); }},
      {"to_degrees", [](FLOAT x) { return x * 180.0f / 3.14159265358979f; }},
      {"to_radians", [](FLOAT x) { return x * 3.14159265358979f / 180.0f; }},
  };
  for (const auto& m : kMath) {
    // Copying the pointer gives each registered lambda its own function, independent of the loop
    // variable.
    F1 f = m.f;
    e.register_fn(m.name, [f](FLOAT x) { return f(x); });
  }
  e.register_fn("sign", [](FLOAT x) { return INT(x > 0) - INT(x < 0); });
  // Change of base with the base second: log(8.0, 2.0) is ln 8 / ln 2, about 3. The one-argument
  // log in kMath uses base 10.
  e.register_fn("log", [](FLOAT x, FLOAT base) { return std::log(x) / std::log(base); });
  e.register_fn("atan", [](FLOAT y, FLOAT x) { return std::atan2(y, x); });
  e.register_fn("hypot", [](FLOAT x, FLOAT y) { return std::hypot(x, y); });
  e.register_fn("is_nan", [](FLOAT x) { return std::isnan(x); });
  e.register_fn("is_finite", [](FLOAT x) { return std::isfinite(x); });
  e.register_fn("is_infinite", [](FLOAT x) { return std::isinf(x); });
  e.register_fn("PI", []() { return FLOAT(3.14159265358979323846); });
  e.register_fn("E", []() { return FLOAT(2.71828182845904523536); });
  e.register_fn("to_string", [](FLOAT x) { return format_float(x); });
  e.register_fn("to_string", [](INT x) { return std::to_string(x); });
  e.register_fn("to_string", [](bool x) { return std::string(x ? "true" : "false"); });

  // Ranges.
  e.register_fn("range", [](INT a, INT b) { return Dynamic::range(a, b, false); });
  e.register_type<StepRange>("StepRange", "rhai::StepRange");
  e.register_type<FloatStepRange>("StepRange", "rhai::FloatStepRange");
  e.register_fn("range", [](INT a, INT b, INT step) -> Result<Dynamic> {
    // A zero step would never advance, so it is refused here. The sign of the step is not compared
    // with the direction from a to b.
    if (step == 0) return std::unexpected(arith("Range step cannot be zero"));
    return Dynamic::host(StepRange{a, b, step});
  });
  e.register_fn("range", [](FLOAT a, FLOAT b, FLOAT step) -> Result<Dynamic> {
    if (step == 0) return std::unexpected(arith("Range step cannot be zero"));
    return Dynamic::host(FloatStepRange{a, b, step});
  });
  e.register_fn("start", [](Dynamic r) -> Result<INT> {
    if (!r.is_range()) return std::unexpected(runtime_error("not a range"));
    return r.range_value().start;
  });
  e.register_fn("end", [](Dynamic r) -> Result<INT> {
    if (!r.is_range()) return std::unexpected(runtime_error("not a range"));
    return r.range_value().end;
  });
  e.register_fn("is_inclusive", [](Dynamic r) { return r.range_inclusive(); });
  e.register_fn("is_exclusive", [](Dynamic r) { return r.kind() == Kind::Range; });
  e.register_fn("contains", [](Dynamic r, INT x) {
    if (!r.is_range()) return false;
    Range v = r.range_value();
    // The start always belongs to the range, the end only when it is inclusive: 5 is in 2..=5 but
    // not in 2..5.
    return x >= v.start && (r.range_inclusive() ? x <= v.end : x < v.end);
  });

  // Conversions and text forms of any value.
  e.register_fn("to_string", [](CallContext& c, Dynamic v) { return to_display(c.engine(), v); });
  e.register_fn("to_debug", [](CallContext& c, Dynamic v) { return to_debug(c.engine(), v); });
  e.register_fn("is_shared", [](Dynamic) { return false; });
  e.register_fn("name", [](const FnPtr& f) { return f.name; });
  e.register_fn("is_anonymous", [](const FnPtr& f) { return f.lambda != nullptr; });
}

namespace {
// A point in time for scripts. The steady clock never runs backwards, so differences are
// unaffected by changes to the system time, but a value has no calendar meaning.
struct Instant {
  std::chrono::steady_clock::time_point t;
};
// A duration of FLOAT with the default period counts seconds, fractions included: 1500
// milliseconds gives 1.5.
FLOAT seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<FLOAT>(d).count();
}
}  // namespace

static void register_time_lib(Engine& e) {
  e.register_type<Instant>("timestamp", "timestamp");
  e.register_fn("timestamp", []() { return Instant{std::chrono::steady_clock::now()}; });
  // Registered as a call here and as a property on the next line; both bodies must stay the same.
  e.register_fn("elapsed", [](Instant& i) { return seconds(std::chrono::steady_clock::now() - i.t); });
  e.register_get("elapsed", [](Instant& i) { return seconds(std::chrono::steady_clock::now() - i.t); });
  e.register_fn("-", [](Instant& a, Instant& b) { return seconds(a.t - b.t); });
  // Takes the instant by value, so + and - return a new one and leave their operand alone, while
  // += and -= assign the result back.
  auto shift = [](Instant i, FLOAT s) {
    // The explicit cast is needed because chrono does not implicitly convert floating-point
    // seconds to integer clock ticks.
    i.t += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<FLOAT>(s));
    return i;
  };
  e.register_fn("+", [shift](Instant& a, FLOAT s) { return shift(a, s); });
  e.register_fn("+", [shift](Instant& a, INT s) { return shift(a, FLOAT(s)); });
  e.register_fn("-", [shift](Instant& a, FLOAT s) { return shift(a, -s); });
  e.register_fn("-", [shift](Instant& a, INT s) { return shift(a, -FLOAT(s)); });
  e.register_fn("+=", [shift](Instant& a, FLOAT s) { a = shift(a, s); });
  e.register_fn("-=", [shift](Instant& a, FLOAT s) { a = shift(a, -s); });
  e.register_fn("==", [](Instant& a, Instant& b) { return a.t == b.t; });
  e.register_fn("!=", [](Instant& a, Instant& b) { return a.t != b.t; });
  e.register_fn("<", [](Instant& a, Instant& b) { return a.t < b.t; });
  e.register_fn("<=", [](Instant& a, Instant& b) { return a.t <= b.t; });
  e.register_fn(">", [](Instant& a, Instant& b) { return a.t > b.t; });
  e.register_fn(">=", [](Instant& a, Instant& b) { return a.t >= b.t; });
}

// Registers all the libraries first, then marks by name the functions whose argument sizes are to
// be counted. The marks carry no parameter types, so a name such as retain is listed once despite
// its several overloads. A new function that walks its receiver belongs in these lists too.
void register_stdlib(Engine& e) {
  register_time_lib(e);
  register_json_lib(e);
  register_core_lib(e);
  register_string_lib(e);
  register_array_lib(e);
  register_map_blob_lib(e);
  // Functions that walk their receiver (sorting, searching, rewriting it in
  // place) or copy an argument into it; what they return is counted anyway.
  for (const char* name : {"sort", "sort_desc", "reverse", "dedup", "contains", "index_of", "splice", "to_upper",
                           "to_lower", "make_upper", "make_lower", "replace", "trim", "split", "split_rev", "crop",
                           "retain", "drain", "to_json"})
    e.count_sizes_of(name, 1U);
  for (const char* name : {"append", "+=", "mixin", "fill_with"}) e.count_sizes_of(name, 2U);
  // 3U joins the bits of 1U and 2U, since an equality test has two operands to walk.
  for (const char* name : {"==", "!="}) e.count_sizes_of(name, 3U);
}

}  // namespace rhai
