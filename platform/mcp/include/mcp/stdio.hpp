// MCP over standard streams: one JSON-RPC message per line of UTF-8, a
// carriage return before the line feed ignored; a line longer than 16 MiB
// is dropped and reading goes on.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "mcp/client.hpp"
#include "mcp/server.hpp"
#include "net/task.hpp"

namespace mcp::stdio {

inline constexpr std::size_t kLineLimit = std::size_t{16} << 20;

// Lines of a file descriptor, read on the calling task's executor.
class LineReader {
 public:
  explicit LineReader(int fd, std::size_t limit = kLineLimit);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // The next line without its end; none at the end of input or on an error.
  net::Awaitable<std::optional<std::string>> next();
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Writes whole lines; safe from several tasks of one thread.
void write_line(int fd, std::string_view line);

// Serves `handler` on the two descriptors. Fails with a text when input ends
// before the handshake; succeeds when input ends after it. Each request is
// served as a task of its own, so answers may come out of order.
net::Awaitable<std::expected<void, std::string>> serve(std::shared_ptr<Handler> handler, int in_fd, int out_fd);

// A client transport over a child's pipes: writes to `to_server`, reads
// answers from `from_server`.
std::shared_ptr<ClientTransport> transport(int to_server, int from_server);

}  // namespace mcp::stdio
