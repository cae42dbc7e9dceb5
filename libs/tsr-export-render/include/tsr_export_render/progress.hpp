// Shared progress and cancel flag of one export job: pages or frames done,
// the total, and a cancel request that is never withdrawn. Every load and
// store is relaxed; results travel through the job's own result slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tsr_export_render {

class Progress {
 public:
  void cancel() { cancel_flag_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancel_flag_.load(std::memory_order_relaxed); }
  // (done, total), loaded separately: a reader may see done ahead of total.
  std::pair<std::uint64_t, std::uint64_t> progress() const {
    return {done_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed)};
  }
  void set_done(std::uint64_t done) { done_.store(done, std::memory_order_relaxed); }
  void set_total(std::uint64_t total) { total_.store(total, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> cancel_flag_{false};
};

}  // namespace tsr_export_render
