// The error of reading an address, reading or validating a track payload
// and storing a track. Callers branch on the kind; display() is the text the
// user sees.
#pragma once

#include <cstdint>
#include <string>

namespace tsr_model::keyframes {

// The newest payload version this program reads.
inline constexpr std::uint32_t kPayloadVersion = 3;

class TrackError {
 public:
  enum class Kind : std::uint8_t { Malformed, NewerVersion, Message, Invalid };

  // "malformed keyframe track: {text}"
  static TrackError malformed(std::string text) { return {Kind::Malformed, std::move(text), 0}; }
  // "keyframe track of a newer Tessarine (payload version {v}; this one reads up to 3)"
  static TrackError newer_version(std::uint32_t version) { return {Kind::NewerVersion, {}, version}; }
  // The text unchanged: address refusals, tracks animating tracks, the store.
  static TrackError message(std::string text) { return {Kind::Message, std::move(text), 0}; }
  // The text unchanged: the validation of a track's content.
  static TrackError invalid(std::string text) { return {Kind::Invalid, std::move(text), 0}; }

  Kind kind() const { return kind_; }
  // The carried text; empty for a newer version.
  const std::string& text() const { return text_; }
  std::uint32_t version() const { return version_; }
  std::string display() const;

  friend bool operator==(const TrackError&, const TrackError&) = default;

 private:
  TrackError(Kind kind, std::string text, std::uint32_t version)
      : kind_(kind), text_(std::move(text)), version_(version) {}
  Kind kind_;
  std::string text_;
  std::uint32_t version_;
};

inline TrackError invalid(std::string text) { return TrackError::invalid(std::move(text)); }

}  // namespace tsr_model::keyframes
