// Editing a track's keys in memory (the Track methods declared in track.hpp
// live with these steps): keying values, moving, copying, pasting
// and removing keys, interpolations and Bézier handles, and the timeline's
// key markers. Every edit keeps keys sorted with unique frames in 0 to 18000
// and checks before it changes anything, so a refused edit leaves the track
// as it was. Inserting, moving, pasting or removing keys refits the Bézier
// handles of the segments whose length changed. Values are never clamped
// into a track's bounds here; sampling applies them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tsr_model/keyframes/sample.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes::edit {

using deck_anim::types::ControlOffset;

// A value to key: a number, a colour, a held value, or inherit (the key
// takes no value of its own).
struct KeyValue {
  struct Inherit {
    friend bool operator==(const Inherit&, const Inherit&) = default;
  };
  using Variant = std::variant<double, Rgba, Held, Inherit>;
  Variant value = Inherit{};

  static KeyValue number(double v) { return {Variant(v)}; }
  static KeyValue color(Rgba c) { return {Variant(c)}; }
  static KeyValue held(Held h) { return {Variant(std::move(h))}; }
  static KeyValue inherit() { return {}; }
  // A property's current value as a key of a track of that kind; no value
  // inherits; a value that does not fit the kind gives nothing.
  static std::optional<KeyValue> from_prop(const Kind& kind,
                                           const std::optional<props::PropValue>& value);
  static KeyValue from_sample(const sample::Sample& sample);
  friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

class EditError {
 public:
  enum class Kind : std::uint8_t { NoKey, OutOfRange, Occupied, WrongValue, Message, LastKey };

  static EditError no_key(std::uint32_t frame) { return {Kind::NoKey, frame, {}}; }
  static EditError out_of_range() { return {Kind::OutOfRange, 0, {}}; }
  static EditError occupied(std::uint32_t frame) { return {Kind::Occupied, frame, {}}; }
  static EditError wrong_value() { return {Kind::WrongValue, 0, {}}; }
  static EditError message(std::string text) { return {Kind::Message, 0, std::move(text)}; }
  // For callers refusing an edit that would empty a track.
  static EditError last_key() { return {Kind::LastKey, 0, {}}; }

  Kind kind() const { return kind_; }
  std::uint32_t frame() const { return frame_; }
  std::string display() const;
  friend bool operator==(const EditError&, const EditError&) = default;

 private:
  EditError(Kind kind, std::uint32_t frame, std::string text)
      : kind_(kind), frame_(frame), text_(std::move(text)) {}
  Kind kind_;
  std::uint32_t frame_;
  std::string text_;
};

// Copied keys, the first at frame 0. A numeric clip keeps the track's
// limits but no modifiers; a held clip keeps the elements flag.
struct Clip {
  Body body;
  friend bool operator==(const Clip&, const Clip&) = default;
};

// One property's key marker at one frame.
enum class Diamond : std::uint8_t { NoTrack, NoKey, Key, Mixed, NotApplicable };

// For a frame of the edited keys, the frame the same key stood at before
// the edit, or none for a new key.
using FrameMap = std::function<std::optional<std::uint32_t>(std::uint32_t)>;

// A numeric key's value unless it inherits; colour keys have none.
std::optional<double> level(const NumKey& key);
std::optional<double> level(const ColorKey& key);

void upsert_number(std::vector<NumKey>& keys, std::uint32_t frame, bool inherit, double value);
void upsert_color(std::vector<ColorKey>& keys, std::uint32_t frame, std::optional<Rgba> color);
void upsert_held(std::vector<HeldKey>& keys, std::uint32_t frame, Held value);

// Outgoing dt into 0..span, incoming into -span..0, both shrunk together
// when they overlap.
std::pair<double, double> clamp_handles(double out_dt, double in_dt, double span);
std::expected<std::uint32_t, EditError> shift(std::uint32_t frame, std::int64_t delta);

// The generic key steps, for NumKey, ColorKey and HeldKey.
template <class Key>
std::expected<std::vector<Key>, EditError> place(std::vector<Key> existing,
                                                 std::vector<Key> incoming, bool replace);
template <class Key>
std::expected<std::vector<std::uint32_t>, EditError> retime(std::vector<Key>& keys,
                                                            std::span<const std::uint32_t> frames,
                                                            std::int64_t delta, bool replace);
template <class Key>
std::vector<Key> pick(const std::vector<Key>& keys, std::span<const std::uint32_t> frames);
// NumKey and ColorKey: refits Bézier handles after an edit.
template <class Key>
void respan(const std::vector<Key>& before, std::vector<Key>& after, const FrameMap& map);

Diamond diamond(const Track* track, std::uint32_t frame);
Diamond combine_diamonds(std::span<const Diamond> diamonds);
// 0: write the property; 1: update the key at the frame; 2: add a key (or
// start a track); 3: animated, and the edit makes no key.
std::uint8_t destination(bool keyframing, bool auto_key, const Track* track, std::uint32_t frame);

}  // namespace tsr_model::keyframes::edit
