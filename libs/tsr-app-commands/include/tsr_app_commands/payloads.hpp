// The small values commands carry to name what they act on: the scope and
// target of an effect stack command, grid and merge edits, alignments,
// script operations and owners, comment actions, table cells, the interface
// appearance, window tab commands, insert kinds and image targets. All are
// trivially copyable; names of shapes, charts and property keys point at
// fixed texts of the program, never at owned text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tsr_document_session/session.hpp"
#include "tsr_model/props.hpp"

namespace tsr_app_commands::command {

enum class EffectScope : std::uint8_t { Element, Slide, Group, Deck };
// "el", "sl", "gr", "dk".
std::string_view id(EffectScope scope);
std::optional<EffectScope> effect_scope_from_id(std::string_view text);

// Resolving a scope: the selected element, the selected slide, the group of
// the selected element (groups are addressed by element id) or the deck.
std::optional<tsr_model::props::Owner> resolve(EffectScope scope,
                                               const tsr_document_session::SessionState& session);
std::optional<tsr_model::props::Owner> resolve_in(EffectScope scope,
                                                  const tsr_document_session::SessionState& session,
                                                  const tsr_document_session::Selection& selection);

// Whatever the selection is when the command runs, or an owner fixed in one
// session when the command was made.
struct EffectTarget {
  enum Kind : std::uint8_t { Current, Bound };
  Kind kind = Current;
  EffectScope scope = EffectScope::Element;  // Current
  tsr_document_session::SessionId session;   // Bound
  tsr_model::props::Owner owner;             // Bound

  static EffectTarget current(EffectScope scope) { return {Current, scope, {}, {}}; }
  static EffectTarget bound(tsr_document_session::SessionId session,
                            tsr_model::props::Owner owner) {
    return {Bound, EffectScope::Element, session, owner};
  }
  // A bound target of another session, or whose owner is gone from the
  // session's derived deck, resolves to nothing.
  std::optional<tsr_model::props::Owner> resolve(
      const tsr_document_session::SessionState& session) const;
  friend bool operator==(const EffectTarget&, const EffectTarget&) = default;
};

enum class EffectOperation : std::uint8_t { Duplicate, SavePreset, ReplaceNtsc, Reset, Remove };
// "dup", "preset", "ntsc", "reset", "remove".
std::string_view id(EffectOperation operation);
std::optional<EffectOperation> effect_operation_from_id(std::string_view text);

enum class GridEdit : std::uint8_t { AddRow, RemoveRow, AddColumn, RemoveColumn };
// "add-row", "remove-row", "add-column", "remove-column".
std::string_view id(GridEdit edit);
std::optional<GridEdit> grid_edit_from_id(std::string_view text);
// The wording when the grid is a chart's data: rows are categories, columns
// series ("Add Category", ...).
std::string_view chart_title(GridEdit edit);

enum class BlockAlign : std::uint8_t { Left, Center, Right };
std::string_view id(BlockAlign align);     // "left", "center", "right"
std::string_view title(BlockAlign align);  // "Left", "Center", "Right"
std::optional<BlockAlign> block_align_decode(std::string_view text);

enum class ScriptOp : std::uint8_t { Open, Remove, SaveToLibrary, Detach };
std::string_view id(ScriptOp op);  // "open", "remove", "save-to-library", "detach"
std::optional<ScriptOp> script_op_decode(std::string_view text);

// The shape names and chart kinds an insert may name, in offered order.
std::span<const std::string_view> shape_names();
std::span<const std::string_view> chart_kinds();

struct InsertKind {
  enum Kind : std::uint8_t {
    Heading,
    Paragraph,
    List,
    Quote,
    Code,
    Table,
    Image,
    Video,
    Window,
    Screen,
    Webcam,
    Webpage,
    Model,
    Shape,
    Chart,
  };
  Kind kind = Heading;
  // Shape: an entry of `shape_names()`; Chart: an entry of `chart_kinds()`.
  // Both point into those tables, so the value owns no text.
  const char* name = nullptr;

  InsertKind() = default;
  constexpr InsertKind(Kind k) : kind(k) {}  // NOLINT: a plain kind reads best as itself
  // Nothing for a name outside the tables.
  static std::optional<InsertKind> shape(std::string_view name);
  static std::optional<InsertKind> chart(std::string_view name);
  std::string_view name_text() const { return name ? std::string_view(name) : std::string_view(); }

  friend bool operator==(const InsertKind& a, const InsertKind& b) {
    return a.kind == b.kind && a.name_text() == b.name_text();
  }
};
// The plain kinds by their word ("heading" … "model"), "shape" as the
// rectangle and "chart" as the bar chart.
std::optional<InsertKind> insert_kind_from_id(std::string_view text);

// Where a chosen picture goes.
struct ImageFor {
  enum Kind : std::uint8_t { Block, Caret, Inline, Background, Surface };
  Kind kind = Block;
  tsr_document_session::SessionId session;  // Surface
  std::uint64_t owner = 0;                  // Surface
  const char* key = nullptr;                // Surface: a fixed property-key text

