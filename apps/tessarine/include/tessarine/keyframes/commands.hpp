// Every change the keyframe dock makes travels as one `KeyframeCommand`:
// buttons and menu items carry one as their action payload, the keyboard,
// pointer, inspector and automation driver write them, and one system
// applies them in order against the window's view and the front document.
// The key edit operations behind the document-changing variants live here
// too; each writes whole tracks back as one undo group.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "deck_anim/handle_mode.hpp"
#include "deck_anim/types.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::keyframes::commands {

using tsr_model::keyframes::Address;
using tsr_model::props::Owner;

// One inspector field whose diamond was pressed.
struct DiamondTarget {
  // Target and key together name the field. `shown` is optional, so a press can travel without a
  // value to go with it.
  tsr_model::props::Target target;
  std::string key;
  std::optional<tsr_model::props::PropValue> shown;
  friend bool operator==(const DiamondTarget&, const DiamondTarget&) = default;
};

// The answer to the session's pending keyframe question.
enum class AskChoice : std::uint8_t { AddKey, EditBase, Cancel };

// A closed set of value types held in one variant. A new command needs its own struct with an
// equality operator, an entry in `Variant`, and handling wherever the alternatives are told apart,
// such as `name`, `debug` and `run_one`.
struct KeyframeCommand {
  struct Toggle {
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  // Carries the wanted state, so a sender that knows the result it wants need not read the view
  // first; `Toggle` carries nothing and depends on the current state.
  struct SetMode {
    bool open = false;
    friend bool operator==(const SetMode&, const SetMode&) = default;
  };
  struct AutoKey {
    bool on = false;
    friend bool operator==(const AutoKey&, const AutoKey&) = default;
  };
  struct Tab {
    // The enum has to be written with its namespace, since inside this struct the plain name `Tab`
    // means the struct itself.
    keyframes::Tab tab = keyframes::Tab::Keyframes;
    friend bool operator==(const Tab&, const Tab&) = default;
  };
  struct Collapse {
    bool collapsed = false;
    friend bool operator==(const Collapse&, const Collapse&) = default;
  };
  struct ToggleCollapse {
    friend bool operator==(const ToggleCollapse&, const ToggleCollapse&) = default;
  };
  struct SnapKeys {
    bool flag = false;
    friend bool operator==(const SnapKeys&, const SnapKeys&) = default;
  };
  // A double, like `KeyframeView::playhead`, which may be fractional during playback. Where a
  // whole frame is needed, `whole_frame` rounds half away from zero and clamps, so 30.5 reads as
  // 31 and 20000 as 18000.
  struct GoTo {
    double frame = 0;
    friend bool operator==(const GoTo&, const GoTo&) = default;
  };
  // Signed, so that a step can go backwards: -1 is one frame to the left of the playhead.
  struct Step {
    std::int32_t frames = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  struct Start {
    friend bool operator==(const Start&, const Start&) = default;
  };
  struct End {
    friend bool operator==(const End&, const End&) = default;
  };
  struct Play {
    friend bool operator==(const Play&, const Play&) = default;
  };
  struct Pause {
    friend bool operator==(const Pause&, const Pause&) = default;
  };
  struct TogglePlay {
    friend bool operator==(const TogglePlay&, const TogglePlay&) = default;
  };
  struct NextKey {
    friend bool operator==(const NextKey&, const NextKey&) = default;
  };
  struct PrevKey {
    friend bool operator==(const PrevKey&, const PrevKey&) = default;
  };
  struct ZoomBy {
    // Relative rather than absolute, so the default of 1 is the neutral factor.
    float factor = 1;
    friend bool operator==(const ZoomBy&, const ZoomBy&) = default;
  };
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct Normalized {
    bool on = false;
    friend bool operator==(const Normalized&, const Normalized&) = default;
  };
  struct ToggleNormalized {
    friend bool operator==(const ToggleNormalized&, const ToggleNormalized&) = default;
  };
  struct ToggleModifiers {
    friend bool operator==(const ToggleModifiers&, const ToggleModifiers&) = default;
  };
  struct TransitionSide {
    tsr_model::keyframes::TransitionScope side = tsr_model::keyframes::TransitionScope::Arrival;
    friend bool operator==(const TransitionSide&, const TransitionSide&) = default;
  };
  struct HandleMode {
    deck_anim::handles::CurveHandleMode mode = deck_anim::handles::CurveHandleMode::Automatic;
    friend bool operator==(const HandleMode&, const HandleMode&) = default;
  };
  // The `KeySel` holds owner, address and frame, so the command names its key by itself and does
  // not depend on what is selected when it is applied.
  struct SetKeyValue {
    KeySel key;
    double value = 0;
    friend bool operator==(const SetKeyValue&, const SetKeyValue&) = default;
  };
  struct SetHandle {
    KeySel key;
    // Tells which of a key's two sides the offset belongs to, with the same meaning as `outgoing`
    // in the `HandleDrag` gesture.
    bool outgoing = true;
    deck_anim::types::ControlOffset offset;
    friend bool operator==(const SetHandle&, const SetHandle&) = default;
  };
  struct Rehearse {
    bool on = false;
    friend bool operator==(const Rehearse&, const Rehearse&) = default;
  };
  struct ToggleRehearse {
    friend bool operator==(const ToggleRehearse&, const ToggleRehearse&) = default;
  };
  struct Search {
    std::string text;
    friend bool operator==(const Search&, const Search&) = default;
  };
  struct SelectedLayersOnly {
    bool flag = false;
    friend bool operator==(const SelectedLayersOnly&, const SelectedLayersOnly&) = default;
  };
  // Names a lane but no frame, so the frame has to come from the state the command is applied to.
  // `InsertPoint` differs: its `KeySel` brings a frame along.
  struct AddKey {
    Owner owner;
    // A command built without setting this addresses the property "x", not nothing, so a forgotten
    // address cannot be recognised as empty.
    Address address = Address::property("x");
    friend bool operator==(const AddKey&, const AddKey&) = default;
  };
  struct InsertPoint {
    KeySel key;
    double value = 0;
    friend bool operator==(const InsertPoint&, const InsertPoint&) = default;
  };
  struct DeletePoint {
    KeySel key;
    friend bool operator==(const DeletePoint&, const DeletePoint&) = default;
  };
  struct RemoveKey {
    Owner owner;
    Address address = Address::property("x");
    friend bool operator==(const RemoveKey&, const RemoveKey&) = default;
  };
  struct DeleteTrack {
    Owner owner;
    Address address = Address::property("x");
    friend bool operator==(const DeleteTrack&, const DeleteTrack&) = default;
  };
  struct RepeatTrack {
    Owner owner;
    Address address = Address::property("x");
    tsr_model::keyframes::Repeat mode = tsr_model::keyframes::Repeat::Hold;
    friend bool operator==(const RepeatTrack&, const RepeatTrack&) = default;
  };
  struct CopyTrack {
    Owner owner;
    Address address = Address::property("x");
    friend bool operator==(const CopyTrack&, const CopyTrack&) = default;
  };
  // Describes only the destination lane and its kind. The track to paste is not in the command;
  // the view keeps the copied one in `copied_track`.
  struct PasteTrack {
    Owner owner;
    Address address = Address::property("x");
    tsr_model::keyframes::Kind kind;
    friend bool operator==(const PasteTrack&, const PasteTrack&) = default;
  };
  struct SelectKeys {
    // The list may name a key twice, but `KeyframeView::selection` is a set and holds it once.
    std::vector<KeySel> keys;
    friend bool operator==(const SelectKeys&, const SelectKeys&) = default;
  };
  struct SelectLane {
    // Empty stands for no lane, as it does in `KeyframeView::selected_lane`.
    std::optional<keyframes::Lane> lane;
    friend bool operator==(const SelectLane&, const SelectLane&) = default;
  };
  struct SelectNone {
    friend bool operator==(const SelectNone&, const SelectNone&) = default;
  };
  struct SelectAll {
    friend bool operator==(const SelectAll&, const SelectAll&) = default;
  };
  struct SelectVisible {
    friend bool operator==(const SelectVisible&, const SelectVisible&) = default;
  };
  struct DeleteSelected {
    friend bool operator==(const DeleteSelected&, const DeleteSelected&) = default;
  };
  struct MoveSelected {
    // Signed and wider than the unsigned 32-bit frames it is added to. A key at frame 10 moved by
    // -30 lands at -20, so the sum must be brought into range before it is narrowed back to a
    // frame.
    std::int64_t delta = 0;
    bool replace = false;
    friend bool operator==(const MoveSelected&, const MoveSelected&) = default;
  };
  struct Copy {
    friend bool operator==(const Copy&, const Copy&) = default;
  };
  struct Paste {
    bool replace = false;
    friend bool operator==(const Paste&, const Paste&) = default;
  };
  // Names no key, so it relies on the selection; `InterpolationAt` is the form that spells out
  // owner, address and frame.
  struct Interpolation {
    deck_anim::types::KeyframeInterpolation interpolation =
        deck_anim::types::KeyframeInterpolation::linear();
    friend bool operator==(const Interpolation&, const Interpolation&) = default;
  };
  struct Diamond {
    std::vector<DiamondTarget> targets;
    friend bool operator==(const Diamond&, const Diamond&) = default;
  };
  // Searches along one named lane, whereas `NextKey` and `PrevKey` name none.
  struct GoToKeyOf {
    Owner owner;
    Address address = Address::property("x");
    bool next = true;
    friend bool operator==(const GoToKeyOf&, const GoToKeyOf&) = default;
  };
  struct EditBase {
    tsr_model::props::Target target;
    std::string key;
    friend bool operator==(const EditBase&, const EditBase&) = default;
  };
  struct InterpolationAt {
    Owner owner;
    Address address = Address::property("x");
    std::uint32_t frame = 0;
    deck_anim::types::KeyframeInterpolation interpolation =
        deck_anim::types::KeyframeInterpolation::linear();
    friend bool operator==(const InterpolationAt&, const InterpolationAt&) = default;
  };
  struct InheritAt {
    Owner owner;
    Address address = Address::property("x");
    std::uint32_t frame = 0;
    friend bool operator==(const InheritAt&, const InheritAt&) = default;
  };
  struct Ask {
    // Defaults to `Cancel` even though `AddKey` is the enum's zero value, so an answer built
    // without a choice does not ask for a key.
    AskChoice choice = AskChoice::Cancel;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  // Carries no replace flag, although `preview_move` takes one; whoever applies the command has to
  // supply it.
  struct DragPreview {
    std::int64_t delta = 0;
    friend bool operator==(const DragPreview&, const DragPreview&) = default;
  };
  // Repeats the delta instead of referring to the last preview, so the command is complete on its
  // own.
  struct DragCommit {
    std::int64_t delta = 0;
    bool replace = false;
    friend bool operator==(const DragCommit&, const DragCommit&) = default;
  };
  struct DragCancel {
    friend bool operator==(const DragCancel&, const DragCancel&) = default;
  };

