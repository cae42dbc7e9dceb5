// Both relays' decoders on the same bytes. A frame that decodes must encode
// back to exactly the bytes it came from, apart from non-minimal varints,
// so a decoded message is re-encoded and decoded again and must compare
// equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tsr_sync_protocol/live.hpp"
#include "tsr_sync_protocol/protocol.hpp"

namespace {

template <class M>
void round_trip(std::span<const std::uint8_t> frame) {
  auto first = tsr_sync_protocol::decode<M>(frame);
  if (!first) return;
  auto bytes = first->encode();
  if (!bytes) std::abort();
  auto second = tsr_sync_protocol::decode<M>(*bytes);
  if (!second || !(*second == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> frame(data, size);
  round_trip<tsr_sync_protocol::ServerMsg>(frame);
  round_trip<tsr_sync_protocol::live::LiveServerMsg>(frame);
  return 0;
}
