// Helpers shared by the ACP set-up and the prompt turn.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_text/value.hpp"
#include "net/asio.hpp"

namespace tsr_agent::acp::detail {

// An object with its members in the given order. Call it outside
// coroutines: g++ 12 miscompiles braced lists inside them.
inline json_text::Value object(std::vector<std::pair<std::string, json_text::Value>> members) {
  json_text::Value::Object out;
  out.reserve(members.size());
  for (auto& [key, value] : members) out.push_back(json_text::Member{std::move(key), {}, {}, std::move(value)});
  return json_text::Value::object(std::move(out));
}

inline const std::string* text_at(const json_text::Value& v, std::string_view key) {
  const json_text::Value* found = v.find(key);
  return found && found->is_string() ? &found->as_string() : nullptr;
}

inline bool true_at(const json_text::Value* v, std::string_view key) {
  if (!v) return false;
  const json_text::Value* found = v->find(key);
  return found && found->is_bool() && found->as_bool();
}

// Runs `work` as a task of its own on `executor` (the caller's strand) and
// hands its outcome over through the returned receiver, so that the caller
// can wait for it next to something else and walk away from it.
template <class T>
net::Receiver<T> start(boost::asio::any_io_executor executor, net::Awaitable<T> work) {
  auto [tx, rx] = net::channel<T>(1);
  auto run = [](net::Sender<T> out, net::Awaitable<T> job) -> net::Task {
    T value = co_await std::move(job);
    out.try_send(value);
  };
  boost::asio::co_spawn(executor, run(std::move(tx), std::move(work)), [](std::exception_ptr) {});
  return std::move(rx);
}

}  // namespace tsr_agent::acp::detail
