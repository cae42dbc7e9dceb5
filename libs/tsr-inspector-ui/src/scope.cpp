/*
 * Ties inspector forms to what they edit, and builds the keys and lookups that the slide and
 * effect sections need. A form is given a scope that holds a selection plus the session id, and
 * selection_in later turns that scope back into a selection, refusing one from another session.
 * The definitions half reads resolved properties from the host and composes fold keys from the
 * session id and the owner.
 */
#include "tsr_inspector_ui/scope.hpp"

#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/read.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_inspector_ui {

using tsr_document_session::EditSelection;
using tsr_document_session::Selection;
using tsr_document_session::SessionState;

FormScope edit_scope(const SessionState& state, Selection primary,
                     std::vector<std::uint64_t> elements) {
  std::optional<std::uint64_t> image;
  // The image stays empty unless a media selection exists, so an edit scope names an embed only
  // while one is selected.
  if (state.media_selection) image = state.media_selection->embed;
  return FormScope::new_(EditSelection{primary, image, std::move(elements), state.id});
}

// Holds the slide alone, with no element or image, so the edit stays on this slide even if the
// live selection moves on.
FormScope slide_scope(const SessionState& state, std::optional<std::uint64_t> slide) {
  return FormScope::new_(
      EditSelection{Selection{slide, std::nullopt, std::nullopt}, std::nullopt, {}, state.id});
}

std::optional<Selection> selection_in(const SessionState& state,
                                      const std::optional<FormScope>& scope) {
  // No scope, or an empty one, means the live selection. A scope that holds something other than
  // an EditSelection gives no selection at all.
  if (!scope || scope->empty()) return state.selection();
  const auto* edit = scope->get<EditSelection>();
  // A scope from another document's form never reaches this one.
  if (!edit || edit->session != state.id) return std::nullopt;
  return edit->primary;
}

}  // namespace tsr_inspector_ui

namespace tsr_inspector_ui::definitions {

std::string background_names(const InspectorHost& host, std::uint64_t slide) {
  const auto effective = tsr_model::resolve::effective(
      host->props, tsr_model::props::Target::slide(slide), "background-animation", "slide");
  // The resolved value and not just the slide's own; without one the names are empty text.
  return effective.value ? effective.value->display() : std::string();
}

std::string background_fold_scope(const InspectorHost& host, std::uint64_t slide) {
  return "sl.background-layers/" + host->id.debug() + "/" + std::to_string(slide);
}

std::string effect_fold_scope(const InspectorHost& host, const tsr_model::props::Owner& owner) {
  using Kind = tsr_model::props::Owner::Kind;
  // The id is part of the key for slides and elements, as in "Slide(3)", so that their folds are
  // kept apart. A deck needs none.
  const std::string who = owner.kind == Kind::Deck    ? std::string("Deck")
                          : owner.kind == Kind::Slide ? "Slide(" + std::to_string(owner.id) + ")"
                                                      : "Element(" + std::to_string(owner.id) + ")";
  return std::string(bindings::prefix(bindings::for_owner(owner))) + ".effects/" +
         host->id.debug() + "/" + who;
}

std::vector<std::pair<std::string, tsr_model::props::PropValue>> offered_build(
    const InspectorHost& host, const tsr_model::deck::ElementKind& kind) {
  // The build scope needs a slide key, so without a current slide nothing is offered.
  const auto* slide = host->current_slide();
  if (!slide) return {};
  const auto scope = tsr_model::anim::Scope::of(host->props, slide->key, kind, kind.level);
  return tsr_model::anim::offered_build(host->props, scope);
}

}  // namespace tsr_inspector_ui::definitions
