#include "json_text/reader.hpp"

#include <algorithm>
#include <cstdio>

#include "common/number.hpp"
#include "common/utf8.hpp"

namespace json_text {
namespace {

// A string as a debugging aid shows it: quoted, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\0':
        out += "\\0";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
      out += buffer;
      ++i;
      continue;
    }
    const std::size_t n = c < 0x80 ? 1 : common::utf8_sequence_length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // C1 controls
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
      out += buffer;
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string quoted_list(std::span<const std::string_view> names, std::string_view none) {
  if (names.empty()) return std::string(none);
  return "expected " + expected_names(names);
}

std::size_t index_of(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return names.size();
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Number:
      switch (v.number_kind()) {
        case NumberKind::Unsigned:
          return "integer `" + std::to_string(v.as_unsigned()) + "`";
        case NumberKind::Signed:
          return "integer `" + std::to_string(v.as_signed()) + "`";
        case NumberKind::Float:
          return "floating point `" + common::format_f64(v.as_double()) + "`";
      }
      break;
    case Kind::String:
      return "string " + debug_quoted(v.as_string());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "null";
}

std::string expected_names(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) {
    out = "`" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    out = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += "`" + std::string(names[i]) + "`";
    }
  }
  return out;
}

Error Reader::error(std::string message, Position at) const {
  if (!streaming()) return Error{std::move(message), std::nullopt};
  return Error{std::move(message), at};
}

Position Reader::found_at(const Value& v) const {
  if (v.is_array() || v.is_object()) {
    const Position p = v.from();
    return {p.line, p.column > 0 ? p.column - 1 : 0};
  }
  return v.to();
}

Error Reader::invalid_type(const Value& found, std::string_view expected) const {
  return error("invalid type: " + describe(found) + ", expected " + std::string(expected),
               found_at(found));
}

Error Reader::invalid_value(const Value& found, std::string_view expected) const {
  return error("invalid value: " + describe(found) + ", expected " + std::string(expected),
               found_at(found));
}

Error Reader::invalid_length(std::size_t length, std::string_view expected,
                             const Value& container) const {
  return error("invalid length " + std::to_string(length) + ", expected " + std::string(expected),
               container.to());
}

Error Reader::custom(std::string message, const Value& at) const {
  return pending(std::move(message), at.to());
}

Error Reader::pending(std::string message, Position at) const {
  Error e = error(std::move(message), at);
  e.settled = !streaming();
  return e;
}

// A streaming reader that meets such an error finishes the object: it skips
// to the next "," (staying before it) or past the closing "}".
Error Reader::settle_in_object(Error e, const Value& object, std::size_t member) const {
  if (e.settled) return e;
  e.settled = true;
  if (!e.position) return e;
  if (member + 1 >= object.members().size()) e.position = object.to();
  return e;
}

// In a list it also takes the "," and the white space after it.
Error Reader::settle_in_array(Error e, const Value& array, std::size_t item) const {
  if (e.settled) return e;
  e.settled = true;
  if (!e.position) return e;
  const auto& items = array.items();
  if (item + 1 >= items.size()) {
    e.position = array.to();
  } else {
    const Position next = items[item + 1].from();
    e.position = Position{next.line, next.column > 0 ? next.column - 1 : 0};
  }
  return e;
}

// ---- Records ----

Record::Record(const Reader& reader, const Value& value, std::string_view name)
    : reader_(reader), value_(value), name_(name) {}

Record& Record::add(std::string_view key, Presence presence, Into into, void* out) {
  fields_.push_back(Field{key, presence, into, out, 0});
  return *this;
}

Record& Record::add_custom(std::string_view key, Presence presence, Reading read) {
  customs_.push_back(std::move(read));
  fields_.push_back(Field{key, presence, nullptr, nullptr, customs_.size() - 1});
  return *this;
}

Record& Record::required_with(std::string_view key,
                              std::function<Result<void>(const Value&)> read) {
  return add_custom(key, Presence::Required, std::move(read));
}

Record& Record::optional_with(std::string_view key,
                              std::function<Result<void>(const Value&)> read) {
  return add_custom(key, Presence::Optional, std::move(read));
}

Record& Record::deny_unknown() {
  deny_unknown_ = true;
  return *this;
}

Record& Record::object_only() {
  object_only_ = true;
  return *this;
}

Record& Record::array_phrase(std::string_view phrase) {
  array_phrase_ = phrase;
  return *this;
}

