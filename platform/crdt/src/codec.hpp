// Byte writer and a reader that checks every length against the bytes left,
// so untrusted input never reads past its end or allocates beyond its size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "crdt/types.hpp"

namespace crdt::codec {

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void zigzag(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void str(std::string_view s) {
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void bytes(std::span<const std::uint8_t> b) {
    varint(b.size());
    out_.insert(out_.end(), b.begin(), b.end());
  }
  void f64(double d);
  Bytes take() { return std::move(out_); }
  std::size_t size() const { return out_.size(); }

 private:
  Bytes out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::size_t left() const { return in_.size() - pos_; }
  bool done() const { return pos_ == in_.size(); }

  Result<std::uint8_t> u8() {
    if (left() < 1) return std::unexpected(Error{ErrorCode::Truncated});
    return in_[pos_++];
  }
  Result<std::uint64_t> varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (left() < 1) return std::unexpected(Error{ErrorCode::Truncated});
      std::uint8_t b = in_[pos_++];
      if (shift == 63 && b > 1) return std::unexpected(Error{ErrorCode::Malformed});
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    return std::unexpected(Error{ErrorCode::Malformed});
  }
  Result<std::int64_t> zigzag() {
    auto v = varint();
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int64_t>((*v >> 1) ^ (~(*v & 1) + 1));
  }
  Result<Counter> counter() {
    auto v = zigzag();
    if (!v) return std::unexpected(v.error());
    if (*v < INT32_MIN || *v > INT32_MAX) return std::unexpected(Error{ErrorCode::Malformed});
    return static_cast<Counter>(*v);
  }
  // A count of items each at least min_bytes long: checked against the bytes left.
  Result<std::size_t> count(std::size_t min_bytes = 1) {
    auto v = varint();
    if (!v) return std::unexpected(v.error());
    if (min_bytes == 0) min_bytes = 1;
    if (*v > left() / min_bytes) return std::unexpected(Error{ErrorCode::CountTooLarge});
    return static_cast<std::size_t>(*v);
  }
  Result<std::string> str() {
    auto n = varint();
    if (!n) return std::unexpected(n.error());
    if (*n > left()) return std::unexpected(Error{ErrorCode::CountTooLarge});
    std::string s(reinterpret_cast<const char*>(in_.data() + pos_), static_cast<std::size_t>(*n));
    pos_ += static_cast<std::size_t>(*n);
    return s;
  }
  // A length-prefixed text, viewed in place.
  Result<std::string_view> view() {
    auto n = varint();
    if (!n) return std::unexpected(n.error());
    if (*n > left()) return std::unexpected(Error{ErrorCode::CountTooLarge});
    std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), static_cast<std::size_t>(*n));
    pos_ += static_cast<std::size_t>(*n);
    return s;
  }
  Result<Bytes> bytes() {
    auto n = varint();
    if (!n) return std::unexpected(n.error());
    if (*n > left()) return std::unexpected(Error{ErrorCode::CountTooLarge});
    Bytes b(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
            in_.begin() + static_cast<std::ptrdiff_t>(pos_ + *n));
    pos_ += static_cast<std::size_t>(*n);
    return b;
  }
  Result<double> f64();

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

// Format versions. Every blob starts with its version varint.
inline constexpr std::uint32_t kUpdateVersion = 3;
// An update blob's header version: the version-3 layout followed by a
// CRC-32 (zlib) of everything before it, big-endian.
inline constexpr std::uint32_t kChecksummedVersion = 4;
inline constexpr std::uint32_t kSnapshotVersion = 3;
inline constexpr std::uint32_t kFrontiersVersion = 1;
inline constexpr std::uint32_t kCursorVersion = 1;

Result<void> read_version(Reader& r, std::uint32_t supported);

void write_value(Writer& w, const Value& v);
// Nested values are bounded in depth so hostile bytes cannot recurse deeply.
Result<Value> read_value(Reader& r, int depth = 0);

bool valid_utf8(std::string_view s);

}  // namespace crdt::codec
