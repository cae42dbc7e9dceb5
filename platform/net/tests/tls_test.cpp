/*
 * Checks which server certificates the TLS client settings accept. The built-in roots and a
 * malformed root are tested directly. The rest makes real handshakes against the loopback server,
 * changing the trusted roots or the expected name, and compares the plain yes or no of each.
 */
#include "net/tls.hpp"

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "net/testing/ws_server.hpp"
#include "net/tls_asio.hpp"

namespace net {
namespace {

using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

TEST(Tls, PublicRootsComeFromTheMozillaSet) {
  auto roots = tls::ClientConfig::public_roots();
  ASSERT_TRUE(roots.has_value()) << roots.error();
  EXPECT_GT((*roots)->root_count(), 100u);
  EXPECT_EQ(tls::ClientConfig::public_roots()->get(), roots->get());  // loaded once
  EXPECT_FALSE(tls::ClientConfig::with_test_root("not a certificate").has_value());
}

// A TLS handshake with the loopback server, as `host`, trusting `config`.
bool handshake(const std::shared_ptr<const tls::ClientConfig>& config, std::uint16_t port, std::string host) {
  auto rt = Runtime::create({1, 1, "tls-test"});
  std::promise<bool> done;
  (*rt)->spawn([&]() -> Task {
    auto ex = co_await asio::this_coro::executor;
    tcp::socket socket(ex);
    auto [ec] = co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, ec_token);
    if (ec) {
      done.set_value(false);
      co_return;
    }
    // The stream only refers to the socket, so the timer below can end a stuck handshake by
    // closing it.
    asio::ssl::stream<tcp::socket&> stream(socket, config->impl().context);
    // The expected name has to be set before the handshake, which is when the certificate is
    // checked against it.
    if (!tls::expect_server(stream.native_handle(), host)) {
      done.set_value(false);
      co_return;
    }
    asio::steady_timer guard(ex, Clock::now() + 10s);
    guard.async_wait([&](boost::system::error_code e) {
      if (!e) socket.close(e);
    });
    auto [hs] = co_await stream.async_handshake(asio::ssl::stream_base::client, ec_token);
    guard.cancel();
    done.set_value(!hs);
  });
  auto f = done.get_future();
  // Twice the ten seconds that the job allows the handshake, so a stalled one normally reports
  // false by itself first.
  if (f.wait_for(20s) != std::future_status::ready) return false;
  return f.get();
}

TEST(Tls, VerifiesPeersAgainstTheRootsAndTheName) {
  auto ca = testing::TestCa::create();
  ASSERT_TRUE(ca.has_value()) << ca.error();
  auto other = testing::TestCa::create();
  ASSERT_TRUE(other.has_value());
  testing::ServerOptions options;
  options.tls = &*ca;
  options.lifetime = 30s;
  // The script stays unused, because the client hangs up after the TLS handshake without sending a
  // request.
  auto server = testing::WsServer::start(options, [](testing::Connection&) -> Task { co_return; });
  ASSERT_TRUE(server.has_value()) << server.error();
  const auto port = (*server)->port();

  auto trusted = tls::ClientConfig::with_test_root(ca->ca_pem);
  auto wrong = tls::ClientConfig::with_test_root(other->ca_pem);
  ASSERT_TRUE(trusted && wrong);
  // Each refused case departs from the accepted ones in one respect. "relay.example" has the right
  // root but the wrong name, and the last two have a good name but roots that did not sign the
  // certificate.
  struct Case {
    std::string_view name;
    std::shared_ptr<const tls::ClientConfig> config;
    std::string host;
    bool ok;
  };
  const Case cases[] = {
      {"test root, by name", *trusted, "localhost", true},
      {"test root, by address", *trusted, "127.0.0.1", true},
      {"test root, another name", *trusted, "relay.example", false},
      {"public roots only", *tls::ClientConfig::public_roots(), "localhost", false},
      {"another test root", *wrong, "localhost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(handshake(c.config, port, c.host), c.ok) << c.name;
}

}  // namespace
}  // namespace net
