/*
 * Decodes pictures on one background thread. Jobs queue under a mutex, the thread decodes them in
 * order with the lock released, and results wait until a caller takes them. Destruction drops
 * queued jobs but joins the thread, so it waits for a decode already running.
 */
#include "tessarine/engine/window_pictures.hpp"

namespace tessarine::engine {

PictureDecoder::PictureDecoder() : thread_([this] { run(); }) {}

PictureDecoder::~PictureDecoder() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void PictureDecoder::push(pictures::DecodeJob job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

std::vector<PictureDecoder::Result> PictureDecoder::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void PictureDecoder::finish() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void PictureDecoder::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set before the lock is released, so finish() keeps waiting while the queue is empty but a
    // decode still runs.
    busy_ = true;
    lock.unlock();
    auto result = pictures::decode_job(job);
    lock.lock();
    busy_ = false;
    done_.emplace_back(job.asset, std::move(result));
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace tessarine::engine
