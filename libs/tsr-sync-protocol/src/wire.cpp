/*
 * Writes and reads the basic wire values: base-128 varints, single bytes, and byte strings led by
 * their length. The reader keeps a position and an error; once a read has failed, later ones
 * return zero or empty values and do not move. A caller can thus read a whole message and check
 * for failure once at the end.
 */
#include "tsr_sync_protocol/wire.hpp"

#include "common/utf8.hpp"

namespace tsr_sync_protocol {

std::string_view describe(CodecError error) {
  switch (error) {
    case CodecError::None: return "no error";
    case CodecError::UnexpectedEnd: return "unexpected end of input";
    case CodecError::VarintTooLong: return "over-long varint";
    case CodecError::InvalidBool: return "invalid boolean";
    case CodecError::InvalidUtf8: return "invalid UTF-8";
    case CodecError::InvalidOptionTag: return "invalid optional tag";
    case CodecError::InvalidUuidLength: return "invalid identifier length";
    case CodecError::InvalidVariantIndex: return "invalid variant index";
  }
  return "invalid input";
}

void WireWriter::varint(std::uint64_t v) {
  // Sends the low seven bits first and sets the high bit while more follow: 300 becomes 0xAC,
  // 0x02.
  while (v >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(v));
}

void WireWriter::i32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The shift is done
  // unsigned, where dropping the top bit is well defined.
  varint((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}

void WireWriter::bytes(std::span<const std::uint8_t> v) {
  varint(v.size());
  out_.insert(out_.end(), v.begin(), v.end());
}

void WireWriter::text(std::string_view v) {
  varint(v.size());
  out_.insert(out_.end(), v.begin(), v.end());
}

void WireWriter::uuid(const common::Uuid& v) { bytes(v.bytes); }

std::span<const std::uint8_t> WireReader::take(std::size_t n) {
  if (!ok()) return {};
  // Input that is too short consumes nothing.
  if (remaining() < n) {
    fail(CodecError::UnexpectedEnd);
    return {};
  }
  auto out = in_.subspan(at_, n);
  at_ += n;
  return out;
}

std::uint8_t WireReader::u8() {
  auto b = take(1);
  return b.empty() ? 0 : b[0];
}

std::uint64_t WireReader::varint(int max_bytes, std::uint8_t last_max) {
  std::uint64_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    auto b = take(1);
    if (b.empty()) return 0;
    const std::uint8_t byte = b[0];
    // The last permitted byte may hold only the bits that still fit the type. For 16 bits that is
    // a third byte of at most 3: 0xFF, 0xFF, 0x03 gives 65535, while a third byte of 4 fails.
    if (i == max_bytes - 1 && byte > last_max) {
      fail(CodecError::VarintTooLong);
      return 0;
    }
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  fail(CodecError::VarintTooLong);
  return 0;
}

std::int32_t WireReader::i32() {
  const std::uint32_t u = u32();
  // Undoes the zigzag: the low bit selects an all-ones mask, so 1 gives -1 and 2 gives 1.
  return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

bool WireReader::boolean() {
  const auto b = take(1);
  if (b.empty()) return false;
  if (b[0] > 1) {
    fail(CodecError::InvalidBool);
    return false;
  }
  return b[0] == 1;
}

bool WireReader::tag() {
  const auto b = take(1);
  if (b.empty()) return false;
  if (b[0] > 1) {
    fail(CodecError::InvalidOptionTag);
    return false;
  }
  return b[0] == 1;
}

Bytes WireReader::bytes() {
  const std::uint64_t n = u64();
  if (!ok()) return {};
  // Compared as 64 bits before the narrowing cast and the allocation, so a huge claimed length
  // costs no memory.
  if (n > remaining()) {
    fail(CodecError::UnexpectedEnd);
    return {};
  }
  const auto span = take(static_cast<std::size_t>(n));
  return Bytes(span.begin(), span.end());
}

std::string WireReader::text() {
  const std::uint64_t n = u64();
  if (!ok()) return {};
  if (n > remaining()) {
    fail(CodecError::UnexpectedEnd);
    return {};
  }
  const auto span = take(static_cast<std::size_t>(n));
  std::string out(span.begin(), span.end());
  if (!common::is_valid_utf8(out)) {
    fail(CodecError::InvalidUtf8);
    return {};
  }
  return out;
}

common::Uuid WireReader::uuid() {
  const std::uint64_t n = u64();
  if (!ok()) return {};
  if (n != 16) {
    fail(CodecError::InvalidUuidLength);
    return {};
  }
  common::Uuid out;
  const auto span = take(16);
  if (span.size() == 16) std::copy(span.begin(), span.end(), out.bytes.begin());
  return out;
}

std::uint32_t WireReader::variant(std::uint32_t count) {
  const std::uint32_t index = u32();
  if (!ok()) return 0;
  // Valid indexes run from 0 to count - 1.
  if (index >= count) {
    fail(CodecError::InvalidVariantIndex);
    return 0;
  }
  return index;
}

std::size_t WireReader::count() {
  const std::uint64_t n = u64();
  if (!ok()) return 0;
  // Relies on each element taking at least one byte, so a count above the bytes left cannot be
  // met. This also bounds the caller's loop.
  if (n > remaining()) {
    fail(CodecError::UnexpectedEnd);
    return 0;
  }
  return static_cast<std::size_t>(n);
}

}  // namespace tsr_sync_protocol
