#include "deck_model/hash.hpp"

#include <bit>
#include <cstring>

namespace deck_model::hash {

u128 stable_id(std::string_view bytes) {
  std::uint64_t a = 0x6c62272e07bb0142ULL;
  std::uint64_t b = 0xcbf29ce484222325ULL;
  for (const char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    a = (a ^ byte) * 0x10000009f84ULL;
    b = (b ^ byte) * 0x100000001b3ULL;
  }
  return (static_cast<u128>(b) << 64) | a;
}

namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t m = 0;
  std::memcpy(&m, p, sizeof m);
  if constexpr (std::endian::native == std::endian::big) m = std::byteswap(m);
  return m;
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(std::string_view bytes) {
  write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size()));
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t i = 0;
  while (ntail_ != 0 && i < bytes.size()) {
    tail_ |= static_cast<std::uint64_t>(bytes[i++]) << (8 * ntail_);
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) compress(load_le64(bytes.data() + i));
  for (; i < bytes.size(); ++i) tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * ntail_++);
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const std::uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

void feed_live_picture_tail(SipHasher13& hasher) {
  static constexpr std::uint8_t tail[] = {0x80, 0x02, 0x00, 0x00,  // 640
                                          0x68, 0x01, 0x00, 0x00,  // 360
                                          72};
  hasher.write(std::span<const std::uint8_t>(tail));
}

}  // namespace deck_model::hash
