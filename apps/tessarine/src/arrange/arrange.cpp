// The arrange commands: what moves, the undo grouping and the status line.
#include "tessarine/arrange.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"

namespace tessarine::arrange {

namespace {

namespace doc = tsr_document_session::document;
namespace ar = tsr_model::arrange;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::string count_text(std::size_t n) {
  return n == 1 ? std::string("1 element") : std::to_string(n) + " elements";
}

// std::tolower is defined only for values an unsigned char can hold, hence the lambda's parameter
// type: a plain char may be negative for a non-ASCII byte.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Passed around as an optional: an empty one leaves the session's status line as it was, and say()
// builds a filled one.
struct Status {
  std::string text;
  bool error = false;
};
std::optional<Status> say(std::string text, bool error = false) {
  return Status{std::move(text), error};
}

// The nodes a lock or hide works on.
std::vector<std::uint64_t> nodes_of(const tsr_document_session::SessionState& session,
                                    std::optional<std::uint64_t> node) {
  // An explicit node wins over the selection, so a command aimed at one node leaves the selected
  // ones alone.
  if (node) return {*node};
  return session.selected();
}

// Toggles a flag over the nodes: `on` tells a node's own state, `blocked`
// whether an enclosing group stops it, `write` sets or clears it.
template <class On, class Blocked, class Write>
std::optional<bool> toggle(tsr_document_session::SessionState& session,
                           std::optional<std::uint64_t> node, On on, Blocked blocked, Write write) {
  const auto nodes = nodes_of(session, node);
  // An empty result means that nothing was written, and handle() then shows no status.
  if (nodes.empty()) return std::nullopt;
  // This pass finishes before the first write, so one node inside a blocking group stops the whole
  // toggle instead of leaving it half applied.
  for (const std::uint64_t id : nodes)
    for (const std::uint64_t group : tsr_model::groups::ancestors(session.props, id))
      if (blocked(group)) return std::nullopt;
  // A mixed set goes on first: with {on, off} one node is off, so next is true and both end up on.
  // A second toggle finds {on, on} and clears both.
  const bool next = std::any_of(nodes.begin(), nodes.end(), [&](std::uint64_t id) { return !on(id); });
  // The group makes the writes one undo step, however many nodes there are.
  session.props.begin_group();
  for (const std::uint64_t id : nodes) write(id, next);
  session.props.end_group();
  session.props_edited();
  return next;
}

// The copied style's matte element: "mask.element" written as a decimal.
std::optional<std::uint64_t> matte_of(const ar::Style& style) {
  // The first "mask.element" entry decides. An empty result covers both a style without a matte
  // and a value that is not a plain id; paste_style() then skips its matte check.
  for (const auto& [key, value] : style.props) {
    if (key != "mask.element") continue;
    if (!value.is_text()) return std::nullopt;
    std::string_view digits = value.as_str().value_or("");
    // One leading plus is dropped because from_chars does not accept it: "+12" gives 12, while
    // "++12", "-3" and "12a" fail the digit test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // With only digits left, the failure to expect is a number too large for 64 bits, which
    // from_chars reports as an error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
  }
  return std::nullopt;
}

// A matte refers to another element by id, so a style that carries one is tied to the slide it was
// copied on. The checks cover the whole selection before anything is written: one element that
// cannot take the matte refuses the paste for all.
std::optional<Status> paste_style(StyleClipboard& clipboard, state::Studio& studio) {
  auto& session = studio.session();
  if (!clipboard.style) return say("No style copied yet (Edit \u203a Copy Style)");
  const auto ids = session.selected();
  if (ids.empty()) return std::nullopt;
  if (const auto matte = matte_of(*clipboard.style)) {
    const auto* slide = session.current_slide();
    // The key 0 is a filler: without a current slide the pair is not compared.
    const std::pair<std::uint64_t, std::uint64_t> here{session.id.value, slide ? slide->key : 0};
    // Without a current slide, a style copied on one is refused. With a slide, the source must be
    // this very session and slide (an empty source differs from any pair), the matte must still be
    // found there, and valid_matte must hold for each selected element.
    const bool refused =
        slide == nullptr ? clipboard.source.has_value()
                         : (clipboard.source != here || session.slide_element(*matte) == nullptr ||
                            std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
                              return !tsr_model::framing::valid_matte(session.props, id, *matte);
                            }));
    if (refused) return say("The copied matte is unavailable for this selection", true);
  }
  ar::paste_style(session.props, *clipboard.style, ids);
  session.props_edited();
  return say("Pasted the style onto " + count_text(ids.size()));
}

