// Hashes of the render model: stable ids derived from text keys, and the
// content hash of a value's canonical JSON that keys the compositor's caches.
// Both are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "deck_model/ids.hpp"
#include "deck_model/json.hpp"

namespace deck_model::hash {

// Two 64-bit FNV-1a lanes over the key's bytes: lane B is standard FNV-1a-64,
// lane A starts at 0x6c62272e07bb0142 and multiplies by 0x10000009f84. The id
// is B then A (B in the high 64 bits).
u128 stable_id(std::string_view bytes);

// Incremental SipHash-1-3.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(std::string_view bytes);
  void write(std::span<const std::uint8_t> bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // bytes not yet forming a whole word
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

// JSON text streamed into a hasher chunk by chunk.
class HashingJsonSink final : public JsonTextSink {
 public:
  explicit HashingJsonSink(SipHasher13& hasher) : hasher_(hasher) {}

 protected:
  void emit(std::string_view bytes) override { hasher_.write(bytes); }

 private:
  SipHasher13& hasher_;
};

// SipHash-1-3 with zero keys over the compact canonical JSON of `value`
// (any render value, list or tuple of them); nothing else is fed.
template <class T>
std::uint64_t content_hash(const T& value) {
  SipHasher13 hasher;
  HashingJsonSink sink(hasher);
  JsonWriter writer(sink);
  writer.value(value);
  sink.flush();
  return hasher.finish();
}

// The agent's live-picture cache key: the slide's JSON, then the picture's
// width 640 and height 360 as little-endian u32 and the byte 72.
void feed_live_picture_tail(SipHasher13& hasher);

template <class Slide>
std::uint64_t live_picture_key(const Slide& slide) {
  SipHasher13 hasher;
  HashingJsonSink sink(hasher);
  JsonWriter writer(sink);
  writer.value(slide);
  sink.flush();
  feed_live_picture_tail(hasher);
  return hasher.finish();
}

}  // namespace deck_model::hash