  using Variant =
      std::variant<Toggle, SetMode, AutoKey, Tab, Collapse, ToggleCollapse, SnapKeys, GoTo, Step,
                   Start, End, Play, Pause, TogglePlay, NextKey, PrevKey, ZoomBy, Fit, Normalized,
                   ToggleNormalized, ToggleModifiers, TransitionSide, HandleMode, SetKeyValue,
                   SetHandle, Rehearse, ToggleRehearse, Search, SelectedLayersOnly, AddKey,
                   InsertPoint, DeletePoint, RemoveKey, DeleteTrack, RepeatTrack, CopyTrack,
                   PasteTrack, SelectKeys, SelectLane, SelectNone, SelectAll, SelectVisible,
                   DeleteSelected, MoveSelected, Copy, Paste, Interpolation, Diamond, GoToKeyOf,
                   EditBase, InterpolationAt, InheritAt, Ask, DragPreview, DragCommit, DragCancel>;
  Variant value;

  // Deliberately implicit, so `KeyframeCommand::Play{}` can be passed where a command is expected.
  // The constraint excludes only `KeyframeCommand` itself, leaving copies and moves to the
  // implicit constructors; whether V fits an alternative is decided by the variant in the
  // initialiser.
  template <class V>
  requires(!std::is_same_v<std::decay_t<V>, KeyframeCommand>) KeyframeCommand(V v)
      : value(std::move(v)) {}
  // A default-constructed command is a real `Toggle`, not an empty one, so it must not be used to
  // mean "no command".
  KeyframeCommand() : value(Toggle{}) {}

