// The inspector dock's edit path: form edits, steps and inspector actions
// turned into property writes grouped for undo, and the document
// operations they share with the dispatcher (effect choices, the scene
// parts, a slide's backgrounds, the build order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "deck_model/color.hpp"

namespace tessarine::code_animations {
// Marks the Code Animations sheet's inspector form node (the sheet is
// tessarine/code_animations.hpp).
struct CodeAnimationsForm {
  static constexpr const char* ecs_type_name = "tessarine::code_animations::CodeAnimationsForm";
};
}  // namespace tessarine::code_animations

namespace tessarine::stage {
struct Stage;
}

namespace tessarine::inspector {

using tsr_design::form::field::FieldId;
using tsr_design::form::spec::FormEdit;
using tsr_document_session::Pane;
using tsr_inspector_ui::bindings::Scope;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// One inspector form node as the edit path sees it.
struct FormNode {
  Pane pane = Pane::Element;
  tsr_design::form::spec::FoldState* fold = nullptr;
  tsr_inspector_ui::scroll::InspectorView* view = nullptr;
};

// The inspector form nodes of the world (marked changed).
std::vector<FormNode> form_nodes(ecs::World& world);

// "deck": Project Settings (the flag set, no pane); else the pane of
// `pane_from_id`, the element pane for any other id.
struct PaneRoute {
  std::optional<Pane> pane;
  bool deck = false;
  friend bool operator==(const PaneRoute&, const PaneRoute&) = default;
};
PaneRoute pane_route(std::string_view id);

// The property target and key, or the effect entry, a field edits in the
// selection; none without a binding or when it does not resolve.
std::optional<tsr_inspector_ui::bindings::Resolved> resolve_key_in(
    const state::Studio& studio, const FieldId& field,
    const tsr_document_session::Selection& selection);
std::optional<tsr_inspector_ui::bindings::EffectRef> fx_key_in(
    const state::Studio& studio, const FieldId& field,
    const tsr_document_session::Selection& selection);

// Every target an edit of the field writes: the primary alone unless the
// field is a shared element property, else the selected elements of the
// slide (the primary first when it is not among them).
std::vector<Target> edit_targets(const state::Studio& studio, const FieldId& field,
                                 const std::optional<tsr_design::form::context::FormScope>& scope,
                                 std::optional<std::uint64_t> slide, const Target& primary);

// Writes one form edit's value to every target of its selection.
void apply_value_edit(state::Studio& studio, const FormEdit& edit);
// Performs one form edit: the binding's own action, else a value edit.
// `editor` and `chrome` may be absent; `forms` lists the inspector forms.
void apply_field(state::Studio& studio, tsr_document_session::document::EditorDocument* editor,
                 layout::Chrome* chrome, std::span<FormNode> forms, const FormEdit& edit);

// Adds an effect, preset or Make 3D to the owner, unfolding the new rows
// in `fold`; the reveal of the new rows, none when nothing was added.
std::optional<tsr_inspector_ui::scroll::InspectorReveal> add_choice(
    state::Studio& studio, tsr_design::form::spec::FoldState& fold, Scope scope, const Owner& owner,
    std::string_view choice);
// Writes the build the definitions offer for an element of the current
// slide; false when nothing was written.
bool add_offered_build(state::Studio& studio, std::uint64_t element);
// Applies a choice with the fold map of the form that shows the owner;
// true when a reveal was stored in that form.
bool commit_effect(state::Studio& studio, std::span<FormNode> forms, const Owner& owner,
                   std::string_view choice, bool follow);

// `EditMake3d` and `RemoveBackground`.
void apply_stack_action(state::Studio& studio, const tsr_inspector_ui::InspectorAction& action);
void set_scene_part(state::Studio& studio, std::string_view part, std::optional<bool> on);
void set_background_animation(state::Studio& studio, std::uint64_t slide, std::string_view text);
void edit_background(state::Studio& studio, std::uint64_t slide, std::string_view animation,
                     std::string_view setting, std::optional<std::uint32_t> index,
                     const std::optional<PropValue>& value);
// The slide's builds in order, with `build-order` rewritten 0..n−1.
void move_build_in(state::Studio& studio, bool has_slide, std::uint64_t slide, std::size_t from,
                   std::size_t to);
void reorder_builds(state::Studio& studio, std::uint64_t element, std::int64_t offset);
// The slide's build sequence: each step's elements, first occurrence kept.
std::vector<std::uint64_t> build_sequence(const state::Studio& studio,
                                          const tsr_model::deck::Slide& slide);

// The definitions' list keys and background names with the studio as host.
namespace definitions {
std::string background_names(const state::Studio& studio, std::uint64_t slide);
std::string effect_fold_scope(const state::Studio& studio, const Owner& owner);
std::string background_fold_scope(const state::Studio& studio, std::uint64_t slide);
}  // namespace definitions

// ---------------------------------------------------------------- values

// The current slide as a property target; slide id 0 without one.
Target slide_target(const tsr_document_session::SessionState& session);

// The session facts forms and their values are derived from.
struct InspectorInputs {
  tsr_document_session::SessionId session;
  std::uint64_t derived_revision = 0;
  std::uint64_t props_revision = 0;
  std::size_t current = 0;
  std::optional<std::uint64_t> element, entered_group;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_mark;
  std::vector<std::uint64_t> picked, layer_selection;
  std::optional<std::uint64_t> selected_group, code_editing;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_view;
  std::optional<tsr_document_session::MediaSelection> media_selection;
  bool slide_pane = false;
  tsr_document_session::SubTab subtab = tsr_document_session::SubTab::Style;
  std::uint8_t slide_tab = 1;
  bool recording = false;
  std::string transition;
  std::size_t assets = 0;

