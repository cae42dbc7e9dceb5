// The activity clock of one connection: when bytes last arrived, when a
// write last made progress, when the last ping went out and when writing
// resumed after the socket refused bytes. Microseconds since the meter was
// made, in relaxed atomics; a written timestamp is never 0, so 0 means never.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tsr_sync_transport::native {

class Meter {
 public:
  enum class Stamp : std::uint8_t { LastRead, LastWrite, LastPing, WriteResumed };

  Meter() : start_(std::chrono::steady_clock::now()) {}

  void mark(Stamp stamp) { slot(stamp).store(now_micros(), std::memory_order_relaxed); }
  std::chrono::microseconds since(Stamp stamp) const {
    const std::uint64_t now = now_micros();
    const std::uint64_t then = value(stamp);
    return std::chrono::microseconds(now > then ? now - then : 0);
  }
  std::uint64_t value(Stamp stamp) const { return slot(stamp).load(std::memory_order_relaxed); }

 private:
  std::uint64_t now_micros() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
    const auto micros = static_cast<std::uint64_t>(elapsed.count());
    return micros < 1 ? 1 : micros;
  }
  std::atomic<std::uint64_t>& slot(Stamp s) { return stamps_[static_cast<int>(s)]; }
  const std::atomic<std::uint64_t>& slot(Stamp s) const { return stamps_[static_cast<int>(s)]; }

  std::chrono::steady_clock::time_point start_;
  // last_read and last_write start at 1, last_ping and write_resumed at 0 (never).
  std::atomic<std::uint64_t> stamps_[4] = {1, 1, 0, 0};
};

}  // namespace tsr_sync_transport::native
