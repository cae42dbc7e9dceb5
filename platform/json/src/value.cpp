#include "json_text/value.hpp"

#include "json_text/error.hpp"

namespace json_text {

Value Value::boolean(bool b) {
  Value v;
  v.data_ = b;
  return v;
}

Value Value::unsigned_integer(std::uint64_t n) {
  Value v;
  v.data_ = Number{NumberKind::Unsigned, n, 0, 0};
  return v;
}

Value Value::signed_integer(std::int64_t n) {
  if (n >= 0) return unsigned_integer(static_cast<std::uint64_t>(n));
  Value v;
  v.data_ = Number{NumberKind::Signed, 0, n, 0};
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.data_ = Number{NumberKind::Float, 0, 0, d};
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.data_ = std::move(s);
  return v;
}

Value Value::array() { return array(Array{}); }

Value Value::array(Array items) {
  Value v;
  v.data_ = std::move(items);
  return v;
}

Value Value::object() { return object(Object{}); }

Value Value::object(Object members) {
  Value v;
  v.data_ = std::move(members);
  return v;
}

double Value::as_double() const {
  const Number& n = std::get<Number>(data_);
  switch (n.kind) {
    case NumberKind::Unsigned:
      return static_cast<double>(n.u);
    case NumberKind::Signed:
      return static_cast<double>(n.i);
    case NumberKind::Float:
      return n.f;
  }
  return n.f;
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

std::string Error::display() const {
  if (!position) return message;
  return message + " at line " + std::to_string(position->line) + " column " +
         std::to_string(position->column);
}

}  // namespace json_text