Result<void> Record::finish() {
  if (value_.is_object()) return finish_object();
  if (value_.is_array() && !object_only_) return finish_array();
  return std::unexpected(reader_.invalid_type(value_, name_));
}

Result<void> Record::finish_object() {
  const auto& members = value_.members();
  // A bit per field while they fit in one word.
  std::uint64_t seen_bits = 0;
  std::vector<bool> seen_list(fields_.size() > 64 ? fields_.size() : 0, false);
  auto seen = [&](std::size_t f) {
    return f < 64 ? (seen_bits >> f & 1) != 0 : bool(seen_list[f]);
  };
  auto mark = [&](std::size_t f) {
    if (f < 64) {
      seen_bits |= std::uint64_t{1} << f;
    } else {
      seen_list[f] = true;
    }
  };
  const bool last_wins = reader_.options().duplicates == Duplicates::LastWins;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Member& m = members[k];
    std::size_t index = fields_.size();
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (fields_[f].key == m.key) {
        index = f;
        break;
      }
    }
    if (index == fields_.size()) {
      if (deny_unknown_) {
        std::vector<std::string_view> names;
        for (const auto& f : fields_) names.push_back(f.key);
        return std::unexpected(reader_.error(
            "unknown field `" + m.key + "`, " + quoted_list(names, "there are no fields"),
            m.key_to));
      }
      continue;
    }
    if (last_wins) {
      const bool later =
          std::any_of(members.begin() + static_cast<std::ptrdiff_t>(k) + 1, members.end(),
                      [&](const Member& other) { return other.key == m.key; });
      if (later) continue;
    } else if (seen(index)) {
      return std::unexpected(reader_.error("duplicate field `" + m.key + "`", m.key_to));
    }
    mark(index);
    if (auto read = read_field(fields_[index], m.value); !read) {
      return std::unexpected(reader_.settle_in_object(std::move(read.error()), value_, k));
    }
  }
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    if (fields_[f].presence == Presence::Required && !seen(f)) {
      return std::unexpected(
          reader_.error("missing field `" + std::string(fields_[f].key) + "`", value_.to()));
    }
  }
  return {};
}

Result<void> Record::finish_array() {
  const auto& items = value_.items();
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    if (f >= items.size()) {
      if (fields_[f].presence == Presence::Optional) continue;
      const std::size_t n = fields_.size();
      const std::string phrase = !array_phrase_.empty()
                                     ? std::string(array_phrase_)
                                     : std::string(name_) + " with " + std::to_string(n) +
                                           (n == 1 ? " element" : " elements");
      return std::unexpected(reader_.invalid_length(f, phrase, value_));
    }
    if (auto read = read_field(fields_[f], items[f]); !read) {
      return std::unexpected(reader_.settle_in_array(std::move(read.error()), value_, f));
    }
  }
  if (items.size() > fields_.size())
    return std::unexpected(detail::too_many_elements(reader_, value_, fields_.size()));
  return {};
}

// ---- Enums ----

Error VariantAccess::unit_variant_error(std::string_view expected) const {
  return reader_->pending("invalid type: unit variant, expected " + std::string(expected),
                          tagged_->to());
}

Result<void> VariantAccess::unit() const {
  if (data_ && !data_->is_null()) return std::unexpected(reader_->invalid_type(*data_, "unit"));
  return {};
}

Result<const Value*> VariantAccess::struct_data() const {
  if (!data_) return std::unexpected(unit_variant_error("struct variant"));
  if (!reader_->streaming() && !data_->is_object() && !data_->is_array()) {
    return std::unexpected(reader_->invalid_type(*data_, "struct variant"));
  }
  return data_;
}

Result<VariantAccess> EnumReading::begin(const Reader& r, const Value& v,
                                         std::span<const std::string_view> names) {
  VariantAccess access;
  access.reader_ = &r;
  access.tagged_ = &v;
  const std::string* name = nullptr;
  Position name_end;
  if (v.is_string()) {
    name = &v.as_string();
    name_end = v.to();
  } else if (v.is_object()) {
    const auto& members = v.members();
    if (!r.streaming() && members.size() != 1) {
      return std::unexpected(r.error("invalid value: map, expected map with a single key", {}));
    }
    if (members.empty()) return std::unexpected(r.error("expected value", v.to()));
    name = &members[0].key;
    name_end = members[0].key_to;
    access.data_ = &members[0].value;
  } else if (r.streaming()) {
    return std::unexpected(r.error("expected value", v.from()));
  } else {
    return std::unexpected(r.invalid_type(v, "string or map"));
  }
  access.index_ = index_of(names, *name);
  if (access.index_ == names.size()) {
    return std::unexpected(
        r.error("unknown variant `" + *name + "`, " + quoted_list(names, "there are no variants"),
                name_end));
  }
  access.name_ = names[access.index_];
  return access;
}

