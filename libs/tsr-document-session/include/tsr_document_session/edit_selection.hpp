// What a form edits: the primary selection, the picture, every selected
// element and the session the form was built in. Carried in a form scope,
// so an edit lands on the objects its form showed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tsr_document_session/session.hpp"

namespace tsr_document_session {

struct EditSelection {
  Selection primary;
  std::optional<std::uint64_t> image;
  std::vector<std::uint64_t> elements;
  SessionId session;
  // "EditSelection { primary: …, image: …, elements: […], session: … }".
  std::string debug() const;
  friend bool operator==(const EditSelection&, const EditSelection&) = default;
};

// Make 3D is possible for an element target whose element exists in the
// derived deck and whose kind supports it.
bool can_make_3d(const SessionState& state, const tsr_model::props::Target& target);

}  // namespace tsr_document_session
