// The coroutine type of network jobs, named without Asio's headers so that
// interfaces taking or returning jobs stay light. Code that writes a job
// includes "net/asio.hpp".
#pragma once

#include <functional>

namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace net {

template <class T>
using Awaitable = boost::asio::awaitable<T, boost::asio::any_io_executor>;
using Task = Awaitable<void>;

// A job: called once on a runtime thread to start its coroutine. It owns
// everything it uses.
using Job = std::function<Task()>;

}  // namespace net
