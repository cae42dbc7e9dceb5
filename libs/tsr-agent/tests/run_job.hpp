// A coroutine job run to its end on the cloud client's runtime, from a
// test's thread. A job that never finishes fails the test and ends the
// process: its frame still refers to the test's state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>

#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tsr_agent_test {

template <class T>
T run_job(std::function<net::Awaitable<T>()> make, std::chrono::seconds bound = std::chrono::seconds(120)) {
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  tsr_cloud_client::runtime::spawn([make, promise]() -> net::Task { promise->set_value(co_await make()); });
  if (result.wait_for(bound) != std::future_status::ready) {
    ADD_FAILURE() << "the job did not finish";
    std::abort();
  }
  return result.get();
}

}  // namespace tsr_agent_test
