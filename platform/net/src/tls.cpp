/*
 * Builds client TLS settings that demand a verified server certificate, and ties each connection
 * to the host it must reach. A configuration starts from the public root directory and may gain
 * one more set of roots for tests. The public one is loaded once and shared; expect_server() is
 * called per connection, before its handshake.
 */
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net/tls_asio.hpp"

namespace net::tls {

namespace {

// Adds every certificate of a PEM text; gives how many.
std::size_t add_pem(X509_STORE* store, std::string_view pem) {
  // The BIO reads straight from pem's memory without copying it, so pem must stay alive until
  // BIO_free().
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return 0;
  std::size_t added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store holds its own reference to an added certificate, so this one is released whether
    // or not the add succeeded.
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the text reads as an error
  BIO_free(bio);
  return added;
}

std::expected<std::unique_ptr<ClientConfig::Impl>, std::string> base_config(std::size_t& roots) {
  auto impl = std::make_unique<ClientConfig::Impl>();
  SSL_CTX* ctx = impl->context.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  std::error_code ec;
  std::filesystem::directory_iterator it(kPublicRootsDir, ec), end;
  // A missing or unreadable directory only sets ec and skips the loop; it is reported below as
  // having no roots.
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".crt") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    roots += add_pem(store, text.str());
  }
  if (roots == 0) return std::unexpected(std::string("no public root certificates in ") + std::string(kPublicRootsDir));
  return impl;
}

}  // namespace

ClientConfig::ClientConfig(std::unique_ptr<Impl> impl, std::size_t roots) : impl_(std::move(impl)), roots_(roots) {}
ClientConfig::~ClientConfig() = default;

std::expected<std::shared_ptr<const ClientConfig>, std::string> ClientConfig::public_roots() {
  static std::once_flag once;
  static std::expected<std::shared_ptr<const ClientConfig>, std::string> shared =
      std::unexpected(std::string("not loaded"));
  // The outcome is kept for the life of the process, failure included: after a failed first load
  // every later call returns the same error without reading the directory again.
  std::call_once(once, [] {
    std::size_t roots = 0;
    auto impl = base_config(roots);
    if (!impl) {
      shared = std::unexpected(impl.error());
      return;
    }
    shared = std::shared_ptr<const ClientConfig>(new ClientConfig(std::move(*impl), roots));
  });
  return shared;
}

std::expected<std::shared_ptr<const ClientConfig>, std::string> ClientConfig::with_test_root(std::string_view pem) {
  std::size_t roots = 0;
  auto impl = base_config(roots);
  if (!impl) return std::unexpected(impl.error());
  const std::size_t added = add_pem(SSL_CTX_get_cert_store((*impl)->context.native_handle()), pem);
  if (added == 0) return std::unexpected(std::string("the test root is not a PEM certificate"));
  return std::shared_ptr<const ClientConfig>(new ClientConfig(std::move(*impl), roots + added));
}

bool expect_server(SSL* ssl, std::string_view host) {
  const std::string name(host);
  boost::system::error_code ec;
  boost::asio::ip::make_address(name, ec);
  if (!ec) {
    // An address is checked against the certificate's IP entries; SNI
    // carries names only.
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
  }
  if (SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) return false;
  return SSL_set1_host(ssl, name.c_str()) == 1;
}

}  // namespace net::tls
