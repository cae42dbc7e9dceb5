/*
 * Rewrites the element ids stored in a held track's payload. The text is read into a Track, each
 * number or text key that holds an id is offered to the mapping, and the track is written back. An
 * empty result means there is nothing to store: unreadable payload, other kind of track, or no id
 * mapped.
 */
#include "tsr_model/keyframes/remap.hpp"

#include <charconv>
#include <cmath>

#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::keyframes {

namespace {

// A text id: decimal digits with an optional leading "+".
std::optional<std::uint64_t> text_id(std::string_view text) {
  text = props::trim_unicode_space(text);
  // std::from_chars accepts no plus sign, so one is removed here: " +7 " gives 7, while "++7" is
  // no id.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The end check refuses trailing characters, as in "12px"; ec reports overflow.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<std::uint64_t> number_id(double value) {
  // A non-negative whole number within the 64-bit range.
  if (!std::isfinite(value) || value < 0 || std::trunc(value) != value || value >= 18446744073709551616.0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<std::string> remap_element_references(std::string_view payload, const ElementMapping& mapping) {
  // The address only serves the reading.
  auto track = Track::from_payload(Address::property("_"), payload);
  if (!track) return std::nullopt;
  auto* held = std::get_if<HeldTrack>(&track->body.value);
  if (!held || !held->elements) return std::nullopt;
  bool changed = false;
  for (auto& key : held->keys) {
    const auto& value = key.value.value();
    if (const auto* number = std::get_if<double>(&value)) {
      // The id is copied out first, since assigning key.value invalidates number.
      const auto id = number_id(*number);
      if (!id) continue;
      if (auto renamed = mapping(*id)) {
        key.value = Held::num(static_cast<double>(*renamed));
        changed = true;
      }
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      const auto id = text_id(*text);
      if (!id) continue;
      if (auto renamed = mapping(*id)) {
        key.value = Held::text(std::to_string(*renamed));
        changed = true;
      }
    }
  }
  if (!changed) return std::nullopt;
  return track->to_payload();
}

}  // namespace tsr_model::keyframes
