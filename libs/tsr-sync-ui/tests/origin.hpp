// One loopback origin in front of two test servers: a connection whose
// opening request asks for a WebSocket goes to the relay, every other one
// to the fake cloud, so the socket address the cloud client builds from its
// own origin reaches the relay. Bytes are copied both ways unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tsr_sync_ui::testing {

class Origin {
 public:
  static std::expected<std::unique_ptr<Origin>, std::string> start(std::uint16_t cloud_port,
                                                                   std::uint16_t relay_port);
  ~Origin();
  // "http://127.0.0.1:{port}/".
  std::string url() const;

  struct Impl;

 private:
  explicit Origin(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The port of "http://127.0.0.1:{port}/…" or "ws://…".
std::uint16_t port_of(const std::string& url);

}  // namespace tsr_sync_ui::testing
