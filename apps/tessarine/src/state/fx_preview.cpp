// The live preview of a highlighted effect choice.
#include "tessarine/session_systems.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"

namespace tessarine::state {

namespace doc = tsr_document_session::document;
using tsr_model::props::Owner;
using tsr_model::props::Target;

std::string EffectPreview::debug() const {
  // A kind other than Deck or Slide is printed as Element.
  const std::string owner_text = owner.kind == Owner::Deck ? std::string("Deck")
                                 : owner.kind == Owner::Slide
                                     ? "Slide(" + std::to_string(owner.id) + ")"
                                     : "Element(" + std::to_string(owner.id) + ")";
  return "EffectPreview { session: " + session.debug() + ", owner: " + owner_text + ", choice: \"" +
         choice + "\" }";
}

void fx_preview(ecs::World& world, ecs::Local<FxPreviewMemo> memo) {
  // Copied out before the document check, so highlights are used up even when no document is
  // active.
  std::vector<tsr_design::popover::ChoiceHighlighted> highlights;
  if (const auto* queue = world.messages<tsr_design::popover::ChoiceHighlighted>())
    memo->highlights.read(*queue, [&](const auto& m) { highlights.push_back(m); });
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.get<Studio>(*entity)) return;
  const auto& read = **world.get<Studio>(*entity);
  const bool stale = read.fx_preview && read.fx_preview->revision != read.props.revision();
  // Mutable access is taken only for a new highlight or for a preview made at another property
  // revision.
  if (highlights.empty() && !stale) return;
  auto studio = world.get_mut<Studio>(*entity);
  auto& session = *studio->get();
  for (const auto& h : highlights) {
    const auto selection = tsr_inspector_ui::selection_in(session, h.scope);
    if (!selection) continue;
    // The record on the highlight itself comes before the one in its scope. A record made for
    // another session is ignored.
    const EffectPreview* record = h.preview ? h.preview->get<EffectPreview>() : nullptr;
    if (!record && h.scope) record = h.scope->get<EffectPreview>();
    if (record && record->session != session.id) continue;
    std::optional<std::pair<Owner, std::string>> target;
    if (h.choice) {
      const auto binding = tsr_inspector_ui::bindings::Binding::from_field(h.field);
      // An AddEffect field takes its owner from the binding and its value from the highlighted
      // choice. Other fields need a record, which supplies both.
      if (const auto* add =
              binding ? binding->if_<tsr_inspector_ui::bindings::Binding::AddEffect>() : nullptr) {
        if (const auto owner = tsr_inspector_ui::bindings::owner(add->scope, session, *selection))
          target.emplace(*owner, *h.choice);
      } else if (record) {
        // The slide or element may be gone since the record was made. Deck owners yield false, so
        // a record never previews on the deck.
        const bool exists = record->owner.kind == Owner::Slide
                                ? session.deck.slide_by_key(record->owner.id) != nullptr
                            : record->owner.kind == Owner::Element
                                ? session.deck.element(record->owner.id).has_value()
                                : false;
        if (exists) target.emplace(record->owner, record->choice);
      }
    }
    const std::string field(h.field.as_str());
    if (target) {
      session.set_preview(field, Target::from(target->first), target->second);
    } else if (session.fx_preview && session.fx_preview->key == field) {
      // Only the field that owns the preview may clear it: if field A loses its highlight after B
      // set a preview, B's stays.
      session.clear_preview();
    }
  }
  // A shown preview follows edits made while it is up.
  if (session.fx_preview && session.fx_preview->revision != session.props.revision()) {
    // Copied because the reset destroys the original. If setting it again leaves no preview, the
    // version is raised here so that its disappearance still counts as a change.
    const auto again = *session.fx_preview;
    session.fx_preview.reset();
    session.set_preview(again.key, again.target, again.value);
    if (!session.fx_preview) ++session.preview_version;
  }
}

}  // namespace tessarine::state
