// The studio's answers to the inspector's form definitions.
#include "tessarine/arrange.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/scripting/inspector.hpp"
#include "tessarine/stage/key_picker.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace tessarine::state {

namespace {

std::string_view scope_prefix(const tsr_model::props::Owner& owner) {
  using tsr_inspector_ui::bindings::Scope;
  switch (owner.kind) {
    case tsr_model::props::Owner::Deck: return tsr_inspector_ui::bindings::prefix(Scope::Deck);
    case tsr_model::props::Owner::Slide: return tsr_inspector_ui::bindings::prefix(Scope::Slide);
    case tsr_model::props::Owner::Element: return tsr_inspector_ui::bindings::prefix(Scope::Element);
  }
  // Reached only if the kind holds none of the listed values.
  return "dk";
}

}  // namespace

tsr_design::form::spec::FormValues Studio::form_values(const tsr_design::form::spec::Form& form) const {
  // Light is passed for every form, so these values do not follow the appearance in use.
  return inspector::form_values(*this, tsr_app_commands::payloads::Appearance::Light, &form);
}

std::optional<tsr_design::form::spec::SectionSpec> Studio::mask_section(const tsr_model::deck::Element& element,
                                                                        bool is_group) const {
  inspector::framing::Editing editing;
  // The section has to know whether keyframes are being recorded, so the flag is read afresh from
  // the session on each call. Clips keep their default here, unlike in media_section.
  editing.recording = session_.keyframes.active;
  return inspector::framing::mask_section(*this, element.id, is_group, editing);
}

// The kind is passed beside the element and is the one used, so a caller may ask for a section of
// a kind other than the element's own. Only the element's id is read.
std::optional<tsr_design::form::spec::SectionSpec> Studio::media_section(
    const tsr_model::deck::Element& element, const tsr_model::deck::ElementKind& kind) const {
  inspector::framing::Editing editing;
  editing.recording = session_.keyframes.active;
  editing.clips = inspector::framing::clips(session_, element.id);
  return inspector::framing::media_section(*this, element.id, kind, editing);
}

tsr_design::form::spec::SectionSpec Studio::script_section(const tsr_model::props::Owner& owner) const {
  // The prefix follows the owner's kind, so deck, slide and element scripts each get the one of
  // their scope.
  return scripting::inspector::script_section(session_, owner, scope_prefix(owner));
}

tsr_design::form::spec::SectionSpec Studio::script_library_section() const {
  return scripting::inspector::script_library_section(session_);
}

bool Studio::supports_effect_painting(const tsr_model::deck::ElementKind& kind) const {
  // The stage's key picker decides, so the form offers effect painting for just the kinds the
  // picker supports.
  return stage::key_picker::supports(kind);
}

std::string Studio::layer_name(std::uint64_t node) const { return arrange::layer_name(session_, node); }

}  // namespace tessarine::state
