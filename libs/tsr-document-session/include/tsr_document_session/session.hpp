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
#include <vector>

#include "tsr_model/deck.hpp"
#include "tsr_model/file.hpp"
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

// Makes automatic presenter view ignore how many displays there are; set
// once for automated runs, never cleared.
void ignore_displays();
bool displays_ignored();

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
  std::optional<Instant> edited_at;
  std::vector<UndoLink> undo_links;
  std::optional<std::filesystem::path> path;
  SessionId id;
  std::size_t current = 0;
  std::uint8_t slide_tab = 1;  // 0 style, 1 layout, 2 animate
  Presenter presenter = Presenter::Auto;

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
  // The selected element and the picked ones, in the slide's order.
  std::vector<std::uint64_t> selected() const;

  // Where a caret at a block lies: its slide and element.
  tsr_model::deck::Located locate_caret(std::size_t block, bool before_first_break_flag) const;
  bool before_first_break(std::size_t block, bool flag) const;

  // Property edits. Keyframe routing does not exist yet: both go straight
  // to the store, stamping the edit time when something changed.
  bool set_prop(const tsr_model::props::Target& target, std::string_view key,
                std::optional<tsr_model::props::PropValue> value);
  struct PropEdit {
    tsr_model::props::Target target;
    std::string key;
    std::optional<tsr_model::props::PropValue> value;
  };
  bool set_props(std::vector<PropEdit> edits);
  bool set_prop_base(const tsr_model::props::Target& target, std::string_view key,
                     std::optional<tsr_model::props::PropValue> value);
  void props_edited() { edited_at = std::chrono::steady_clock::now(); }

  // Automatic: more than one display and displays not ignored.
  bool presenter_on(std::size_t display_count) const;

  // The current slide's group member ids; empty without a current slide.
  std::vector<std::uint64_t> layer_members() const;

  // A session with a given id (`create` takes a fresh one).
  SessionState(tsr_model::props::Props store, SessionId session) : props(std::move(store)), id(session) {}
};

}  // namespace tsr_document_session
