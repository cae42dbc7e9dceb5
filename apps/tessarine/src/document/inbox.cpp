/*
 * Collects requests that can arrive outside the frame loop (file paths, links, quit and reopen) in
 * one process-wide store and hands them to the app's world during a frame. The deliver functions
 * record what they take on and call wake(); queue_open, registered in PreUpdate by install(),
 * empties the store into Files and messages. Requests made before install() wait there until that
 * system first runs.
 */
#include "tessarine/document/inbox.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "ecs/log.hpp"
#include "tessarine/desktop/lifecycle.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_sync_ui/open.hpp"

namespace tessarine::document::inbox {

namespace {

using tsr_app_commands::command::Command;

// No function here holds two of these mutexes at once, so there is no lock order to keep. The
// flags publish no other data, so relaxed atomics are enough.
struct Shared {
  std::mutex opened_lock;
  std::vector<std::filesystem::path> opened;
  std::mutex links_lock;
  std::vector<std::string> links;
  std::mutex waker_lock;
  std::function<void()> waker;
  std::atomic<bool> quit_requested{false};
  std::atomic<bool> reopen_requested{false};
  std::atomic<bool> needs_review{false};
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

void install(ecs::App& app) {
  if (const auto* proxy = app.world().get_resource<ecs::EventLoopProxy>()) {
    std::lock_guard lock(shared().waker_lock);
    // The lambda keeps its own copy of the proxy, so it does not depend on the resource staying in
    // the world.
    shared().waker = [proxy = *proxy] { (void)proxy.wake(); };
  }
  app.add_message<tsr_agent::AuthCallback>();
  app.add_systems(ecs::PreUpdate, ecs::system("tessarine::document::inbox::queue_open", &queue_open));
}

bool accepted(std::string_view link) {
  if (link.size() > kMaxLinkBytes) return false;
  return link.starts_with("tessarine://auth/") || tsr_sync_ui::open::native_link(link).has_value();
}

void deliver(std::vector<std::filesystem::path> paths, const std::vector<std::string>& links) {
  Shared& s = shared();
  {
    std::lock_guard lock(s.opened_lock);
    for (auto& p : paths) s.opened.push_back(std::move(p));
  }
  {
    std::lock_guard lock(s.links_lock);
    for (const auto& link : links) {
      // Links still waiting from earlier calls count too; once the list is full, the rest of the
      // batch is dropped.
      if (s.links.size() >= kMaxLinks) break;
      if (accepted(link)) s.links.push_back(link);
    }
  }
  wake();
}

bool deliver_quit(bool scripted) {
  // A false result means that nothing was recorded and no quit will reach queue_open.
  if (!shared().needs_review.load(std::memory_order_relaxed) && !scripted) return false;
  shared().quit_requested.store(true, std::memory_order_relaxed);
  wake();
  return true;
}

bool deliver_reopen() {
  if (windows::window_count() != 0) return true;
  shared().reopen_requested.store(true, std::memory_order_relaxed);
  wake();
  return false;
}

bool answer_quit(bool yes) {
  desktop::lifecycle::answer_terminate(yes);
  return yes;
}

bool system_waits_for_answer() { return desktop::lifecycle::answer_pending(); }

void needs_review(bool value) { shared().needs_review.store(value, std::memory_order_relaxed); }

void wake() {
  std::lock_guard lock(shared().waker_lock);
  // The waker runs with its lock held, and the mutex is not recursive: a waker that called wake()
  // or install() would deadlock.
  if (shared().waker) shared().waker();
}

void queue_open(ecs::World& world) {
  Shared& s = shared();
  std::vector<std::filesystem::path> paths;
  {
    std::lock_guard lock(s.opened_lock);
    // Swapping the list out keeps the lock short, so other threads can deliver while the world is
    // being updated.
    paths = std::exchange(s.opened, {});
  }
  std::vector<std::string> links;
  {
    std::lock_guard lock(s.links_lock);
    links = std::exchange(s.links, {});
  }
  auto files = world.resource_mut<Files>();
  if (files) {
    for (const auto& p : paths) (*files)->queue_open(platform::Picked::file(p));
  }
  // App links of shared documents go to the open flow; sign-in callbacks go
  // to the agent session, which completes the sign-in.
  for (auto& link : links) {
    if (const auto document = tsr_sync_ui::open::native_link(link)) {
      world.write_message(tsr_sync_ui::open::OpenLink{*document});
      continue;
    }
    if (link.starts_with("tessarine://auth/")) world.write_message(tsr_agent::AuthCallback{std::move(link)});
  }
  // The exchange comes first so that the request is used up even when a document window has
  // appeared meanwhile; left set, it would open a stray document after that window closed.
  if (s.reopen_requested.exchange(false, std::memory_order_relaxed) && windows::document_windows(world).empty())
    world.write_message(Command(Command::Kind::NewDocument));
  if (s.quit_requested.exchange(false, std::memory_order_relaxed) && files)
    (*files)->quit_for_the_system = QuitAsk::System;
}

std::vector<std::string> waiting_links() {
  std::lock_guard lock(shared().links_lock);
  return shared().links;
}

std::vector<std::filesystem::path> waiting_paths() {
  std::lock_guard lock(shared().opened_lock);
  return shared().opened;
}

void reset_for_tests() {
  Shared& s = shared();
  {
    std::lock_guard lock(s.opened_lock);
    s.opened.clear();
  }
  {
    std::lock_guard lock(s.links_lock);
    s.links.clear();
  }
  {
    std::lock_guard lock(s.waker_lock);
    s.waker = nullptr;
  }
  s.quit_requested.store(false);
  s.reopen_requested.store(false);
  s.needs_review.store(false);
}

}  // namespace tessarine::document::inbox
