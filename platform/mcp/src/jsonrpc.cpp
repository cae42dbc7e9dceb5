/*
 * Turns JSON text into typed JSON-RPC 2.0 messages and back. Reading sorts a value by the members
 * it has: a method makes it a request or a notification, and without one it must be a response
 * with either a result or an error. A failed read carries an error and, where one was usable, the
 * id, so a caller can pass both straight to write_error. Writing builds each message through one
 * envelope that puts the version member first.
 */
#include "mcp/jsonrpc.hpp"

#include "json_text/parse.hpp"
#include "json_text/write.hpp"

namespace mcp::jsonrpc {

namespace {

using json_text::Member;
using json_text::Value;

// Strings and whole numbers are accepted; 1.5 and null are not.
bool valid_id(const Value& id) {
  return id.is_string() || (id.is_number() && id.number_kind() != json_text::NumberKind::Float);
}

ReadError invalid(Value id = {}) { return {Error{kInvalidRequest, "Invalid Request", std::nullopt}, std::move(id)}; }

Value error_value(const Error& error) {
  Value::Object members{Member{"code", {}, {}, Value::signed_integer(error.code)},
                        Member{"message", {}, {}, Value::string(error.message)}};
  if (error.data) members.push_back(Member{"data", {}, {}, *error.data});
  return Value::object(std::move(members));
}

Value envelope(Value::Object rest) {
  Value::Object members{Member{"jsonrpc", {}, {}, Value::string("2.0")}};
  for (Member& m : rest) members.push_back(std::move(m));
  return Value::object(std::move(members));
}

}  // namespace

std::variant<Message, ReadError> read(std::string_view text) {
  auto parsed = json_text::parse(text);
  if (!parsed) return ReadError{Error{kParseError, "Parse error", std::nullopt}, {}};
  return read(*parsed);
}

std::variant<Message, ReadError> read(const Value& value) {
  if (!value.is_object()) return invalid();
  const Value* version = value.find("jsonrpc");
  const Value* id = value.find("id");
  const Value* method = value.find("method");
  // The id to echo in an error: the sender's own if usable, otherwise null.
  const Value kept = id != nullptr && valid_id(*id) ? *id : Value{};
  if (version == nullptr || !version->is_string() || version->as_string() != "2.0") return invalid(kept);
  // The method is looked at first, so a message that has both a method and a result is read as a
  // request or notification.
  if (method != nullptr) {
    if (!method->is_string()) return invalid(kept);
    const Value* params = value.find("params");
    // Absent params and a null value are treated alike, and writing leaves both out.
    Value p = params != nullptr ? *params : Value{};
    if (!p.is_null() && !p.is_object() && !p.is_array()) return invalid(kept);
    // Only a missing id makes a notification. An explicit null id beside a method fails the check
    // below and is invalid.
    if (id == nullptr) return Message{Notification{method->as_string(), std::move(p)}};
    if (!valid_id(*id)) return invalid();
    return Message{Request{*id, method->as_string(), std::move(p)}};
  }
  // Unlike a request, a response may have a null id: that is how a peer answers a message whose id
  // it could not read.
  if (id == nullptr || (!valid_id(*id) && !id->is_null())) return invalid();
  const Value* result = value.find("result");
  const Value* error = value.find("error");
  // True when both are missing and also when both are present; exactly one is required.
  if ((result == nullptr) == (error == nullptr)) return invalid(kept);
  if (result != nullptr) return Message{Response{*id, *result}};
  const Value* code = error->find("code");
  const Value* message = error->find("message");
  if (code == nullptr || !code->is_number() || code->number_kind() == json_text::NumberKind::Float ||
      message == nullptr || !message->is_string())
    return invalid(kept);
  Error e;
  // Signed and unsigned numbers are kept apart by the value type, so each kind is read through its
  // own accessor.
  e.code = code->number_kind() == json_text::NumberKind::Signed ? code->as_signed()
                                                                 : static_cast<std::int64_t>(code->as_unsigned());
  e.message = message->as_string();
  if (const Value* data = error->find("data")) e.data = *data;
  return Message{Response{*id, std::move(e)}};
}

std::string write(const Message& message) {
  Value out;
  if (const auto* r = std::get_if<Request>(&message)) {
    Value::Object m{Member{"id", {}, {}, r->id}, Member{"method", {}, {}, Value::string(r->method)}};
    if (!r->params.is_null()) m.push_back(Member{"params", {}, {}, r->params});
    out = envelope(std::move(m));
  } else if (const auto* n = std::get_if<Notification>(&message)) {
    Value::Object m{Member{"method", {}, {}, Value::string(n->method)}};
    if (!n->params.is_null()) m.push_back(Member{"params", {}, {}, n->params});
    out = envelope(std::move(m));
  } else {
    const auto& response = std::get<Response>(message);
    // Error outcomes go through the same function that answers unreadable messages, so both have
    // one shape.
    if (const auto* e = std::get_if<Error>(&response.outcome)) return write_error(response.id, *e);
    out = envelope({Member{"id", {}, {}, response.id},
                    Member{"result", {}, {}, std::get<Value>(response.outcome)}});
  }
  return json_text::write(out);
}

std::string write_error(const Value& id, const Error& error) {
  return json_text::write(envelope({Member{"id", {}, {}, id}, Member{"error", {}, {}, error_value(error)}}));
}

// Using the JSON text as the key keeps the string "1", written with its quotes, apart from the
// number 1.
std::string id_key(const Value& id) { return json_text::write(id); }

}  // namespace mcp::jsonrpc
