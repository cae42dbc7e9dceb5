// A cancellation token shared between a server and its waiting work: set
// once from any thread, read without a lock, and waited on by network tasks.
#pragma once

#include <atomic>
#include <memory>

#include "net/wait.hpp"

namespace mcp {

class CancellationToken {
 public:
  CancellationToken() : state_(std::make_shared<State>()) {}

  void cancel() const {
    state_->flag.store(true);
    state_->notify.notify();
  }
  bool is_cancelled() const { return state_->flag.load(); }
  // Ready once cancelled; copies of the token share it.
  net::Notify& waitable() const { return state_->notify; }
  // The flag alone, for code that only polls.
  std::shared_ptr<const std::atomic<bool>> flag() const { return {state_, &state_->flag}; }

 private:
  struct State {
    std::atomic<bool> flag{false};
    net::Notify notify;
  };
  std::shared_ptr<State> state_;
};

}  // namespace mcp
