// The compact binary serialisation of relay and live-room frames: LEB128
// varints (zigzag for signed 32-bit), raw bytes for 8-bit values, one-byte
// booleans and optional tags, length-prefixed byte strings and texts, and
// 16-byte identifiers written as byte strings of length 16.
//
// The reader keeps the first error and stops there: every read after it
// gives a zero value and consumes nothing, so a message decoder reads its
// fields straight through and checks once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"

namespace tsr_sync_protocol {

using Bytes = std::vector<std::uint8_t>;

// What went wrong inside a message; `describe` is the text users see.
enum class CodecError : std::uint8_t {
  None,
  UnexpectedEnd,
  VarintTooLong,
  InvalidBool,
  InvalidUtf8,
  InvalidOptionTag,
  InvalidUuidLength,
  InvalidVariantIndex,
};
std::string_view describe(CodecError error);

class WireWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void i8(std::int8_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void varint(std::uint64_t v);
  void i32(std::int32_t v);
  void boolean(bool v) { out_.push_back(v ? 1 : 0); }
  void bytes(std::span<const std::uint8_t> v);
  void text(std::string_view v);
  void uuid(const common::Uuid& v);
  void tag(bool present) { boolean(present); }
  Bytes take() { return std::move(out_); }
  std::size_t size() const { return out_.size(); }

 private:
  Bytes out_;
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> in) : in_(in) {}

  std::uint8_t u8();
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(varint(3, 3)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(varint(5, 15)); }
  std::uint64_t u64() { return varint(10, 1); }
  std::int32_t i32();
  bool boolean();
  Bytes bytes();
  std::string text();
  common::Uuid uuid();
  // An optional's tag: true when a value follows.
  bool tag();
  // An enumeration's variant index, refused when it is not below count.
  std::uint32_t variant(std::uint32_t count);
  // A sequence's item count. Every item takes at least one byte, so a count
  // beyond the bytes left is cut short input, caught before any allocation.
  std::size_t count();

  bool ok() const { return error_ == CodecError::None; }
  CodecError error() const { return error_; }
  void fail(CodecError error) {
    if (error_ == CodecError::None) error_ = error;
  }
  std::size_t remaining() const { return in_.size() - at_; }

 private:
  // At most max_bytes groups; the last permitted group holds at most
  // last_max (the bits that remain of the value's width).
  std::uint64_t varint(int max_bytes, std::uint8_t last_max);
  std::span<const std::uint8_t> take(std::size_t n);

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  CodecError error_ = CodecError::None;
};

}  // namespace tsr_sync_protocol
