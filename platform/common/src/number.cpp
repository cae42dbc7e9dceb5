/*
 * Writes floating-point numbers as the shortest decimal text that reads back to the same value,
 * with a decimal point in positional forms. NaN, infinities and zeros are written directly; other
 * values go through std::to_chars in scientific form, and their digits are then laid out again
 * according to the exponent.
 */
#include "common/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace common {
namespace {

// Lays out shortest scientific digits (as std::to_chars writes them,
// "d.ddde+XX") in the positional or exponent form.
void layout(std::string& out, const char* begin, const char* end) {
  const char* p = begin;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[32];
  int count = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars refuses a leading '+', so it is stepped over; a '-' is parsed as part of the
  // number.
  if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // point: where the decimal point falls relative to the first digit.
  const int point = exponent + 1;
  // Whole numbers: 1500 arrives as "1.5e+03", with two digits and point 4, so two zeros and ".0"
  // follow, giving "1500.0".
  if (count <= point && point <= 16) {
    out.append(digits, static_cast<std::size_t>(count));
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out.append(digits, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits + point, static_cast<std::size_t>(count - point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, static_cast<std::size_t>(count));
  } else {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out += 'e';
    char buffer[8];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, exponent);
    out.append(buffer, r.ptr);
  }
}

template <class Float>
void append_float(std::string& out, Float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Zero compares equal to negative zero, so the sign has to come from signbit.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  layout(out, buffer, r.ptr);
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value); }
void append_f32(std::string& out, float value) { append_float(out, value); }

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

std::string format_f32(float value) {
  std::string out;
  append_f32(out, value);
  return out;
}

}  // namespace common
