// What the keyframe timeline tells the session every frame, and the question
// an edit left waiting for the user's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/props.hpp"

namespace tsr_document_session {

// One property edit; no value clears the property.
struct PropEdit {
  tsr_model::props::Target target;
  std::string key;
  std::optional<tsr_model::props::PropValue> value;
  friend bool operator==(const PropEdit&, const PropEdit&) = default;
};

namespace keyframes {

// Edits waiting for Add Key or Edit Base Value, asked at `frame`.
struct Ask {
  std::vector<PropEdit> edits;
  std::string message;
  std::uint32_t frame = 0;
  friend bool operator==(const Ask&, const Ask&) = default;
};

struct Context {
  // The one property whose base value the user chose to edit at this frame.
  std::optional<std::pair<tsr_model::props::Target, std::string>> base;
  std::optional<Ask> ask;
  std::uint32_t frame = 0;
  bool active = false;  // the timeline is shown: routing is off otherwise
  bool auto_key = false;
  tsr_model::keyframes::TransitionScope scope = tsr_model::keyframes::TransitionScope::Arrival;
  bool project = false;  // project lanes shown: deck-wide edits may be keyed
};

}  // namespace keyframes
}  // namespace tsr_document_session
