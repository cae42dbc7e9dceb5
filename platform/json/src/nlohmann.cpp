#include "json_text/nlohmann.hpp"

#include <nlohmann/json.hpp>

#include "write_detail.hpp"

namespace json_text {
namespace {

template <class Json>
void dump_into(std::string& out, const Json& v, bool indented, int depth) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      out += "null";
      return;
    case value_t::boolean:
      out += v.template get_ref<const typename Json::boolean_t&>() ? "true" : "false";
      return;
    case value_t::number_unsigned:
      detail::append_unsigned(out, v.template get_ref<const typename Json::number_unsigned_t&>());
      return;
    case value_t::number_integer:
      detail::append_signed(out, v.template get_ref<const typename Json::number_integer_t&>());
      return;
    case value_t::number_float:
      detail::append_double(out, v.template get_ref<const typename Json::number_float_t&>());
      return;
    case value_t::string:
      append_string(out, v.template get_ref<const typename Json::string_t&>());
      return;
    case value_t::binary: {
      // JSON has no bytes; they are written as the array of their values.
      const auto& bytes = v.template get_ref<const typename Json::binary_t&>();
      out += '[';
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ',';
        detail::append_unsigned(out, bytes[i]);
      }
      out += ']';
      return;
    }
    case value_t::array: {
      const auto& items = v.template get_ref<const typename Json::array_t&>();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        if (indented) detail::newline(out, depth + 1);
        dump_into(out, item, indented, depth + 1);
      }
      if (indented) detail::newline(out, depth);
      out += ']';
      return;
    }
    case value_t::object: {
      const auto& members = v.template get_ref<const typename Json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : members) {
        if (!first) out += ',';
        first = false;
        if (indented) detail::newline(out, depth + 1);
        append_string(out, key);
        out += indented ? ": " : ":";
        dump_into(out, item, indented, depth + 1);
      }
      if (indented) detail::newline(out, depth);
      out += '}';
      return;
    }
  }
}

template <class Json>
Value from_json_value(const Json& v) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      return Value();
    case value_t::boolean:
      return Value::boolean(v.template get<bool>());
    case value_t::number_unsigned:
      return Value::unsigned_integer(v.template get<std::uint64_t>());
    case value_t::number_integer:
      return Value::signed_integer(v.template get<std::int64_t>());
    case value_t::number_float:
      return Value::floating(v.template get<double>());
    case value_t::string:
      return Value::string(v.template get_ref<const typename Json::string_t&>());
    case value_t::binary: {
      Value::Array items;
      for (auto b : v.template get_ref<const typename Json::binary_t&>())
        items.push_back(Value::unsigned_integer(b));
      return Value::array(std::move(items));
    }
    case value_t::array: {
      Value::Array items;
      items.reserve(v.size());
      for (const auto& item : v) items.push_back(from_json_value(item));
      return Value::array(std::move(items));
    }
    case value_t::object: {
      Value::Object members;
      members.reserve(v.size());
      for (const auto& [key, item] : v.items())
        members.push_back(Member{key, {}, {}, from_json_value(item)});
      return Value::object(std::move(members));
    }
  }
  return Value();
}

}  // namespace

std::string dump(const nlohmann::json& value, Layout layout) {
  std::string out;
  dump_into(out, value, layout == Layout::Indented, 0);
  return out;
}

std::string dump(const nlohmann::ordered_json& value, Layout layout) {
  std::string out;
  dump_into(out, value, layout == Layout::Indented, 0);
  return out;
}

nlohmann::ordered_json to_nlohmann(const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      return nullptr;
    case Kind::Bool:
      return value.as_bool();
    case Kind::Number:
      switch (value.number_kind()) {
        case NumberKind::Unsigned:
          return value.as_unsigned();
        case NumberKind::Signed:
          return value.as_signed();
        case NumberKind::Float:
          return value.as_double();
      }
      return nullptr;
    case Kind::String:
      return value.as_string();
    case Kind::Array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& item : value.items()) out.push_back(to_nlohmann(item));
      return out;
    }
    case Kind::Object: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (const auto& m : value.members()) out[m.key] = to_nlohmann(m.value);
      return out;
    }
  }
  return nullptr;
}

Value from_nlohmann(const nlohmann::json& value) { return from_json_value(value); }
Value from_nlohmann(const nlohmann::ordered_json& value) { return from_json_value(value); }

}  // namespace json_text
