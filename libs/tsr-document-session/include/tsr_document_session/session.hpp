// The editor session of one open document: its property store, the slides
// and elements derived from its blocks, the current slide, the selection,
// the status line, the document's path and the presenter-view choice. Its
// queries never fail: an index or id that is out of date yields nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_document_session/keyframes/context.hpp"
#include "tsr_document_session/keyframes/sampled.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/props.hpp"

namespace tsr_document_session {

// A session's identity for the life of the process.
struct SessionId {
  std::uint64_t value = 0;
  // The next id from the process-wide counter (from 1); an error once the
  // counter would pass 2^64 - 2: "document session IDs exhausted".
  static std::expected<SessionId, std::string> fresh();
  // "SessionId(7)".
  std::string debug() const;
  friend bool operator==(const SessionId&, const SessionId&) = default;
  friend auto operator<=>(const SessionId&, const SessionId&) = default;
};
inline constexpr std::string_view kSessionIdsExhausted = "document session IDs exhausted";

namespace detail {
// Moves the id counter (tests of exhaustion).
void set_next_session_id(std::uint64_t next);
}  // namespace detail

// A property undo group that undoes and redoes with a block-editor step.
struct UndoLink {
  std::uint64_t step = 0;
  std::uint64_t group = 0;
  friend bool operator==(const UndoLink&, const UndoLink&) = default;
};

// The picture the editor's caret or text selection holds.
struct MediaSelection {
  std::string source;
  std::size_t block = 0;
  std::uint64_t embed = 0;
  bool inline_ = false;
  friend bool operator==(const MediaSelection&, const MediaSelection&) = default;
};

// The state a save covered: editor revision and property revision.
struct SavedMarker {
  std::uint64_t editor_revision = 0;
  std::uint64_t props_revision = 0;
  friend bool operator==(const SavedMarker&, const SavedMarker&) = default;
};

enum class Presenter : std::uint8_t { Off, On, Auto };

// The inspector's two panes: ids "element" and "slide".
enum class Pane : std::uint8_t { Element, Slide };
std::string_view id(Pane pane);
// "slide" and "element"; nothing for any other text.
std::optional<Pane> pane_from_id(std::string_view text);

// The inspector's sub-tabs for elements and groups.
enum class SubTab : std::uint8_t { Style, Arrange, Animate };
std::string_view id(SubTab tab);
// "arrange" and "animate"; `Style` for every other text.
SubTab subtab_from_id(std::string_view text);

// The selection as edits see it.
struct Selection {
  std::optional<std::uint64_t> slide;
  std::optional<std::uint64_t> element;
  std::optional<std::uint64_t> group;
  // "Selection { slide: …, element: …, group: … }".
  std::string debug() const;
  friend bool operator==(const Selection&, const Selection&) = default;
};

// Makes automatic presenter view ignore how many displays there are; set
// once for automated runs, never cleared.
void ignore_displays();
bool displays_ignored();

// The live preview of a highlighted choice: the whole property store with
// the choice applied, what it was made for, and the document's property
// revision it was made at.
struct FxPreview {
  tsr_model::props::Props store;
  tsr_model::props::Target target;
  std::string key;
  std::string value;
  std::uint64_t revision = 0;
};

inline constexpr std::uint64_t kNeverDerived = std::numeric_limits<std::uint64_t>::max();

struct SessionState {
  using Instant = std::chrono::steady_clock::time_point;

  tsr_model::props::Props props;
  std::optional<std::uint64_t> element;
  std::optional<std::uint64_t> entered_group;
  tsr_model::deck::Deck deck;
  std::uint64_t derived_revision = kNeverDerived;
  tsr_model::file::Assets assets;
  std::vector<std::uint64_t> picked;
  std::vector<std::uint64_t> layer_selection;
  std::optional<std::uint64_t> selected_group;
  std::optional<MediaSelection> media_selection;
  std::optional<SavedMarker> saved;
  std::string status;
  bool status_error = false;
  std::optional<Instant> status_at;
  // The last edit of any kind, and the last of the text and of the
  // properties apart: Undo takes the newer of the two histories first.
  std::optional<Instant> edited_at;
  std::optional<Instant> text_edited_at;
  std::optional<Instant> props_edited_at;
  std::vector<UndoLink> undo_links;
  std::optional<std::filesystem::path> path;
  SessionId id;
  std::size_t current = 0;
  std::uint8_t slide_tab = 1;  // 0 style, 1 layout, 2 animate
  bool inspector_slide = false;  // the inspector shows the slide pane
  bool editor_focus = false;     // the keyboard is in the text editor
  Presenter presenter = Presenter::Auto;
  // The highlighted choice's live preview; `preview_version` advances each
  // time one is set or dropped.
  std::optional<FxPreview> fx_preview;
  std::uint64_t preview_version = 0;

  // A session over the store with a fresh id; fails only when ids ran out.
  static std::expected<SessionState, std::string> create(tsr_model::props::Props props);

  // The file name of `path`, else "Untitled".
  std::string name() const;
  // The file stem of `path`; else the first slide's title unless it is
  // empty or "Empty slide"; else "Untitled".
  std::string title() const;

  void set_status(std::string message, bool is_error);