  // The variant's name.
  std::string_view name() const;
  // The name, with the carried fields for the variants that have them.
  std::string debug() const;
  // Equal means the same alternative with equal fields: `GoTo{30}` differs from `Step{30}`. An
  // alternative without an equality operator would delete this one, and a NaN in a floating-point
  // field makes a command unequal to its own copy.
  friend bool operator==(const KeyframeCommand&, const KeyframeCommand&) = default;
  friend std::ostream& operator<<(std::ostream& os, const KeyframeCommand& c) {
    return os << c.debug();
  }
};
// Derived from the variant, so it follows when an alternative is added or removed.
inline constexpr std::size_t kVariants = std::variant_size_v<KeyframeCommand::Variant>;

// The key edit operations.
using ByLane = std::map<keyframes::Lane, std::vector<std::uint32_t>, LaneLess>;
void store(state::Studio& studio, const Owner& owner, const tsr_model::keyframes::Track& track);
// Works on one lane per call; an entry of `ByLane` supplies the owner, address and frames it
// needs.
bool remove_keys(state::Studio& studio, const Owner& owner, const Address& address,
                 const std::vector<std::uint32_t>& frames);
// Regroups the flat selection by track, because edits write whole tracks. Keys at 10 and 20 on one
// lane and at 10 on another become two entries, {10, 20} and {10}.
ByLane selected_by_lane(const KeyframeView& view);
// Both the view and the studio are const, so the caller has to put the result into
// `KeyframeView::preview` for it to show.
std::optional<keyframes::DragPreview> preview_move(const KeyframeView& view,
                                                   const state::Studio& studio, std::int64_t delta,
                                                   bool replace);
// Empty on success, else the message.
std::optional<std::string> move_selected(KeyframeView& view, state::Studio& studio,
                                         std::int64_t delta, bool replace);
// Changes neither argument; the caller keeps the returned clip, which belongs in
// `KeyframeView::clip`.
std::optional<tsr_model::keyframes::edit::Clip> copy_selected(const KeyframeView& view,
                                                              const state::Studio& studio);
// No clip is passed, so it has to come from the view's clipboard, which `carry` takes from window
// to window.
std::optional<std::string> paste(KeyframeView& view, state::Studio& studio, bool replace);
std::size_t set_interpolation(const KeyframeView& view, state::Studio& studio,
                              const deck_anim::types::KeyframeInterpolation& interpolation);
// Being a set, it is ascending and merges frames shared by several tracks: keys at 10 and 30 on
// one and 30 on another give {10, 30}, so stepping stops at 30 once.
std::set<std::uint32_t> all_frames(const KeyframeView& view, const state::Studio& studio);
// Time is a double because the playhead can lie between frames: with {10, 30} and 12.5, next gives
// 30 and previous gives 10. The result is empty when no frame lies that way, as with an empty set.
std::optional<std::uint32_t> neighbour(const std::set<std::uint32_t>& frames, double time,
                                       bool next);
// The studio is const, so this can move the playhead but not edit the document.
void go_to_neighbour(KeyframeView& view, const state::Studio& studio, bool next);
void answer(state::Studio& studio, AskChoice choice);
// Receives no view, so the caller must turn the playhead into a whole frame first, as
// `KeyframeView::frame` does. That one frame serves the whole list of targets.
void diamond(state::Studio& studio, std::uint32_t frame, const std::vector<DiamondTarget>& targets);

// One command now, then pruning when the property store moved.
void run(const KeyframeCommand& command, KeyframeView& view, state::Studio& studio);
// Leaves out the pruning that `run` adds. A caller that uses it directly to remove keys must call
// `prune` afterwards, or the selection and selected lane can still name tracks that are gone.
void run_one(const KeyframeCommand& command, KeyframeView& view, state::Studio& studio);
// The system: every command written since it last ran, in order.
void apply(ecs::World& world, ecs::Local<ecs::MessageCursor<KeyframeCommand>> cursor);

}  // namespace tessarine::keyframes::commands
