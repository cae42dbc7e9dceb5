/*
 * Carries out keyframe commands against two pieces of state, the KeyframeView and the studio that
 * holds the document's properties. apply gathers the queued messages and passes them one at a time
 * to run, which calls run_one and then prunes the view if the properties' revision differs from
 * the one last pruned at. run_one picks a branch by the command's variant type, and some branches
 * issue a further command so that both share one path. Track edits are made on a copy that is
 * stored only once the operation has succeeded, so a refused edit leaves the document as it was.
 */
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock/curves.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include "tessarine/keyframes/lanes.hpp"
#include "tessarine/keyframes/rehearsal.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes::commands {

namespace kf = tsr_model::keyframes;
using C = KeyframeCommand;

namespace {

// Indexed by the variant's alternative index, so the order here must match the order of the
// alternatives in the command's value. A string left out still compiles, because the array pads
// itself with empty views, and the names after the gap shift onto the wrong commands.
constexpr std::array<std::string_view, kVariants> kNames = {"Toggle",
                                                            "SetMode",
                                                            "AutoKey",
                                                            "Tab",
                                                            "Collapse",
                                                            "ToggleCollapse",
                                                            "SnapKeys",
                                                            "GoTo",
                                                            "Step",
                                                            "Start",
                                                            "End",
                                                            "Play",
                                                            "Pause",
                                                            "TogglePlay",
                                                            "NextKey",
                                                            "PrevKey",
                                                            "ZoomBy",
                                                            "Fit",
                                                            "Normalized",
                                                            "ToggleNormalized",
                                                            "ToggleModifiers",
                                                            "TransitionSide",
                                                            "HandleMode",
                                                            "SetKeyValue",
                                                            "SetHandle",
                                                            "Rehearse",
                                                            "ToggleRehearse",
                                                            "Search",
                                                            "SelectedLayersOnly",
                                                            "AddKey",
                                                            "InsertPoint",
                                                            "DeletePoint",
                                                            "RemoveKey",
                                                            "DeleteTrack",
                                                            "RepeatTrack",
                                                            "CopyTrack",
                                                            "PasteTrack",
                                                            "SelectKeys",
                                                            "SelectLane",
                                                            "SelectNone",
                                                            "SelectAll",
                                                            "SelectVisible",
                                                            "DeleteSelected",
                                                            "MoveSelected",
                                                            "Copy",
                                                            "Paste",
                                                            "Interpolation",
                                                            "Diamond",
                                                            "GoToKeyOf",
                                                            "EditBase",
                                                            "InterpolationAt",
                                                            "InheritAt",
                                                            "Ask",
                                                            "DragPreview",
                                                            "DragCommit",
                                                            "DragCancel"};

std::string lane_text(const Owner& owner, const Address& address) {
  return "owner: " + tsr_model::props::debug_text(owner) + ", address: " + address.encode();
}

// Hands back a track of the caller's own, so changes to it reach the document only through store.
// Empty when the lane has no track.
std::optional<kf::Track> with_theme(const state::Studio& studio, const Owner& owner,
                                    const Address& address) {
  auto stored = kf::track_with_theme(studio->props, owner, address);
  if (!stored) return std::nullopt;
  return std::move(stored->track);
}

// The one-track pattern: the operation on a copy, stored on success, its
// error on the status line otherwise.
template <class Op>
bool edit_track(state::Studio& studio, const Owner& owner, const Address& address, Op&& op,
                bool report = true) {
  // A missing track returns false without a message, whatever report says. A refused operation is
  // reported only when report is set. In both cases store is not reached, so a half-applied change
  // in the copy is simply discarded.
  auto track = with_theme(studio, owner, address);
  if (!track) return false;
  std::expected<void, kf::edit::EditError> done = op(*track);
  if (!done) {
    if (report) studio->set_status(done.error().display(), true);
    return false;
  }
  store(studio, owner, *track);
  return true;
}

// Opening only sets the flag. Closing also ends playback and rehearsal and drops the gesture, the
// drag preview and the pending question, so none of them is still active when the view opens
// again. Selection and copied keys are kept.
void set_mode(KeyframeView& view, state::Studio& studio, bool open) {
  view.open = open;
  if (open) return;
  view.stop();
  view.rehearse = false;
  view.gesture.reset();
  view.preview.reset();
  view.drag_delta.reset();
  studio->keyframes.ask.reset();
}

// Playback needs an end frame, and without one it is stopped instead of started. Pressing play at
// or past the end rewinds first: with an end of 120, a playhead at 120 starts from 0, while one at
// 119.5 carries on from there.
void play(KeyframeView& view, const state::Studio& studio) {
  const auto end = end_frame(studio, view);
  if (!end) {
    view.stop();
    return;
  }
  if (view.playhead >= static_cast<double>(*end)) view.go_to(0);
  view.playing = true;
}

// Removes the key from the track and then from the selection, so the selection does not go on
// naming a frame that has lost its key. Erasing a key that was not selected does nothing.
void delete_point(KeyframeView& view, state::Studio& studio, const KeySel& key) {
  remove_keys(studio, key.owner, key.address, {key.frame});
  view.selection.erase(key);
}

// Adds to the selection without clearing it, so a caller that wants only this lane must empty it
// first. The entries take their address from the track itself, which means a pasted track has to
// be retargeted before it is passed in.
void select_lane_keys(KeyframeView& view, const Owner& owner, const kf::Track& track) {
  for (const auto f : track.frames()) view.selection.insert(KeySel{owner, track.address, f});
}

}  // namespace

