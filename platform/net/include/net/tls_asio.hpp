// The Asio side of the TLS client settings, for code that opens streams.
#pragma once

#include <string_view>

#include <boost/asio/ssl/context.hpp>

#include "net/tls.hpp"

namespace net::tls {

struct ClientConfig::Impl {
  boost::asio::ssl::context context{boost::asio::ssl::context::tls_client};
};

// Sets the name the server must prove (host name or IP literal) and, for
// names, the SNI extension. False when OpenSSL refuses either.
bool expect_server(SSL* ssl, std::string_view host);

}  // namespace net::tls