// These two need the element frames in the slide map, so handle() defers them while it has no map.
bool needs_map(const Command& c) {
  return c.kind() == Kind::AlignElements || c.kind() == Kind::Distribute;
}

}  // namespace

// Pairs each element that may move with its rectangle, given as low x, low y, high x, high y.
// Groups, locked elements and elements without a map entry are left out, so the result can be
// empty even with a selection. align() and distribute() keep this order in their rectangles, and
// shift() relies on it.
MoveSet movable(const tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map) {
  MoveSet out;
  for (const std::uint64_t id :
       tsr_model::groups::move_targets(session.props, session.layer_members(), session.selected())) {
    if (tsr_model::groups::is_group(id) || ar::is_locked(session.props, id)) continue;
    const auto* entry = map.element(id);
    if (entry == nullptr) continue;
    const auto [low, high] = stage::bounds(entry->frame);
    out.emplace_back(id, ar::Rect{low.x, low.y, high.x, high.y});
  }
  return out;
}

// offsets[i] belongs to set[i]; surplus entries on either side are ignored. The result counts the
// elements written, not those looked at.
std::size_t shift(tsr_document_session::SessionState& session, const MoveSet& set,
                  const std::vector<ar::Offset>& offsets) {
  std::vector<std::pair<std::uint64_t, ar::Offset>> moves;
  for (std::size_t i = 0; i < set.size() && i < offsets.size(); ++i) {
    const auto [dx, dy] = offsets[i];
    // Offsets shorter than half a unit are dropped: (0.3, 0.3) has length 0.42 and is skipped,
    // (0.4, 0.4) has 0.57 and is kept.
    if (std::hypot(dx, dy) >= 0.5f) moves.emplace_back(set[i].first, offsets[i]);
  }
  // Returning before begin_group means that a move with no effect opens no undo group.
  if (moves.empty()) return 0;
  session.props.begin_group();
  for (const auto& [id, offset] : moves)
    stage::write_offset(session, id, stage::el_num(session, id, "x", 0) + offset.first,
                        stage::el_num(session, id, "y", 0) + offset.second);
  session.props.end_group();
  return moves.size();
}

// A default Moved tells handle() that nothing could be moved. That differs from done with a count
// of 0, where everything was already in place.
Moved align(tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map,
            ar::Align alignment) {
  const MoveSet set = movable(session, map);
  if (set.empty()) return {};
  std::vector<ar::Rect> rects;
  for (const auto& [id, rect] : set) rects.push_back(rect);
  // A single element aligns to the full 1920 by 1080 area, since its own bounds would give it
  // nowhere to go. Several align to their common bounds: x ranges 100 to 200 and 300 to 500 give a
  // target from 100 to 500. The empty set has returned above, so there are rectangles to unite.
  const ar::Rect target = set.size() == 1 ? ar::Rect{0, 0, 1920, 1080} : *ar::union_(rects);
  return {true, shift(session, set, ar::align(rects, alignment, target))};
}

Moved distribute(tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map,
                 ar::Axis axis) {
  const MoveSet set = movable(session, map);
  // The count is taken after movable() has filtered the selection, so three selected elements with
  // one locked are too few.
  if (set.size() < 3) return {};
  std::vector<ar::Rect> rects;
  for (const auto& [id, rect] : set) rects.push_back(rect);
  return {true, shift(session, set, ar::distribute(rects, axis))};
}

// Moves the selected nodes among their siblings. Returns false, with no property written, when
// nothing is selected, the nodes have different parents, one of them is locked, or the new order
// equals the old.
bool restack(tsr_document_session::SessionState& session, ar::ZMove move) {
  const auto selected = session.selected();
  if (selected.empty()) return false;
  const auto members = session.layer_members();
  tsr_model::groups::Tree tree(session.props, members);
  const auto nodes = tree.normalize(session.props, selected);
  if (nodes.empty()) return false;
  const auto parent = tree.parent_of(nodes.front());
  for (const std::uint64_t id : nodes)
    if (tree.parent_of(id) != parent || ar::is_locked(session.props, id)) return false;
  const auto order = tree.children(parent);
  const auto next = ar::restack(order, nodes, move);
  if (next == order) return false;
  // The stored order is that of the leaves of the whole tree, so the new child list goes into the
  // tree first and the flattened tree is written from there.
  tree.set_order(parent, next);
  (void)ar::write_order(session.props, members, tree.leaves(std::nullopt));
  session.props_edited();
  return true;
}

