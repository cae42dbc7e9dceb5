// Built-in operators, equality, value display and size accounting.
#include <charconv>
#include <cmath>

#include "eval.hpp"
#include "lexer.hpp"
#include "messages.hpp"
#include "ops.hpp"
#include "value_sizes.hpp"

namespace rhai {

std::string_view builtin_type_name(TypeKey key) {
  switch (key) {
    case TypeKey(Kind::Unit): return "()";
    case TypeKey(Kind::Bool): return "bool";
    case TypeKey(Kind::Int): return "i64";
    case TypeKey(Kind::Float): return "f32";
    case TypeKey(Kind::Char): return "char";
    case TypeKey(Kind::String): return "string";
    case TypeKey(Kind::Array): return "array";
    case TypeKey(Kind::Blob): return "blob";
    case TypeKey(Kind::Map): return "map";
    case TypeKey(Kind::FnPtr): return "Fn";
    case TypeKey(Kind::Range): return "range";
    case TypeKey(Kind::RangeInclusive): return "range=";
    default: return "";
  }
}

std::string_view Dynamic::builtin_type_name() const { return rhai::builtin_type_name(type_key()); }

std::string format_float(FLOAT f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  FLOAT a = std::fabs(f);
  char buf[64];
  if (a == 0) return f < 0 || std::signbit(f) ? "-0.0" : "0.0";
  if (a > 1e13f || a < 1e-13f) {
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    bool neg = ex[0] == '-';
    std::size_t k = (ex[0] == '-' || ex[0] == '+') ? 1 : 0;
    while (k + 1 < ex.size() && ex[k] == '0') ++k;
    return mant + "e" + (neg ? "-" : "") + ex.substr(k);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

namespace {

void debug_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t c = decode_utf8(s, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", unsigned(c));
          out += b;
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
}

// A value that holds no others.
void write_leaf(const Engine& e, std::string& out, const Dynamic& v, bool debug) {
  switch (v.kind()) {
    case Kind::Array:
    case Kind::Map: return;  // written by write_value
    case Kind::Unit:
      if (debug) out += "()";
      return;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Kind::Int: out += std::to_string(v.as_int()); return;
    case Kind::Float: out += format_float(v.as_float()); return;
    case Kind::Char:
      if (debug) {
        out += '\'';
        if (v.as_char() == '\'') out += "\\'";
        else append_utf8(out, v.as_char());
        out += '\'';
      } else {
        append_utf8(out, v.as_char());
      }
      return;
    case Kind::String:
      if (debug) debug_string(out, v.str());
      else out += v.str();
      return;
    case Kind::Blob: {
      out += '[';
      char b[4];
      for (auto x : v.blob()) {
        std::snprintf(b, sizeof b, "%02x", unsigned(x));
        out += b;
      }
      out += ']';
      return;
    }
    case Kind::FnPtr: {
      const FnPtr& f = v.fnptr();
      out += "Fn(";
      out += f.name;
      out += ')';
      return;
    }
    case Kind::Range:
    case Kind::RangeInclusive: {
      Range r = v.range_value();
      out += std::to_string(r.start);
      out += v.range_inclusive() ? "..=" : "..";
      out += std::to_string(r.end);
      return;
    }
    case Kind::Host: {
      // Only a function registered for this very type: the generic
      // to_string would come back here.
      Dynamic copy = v;
      Dynamic* args[1] = {&copy};
      TypeKey key = v.type_key();
      const auto* f = e.find_native_keys(debug ? "to_debug" : "to_string", std::span<const TypeKey>(&key, 1));
      if (!f && debug) f = e.find_native_keys("to_string", std::span<const TypeKey>(&key, 1));
      if (f) {
        CallContext ctx(e, nullptr, {});
        auto r = f->fn(ctx, args);
        if (r && r->is_string()) {
          out += r->str();
          return;
        }
      }
      out += e.type_full_path(v.type_key());
      return;
    }
  }
}

// Arrays and maps are written with a stack of our own: a value nested
// however deep is written without recursion. Nested values are always
// written in their debug form.
void write_value(const Engine& e, std::string& out, const Dynamic& v, bool debug) {
  struct Item {
    const Dynamic* value;  // null: `text` is written
    std::string text;
  };
  if (!v.is_array() && !v.is_map()) return write_leaf(e, out, v, debug);
  std::vector<Item> stack;
  stack.push_back({&v, {}});
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (!item.value) {
      out += item.text;
      continue;
    }
    const Dynamic& x = *item.value;
    if (x.is_array()) {
      const Array& a = x.array();
      out += '[';
      stack.push_back({nullptr, "]"});
      for (std::size_t k = a.size(); k-- > 0;) {
        stack.push_back({&a[k], {}});
        if (k) stack.push_back({nullptr, ", "});
      }
    } else if (x.is_map()) {
      const Map& m = x.map();
      out += "#{";
      stack.push_back({nullptr, "}"});
      std::size_t k = m.size();
      for (auto it = m.rbegin(); it != m.rend(); ++it) {
        stack.push_back({&it->second, {}});
        std::string key;
        if (--k) key = ", ";
        debug_string(key, it->first);
        key += ": ";
        stack.push_back({nullptr, std::move(key)});
      }
    } else {
      write_leaf(e, out, x, true);
    }
  }
}

}  // namespace

std::string to_display(const Engine& e, const Dynamic& v) {
  if (v.is_string()) return v.str();
  std::string s;
  write_value(e, s, v, false);
  return s;
}

std::string to_debug(const Engine& e, const Dynamic& v) {
  std::string s;
  write_value(e, s, v, true);
  return s;
}

namespace {
// Compares two values without looking inside arrays and maps; their items
// are queued in `pending` instead.
bool shallow_equal(const Dynamic& a, const Dynamic& b,
                   std::vector<std::pair<const Dynamic*, const Dynamic*>>& pending) {
  if (a.kind() != b.kind()) {
    if (a.is_int() && b.is_float()) return FLOAT(a.as_int()) == b.as_float();
    if (a.is_float() && b.is_int()) return a.as_float() == FLOAT(b.as_int());
    if (a.is_char() && b.is_string()) {
      std::string s;
      append_utf8(s, a.as_char());
      return s == b.str();
    }
    if (a.is_string() && b.is_char()) return shallow_equal(b, a, pending);
    return false;
  }
  switch (a.kind()) {
    case Kind::Unit: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::Int: return a.as_int() == b.as_int();
    case Kind::Float: return a.as_float() == b.as_float();
    case Kind::Char: return a.as_char() == b.as_char();
    case Kind::String: return a.str() == b.str();
    case Kind::Array: {
      auto& x = a.array();
      auto& y = b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
      return true;
    }
    case Kind::Blob: return a.blob() == b.blob();
    case Kind::Map: {
      auto& x = a.map();
      auto& y = b.map();
      if (x.size() != y.size()) return false;
      for (auto& [k, v] : x) {
        auto it = y.find(k);
        if (it == y.end()) return false;
        pending.emplace_back(&v, &it->second);
      }
      return true;
    }
    case Kind::FnPtr: return a.fnptr().name == b.fnptr().name;
    case Kind::Range:
    case Kind::RangeInclusive:
      return a.range_value().start == b.range_value().start && a.range_value().end == b.range_value().end;
    case Kind::Host: return false;
  }
  return false;
}
}  // namespace

bool values_equal(const Dynamic& a, const Dynamic& b) {
  std::vector<std::pair<const Dynamic*, const Dynamic*>> pending;
  if (!shallow_equal(a, b, pending)) return false;
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!shallow_equal(*x, *y, pending)) return false;
  }
  return true;
}