  // The current slide and its elements; nothing past the last slide.
  const tsr_model::deck::Slide* current_slide() const;
  std::vector<std::uint64_t> slide_elements() const;
  const tsr_model::deck::Element* slide_element(std::uint64_t id) const;
  const tsr_model::deck::Element* current_element() const;
  // The ids edits of "the selection" apply to, on the current slide only:
  // the active group's members; else, with several layer rows among which a
  // group, the rows and their members; else the selected element and the
  // picked ones, in the slide's order.
  std::vector<std::uint64_t> selected() const;
  // What the layers list and grouping work on.
  std::vector<std::uint64_t> selected_nodes() const;
  // The entered group, while it contains the selected element.
  std::optional<std::uint64_t> active_group() const;
  // The active group, else the group of the selected element on this slide.
  std::optional<std::uint64_t> current_group() const;
  // A stage hit as the node to select: a group's first member on this
  // slide, an element of this slide itself; else nothing.
  std::optional<std::uint64_t> stage_hit_member(std::uint64_t id) const;
  Selection selection() const;
  // The owner of effects by two-letter code: "el", "gr", "sl", "dk".
  std::optional<tsr_model::props::Owner> fx_owner(std::string_view code) const;

  // The element's effective style value on the current slide.
  std::optional<tsr_model::props::PropValue> element_style_value(std::uint64_t element, std::string_view key) const;
  // "fill.kind"; else "image" for a "fill.image" other than "" and "none".
  std::optional<std::string> fill_kind(std::uint64_t element) const;
  // The "mask" style value as text unless blank; else "none".
  std::string mask_id(std::uint64_t element) const;
  // The element's (or group's) resolved mask on the current slide, in the
  // document's store and in the one drawn (`render_props`).
  std::optional<tsr_model::framing::Mask> mask(std::uint64_t element) const;
  std::optional<tsr_model::framing::Mask> shown_mask(std::uint64_t element) const;

  // Inspector tabs.
  SubTab subtab = SubTab::Style;
  void set_subtab(SubTab tab) { subtab = tab; }
  // The slide pane's tab by `slide_tab`; with an active group "group",
  // "group-arrange" or "group-animate"; else by `subtab`.
  std::string_view inspector_tab_id(bool slide_pane) const;

  // Where a caret at a block lies: its slide and element.
  tsr_model::deck::Located locate_caret(std::size_t block, bool before_first_break_flag) const;
  bool before_first_break(std::size_t block, bool flag) const;

  // The keyframe timeline's state; the timeline keeps it up to date.
  keyframes::Context keyframes;

  // Property edits. Keyframe routing takes them first; what it does not take
  // goes to the store as base values, stamping the edit time when something
  // changed. True when something was written (keys or values).
  bool set_prop(const tsr_model::props::Target& target, std::string_view key,
                std::optional<tsr_model::props::PropValue> value);
  using PropEdit = tsr_document_session::PropEdit;
  bool set_props(std::vector<PropEdit> edits);
  bool set_prop_base(const tsr_model::props::Target& target, std::string_view key,
                     std::optional<tsr_model::props::PropValue> value);
  void props_edited() { edited_at = props_edited_at = std::chrono::steady_clock::now(); }
  void text_edited() { edited_at = text_edited_at = std::chrono::steady_clock::now(); }
  // Puts back a property store copied earlier (Project Settings' Cancel).
  // A save marker that covered `revision`, the copy's revision when it was
  // taken, moves to the restored store's revision, so a document saved in
  // that state is clean again; the property edit time becomes `time`.
  void restore_project_props(tsr_model::props::Props snapshot, std::uint64_t revision,
                             std::optional<Instant> time);
  // Whether Undo and Redo try the text history before the property store:
  // the newer of the two, the text when only it or neither has a time.
  bool text_history_first() const;

  // Live preview of a highlighted choice: "make-3d" turns Make 3D on for an
  // element that supports it, any other value is an effect choice previewed
  // on the target's owner. The same preview asked again while the
  // properties have not moved changes nothing.
  void set_preview(std::string_view key, const tsr_model::props::Target& target, std::string_view value);
  void clear_preview();
  // The keyframe timeline's values at its playhead, while its dock is open
  // on a slide with something to play.
  std::optional<keyframes::Sampled> sampled;
  // The store to draw with: the live preview's, else the keyframe sample,
  // else the document's.
  const tsr_model::props::Props& render_props() const {
    return fx_preview ? fx_preview->store : sampled ? sampled->store : props;
  }

  // Automatic: more than one display and displays not ignored.
  bool presenter_on(std::size_t display_count) const;

  // The current slide's group member ids; empty without a current slide.
  std::vector<std::uint64_t> layer_members() const;

  // Code walkthrough editing, kept by the code steps editor: the block in
  // step-editing mode, the arrow waiting for its destination (element,
  // mark), the intermediate state the editor shows (element, state), the
  // label typed on the stage, the mark picked in the inspector (with the
  // wish to scroll to it) and the replacement text for earlier steps.
  std::optional<std::uint64_t> code_editing;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_connect;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_view;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_label;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> code_selected_mark;
  bool code_mark_reveal = false;
  std::optional<std::pair<std::uint64_t, std::optional<std::string>>> code_replace;

  // A session with a given id (`create` takes a fresh one).
  SessionState(tsr_model::props::Props store, SessionId session) : props(std::move(store)), id(session) {}
};

}  // namespace tsr_document_session