std::string_view KeyframeCommand::name() const { return kNames[value.index()]; }

// Builds the command's name followed by its payload in braces. Types with no branch below, such as
// Play or Interpolation, print the name alone. Booleans come out as 1 or 0 because the stream is
// left at its default format, so opening prints "SetMode { open: 1 }". Key lists and diamond
// targets are shortened to their size.
std::string KeyframeCommand::debug() const {
  std::ostringstream os;
  os << name();
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SetMode>)
          os << " { open: " << v.open << " }";
        else if constexpr (std::is_same_v<T, AutoKey> || std::is_same_v<T, Normalized> ||
                           std::is_same_v<T, Rehearse>)
          os << " { on: " << v.on << " }";
        else if constexpr (std::is_same_v<T, Tab>)
          os << " { tab: " << id(v.tab) << " }";
        else if constexpr (std::is_same_v<T, Collapse>)
          os << " { collapsed: " << v.collapsed << " }";
        else if constexpr (std::is_same_v<T, SnapKeys> || std::is_same_v<T, SelectedLayersOnly>)
          os << " { flag: " << v.flag << " }";
        else if constexpr (std::is_same_v<T, GoTo>)
          os << " { frame: " << v.frame << " }";
        else if constexpr (std::is_same_v<T, Step>)
          os << " { frames: " << v.frames << " }";
        else if constexpr (std::is_same_v<T, ZoomBy>)
          os << " { factor: " << v.factor << " }";
        else if constexpr (std::is_same_v<T, TransitionSide>)
          os << " { side: " << kf::name(v.side) << " }";
        else if constexpr (std::is_same_v<T, SetKeyValue> || std::is_same_v<T, InsertPoint>)
          os << " { key: " << v.key.debug() << ", value: " << v.value << " }";
        else if constexpr (std::is_same_v<T, SetHandle>)
          os << " { key: " << v.key.debug() << ", outgoing: " << v.outgoing << ", offset: ("
             << v.offset.dt << ", " << v.offset.dv << ") }";
        else if constexpr (std::is_same_v<T, Search>)
          os << " { text: \"" << v.text << "\" }";
        else if constexpr (std::is_same_v<T, AddKey> || std::is_same_v<T, RemoveKey> ||
                           std::is_same_v<T, DeleteTrack> || std::is_same_v<T, CopyTrack> ||
                           std::is_same_v<T, PasteTrack>)
          os << " { " << lane_text(v.owner, v.address) << " }";
        else if constexpr (std::is_same_v<T, RepeatTrack>)
          os << " { " << lane_text(v.owner, v.address) << ", mode: " << kf::name(v.mode) << " }";
        else if constexpr (std::is_same_v<T, DeletePoint>)
          os << " { key: " << v.key.debug() << " }";
        else if constexpr (std::is_same_v<T, SelectKeys>)
          os << " { keys: " << v.keys.size() << " }";
        else if constexpr (std::is_same_v<T, SelectLane>)
          os << " { lane: "
             << (v.lane ? lane_text(v.lane->first, v.lane->second) : std::string("None")) << " }";
        else if constexpr (std::is_same_v<T, MoveSelected> || std::is_same_v<T, DragCommit>)
          os << " { delta: " << v.delta << ", replace: " << v.replace << " }";
        else if constexpr (std::is_same_v<T, DragPreview>)
          os << " { delta: " << v.delta << " }";
        else if constexpr (std::is_same_v<T, Paste>)
          os << " { replace: " << v.replace << " }";
        else if constexpr (std::is_same_v<T, Diamond>)
          os << " { targets: " << v.targets.size() << " }";
        else if constexpr (std::is_same_v<T, GoToKeyOf>)
          os << " { " << lane_text(v.owner, v.address) << ", next: " << v.next << " }";
        else if constexpr (std::is_same_v<T, EditBase>)
          os << " { target: " << tsr_model::props::debug_text(v.target) << ", key: " << v.key
             << " }";
        else if constexpr (std::is_same_v<T, InterpolationAt> || std::is_same_v<T, InheritAt>)
          os << " { " << lane_text(v.owner, v.address) << ", frame: " << v.frame << " }";
        else if constexpr (std::is_same_v<T, Ask>)
          os << " { choice: "
             << (v.choice == AskChoice::AddKey     ? "AddKey"
                 : v.choice == AskChoice::EditBase ? "EditBase"
                                                   : "Cancel")
             << " }";
      },
      value);
  return os.str();
}

