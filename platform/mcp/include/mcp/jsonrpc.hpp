// JSON-RPC 2.0 messages as MCP sends them: requests, notifications and
// responses, read from and written to one line of compact JSON. Ids are
// kept as the peer sent them (a number or a string) and answered in kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json_text/value.hpp"

namespace mcp::jsonrpc {

inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;
inline constexpr std::int64_t kInternalError = -32603;

struct Error {
  std::int64_t code = kInternalError;
  std::string message;
  std::optional<json_text::Value> data;
  friend bool operator==(const Error&, const Error&) = default;
};

struct Request {
  json_text::Value id;
  std::string method;
  json_text::Value params;  // null when the message had none
};
struct Notification {
  std::string method;
  json_text::Value params;
};
struct Response {
  json_text::Value id;
  // The result, or the error the peer answered.
  std::variant<json_text::Value, Error> outcome;
};

using Message = std::variant<Request, Notification, Response>;

// A message, or the error to answer it with (parse error, invalid request).
// On an invalid request the id is kept when there was one.
struct ReadError {
  Error error;
  json_text::Value id;
};
std::variant<Message, ReadError> read(std::string_view text);
std::variant<Message, ReadError> read(const json_text::Value& value);

std::string write(const Message& message);
std::string write_error(const json_text::Value& id, const Error& error);

// A request id as one text, to key tables by ("1", "\"a\"").
std::string id_key(const json_text::Value& id);

}  // namespace mcp::jsonrpc
