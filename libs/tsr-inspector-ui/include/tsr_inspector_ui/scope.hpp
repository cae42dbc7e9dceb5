// What a form edits, as the form scope its edits carry, and the list keys
// under which the dock keeps the fold state of stack rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_design/form/context.hpp"
#include "tsr_document_session/edit_selection.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::deck {
struct ElementKind;
}

namespace tsr_inspector_ui {

class InspectorHost;

using tsr_design::form::context::FormScope;

// The scope of a form over the primary selection and the selected
// elements, with the session's selected picture.
FormScope edit_scope(const tsr_document_session::SessionState& state,
                     tsr_document_session::Selection primary, std::vector<std::uint64_t> elements);
// The scope of a slide form: only the slide.
FormScope slide_scope(const tsr_document_session::SessionState& state,
                      std::optional<std::uint64_t> slide);
// The selection a scope edits: its primary selection when it was made in
// this session, else nothing; without a scope the session's selection.
std::optional<tsr_document_session::Selection> selection_in(
    const tsr_document_session::SessionState& state, const std::optional<FormScope>& scope);

}  // namespace tsr_inspector_ui

namespace tsr_inspector_ui::definitions {

// The display text of the slide's effective "background-animation"; empty
// without one.
std::string background_names(const InspectorHost& host, std::uint64_t slide);
// "sl.background-layers/SessionId(n)/{slide}".
std::string background_fold_scope(const InspectorHost& host, std::uint64_t slide);
// "{prefix}.effects/SessionId(n)/{owner}" with the owner as "Deck",
// "Slide(id)" or "Element(id)".
std::string effect_fold_scope(const InspectorHost& host, const tsr_model::props::Owner& owner);
// The build the theme offers for an element of the kind on the current
// slide; empty without a current slide or an offer.
std::vector<std::pair<std::string, tsr_model::props::PropValue>> offered_build(
    const InspectorHost& host, const tsr_model::deck::ElementKind& kind);

}  // namespace tsr_inspector_ui::definitions
