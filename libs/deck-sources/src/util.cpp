/*
 * Names threads, waits in slices that a caller's test can cut short, and turns texts and
 * floating-point numbers into printable form, with no state kept between calls.
 */
#include "util.hpp"

#include <pthread.h>

#include <charconv>
#include <system_error>

namespace deck_sources::detail {

void name_thread(std::thread& thread, std::string_view name) {
  // The limit is 16 bytes with the terminating zero, and a longer name is refused rather than cut,
  // so it is shortened here.
  std::string cut(name.substr(0, 15));
  pthread_setname_np(thread.native_handle(), cut.c_str());
}

bool sleep_until(Clock::time_point deadline, std::chrono::milliseconds slice, const std::function<bool()>& leave) {
  while (true) {
    if (leave()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    // The shorter of the two is slept: with 50 ms left and 20 ms slices the sleeps are about 20,
    // 20 and 10 ms.
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, slice));
  }
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string shortest(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

std::string shortest(float value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

}  // namespace deck_sources::detail
