// Small helpers the sources share: thread names, sliced waits and numbers
// in their shortest form.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace deck_sources::detail {

using Clock = std::chrono::steady_clock;

// Linux keeps 15 bytes of a thread's name; longer names are cut.
void name_thread(std::thread& thread, std::string_view name);

// Sleeps until `deadline` in slices of at most `slice`, leaving early (false)
// when `leave` answers true before a slice.
bool sleep_until(Clock::time_point deadline, std::chrono::milliseconds slice, const std::function<bool()>& leave);

// A text in double quotes with quotes, backslashes, newlines, returns and
// tabs escaped, as debug forms show texts.
std::string debug_quoted(std::string_view s);

// The shortest text that reads back to the same value ("1", "0.1", "29.97").
std::string shortest(double value);
std::string shortest(float value);

// Starts a thread named `name`; a failure to create it is its system error
// text. The name is set from here, so it holds once this returns (a thread
// naming itself could still be nameless when its opener looks).
template <class F>
std::string start_thread(std::thread& thread, std::string_view name, F&& body) {
  try {
    thread = std::thread(std::forward<F>(body));
  } catch (const std::system_error& e) {
    return e.what();
  }
  name_thread(thread, name);
  return {};
}

}  // namespace deck_sources::detail
