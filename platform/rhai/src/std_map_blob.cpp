// Standard library: object maps and byte blobs.
#include <algorithm>

#include "eval.hpp"
#include "messages.hpp"
#include "stdlib.hpp"

namespace rhai {

namespace {

std::pair<std::size_t, std::size_t> blob_span(const Blob& b, INT start, INT len) {
  std::size_t s = clamp_start(start, b.size());
  if (len <= 0) return {s, 0};
  return {s, std::min<std::size_t>(std::size_t(len), b.size() - s)};
}

INT parse_int(const Blob& b, INT start, INT len, bool little) {
  auto [s, l] = blob_span(b, start, len);
  l = std::min<std::size_t>(l, 8);
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < l; ++i) {
    std::uint64_t byte = b[s + i];
    if (little) v |= byte << (8 * i);
    else v |= byte << (8 * (7 - i));
  }
  return static_cast<INT>(v);
}

void write_int(Blob& b, INT start, INT len, INT value, bool little) {
  auto [s, l] = blob_span(b, start, len);
  l = std::min<std::size_t>(l, 8);
  std::uint64_t v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < l; ++i) {
    if (little) b[s + i] = static_cast<std::uint8_t>(v >> (8 * i));
    else b[s + i] = static_cast<std::uint8_t>(v >> (8 * (7 - i)));
  }
}

Result<Blob> make_blob(CallContext& c, INT n, INT v) {
  std::size_t max = c.engine().limits().max_array_size;
  if ((max && n > INT(max)) || n > kHardSizeCap)
    return std::unexpected(make_error(ErrorKind::DataTooLarge, std::string(msg::kBlobTooLarge)));
  return Blob(std::size_t(std::max<INT>(0, n)), static_cast<std::uint8_t>(v));
}

void json_string(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", ch);
          out += b;
        } else {
          out += char(ch);
        }
    }
  }
  out += '"';
}

// Written with a stack of our own, so a value nested however deep is
// written without recursion.
bool write_json(const Engine& e, std::string& out, const Dynamic& root) {
  struct Item {
    const Dynamic* value;  // null: `text` is written
    std::string text;
  };
  std::vector<Item> stack;
  stack.push_back({&root, {}});
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (!item.value) {
      out += item.text;
      continue;
    }
    const Dynamic& v = *item.value;
    switch (v.kind()) {
      case Kind::Unit: out += "null"; break;
      case Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
      case Kind::Int:
      case Kind::Float: out += to_display(e, v); break;
      case Kind::String: json_string(out, v.str()); break;
      case Kind::Char: json_string(out, to_display(e, v)); break;
      case Kind::Array: {
        const Array& a = v.array();
        out += '[';
        stack.push_back({nullptr, "]"});
        for (std::size_t k = a.size(); k-- > 0;) {
          stack.push_back({&a[k], {}});
          if (k) stack.push_back({nullptr, ","});
        }
        break;
      }
      case Kind::Map: {
        const Map& m = v.map();
        out += '{';
        stack.push_back({nullptr, "}"});
        std::size_t k = m.size();
        for (auto it = m.rbegin(); it != m.rend(); ++it) {
          stack.push_back({&it->second, {}});
          std::string key;
          if (--k) key.push_back(',');
          json_string(key, it->first);
          key += ':';
          stack.push_back({nullptr, std::move(key)});
        }
        break;
      }
      case Kind::FnPtr: json_string(out, v.fnptr().name); break;  // the function's name
      default: json_string(out, to_display(e, v)); break;
    }
  }
  return true;
}

