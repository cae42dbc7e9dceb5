#include "origin.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "net/asio.hpp"

namespace tsr_sync_ui::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Origin::Impl {
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::uint16_t cloud = 0;
  std::uint16_t relay = 0;
  std::thread thread;
};

namespace {

net::Task pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  std::array<char, 65536> buffer;
  for (;;) {
    auto [ec, n] = co_await from->async_read_some(asio::buffer(buffer), net::ec_token);
    if (ec || n == 0) break;
    auto [wec, written] =
        co_await asio::async_write(*to, asio::buffer(buffer.data(), n), net::ec_token);
    if (wec) break;
  }
  boost::system::error_code ignored;
  to->shutdown(tcp::socket::shutdown_send, ignored);
  from->close(ignored);
}

net::Task serve(Origin::Impl* impl, std::shared_ptr<tcp::socket> client) {
  std::string head;
  std::array<char, 4096> buffer;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    auto [ec, n] = co_await client->async_read_some(asio::buffer(buffer), net::ec_token);
    if (ec || n == 0) co_return;
    head.append(buffer.data(), n);
  }
  std::string lower = head.substr(0, head.find("\r\n\r\n"));
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool websocket = lower.find("upgrade: websocket") != std::string::npos;
  auto server = std::make_shared<tcp::socket>(impl->io);
  const tcp::endpoint target(asio::ip::make_address("127.0.0.1"),
                             websocket ? impl->relay : impl->cloud);
  auto [cec] = co_await server->async_connect(target, net::ec_token);
  if (cec) co_return;
  auto [wec, written] = co_await asio::async_write(*server, asio::buffer(head), net::ec_token);
  if (wec) co_return;
  asio::co_spawn(impl->io, pipe(client, server), asio::detached);
  asio::co_spawn(impl->io, pipe(server, client), asio::detached);
}

net::Task accept_loop(Origin::Impl* impl) {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(impl->io);
    auto [ec] = co_await impl->acceptor->async_accept(*socket, net::ec_token);
    if (ec) co_return;
    asio::co_spawn(impl->io, serve(impl, socket), asio::detached);
  }
}

}  // namespace

std::expected<std::unique_ptr<Origin>, std::string> Origin::start(std::uint16_t cloud_port,
                                                                  std::uint16_t relay_port) {
  auto impl = std::make_unique<Impl>();
  impl->cloud = cloud_port;
  impl->relay = relay_port;
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl->acceptor.emplace(impl->io);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("origin: " + ec.message());
  impl->port = impl->acceptor->local_endpoint().port();
  Impl* raw = impl.get();
  asio::co_spawn(raw->io, accept_loop(raw), asio::detached);
  raw->thread = std::thread([raw] {
    try {
      raw->io.run();
    } catch (...) {
    }
  });
  return std::unique_ptr<Origin>(new Origin(std::move(impl)));
}

Origin::Origin(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Origin::~Origin() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string Origin::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

std::uint16_t port_of(const std::string& url) {
  const auto host = url.find("127.0.0.1:");
  if (host == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoi(url.substr(host + 10)));
}

}  // namespace tsr_sync_ui::testing
