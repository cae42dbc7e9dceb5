// TLS client settings: peers are always verified, against the Mozilla root
// set that Debian's ca-certificates ships (read by us from
// /usr/share/ca-certificates/mozilla, not the system store), with the
// server's name or address checked. Tests add their own root, made at test
// time; nothing else adds one.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace net::tls {

inline constexpr std::string_view kPublicRootsDir = "/usr/share/ca-certificates/mozilla";

class ClientConfig {
 public:
  // The shared configuration with the public roots, loaded once.
  static std::expected<std::shared_ptr<const ClientConfig>, std::string> public_roots();
  // The public roots plus one PEM root certificate. For tests.
  static std::expected<std::shared_ptr<const ClientConfig>, std::string> with_test_root(std::string_view pem);
  ~ClientConfig();

  std::size_t root_count() const { return roots_; }

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  ClientConfig(std::unique_ptr<Impl> impl, std::size_t roots);
  std::unique_ptr<Impl> impl_;
  std::size_t roots_ = 0;
};

}  // namespace net::tls
