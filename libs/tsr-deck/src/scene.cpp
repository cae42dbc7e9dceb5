#include "tsr_deck/scene.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "deck_model/hash.hpp"

namespace tsr_deck::scene {

float rand(std::string_view seed, std::uint64_t index, std::uint32_t salt) {
  const std::string text =
      "tsr-scene:" + std::string(seed) + ":" + std::to_string(index) + ":" + std::to_string(salt);
  const deck_model::u128 id = deck_model::hash::stable_id(text);
  auto x = static_cast<std::uint64_t>(id >> 64) ^ static_cast<std::uint64_t>(id);
  // The splitmix64 finaliser without its last shift.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  // 24 bits fit a float exactly, so the result never rounds up to 1.
  return static_cast<float>(x >> 40) / 16777216.0F;
}

float Pulse::factor(float t) const {
  const float p = std::isnan(period) ? 0.1F : std::max(period, 0.1F);
  return 1.0F + amount * std::sin(2.0F * std::numbers::pi_v<float> * t / p + phase);
}

}  // namespace tsr_deck::scene