std::unique_ptr<Error> check_size(const Engine& e, const Dynamic& v, Position p) {
  const Limits& l = e.limits();
  if (!l.max_string_size && !l.max_array_size && !l.max_map_size) return nullptr;
  Kind k = v.kind();
  if (k != Kind::String && k != Kind::Array && k != Kind::Map && k != Kind::Blob) return nullptr;
  detail::NestedSizes n = nested_sizes(v);
  std::size_t a = n.arrays, m = n.maps, s = n.strings;
  if (l.max_string_size && s > l.max_string_size)
    return err_ptr(ErrorKind::DataTooLarge, std::string(msg::kStringTooLarge), p);
  if (l.max_array_size && a > l.max_array_size)
    return err_ptr(ErrorKind::DataTooLarge, std::string(msg::kArrayTooLarge), p);
  if (l.max_map_size && m > l.max_map_size)
    return err_ptr(ErrorKind::DataTooLarge, std::string(msg::kMapTooLarge), p);
  return nullptr;
}

namespace {

Flow arith(ErrorKind, std::string msg, Position p) { return std::unexpected(err_ptr(ErrorKind::Arithmetic, std::move(msg), p)); }

std::optional<Flow> int_op(std::string_view op, INT a, INT b, Position p) {
  INT r;
  auto desc = [&](const char* what, const char* sym) {
    return std::string(what) + ": " + std::to_string(a) + " " + sym + " " + std::to_string(b);
  };
  if (op == "+") {
    if (__builtin_add_overflow(a, b, &r)) return arith(ErrorKind::Arithmetic, desc("Addition overflow", "+"), p);
    return Dynamic(r);
  }
  if (op == "-") {
    if (__builtin_sub_overflow(a, b, &r)) return arith(ErrorKind::Arithmetic, desc("Subtraction overflow", "-"), p);
    return Dynamic(r);
  }
  if (op == "*") {
    if (__builtin_mul_overflow(a, b, &r)) return arith(ErrorKind::Arithmetic, desc("Multiplication overflow", "*"), p);
    return Dynamic(r);
  }
  if (op == "/") {
    if (b == 0) return arith(ErrorKind::Arithmetic, desc("Division by zero", "/"), p);
    if (a == std::numeric_limits<INT>::min() && b == -1)
      return arith(ErrorKind::Arithmetic, desc("Division overflow", "/"), p);
    return Dynamic(a / b);
  }
  if (op == "%") {
    if (b == 0) return arith(ErrorKind::Arithmetic, desc("Modulo division by zero", "%"), p);
    if (b == -1) return Dynamic(INT{0});
    return Dynamic(a % b);
  }
  if (op == "**") {
    if (b < 0) return arith(ErrorKind::Arithmetic, "Integer raised to a negative power: " + std::to_string(a) + " ** " + std::to_string(b), p);
    INT acc = 1;
    for (INT i = 0; i < b; ++i) {
      if (__builtin_mul_overflow(acc, a, &acc)) return arith(ErrorKind::Arithmetic, desc("Exponential overflow", "**"), p);
      if (acc == 0 || acc == 1) break;
    }
    return Dynamic(acc);
  }
  if (op == "<<" || op == ">>") {
    bool left = op == "<<";
    INT n = b;
    if (n < 0) {
      left = !left;
      n = -n;
    }
    if (n >= 64) return arith(ErrorKind::Arithmetic, left ? desc("Left-shift by too many bits", "<<") : desc("Right-shift by too many bits", ">>"), p);
    if (left) return Dynamic(static_cast<INT>(static_cast<std::uint64_t>(a) << n));
    return Dynamic(a >> n);
  }
  if (op == "&") return Dynamic(a & b);
  if (op == "|") return Dynamic(a | b);
  if (op == "^") return Dynamic(a ^ b);
  if (op == "==") return Dynamic(a == b);
  if (op == "!=") return Dynamic(a != b);
  if (op == "<") return Dynamic(a < b);
  if (op == "<=") return Dynamic(a <= b);
  if (op == ">") return Dynamic(a > b);
  if (op == ">=") return Dynamic(a >= b);
  return std::nullopt;
}

std::optional<Flow> float_op(std::string_view op, FLOAT a, FLOAT b) {
  if (op == "+") return Dynamic(a + b);
  if (op == "-") return Dynamic(a - b);
  if (op == "*") return Dynamic(a * b);
  if (op == "/") return Dynamic(a / b);
  if (op == "%") return Dynamic(std::fmod(a, b));
  if (op == "**") return Dynamic(std::pow(a, b));
  if (op == "==") return Dynamic(a == b);
  if (op == "!=") return Dynamic(a != b);
  if (op == "<") return Dynamic(a < b);
  if (op == "<=") return Dynamic(a <= b);
  if (op == ">") return Dynamic(a > b);
  if (op == ">=") return Dynamic(a >= b);
  return std::nullopt;
}

std::optional<Flow> compare_strings(std::string_view op, std::string_view a, std::string_view b) {
  int c = a.compare(b);
  if (op == "==") return Dynamic(c == 0);
  if (op == "!=") return Dynamic(c != 0);
  if (op == "<") return Dynamic(c < 0);
  if (op == "<=") return Dynamic(c <= 0);
  if (op == ">") return Dynamic(c > 0);
  if (op == ">=") return Dynamic(c >= 0);
  return std::nullopt;
}

std::string remove_all(std::string s, std::string_view what) {
  if (what.empty()) return s;
  std::string out;
  std::size_t i = 0;
  for (;;) {
    auto k = s.find(what, i);
    if (k == std::string::npos) break;
    out.append(s, i, k - i);
    i = k + what.size();
  }
  out.append(s, i);
  return out;
}

}  // namespace