// Unlocking removes the property instead of storing false. The node's own flag decides the
// direction, while the enclosing groups are tested with is_locked, so a node in a locked group
// cannot be toggled by itself.
std::optional<bool> toggle_lock(tsr_document_session::SessionState& session,
                                std::optional<std::uint64_t> node) {
  return toggle(
      session, node,
      [&](std::uint64_t id) { return session.props.get(Target::element(id), "locked") == PropValue::boolean(true); },
      [&](std::uint64_t group) { return ar::is_locked(session.props, group); },
      [&](std::uint64_t id, bool lock) {
        (void)session.props.set(Target::element(id), "locked",
                                lock ? std::optional(PropValue::boolean(true)) : std::nullopt);
      });
}

// Follows the same pattern as toggle_lock: "hidden" is stored to hide, and the property is removed
// to show again. A node inside a group that is not visible stays as it is.
std::optional<bool> toggle_hidden(tsr_document_session::SessionState& session,
                                  std::optional<std::uint64_t> node) {
  return toggle(
      session, node, [&](std::uint64_t id) { return ar::visibility(session.props, id) == "hidden"; },
      [&](std::uint64_t group) { return !ar::is_visible(session.props, group); },
      [&](std::uint64_t id, bool hide) {
        (void)session.props.set(Target::element(id), "visibility",
                                hide ? std::optional(PropValue::text("hidden")) : std::nullopt);
      });
}

