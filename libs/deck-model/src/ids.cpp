#include "deck_model/ids.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "deck_model/json.hpp"

namespace deck_model::detail {

namespace {

void fill_random(std::array<std::uint8_t, 16>& out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (got == out.size()) return;
  // No kernel source (very old kernels, seccomp): the library's device.
  std::random_device device;
  for (auto& b : out) b = static_cast<std::uint8_t>(device());
}

}  // namespace

UuidBytes UuidBytes::random_v4() {
  UuidBytes id;
  fill_random(id.bytes);
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

UuidBytes UuidBytes::from_u128(u128 n) {
  UuidBytes id;
  for (int i = 15; i >= 0; --i) {
    id.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n & 0xFF);
    n >>= 8;
  }
  return id;
}

u128 UuidBytes::as_u128() const {
  u128 n = 0;
  for (const auto b : bytes) n = (n << 8) | b;
  return n;
}

std::string UuidBytes::display() const {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 15]);
  }
  return out;
}

void UuidBytes::write_json(JsonWriter& w) const { w.string(display()); }

}  // namespace deck_model::detail