void write_str(Blob& b, INT start, INT len, const std::string& s, bool ascii) {
  auto [st, l] = blob_span(b, start, len);
  std::string bytes;
  if (ascii) {
    for (unsigned char ch : s)
      if (ch < 0x80) bytes += char(ch);
  } else {
    bytes = s;
  }
  for (std::size_t i = 0; i < l && i < bytes.size(); ++i) b[st + i] = static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

void register_map_blob_lib(Engine& e) {
  e.register_fn("len", [](const Map& m) { return INT(m.size()); });
  e.register_fn("is_empty", [](const Map& m) { return m.empty(); });
  e.register_fn("clear", [](Map& m) { m.clear(); });
  e.register_fn("contains", [](const Map& m, const std::string& k) { return m.contains(k); });
  e.register_fn("get", [](const Map& m, const std::string& k) -> Dynamic {
    auto it = m.find(k);
    return it == m.end() ? Dynamic() : it->second;
  });
  e.register_fn("set", [](Map& m, const std::string& k, Dynamic v) { m[k] = std::move(v); });
  e.register_fn("remove", [](Map& m, const std::string& k) -> Dynamic {
    auto it = m.find(k);
    if (it == m.end()) return Dynamic();
    Dynamic v = std::move(it->second);
    m.erase(it);
    return v;
  });
  e.register_fn("keys", [](const Map& m) {
    Array out;
    for (auto& [k, v] : m) out.push_back(Dynamic(k));
    return out;
  });
  e.register_fn("values", [](const Map& m) {
    Array out;
    for (auto& [k, v] : m) out.push_back(v);
    return out;
  });
  e.register_fn("mixin", [](Map& m, const Map& o) {
    for (auto& [k, v] : o) m[k] = v;
  });
  e.register_fn("+=", [](Map& m, const Map& o) {
    for (auto& [k, v] : o) m[k] = v;
  });
  e.register_fn("fill_with", [](Map& m, const Map& o) {
    for (auto& [k, v] : o) m.emplace(k, v);
  });
  e.register_fn("filter", [](CallContext& c, Map& m, const FnPtr& f) -> Result<Map> {
    Map out;
    for (auto& [k, v] : m) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {Dynamic(k), v}, {}, false);
      if (!r) return std::unexpected(r.error());
      if (r->is_bool() && r->as_bool()) out[k] = v;
    }
    return out;
  });
  e.register_fn("drain", [](CallContext& c, Map& m, const FnPtr& f) -> Result<Map> {
    Map out, keep;
    for (auto& [k, v] : m) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {Dynamic(k), v}, {}, false);
      if (!r) return std::unexpected(r.error());
      (r->is_bool() && r->as_bool() ? out : keep)[k] = v;
    }
    m = std::move(keep);
    return out;
  });
  e.register_fn("retain", [](CallContext& c, Map& m, const FnPtr& f) -> Result<Map> {
    Map out, keep;
    for (auto& [k, v] : m) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {Dynamic(k), v}, {}, false);
      if (!r) return std::unexpected(r.error());
      (r->is_bool() && r->as_bool() ? keep : out)[k] = v;
    }
    m = std::move(keep);
    return out;
  });
  e.register_fn("to_json", [](CallContext& c, const Map& m) -> Result<std::string> {
    std::string out;
    if (!write_json(c.engine(), out, Dynamic(m))) return std::unexpected(runtime_error("value cannot be written as JSON"));
    return out;
  });

  // Blobs.
  e.register_fn("blob", []() { return Blob{}; });
  e.register_fn("blob", [](CallContext& c, INT n) { return make_blob(c, n, 0); });
  e.register_fn("blob", [](CallContext& c, INT n, INT v) { return make_blob(c, n, v); });
  e.register_fn("len", [](const Blob& b) { return INT(b.size()); });
  e.register_fn("is_empty", [](const Blob& b) { return b.empty(); });
  e.register_fn("clear", [](Blob& b) { b.clear(); });
  e.register_fn("push", [](Blob& b, INT v) { b.push_back(static_cast<std::uint8_t>(v)); });
  e.register_fn("append", [](Blob& b, const Blob& o) { b.insert(b.end(), o.begin(), o.end()); });
  e.register_fn("+=", [](Blob& b, const Blob& o) { b.insert(b.end(), o.begin(), o.end()); });
  e.register_fn("+=", [](Blob& b, INT v) { b.push_back(static_cast<std::uint8_t>(v)); });
  e.register_fn("to_array", [](const Blob& b) {
    Array out;
    for (auto x : b) out.push_back(Dynamic(INT(x)));
    return out;
  });
  e.register_fn("contains", [](const Blob& b, INT v) { return std::find(b.begin(), b.end(), std::uint8_t(v)) != b.end() && v >= 0 && v < 256; });
  e.register_fn("parse_le_int", [](const Blob& b, INT s, INT l) { return parse_int(b, s, l, true); });
  e.register_fn("parse_be_int", [](const Blob& b, INT s, INT l) { return parse_int(b, s, l, false); });
  e.register_fn("parse_le_int", [](const Blob& b, Dynamic r) {
    if (!r.is_range()) return INT{0};
    auto [s, l] = range_span(r);
    return parse_int(b, s, l, true);
  });
  e.register_fn("parse_be_int", [](const Blob& b, Dynamic r) {
    if (!r.is_range()) return INT{0};
    auto [s, l] = range_span(r);
    return parse_int(b, s, l, false);
  });
  e.register_fn("write_utf8", [](Blob& b, INT s, INT l, const std::string& v) { write_str(b, s, l, v, false); });
  e.register_fn("write_ascii", [](Blob& b, INT s, INT l, const std::string& v) { write_str(b, s, l, v, true); });
  e.register_fn("write_utf8", [](Blob& b, Dynamic r, const std::string& v) {
    if (!r.is_range()) return;
    auto [s, l] = range_span(r);
    write_str(b, s, l, v, false);
  });
  e.register_fn("write_ascii", [](Blob& b, Dynamic r, const std::string& v) {
    if (!r.is_range()) return;
    auto [s, l] = range_span(r);
    write_str(b, s, l, v, true);
  });
  e.register_fn("append", [](Blob& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); });
  e.register_fn("+=", [](Blob& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); });
  e.register_fn("insert", [](Blob& b, INT i, INT v) {
    INT n = INT(b.size());
    if (i < 0) i = std::max<INT>(0, n + i);
    if (i > n) i = n;
    b.insert(b.begin() + i, static_cast<std::uint8_t>(v));
  });
  e.register_fn("pop", [](Blob& b) -> Dynamic {
    if (b.empty()) return Dynamic();
    INT v = b.back();
    b.pop_back();
    return Dynamic(v);
  });
  e.register_fn("shift", [](Blob& b) -> Dynamic {
    if (b.empty()) return Dynamic();
    INT v = b.front();
    b.erase(b.begin());
    return Dynamic(v);
  });
  e.register_fn("remove", [](Blob& b, INT i) -> Dynamic {
    INT n = INT(b.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Dynamic();
    INT v = b[std::size_t(i)];
    b.erase(b.begin() + i);
    return Dynamic(v);
  });
  e.register_fn("truncate", [](Blob& b, INT n) {
    if (n < 0) n = 0;
    if (std::size_t(n) < b.size()) b.resize(std::size_t(n));
  });
  e.register_fn("reverse", [](Blob& b) { std::reverse(b.begin(), b.end()); });
  e.register_fn("extract", [](const Blob& b, INT s, INT l) {
    auto [st, ln] = blob_span(b, s, l);
    return Blob(b.begin() + std::ptrdiff_t(st), b.begin() + std::ptrdiff_t(st + ln));
  });
  e.register_fn("pad", [](CallContext& c, Blob& b, INT n, INT v) -> Result<void> {
    std::size_t max = c.engine().limits().max_array_size;
    if ((max && n > INT(max)) || n > kHardSizeCap)
      return std::unexpected(make_error(ErrorKind::DataTooLarge, std::string(msg::kBlobTooLarge)));
    while (INT(b.size()) < n) b.push_back(static_cast<std::uint8_t>(v));
    return {};
  });
  e.register_fn("write_le", [](Blob& b, INT s, INT l, INT v) { write_int(b, s, l, v, true); });
  e.register_fn("write_be", [](Blob& b, INT s, INT l, INT v) { write_int(b, s, l, v, false); });
  e.register_fn("write_le", [](Blob& b, Dynamic r, INT v) {
    if (!r.is_range()) return;
    auto [s, l] = range_span(r);
    write_int(b, s, l, v, true);
  });
  e.register_fn("write_be", [](Blob& b, Dynamic r, INT v) {
    if (!r.is_range()) return;
    auto [s, l] = range_span(r);
    write_int(b, s, l, v, false);
  });
}

}  // namespace rhai