  static InspectorInputs of(const state::Studio& studio);
  friend bool operator==(const InspectorInputs&, const InspectorInputs&) = default;
};

// What `inspector_changed` found: nothing, a new snapshot, or the same
// facts while values change by themselves (keyframe recording, a selected
// window or screen capture).
enum class Changed : std::uint8_t { No, Yes, Live };
// Compares the studio with the cached snapshot, replacing it when it
// differs; `studio_changed` is the component's change state for the caller.
Changed inspector_changed(const state::Studio& studio, bool studio_changed, std::optional<InspectorInputs>& cache);

// The values of one form for one selection (the form's own without one).
tsr_design::form::spec::FormValues values_in(const state::Studio& studio,
                                             tsr_app_commands::payloads::Appearance appearance,
                                             const tsr_design::form::spec::Form* form,
                                             const std::optional<tsr_document_session::Selection>& selection);
// The values of one form, shared fields merged over every selected element.
tsr_design::form::spec::FormValues form_values(const state::Studio& studio,
                                               tsr_app_commands::payloads::Appearance appearance,
                                               const tsr_design::form::spec::Form* form);
namespace framing {

// What the stage is editing that changes the sections' buttons, and the
// clip names of a loaded model.
struct Editing {
  std::optional<std::uint64_t> mask;  // the subject whose mask is edited
  std::optional<std::uint64_t> crop;  // the element whose crop is edited
  bool recording = false;             // keyframe recording
  std::optional<std::vector<std::string>> clips;  // none until the model has loaded
  friend bool operator==(const Editing&, const Editing&) = default;
};

// The stage's crop and mask modes of the studio's document (the mask mode
// only while it belongs to this session) and keyframe recording; no clips.
Editing editing(const state::Studio& studio, const stage::Stage* stage);
// The clip names of the model an element of the current slide shows; none
// for an element off the slide, no model, or one that has not loaded.
std::optional<std::vector<std::string>> clips(const tsr_document_session::SessionState& state, std::uint64_t element);

// The studio as the dock builds its forms with it: every answer is the
// studio's, but the mask and media sections know what the stage edits.
class StageHost final : public tsr_inspector_ui::InspectorHost {
 public:
  StageHost(const state::Studio& studio, Editing editing) : studio_(studio), editing_(std::move(editing)) {}

