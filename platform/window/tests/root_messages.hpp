// Client messages sent to a display's root window, heard the way a window
// manager hears them, from a connection of the test's own. Apart from the
// tests because Xlib's macros clash with our names.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace root_messages {

struct Message {
  std::string type;            // the message type's atom name
  unsigned long window = 0;    // the window it is about
  std::array<long, 5> data{};  // format 32
};

class Listener {
 public:
  explicit Listener(const std::string& display);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool open() const { return display_ != nullptr; }
  // The messages of that type that arrived, waiting up to `timeout_ms` for
  // `count` of them.
  std::vector<Message> wait_for(const std::string& type, std::size_t count, int timeout_ms);
  // The name of an atom carried in a message's data.
  std::string atom_name(long atom) const;

 private:
  void* display_ = nullptr;
  std::vector<Message> heard_;
};

}  // namespace root_messages
