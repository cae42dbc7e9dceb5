#include "deck_model/json.hpp"

#include <charconv>
#include <cstring>

#include "common/utf8.hpp"
#include "deck_model/math.hpp"

namespace deck_model {

void JsonTextSink::put(std::string_view bytes) {
  if (bytes.size() <= buffer_.size() - len_) {
    std::memcpy(buffer_.data() + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
    return;
  }
  while (!bytes.empty()) {
    if (len_ == buffer_.size()) flush();
    const std::size_t n = std::min(bytes.size(), buffer_.size() - len_);
    std::memcpy(buffer_.data() + len_, bytes.data(), n);
    len_ += n;
    bytes.remove_prefix(n);
  }
}

void JsonTextSink::flush() {
  if (len_ == 0) return;
  emit(std::string_view(buffer_.data(), len_));
  len_ = 0;
}

void JsonTextSink::begin_object() {
  separate();
  put('{');
  need_comma_ = false;
}

void JsonTextSink::end_object() {
  put('}');
  need_comma_ = true;
}

void JsonTextSink::begin_array() {
  separate();
  put('[');
  need_comma_ = false;
}

void JsonTextSink::end_array() {
  put(']');
  need_comma_ = true;
}

void JsonTextSink::key(std::string_view name) {
  separate();
  put_escaped(name);
  put(':');
  need_comma_ = false;
}

void JsonTextSink::string(std::string_view text) {
  separate();
  put_escaped(text);
  need_comma_ = true;
}

void JsonTextSink::number(std::string_view text) {
  separate();
  put(text);
  need_comma_ = true;
}

void JsonTextSink::boolean(bool value) {
  separate();
  put(value ? std::string_view("true") : std::string_view("false"));
  need_comma_ = true;
}

void JsonTextSink::null() {
  separate();
  put(std::string_view("null"));
  need_comma_ = true;
}

namespace {

// Bytes that end a run copied as it is: quotation mark, backslash, control
// characters and every non-ASCII byte (checked as UTF-8).
constexpr std::array<bool, 256> special_bytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return t;
}();

}  // namespace

void JsonTextSink::put_escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  put('"');
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!special_bytes[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t valid = common::utf8_sequence_length(text, i);
      if (valid > 0) {
        i += valid;
        continue;
      }
    }
    put(text.substr(run, i - run));
    switch (c) {
      case '"':
        put(std::string_view("\\\""));
        break;
      case '\\':
        put(std::string_view("\\\\"));
        break;
      case '\b':
        put(std::string_view("\\b"));
        break;
      case '\f':
        put(std::string_view("\\f"));
        break;
      case '\n':
        put(std::string_view("\\n"));
        break;
      case '\r':
        put(std::string_view("\\r"));
        break;
      case '\t':
        put(std::string_view("\\t"));
        break;
      default:
        if (c < 0x20) {
          const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          put(std::string_view(esc, 6));
        } else {
          // A byte that is not well-formed UTF-8: JSON text must be UTF-8.
          put(std::string_view("\xEF\xBF\xBD"));
        }
    }
    ++i;
    run = i;
  }
  put(text.substr(run));
  put('"');
}

void JsonWriter::number(float v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  sink_.number(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void JsonWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  sink_.number(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void JsonWriter::number(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  sink_.number(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void JsonWriter::number(std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  sink_.number(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool is_zero_vec(const Vec2& v) { return v.x == 0.0F && v.y == 0.0F; }

}  // namespace deck_model