Result<void> EnumReading::end(const Reader& r, const Value& v) {
  if (v.is_object() && v.members().size() > 1) {
    return std::unexpected(r.error("expected value", v.members()[0].value.to()));
  }
  return {};
}

Result<std::size_t> read_unit_enum(const Reader& r, const Value& v,
                                   std::span<const std::string_view> names) {
  return read_enum<std::size_t>(r, v, names, [](const VariantAccess& a) -> Result<std::size_t> {
    if (auto unit = a.unit(); !unit) return std::unexpected(std::move(unit.error()));
    return a.index();
  });
}

Error untagged_mismatch(const Reader& r, const Value& v, std::string_view enum_name) {
  return r.custom("data did not match any variant of untagged enum " + std::string(enum_name), v);
}

// ---- Built-in readers ----

Result<bool> Read<bool>::read(const Reader& r, const Value& v) {
  if (!v.is_bool()) return std::unexpected(r.invalid_type(v, "a boolean"));
  return v.as_bool();
}

Result<double> Read<double>::read(const Reader& r, const Value& v) {
  if (!v.is_number()) return std::unexpected(r.invalid_type(v, "f64"));
  return v.as_double();
}

Result<float> Read<float>::read(const Reader& r, const Value& v) {
  if (!v.is_number()) return std::unexpected(r.invalid_type(v, "f32"));
  return static_cast<float>(v.as_double());
}

Result<std::string> Read<std::string>::read(const Reader& r, const Value& v) {
  if (!v.is_string()) return std::unexpected(r.invalid_type(v, "a string"));
  return v.as_string();
}

Result<BorrowedString> Read<BorrowedString>::read(const Reader& r, const Value& v) {
  if (!v.is_string()) return std::unexpected(r.invalid_type(v, "a borrowed string"));
  // Strings hold no raw line breaks, so both quotes stand on one line, and
  // every escape is longer in the text than what it decodes to.
  const Position from = v.from(), to = v.to();
  if (from.line != 0 && from.line == to.line &&
      static_cast<std::size_t>(to.column - from.column) != v.as_string().size() + 1) {
    return std::unexpected(r.invalid_type(v, "a borrowed string"));
  }
  return BorrowedString{v.as_string()};
}

namespace detail {

Result<std::uint64_t> read_unsigned(const Reader& r, const Value& v, std::uint64_t max,
                                    std::string_view name) {
  if (!v.is_number()) return std::unexpected(r.invalid_type(v, name));
  switch (v.number_kind()) {
    case NumberKind::Unsigned:
      if (v.as_unsigned() > max) return std::unexpected(r.invalid_value(v, name));
      return v.as_unsigned();
    case NumberKind::Signed:
      return std::unexpected(r.invalid_value(v, name));
    case NumberKind::Float:
      break;
  }
  return std::unexpected(r.invalid_type(v, name));
}

Result<std::int64_t> read_signed(const Reader& r, const Value& v, std::int64_t min,
                                 std::int64_t max, std::string_view name) {
  if (!v.is_number()) return std::unexpected(r.invalid_type(v, name));
  switch (v.number_kind()) {
    case NumberKind::Unsigned:
      if (v.as_unsigned() > static_cast<std::uint64_t>(max))
        return std::unexpected(r.invalid_value(v, name));
      return static_cast<std::int64_t>(v.as_unsigned());
    case NumberKind::Signed:
      if (v.as_signed() < min || v.as_signed() > max)
        return std::unexpected(r.invalid_value(v, name));
      return v.as_signed();
    case NumberKind::Float:
      break;
  }
  return std::unexpected(r.invalid_type(v, name));
}

std::string array_phrase(std::size_t n) {
  if (n == 0) return "an empty array";
  return "an array of length " + std::to_string(n);
}

Error too_many_elements(const Reader& r, const Value& array, std::size_t wanted) {
  const auto& items = array.items();
  if (r.streaming()) return r.error("trailing characters", items[wanted].from());
  return r.invalid_length(items.size(), "fewer elements in array", array);
}

}  // namespace detail
}  // namespace json_text
