// What the shared-document flows share: the message that the set of shared
// documents may have changed, and `kick`, the launcher of background jobs
// whose one outcome a system polls (see "tsr_sync_ui/kick.hpp").
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "net/channel.hpp"
#include "net/task.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_ui::open {

// The set of shared documents may have changed; carries nothing.
struct CatalogChanged {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::open::CatalogChanged";
};

using Wake = tsr_sync_transport::Wake;

template <class T>
using Outcome = std::expected<T, std::string>;
template <class T>
using Job = std::function<net::Awaitable<Outcome<T>>()>;
template <class T>
using JobReceiver = net::Receiver<Outcome<T>>;

namespace detail {
// The non-template part of `kick`: starts `run` on the network runtime and
// races it with `abandoned`; `deliver` runs only when `run` finished first,
// and then the wake once. An abandoned job's wake is dropped uncalled.
void race(std::function<net::Task(std::shared_ptr<bool>)> run, std::function<bool()> abandoned,
          std::function<void()> deliver, Wake wake);
}  // namespace detail

// Runs job on the network runtime; the receiver carries at most one
// outcome. Dropping it cancels the job quietly. Defined in "kick.hpp".
template <class T>
JobReceiver<T> kick(Job<T> job, Wake wake);

}  // namespace tsr_sync_ui::open
