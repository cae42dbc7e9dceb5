// The event stream parser on any bytes: fed whole and fed in pieces cut at
// places the input's first byte chooses, it must see the same events and
// end the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_cloud_client/stream.hpp"

namespace {

using tsr_cloud_client::cloud::EventHandler;
using tsr_cloud_client::cloud::Events;
using tsr_cloud_client::cloud::Flow;

struct Outcome {
  std::vector<std::pair<std::string, std::string>> events;
  std::expected<bool, std::string> result = false;
  bool operator==(const Outcome&) const = default;
};

Outcome run(std::string_view body, std::size_t step) {
  Outcome out;
  Events events;
  const std::atomic<bool> stop = false;
  const EventHandler handler = [&](std::string_view name,
                                   std::string_view data) -> std::expected<Flow, std::string> {
    out.events.emplace_back(std::string(name), std::string(data));
    if (name == "fail") return std::unexpected(std::string("failed"));
    return name == "end" ? Flow::Finished : Flow::Continue;
  };
  for (std::size_t at = 0; at < body.size(); at += step) {
    out.result = events.feed(body.substr(at, step), stop, handler);
    if (!out.result || *out.result) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 7 + 1;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = run(body, body.size() + 1);
  const Outcome pieces = run(body, step);
  if (!(whole == pieces)) std::abort();
  return 0;
}