// Runs the arrange commands on the front document, deferred ones before new messages. The cursor
// is read even when no document is in front, so commands sent meanwhile are used up and do not run
// later on another document.
void handle(ecs::World& world, ecs::Local<HandleState> state) {
  std::vector<Deferred> commands;
  const auto entity = doc::active_document_entity(world);
  const auto* front = entity ? world.get<state::Studio>(*entity) : nullptr;
  const std::uint64_t session_id = front != nullptr ? (*front)->id.value : 0;
  // A deferred command survives only while its own session is in front. Clearing the list drops
  // the others, so a retry cannot land in a document the user has switched to.
  for (auto& d : state->pending)
    if (d.session == session_id) commands.push_back(std::move(d));
  state->pending.clear();
  if (auto* queue = world.messages<Command>())
    state->cursor.read(*queue, [&](const Command& c) { commands.push_back({c, 0, session_id}); });
  if (commands.empty() || front == nullptr) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  if (!studio_mut || !document) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  for (const auto& d : commands) {
    const Command& c = d.command;
    if (chrome != nullptr && chrome->covers(c)) continue;
    // Change detection is bypassed here and set_changed() is called at the end of the loop body,
    // so a command that is deferred or not handled here does not mark the studio as changed.
    state::Studio& studio = studio_mut->bypass_change_detection();
    auto& session = studio.session();
    const auto* engine = world.get_resource<engine::Engine>();
    const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(studio) : nullptr;
    // attempts counts the deferrals: values 0 to 3 wait once more, and the fifth try runs with the
    // empty map below. The wake asks for more frames so that the pending command is taken up again
    // soon.
    if (needs_map(c) && map == nullptr && d.attempts < 4) {
      state->pending.push_back({c, static_cast<std::uint8_t>(d.attempts + 1), session_id});
      if (auto* wake = world.get_resource<tsr_design::wake::Wake>()) wake->frames(2);
      continue;
    }
    const tsr_deck::SlideMap empty;
    const tsr_deck::SlideMap& shown = map != nullptr ? *map : empty;
    std::optional<Status> status;
    switch (c.kind()) {
      case Kind::SelectAll: {
        const auto* stage = world.get_resource<stage::Stage>();
        const auto* focus = world.get_resource<ui::InputFocus>();
        // The selection is left alone unless the stage has the focus and neither the editor nor
        // another input holds it.
        if (stage == nullptr || !stage->focused || session.editor_focus ||
            (focus != nullptr && focus->get().has_value()))
          break;
        std::vector<std::uint64_t> ids;
        for (const std::uint64_t id : session.slide_elements())
          if (!ar::is_locked(session.props, id)) ids.push_back(id);
        if (ids.empty()) break;
        stage::select_ids(studio, document->bypass_change_detection().editor, ids);
        status = say("Selected " + count_text(ids.size()));
        break;
      }
      case Kind::AlignElements: {
        const auto* a = c.get<ar::Align>();
        if (a == nullptr) break;
        const Moved m = align(session, shown, *a);
        const std::string title = lower(ar::title(*a));
        status = !m.done ? say("Select an element to align it (a locked one stays where it is)")
                 : m.moved > 0 ? say("Aligned " + count_text(m.moved) + " " + title)
                               : say("Already aligned: " + title);
        break;
      }
      case Kind::Distribute: {
        const auto* axis = c.get<ar::Axis>();
        if (axis == nullptr) break;
        const Moved m = distribute(session, shown, *axis);
        status = m.done ? say("Distributed the selection " + std::string(ar::id(*axis)) + "ly")
                        : say("Select three or more elements to distribute them");
        break;
      }
      case Kind::Order: {
        const auto* move = c.get<ar::ZMove>();
        if (move == nullptr || session.selected().empty()) break;
        // Indexed by the enumerator's value, so the texts must stay in the order of ZMove.
        static constexpr const char* kDone[] = {"Brought forward", "Sent backward",
                                                "Brought to the front", "Sent to the back"};
        const bool front = *move == ar::ZMove::Forward || *move == ar::ZMove::Front;
        status = restack(session, *move) ? say(kDone[static_cast<int>(*move)])
                                         : say(front ? "Already at the front" : "Already at the back");
        break;
      }
      case Kind::Lock:
      case Kind::Hide: {
        const auto* target = c.get<tsr_app_commands::command::payload::ElementId>();
        // A missing payload and a payload without an id both mean the current selection.
        const std::optional<std::uint64_t> node = target != nullptr ? target->id : std::nullopt;
        if (c.kind() == Kind::Lock) {
          if (const auto locked = toggle_lock(session, node))
            status = say(*locked ? "Locked: the element stays where it is on the stage" : "Unlocked");
        } else if (const auto hidden = toggle_hidden(session, node)) {
          status = say(*hidden ? "Hidden while presenting (a ghost while editing)" : "Shown");
        }
        break;
      }
      case Kind::SelectElement: {
        const auto* id = c.get<tsr_app_commands::command::payload::Id>();
        if (id == nullptr) break;
        const std::uint64_t only[] = {id->id};
        tsr_blocks::Editor& editor = document->bypass_change_detection().editor;
        const bool done = tsr_model::groups::is_group(id->id)
                              ? studio.select_layer_rows(editor, only)
                              : studio.select_elements_in_editor(editor, only);
        // When the selection call fails, the focus stays where it was.
        if (!done) break;
        session.editor_focus = false;
        // Clearing the input focus and focusing the stage meets the conditions that SelectAll
        // tests above. Both are read first, so they are written only when there is something to
        // change.
        if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().get())
          (*focus)->clear();
        if (auto stage = world.resource_mut<stage::Stage>(); stage && !stage->read().focused)
          (*stage)->focused = true;
        break;
      }
      case Kind::CopyStyle: {
        // An active group takes precedence over the single element.
        const auto node = session.active_group() ? session.active_group() : session.element;
        if (!node) break;
        auto& clipboard = world.init_resource<StyleClipboard>();
        clipboard.style = ar::copy_style(session.props, *node);
        const auto* slide = session.current_slide();
        // The old source goes first, so a style copied without a current slide carries none;
        // paste_style() tells the two cases apart by this.
        clipboard.source.reset();
        if (slide != nullptr) clipboard.source = std::pair{session.id.value, slide->key};
        status = say("Copied the style");
        break;
      }
      case Kind::PasteStyle:
        status = paste_style(world.init_resource<StyleClipboard>(), studio);
        break;
      case Kind::ToggleSnap:
        // The central dispatcher flipped the switch already.
        status = say(chrome != nullptr && !chrome->snap ? "Snapping off" : "Snapping on");
        break;
      case Kind::ClearGuides: {
        // Clearing both axes in one group lets a single undo bring all guides back.
        session.props.begin_group();
        (void)ar::set_guides(session.props, ar::Axis::Vertical, {});
        (void)ar::set_guides(session.props, ar::Axis::Horizontal, {});
        session.props.end_group();
        session.props_edited();
        status = say("Removed the guides");
        break;
      }
      default:
        continue;
    }
    if (status) session.set_status(status->text, status->error);
    studio_mut->set_changed();
  }
}

void ArrangePlugin::build(ecs::App& app) {
  app.init_resource<StyleClipboard>();
  // The ToggleSnap case reports chrome->snap as it finds it, so this system has to run after the
  // one that flips the switch.
  app.add_systems(ecs::Update, ecs::system("tessarine::arrange::handle", &handle)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                                   .after("tessarine::actions::handle_actions"));
}

}  // namespace tessarine::arrange
