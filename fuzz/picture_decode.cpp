// Picture decoding: PNG, JPEG, WebP and Radiance HDR. The limits are tighter
// than the program's so that one input stays well inside the fuzzer's time
// per input; the header checks they exercise are the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "deck_comp/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)deck_comp::sniff_picture(bytes);
  (void)deck_comp::decode_picture(deck_model::AssetId::from_u128(1), bytes, 2048, 2048 * 2048);
  return 0;
}