// The normal way in. The revision check comes after the command because the command may have
// changed the properties, leaving the view with references to keys that are gone. A command that
// touches only the view leaves the revision alone, and pruning is then skipped if the view was
// already up to date.
void run(const KeyframeCommand& command, KeyframeView& view, state::Studio& studio) {
  run_one(command, view, studio);
  if (view.pruned_at != studio->props.revision()) prune(view, studio);
}

// Dispatches without the prune check, which is left to run. A return inside a branch leaves only
// the visitor, so run still makes its check after an early exit.
void run_one(const KeyframeCommand& command, KeyframeView& view, state::Studio& studio) {
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Toggle>) {
          // Goes through SetMode so that closing by toggle does the same clean-up as closing
          // directly.
          run(C::SetMode{!view.open}, view, studio);
        } else if constexpr (std::is_same_v<T, C::SetMode>) {
          set_mode(view, studio, c.open);
        } else if constexpr (std::is_same_v<T, C::AutoKey>) {
          view.auto_key = c.on;
        } else if constexpr (std::is_same_v<T, C::Tab>) {
          view.tab = c.tab;
        } else if constexpr (std::is_same_v<T, C::Collapse>) {
          view.collapsed = c.collapsed;
        } else if constexpr (std::is_same_v<T, C::ToggleCollapse>) {
          view.collapsed = !view.collapsed;
        } else if constexpr (std::is_same_v<T, C::SnapKeys>) {
          view.snap = !view.snap;
        } else if constexpr (std::is_same_v<T, C::GoTo>) {
          view.go_to(c.frame);
          view.stop();
        } else if constexpr (std::is_same_v<T, C::Step>) {
          // The step is relative to the current playhead and stops at frame 0: from 3, a step of
          // -10 lands on 0, not -7. No upper limit is applied here, so stepping can pass the end
          // frame.
          view.stop();
          view.go_to(std::max(view.playhead + c.frames, 0.0));
        } else if constexpr (std::is_same_v<T, C::Start>) {
          view.go_to(0);
          view.stop();
        } else if constexpr (std::is_same_v<T, C::End>) {
          // Falls back to frame 0 when there is no end frame.
          view.go_to(end_frame(studio, view).value_or(0));
          view.stop();
        } else if constexpr (std::is_same_v<T, C::Play>) {
          play(view, studio);
        } else if constexpr (std::is_same_v<T, C::Pause>) {
          view.stop();
        } else if constexpr (std::is_same_v<T, C::TogglePlay>) {
          // Both ways go through the plain commands, so the rewind and the missing-end handling in
          // play apply here too.
          if (view.playing)
            run(C::Pause{}, view, studio);
          else
            run(C::Play{}, view, studio);
        } else if constexpr (std::is_same_v<T, C::NextKey>) {
          go_to_neighbour(view, studio, true);
        } else if constexpr (std::is_same_v<T, C::PrevKey>) {
          go_to_neighbour(view, studio, false);
        } else if constexpr (std::is_same_v<T, C::ZoomBy>) {
          // The limits match those in Fit, so neither command can leave a zoom the other would not
          // allow. At 40, a factor of 2 gives 80 and is held at 48.
          view.zoom = std::clamp(view.zoom * c.factor, 0.5F, 48.0F);
        } else if constexpr (std::is_same_v<T, C::Fit>) {
          // Starts from the last frame that sampling reports. On the Clips tab the rehearsal's end
          // can push it further out but never pull it in, since the larger of the two is kept.
          auto end = sampling::last_frame(*studio);
          if (view.tab == keyframes::Tab::Clips)
            if (const auto clicks = rehearsal::end_frame(studio))
              end = std::max(end.value_or(0), *clicks);
          // The span is at least 310 frames, so a short animation is not stretched across the
          // whole width. An end of 120 is raised to 300 and gives 310; an end of 600 gives 610,
          // and a width of 1220 then yields a zoom of 2.
          const float span =
              end ? static_cast<float>(std::max<std::uint32_t>(*end, 300) + 10) : 310.0F;
          // Zoom is width per frame. The lower limit wins over fitting: once the span is more than
          // twice the width, the zoom stays at 0.5 and the end lies beyond the visible width.
          view.zoom = std::clamp(view.width / span, 0.5F, 48.0F);
          // The span is counted from frame 0, so the scroll has to return to 0 for the fit to
          // hold.
          view.scroll = 0;
        } else if constexpr (std::is_same_v<T, C::Normalized>) {
          view.normalized = c.on;
        } else if constexpr (std::is_same_v<T, C::ToggleNormalized>) {
          // The toggle acts only on the Curves tab, whereas Normalized sets the flag on whichever
          // tab is showing.
          if (view.tab == keyframes::Tab::Curves) view.normalized = !view.normalized;
        } else if constexpr (std::is_same_v<T, C::ToggleModifiers>) {
          if (view.tab == keyframes::Tab::Curves) view.modifiers = !view.modifiers;
        } else if constexpr (std::is_same_v<T, C::TransitionSide>) {
          view.side = c.side;
        } else if constexpr (std::is_same_v<T, C::HandleMode>) {
          auto& props = studio->props;
          // Remembered before begin_group, because afterwards a group would be open either way.
          // Only the command that found no open group ends it, so a group begun by a caller stays
          // open for that caller's further edits.
          const bool opened = !props.group_is_open();
          props.begin_group();
          // Counts lanes that were stored, not keys. It stays at 0 for an empty selection as well
          // as when every selected key refused the mode, and both cases show the same message.
          std::size_t changed = 0;
          for (const auto& [lane, frames] : selected_by_lane(view)) {
            auto track = with_theme(studio, lane.first, lane.second);
            if (!track) continue;
            bool any = false;
            // The call must stand to the left of the "or". With any first, short-circuiting would
            // skip the remaining frames as soon as one key had accepted the mode.
            for (const auto f : frames)
              any = track->set_handle_mode(f, c.mode, true, std::nullopt).has_value() || any;
            // One accepted key is enough to store the lane; refusals of the others are passed
            // over. A lane where none accepted is not written at all.
            if (!any) continue;
            store(studio, lane.first, *track);
            ++changed;
          }
          if (opened) props.end_group();
          if (changed == 0)
            studio->set_status("Select keys with a curve to change their handles", true);
        } else if constexpr (std::is_same_v<T, C::SetKeyValue>) {
          // The preview goes before the edit and stays gone even if the edit is refused, so the
          // view is not left showing a value that was never stored.
          view.preview.reset();
          edit_track(studio, c.key.owner, c.key.address, [&](kf::Track& t) {
            return t.set_key(c.key.frame, kf::edit::KeyValue::number(c.value));
          });
        } else if constexpr (std::is_same_v<T, C::SetHandle>) {
          view.preview.reset();
          edit_track(studio, c.key.owner, c.key.address, [&](kf::Track& t) {
            return t.drag_handle(c.key.frame, c.outgoing, c.offset.dt, c.offset.dv);
          });
        } else if constexpr (std::is_same_v<T, C::Rehearse>) {
          view.rehearse = c.on;
        } else if constexpr (std::is_same_v<T, C::ToggleRehearse>) {
          view.rehearse = !view.rehearse;
        } else if constexpr (std::is_same_v<T, C::Search>) {
          view.search = c.text;
        } else if constexpr (std::is_same_v<T, C::SelectedLayersOnly>) {
          view.selected_only = !view.selected_only;
        } else if constexpr (std::is_same_v<T, C::AddKey>) {
          auto track = with_theme(studio, c.owner, c.address);
          // The frame is read once, so the key that is added and the key that is selected are the
          // same. If the lane has no track or already has a key there, the command ends quietly
          // and the selection is unchanged.
          const std::uint32_t frame = view.frame();
          if (!track || track->has_key(frame)) return;
          // On failure the return comes before store, so the document and the selection both stay
          // as they were.
          if (auto added = track->add_sampled_key(frame); !added) {
            studio->set_status(added.error().display(), true);
            return;
          }
          store(studio, c.owner, *track);
          view.select(KeySel{c.owner, c.address, frame}, false);
        } else if constexpr (std::is_same_v<T, C::InsertPoint>) {
          auto track = with_theme(studio, c.key.owner, c.key.address);
          if (!track) return;
          // An existing key keeps its value, and c.value is ignored. The command then only moves
          // the playhead to that key and selects it, just as it does after inserting a new one.
          if (!track->has_key(c.key.frame)) {
            if (auto set = track->set_key(c.key.frame, kf::edit::KeyValue::number(c.value)); !set) {
              studio->set_status(set.error().display(), true);
              return;
            }
            store(studio, c.key.owner, *track);
          }
          view.go_to(c.key.frame);
          view.stop();
          view.select(c.key, false);
        } else if constexpr (std::is_same_v<T, C::DeletePoint>) {
          delete_point(view, studio, c.key);
        } else if constexpr (std::is_same_v<T, C::RemoveKey>) {
          // Turns the lane and the playhead's frame into a key and uses DeletePoint, so the
          // selection is tidied in the same way.
          run(C::DeletePoint{KeySel{c.owner, c.address, view.frame()}}, view, studio);
        } else if constexpr (std::is_same_v<T, C::DeleteTrack>) {
          // The studio is told of an edit only if something was removed. The view clean-up below
          // runs regardless, dropping the lane's keys from the selection and the lane itself if it
          // was the selected one.
          if (kf::remove(studio->props, c.owner, c.address)) studio->props_edited();
          std::erase_if(view.selection, [&](const KeySel& k) {
            return k.owner == c.owner && k.address == c.address;
          });
          if (view.selected_lane && view.selected_lane->first == c.owner &&
              view.selected_lane->second == c.address)
            view.selected_lane.reset();
        } else if constexpr (std::is_same_v<T, C::RepeatTrack>) {
          auto track = with_theme(studio, c.owner, c.address);
          // Choosing the mode already in force returns before store, so it does not write the
          // track again.
          if (!track || track->repeat == c.mode) return;
          track->repeat = c.mode;
          store(studio, c.owner, *track);
        } else if constexpr (std::is_same_v<T, C::CopyTrack>) {
          // The copied track is replaced only when this lane has one. Copying from a lane without
          // a track keeps the earlier copy.
          if (auto track = with_theme(studio, c.owner, c.address))
            view.copied_track = std::move(*track);
        } else if constexpr (std::is_same_v<T, C::PasteTrack>) {
          // Needs both a copied track and a target address that yields a base for this owner;
          // otherwise nothing happens and no message is shown.
          if (!view.copied_track || !c.address.base(c.owner)) return;
          // Works on a second copy because retarget changes the track. The copied one keeps its
          // own address and can be pasted again elsewhere.
          kf::Track copy = *view.copied_track;
          // Must come before the selection is touched: on failure the old selection survives, and
          // on success the keys selected below carry the new address instead of the source lane's.
          if (auto moved = copy.retarget(c.address, c.kind); !moved) {
            studio->set_status("Could not paste curve: " + moved.error().display(), true);
            return;
          }
          // The predicate accepts every key, so the whole selection is emptied and not just the
          // keys of this lane.
          std::erase_if(view.selection, [&](const KeySel&) { return true; });
          select_lane_keys(view, c.owner, copy);
          view.selected_lane = keyframes::Lane{c.owner, c.address};
          store(studio, c.owner, copy);
        } else if constexpr (std::is_same_v<T, C::SelectKeys>) {
          // Building a set drops duplicate keys from the incoming list, and the result replaces
          // the old selection instead of adding to it.
          view.selection = std::set<KeySel>(c.keys.begin(), c.keys.end());
        } else if constexpr (std::is_same_v<T, C::SelectLane>) {
          view.selected_lane = c.lane;
        } else if constexpr (std::is_same_v<T, C::SelectNone>) {
          view.selection.clear();
          view.selected_lane.reset();
        } else if constexpr (std::is_same_v<T, C::SelectAll>) {
          // Covers the tracks of every owner on the current slide, without asking which lanes are
          // on show; SelectVisible is the narrower form. With no current slide the selection is
          // left alone.
          const auto* slide = studio->current_slide();
          if (slide == nullptr) return;
          std::set<KeySel> all;
          for (const auto& owner : sampling::slide_owners(*studio, *slide))
            for (const auto& stored : kf::tracks(studio->props, owner))
              for (const auto f : stored.track.frames())
                all.insert(KeySel{owner, stored.track.address, f});
          view.selection = std::move(all);
        } else if constexpr (std::is_same_v<T, C::SelectVisible>) {
          // Curves selects the plotted lanes' keys; Clips shows no keys.
          if (view.tab == keyframes::Tab::Clips) return;
          std::vector<lanes::Lane> visible;
          if (view.tab == keyframes::Tab::Curves) {
            visible = dock::curves::shown_lanes(studio, view);
          } else {
            for (auto& group : lanes::groups(studio, view))
              for (auto& lane : group.lanes) visible.push_back(std::move(lane));
          }
          // Collected separately and moved in at the end, so the view passed to the lane functions
          // above still has its old selection while they run.
          std::set<KeySel> shown;
          for (const auto& lane : visible)
            for (const auto f : lane.stored.track.frames()) shown.insert(KeySel{lane.owner, lane.address(), f});
          view.selection = std::move(shown);
        } else if constexpr (std::is_same_v<T, C::DeleteSelected>) {
          auto& props = studio->props;
          // The same group rule as in HandleMode: removals across several lanes share one group,
          // and an outer group is left open.
          const bool opened = !props.group_is_open();
          props.begin_group();
          for (const auto& [lane, frames] : selected_by_lane(view))
            remove_keys(studio, lane.first, lane.second, frames);
          if (opened) props.end_group();
          // Cleared only after the loop, which takes its lanes and frames from this selection.
          view.selection.clear();
        } else if constexpr (std::is_same_v<T, C::MoveSelected>) {
          // A returned message means failure; an empty result means the move went through. Paste
          // follows the same convention.
          if (auto message = move_selected(view, studio, c.delta, c.replace))
            studio->set_status("Could not move the keys: " + *message, true);
        } else if constexpr (std::is_same_v<T, C::Copy>) {
          // The result is assigned before it is tested, so copying with nothing to copy also
          // empties the previous clip.
          view.clip = copy_selected(view, studio);
          if (!view.clip) studio->set_status("Select keys to copy", true);
        } else if constexpr (std::is_same_v<T, C::Paste>) {
          if (auto message = paste(view, studio, c.replace))
            studio->set_status("Could not paste: " + *message, true);
        } else if constexpr (std::is_same_v<T, C::Interpolation>) {
          if (set_interpolation(view, studio, c.interpolation) == 0)
            studio->set_status("Select keys with a curve to change their interpolation", true);
        } else if constexpr (std::is_same_v<T, C::Diamond>) {
          diamond(studio, view.frame(), c.targets);
        } else if constexpr (std::is_same_v<T, C::GoToKeyOf>) {
          const auto track = with_theme(studio, c.owner, c.address);
          if (!track) return;
          const auto frames = track->frames();
          // The set puts the frames in ascending order for the search from the playhead. If no key
          // lies in the requested direction, the playhead stays put and playback is not stopped.
          if (const auto f = neighbour(std::set<std::uint32_t>(frames.begin(), frames.end()),
                                       view.playhead, c.next)) {
            view.go_to(*f);
            view.stop();
          }
        } else if constexpr (std::is_same_v<T, C::EditBase>) {
          // Only records the target and key in the studio's keyframe state; no property is written
          // here.
          studio->keyframes.base = std::pair{c.target, c.key};
        } else if constexpr (std::is_same_v<T, C::InterpolationAt>) {
          edit_track(studio, c.owner, c.address,
                     [&](kf::Track& t) { return t.set_interpolation(c.frame, c.interpolation); });
        } else if constexpr (std::is_same_v<T, C::InheritAt>) {
          // The final false keeps a refusal off the status line, unlike InterpolationAt, which
          // reports it.
          edit_track(
              studio, c.owner, c.address,
              [&](kf::Track& t) { return t.set_key(c.frame, kf::edit::KeyValue::inherit()); },
              false);
        } else if constexpr (std::is_same_v<T, C::Ask>) {
          answer(studio, c.choice);
        } else if constexpr (std::is_same_v<T, C::DragPreview>) {
          view.preview = preview_move(view, studio, c.delta, false);
          // The delta is kept only alongside a preview, so the two are either both set or both
          // empty. A delta that gives no preview also clears the one from the previous drag step.
          view.drag_delta = view.preview ? std::optional(c.delta) : std::nullopt;
        } else if constexpr (std::is_same_v<T, C::DragCommit>) {
          // Ends the preview before the real move, so a refused move does not leave the dragged
          // keys on show. It uses run_one because the prune check of the surrounding run follows
          // anyway.
          view.preview.reset();
          view.drag_delta.reset();
          run_one(C::MoveSelected{c.delta, c.replace}, view, studio);
        } else if constexpr (std::is_same_v<T, C::DragCancel>) {
          view.preview.reset();
          view.drag_delta.reset();
        }
      },
      command.value);
}

// Reads the pending commands and runs them in order on the active document. If there is no live
// active document, the commands gathered in this call are dropped, not held back.
void apply(ecs::World& world, ecs::Local<ecs::MessageCursor<KeyframeCommand>> cursor) {
  // Commands are copied out first, so the queue is no longer being read when running them changes
  // the world's state.
  std::vector<KeyframeCommand> seen;
  if (auto* queue = world.messages<KeyframeCommand>())
    cursor->read(*queue, [&](const KeyframeCommand& c) { seen.push_back(c); });
  if (seen.empty()) return;
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  for (const auto& command : seen) {
    // View and studio are looked up afresh for each command instead of being held across the loop.
    // If either has gone, the remaining commands are dropped.
    auto view = world.resource_mut<KeyframeView>();
    auto studio = world.get_mut<state::Studio>(*entity);
    if (!view || !studio) return;
    run(command, view->get(), studio->get());
  }
}

}  // namespace tessarine::keyframes::commands