  const tsr_document_session::SessionState& session() const override;
  tsr_design::form::spec::FormValues form_values(const tsr_design::form::spec::Form& form) const override;
  std::optional<tsr_design::form::spec::SectionSpec> mask_section(const tsr_model::deck::Element& element,
                                                                  bool is_group) const override;
  std::optional<tsr_design::form::spec::SectionSpec> media_section(
      const tsr_model::deck::Element& element, const tsr_model::deck::ElementKind& kind) const override;
  tsr_design::form::spec::SectionSpec script_section(const tsr_model::props::Owner& owner) const override;
  tsr_design::form::spec::SectionSpec script_library_section() const override;
  bool supports_effect_painting(const tsr_model::deck::ElementKind& kind) const override;
  std::string layer_name(std::uint64_t node) const override;

 private:
  const state::Studio& studio_;
  Editing editing_;
};

// The picker groups of the "Mask" row: basic masks, another element, the
// catalogue's other shapes.
std::vector<tsr_design::form::spec::ChoiceGroup> mask_groups();
// "el-mask" of an element, or "gr-mask" of a group.
tsr_design::form::spec::SectionSpec mask_section(const tsr_inspector_ui::InspectorHost& host, std::uint64_t subject,
                                                 bool is_group, const Editing& editing);
// "el-model": clip choice, turn, tilt, spin and zoom.
tsr_design::form::spec::SectionSpec model_section(const std::optional<std::vector<std::string>>& clips);
// The 3D object, media or image section; none for an element without a
// fit mode while no image is selected.
std::optional<tsr_design::form::spec::SectionSpec> media_section(const tsr_inspector_ui::InspectorHost& host,
                                                                 std::uint64_t element,
                                                                 const tsr_model::deck::ElementKind& kind,
                                                                 const Editing& editing);

}  // namespace framing

// The line a folded section shows: what is set inside it; empty for a
// section with nothing to say or no rule.
std::string summary(const tsr_inspector_ui::InspectorHost& host, std::string_view section);
// The items joined with " · " within 28 characters; a first item too long
// is cut to 27 and "…", later ones that do not fit are dropped.
std::string fit_summary(std::vector<std::string> items);
// "600" Semibold and the other weight names, else hyphens to spaces.
std::string weight_title(std::string_view weight);
// "{w} × {h}", "W {w}" or "H {h}"; none without either.
std::optional<std::string> size_text(const std::optional<tsr_model::props::PropValue>& width,
                                     const std::optional<tsr_model::props::PropValue>& height);
// A container's padding as the padding field shows it: one number when
// the four sides agree, else top, right, bottom and left.
std::string padding_text(double top, double right, double bottom, double left);
// A 3D scene light colour as "#RRGGBB".
std::string scene_color_text(const deck_model::Color& color);

// Systems of the UI phase Inspector.
struct ValuesMemory {
  std::optional<InspectorInputs> inputs;
  std::optional<tsr_app_commands::payloads::Appearance> appearance;
};
void fill_values(ecs::World& world, ecs::Local<ValuesMemory> memory);
// Steps a numeric field of every selected element by the step's delta,
// within its bounds, as one coalesced undo step.
void apply_step(state::Studio& studio, const tsr_design::form::spec::FormStep& step);
struct StepsMemory {
  ecs::MessageCursor<tsr_design::form::spec::FormStep> steps;
};
void apply_steps(ecs::World& world, ecs::Local<StepsMemory> memory);

struct EditsMemory {
  ecs::MessageCursor<FormEdit> edits;
};
void apply_edits(ecs::World& world, ecs::Local<EditsMemory> memory);
struct ActionsMemory {
  ecs::MessageCursor<tsr_inspector_ui::InspectorAction> actions;
};
void apply_actions(ecs::World& world, ecs::Local<ActionsMemory> memory);
void reveal_code_mark(ecs::World& world);

// Registers `InspectorAction`, installs the definitions' own systems and
// runs the actions and edits in the UI phase Inspector.
class InspectorPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::inspector::InspectorPlugin"; }
};

}  // namespace tessarine::inspector
