// A certification authority made at test time, and a server certificate
// it signs for "localhost", 127.0.0.1 and ::1. Nothing here is built in: each
// call makes fresh keys.
#pragma once

#include <expected>
#include <string>

namespace net::testing {

struct TestCa {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;

  static std::expected<TestCa, std::string> create();
};

}  // namespace net::testing
