// Small text helpers of the cloud client: Unicode white space, digests,
// the hexadecimal forms of random ids and failures with a fixed message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tsr_cloud_client::text {

// Whether the UTF-8 text has a White_Space code point anywhere.
bool has_space(std::string_view text);
// text without White_Space code points at either end.
std::string trim(std::string_view text);
// 64 lower-case hex digits of SHA-256.
std::string sha256_hex(std::string_view bytes);
// A fresh random UUID as 32 lower-case hex digits.
std::string uuid_hex();
// A failure result carrying one of the client's fixed messages.
inline std::unexpected<std::string> fail(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace tsr_cloud_client::text