std::optional<Flow> unmatched_comparison(std::string_view op, const Dynamic& a, const Dynamic& b) {
  const bool comparison = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
  if (!comparison || a.type_key() == b.type_key()) return std::nullopt;
  return Dynamic(op == "!=");
}

std::optional<Flow> builtin_binary(const Engine& e, std::string_view op, const Dynamic& a, const Dynamic& b,
                                   Position p) {
  Kind ka = a.kind(), kb = b.kind();
  if (ka == Kind::Int && kb == Kind::Int) return int_op(op, a.as_int(), b.as_int(), p);
  if ((ka == Kind::Float || ka == Kind::Int) && (kb == Kind::Float || kb == Kind::Int)) {
    if (op == "**" && ka == Kind::Float && kb == Kind::Int)
      return Dynamic(static_cast<FLOAT>(std::pow(a.as_float(), static_cast<int>(b.as_int()))));
    FLOAT x = ka == Kind::Float ? a.as_float() : FLOAT(a.as_int());
    FLOAT y = kb == Kind::Float ? b.as_float() : FLOAT(b.as_int());
    return float_op(op, x, y);
  }
  if (ka == Kind::Bool && kb == Kind::Bool) {
    bool x = a.as_bool(), y = b.as_bool();
    if (op == "&") return Dynamic(x && y);
    if (op == "|") return Dynamic(x || y);
    if (op == "^") return Dynamic(x != y);
    if (op == "==") return Dynamic(x == y);
    if (op == "!=") return Dynamic(x != y);
    if (op == "<") return Dynamic(x < y);
    if (op == "<=") return Dynamic(x <= y);
    if (op == ">") return Dynamic(x > y);
    if (op == ">=") return Dynamic(x >= y);
    return std::nullopt;
  }
  bool sa = ka == Kind::String || ka == Kind::Char;
  bool sb = kb == Kind::String || kb == Kind::Char;
  if (sa && sb) {
    std::string x = ka == Kind::String ? a.str() : std::string();
    if (ka == Kind::Char) append_utf8(x, a.as_char());
    std::string y = kb == Kind::String ? b.str() : std::string();
    if (kb == Kind::Char) append_utf8(y, b.as_char());
    if (op == "+") return Dynamic(x + y);
    if (op == "-" && ka == Kind::String) return Dynamic(remove_all(x, y));
    return compare_strings(op, x, y);
  }
  if (op == "+") {
    if (ka == Kind::String) {
      if (kb == Kind::Unit) return a;
      if (kb != Kind::Host) return Dynamic(a.str() + to_display(e, b));
    }
    if (kb == Kind::String && ka != Kind::Host) {
      if (ka == Kind::Unit) return b;
      return Dynamic(to_display(e, a) + b.str());
    }
    if (ka == Kind::Array && kb == Kind::Array) {
      Array r = a.array();
      r.insert(r.end(), b.array().begin(), b.array().end());
      return Dynamic(std::move(r));
    }
    if (ka == Kind::Blob && kb == Kind::Blob) {
      Blob r = a.blob();
      r.insert(r.end(), b.blob().begin(), b.blob().end());
      return Dynamic(std::move(r));
    }
    if (ka == Kind::Map && kb == Kind::Map) {
      Map r = a.map();
      for (auto& [k, v] : b.map()) r[k] = v;
      return Dynamic(std::move(r));
    }
  }
  if (op == "==" || op == "!=") {
    if (ka == Kind::Host || kb == Kind::Host) return std::nullopt;
    bool eq = values_equal(a, b);
    return Dynamic(op == "==" ? eq : !eq);
  }
  if ((op == "<" || op == "<=" || op == ">" || op == ">=") && ka != kb && ka != Kind::Host &&
      kb != Kind::Host)
    return Dynamic(false);
  return std::nullopt;
}

}  // namespace rhai