  // A surface image of one owner in one session; `key` must be a text of
  // the program's own (a literal), never a borrowed buffer.
  static ImageFor surface(tsr_document_session::SessionId session, std::uint64_t owner, const char* key) {
    return {Surface, session, owner, key};
  }

  std::string_view key_text() const { return key ? std::string_view(key) : std::string_view(); }
  friend bool operator==(const ImageFor& a, const ImageFor& b) {
    return a.kind == b.kind && a.session == b.session && a.owner == b.owner &&
           a.key_text() == b.key_text();
  }
};
// "caret", "inline", "background".
std::optional<ImageFor> image_for_from_id(std::string_view text);

std::ostream& operator<<(std::ostream& os, EffectScope scope);
std::ostream& operator<<(std::ostream& os, const EffectTarget& target);
std::ostream& operator<<(std::ostream& os, EffectOperation operation);
std::ostream& operator<<(std::ostream& os, GridEdit edit);
std::ostream& operator<<(std::ostream& os, BlockAlign align);
std::ostream& operator<<(std::ostream& os, ScriptOp op);
std::ostream& operator<<(std::ostream& os, const InsertKind& kind);
std::ostream& operator<<(std::ostream& os, const ImageFor& target);

}  // namespace tsr_app_commands::command

namespace tsr_app_commands::payloads {

// A request on comments: the payload of the `Comment` command and a message
// of its own.
struct CommentAction {
  enum class Kind : std::uint8_t {
    Add,
    AddAtContext,
    PlaceOnPreview,
    ToggleSidebar,
    Open,
    Resolve,
    Reopen,
    Remove,
    Close,
    Submit,
    ShowResolved,
    Mentions,
  };
  static constexpr std::string_view ecs_type_name = "tsr_app_commands::payloads::CommentAction";

  Kind kind = Kind::Add;
  std::uint64_t comment = 0;  // Open, Resolve, Reopen, Remove

  CommentAction() = default;
  // A plain action; the comment id stays 0.
  constexpr CommentAction(Kind k) : kind(k) {}  // NOLINT: a plain action reads best as its kind
  // The actions on one comment.
  static constexpr CommentAction Open(std::uint64_t id) { return {Kind::Open, id}; }
  static constexpr CommentAction Resolve(std::uint64_t id) { return {Kind::Resolve, id}; }
  static constexpr CommentAction Reopen(std::uint64_t id) { return {Kind::Reopen, id}; }
  static constexpr CommentAction Remove(std::uint64_t id) { return {Kind::Remove, id}; }

  std::string debug() const;
  friend bool operator==(const CommentAction&, const CommentAction&) = default;

 private:
  constexpr CommentAction(Kind k, std::uint64_t id) : kind(k), comment(id) {}
};
std::ostream& operator<<(std::ostream& os, const CommentAction& action);

struct TableCellTarget {
  std::uint64_t block_id = 0;
  std::uint64_t embed_id = 0;
  std::size_t row = 0;
  std::size_t col = 0;
  friend bool operator==(const TableCellTarget&, const TableCellTarget&) = default;
};

enum class MergeEdit : std::uint8_t { Right, Down, Unmerge };

enum class Appearance : std::uint8_t { Light, Dark, Auto };
std::string_view id(Appearance appearance);     // "light", "dark", "auto"
std::string_view title(Appearance appearance);  // "Light", "Dark", "System Setting"
// "dark" and "auto"; every other text is `Light`, so an unreadable stored
// value falls back to it.
Appearance appearance_from_id(std::string_view text);
// Exactly one of the three ids (the command decoder refuses other words).
std::optional<Appearance> appearance_decode(std::string_view text);

enum class TabCommand : std::uint8_t { Previous, Next, MoveToNewWindow, MergeAll };
std::string_view id(TabCommand command);  // "previous", "next", "move-to-new-window", "merge-all"
std::optional<TabCommand> tab_command_decode(std::string_view text);

// "deck", "slide-12", "element-7".
std::string script_owner_id(const tsr_model::props::Owner& owner);
// The inverse; the number may start with "+", nothing else is accepted.
std::optional<tsr_model::props::Owner> decode_script_owner(std::string_view text);

std::ostream& operator<<(std::ostream& os, const TableCellTarget& cell);
std::ostream& operator<<(std::ostream& os, MergeEdit edit);
std::ostream& operator<<(std::ostream& os, Appearance appearance);
std::ostream& operator<<(std::ostream& os, TabCommand command);

}  // namespace tsr_app_commands::payloads
