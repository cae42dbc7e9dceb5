// A stand-in for a full disk that any test can use without mounting one:
// while a `FileSizeLimit` lives, no file of this process grows past the
// given size. The write that would cross it fails (EFBIG, SIGXFSZ being
// ignored meanwhile), on whichever thread makes it, as a full disk fails
// the write that finds no room.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace test_support
