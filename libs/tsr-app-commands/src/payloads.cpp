/*
 * Translates between the short words used in command identifiers and the enums and small structs
 * that commands carry, and turns effect scopes into the owner an effect acts on. Most conversions
 * share one constant table per enum, searched by word to decode and by value to encode, so both
 * directions stay in step. Scopes are resolved against the live session when a command runs: a
 * current target follows the selection, while a bound target names a session and owner and is
 * checked for existence first. The stream operators give separate debug text that is not meant for
 * decoding.
 */
#include "tsr_app_commands/payloads.hpp"

#include <array>
#include <sstream>
#include <type_traits>
#include <utility>

#include "numbers.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_app_commands {

namespace {

// Matches the whole word, case included, and scans from the front. Text that is in no entry gives
// an empty optional, so callers can tell a bad word from a valid value.
template <class E, std::size_t N>
std::optional<E> lookup(const std::pair<std::string_view, E> (&table)[N], std::string_view text) {
  for (const auto& [word, value] : table) {
    if (word == text) return value;
  }
  return std::nullopt;
}

// The reverse of lookup. A value missing from the table yields the first entry's word instead of
// an error, so a new enumerator without a table row would be encoded as something else; add the
// row together with the enumerator. It also means that the order of a table matters: its first row
// is the fallback.
template <class E, std::size_t N>
std::string_view word_of(const std::pair<std::string_view, E> (&table)[N], E value) {
  for (const auto& [word, v] : table) {
    if (v == value) return word;
  }
  return table[0].first;
}

}  // namespace

namespace command {

// These types must stay copyable as plain bytes. Giving one a std::string or another owning member
// stops the build here, so names are held as pointers to constant literals.
static_assert(std::is_trivially_copyable_v<EffectTarget>);
static_assert(std::is_trivially_copyable_v<InsertKind>);
static_assert(std::is_trivially_copyable_v<ImageFor>);

namespace {

constexpr std::pair<std::string_view, EffectScope> kScopes[] = {{"el", EffectScope::Element},
                                                                {"sl", EffectScope::Slide},
                                                                {"gr", EffectScope::Group},
                                                                {"dk", EffectScope::Deck}};
constexpr std::pair<std::string_view, EffectOperation> kOperations[] = {
    {"dup", EffectOperation::Duplicate},
    {"preset", EffectOperation::SavePreset},
    {"ntsc", EffectOperation::ReplaceNtsc},
    {"reset", EffectOperation::Reset},
    {"remove", EffectOperation::Remove}};
constexpr std::pair<std::string_view, GridEdit> kGridEdits[] = {
    {"add-row", GridEdit::AddRow},
    {"remove-row", GridEdit::RemoveRow},
    {"add-column", GridEdit::AddColumn},
    {"remove-column", GridEdit::RemoveColumn}};
constexpr std::pair<std::string_view, BlockAlign> kAligns[] = {
    {"left", BlockAlign::Left}, {"center", BlockAlign::Center}, {"right", BlockAlign::Right}};
constexpr std::pair<std::string_view, ScriptOp> kScriptOps[] = {
    {"open", ScriptOp::Open},
    {"remove", ScriptOp::Remove},
    {"save-to-library", ScriptOp::SaveToLibrary},
    {"detach", ScriptOp::Detach}};
// Shape and chart are left out because they also need a name; insert_kind_from_id handles those
// two words before it searches this table.
constexpr std::pair<std::string_view, InsertKind::Kind> kInsertKinds[] = {
    {"heading", InsertKind::Heading}, {"paragraph", InsertKind::Paragraph},
    {"list", InsertKind::List},       {"quote", InsertKind::Quote},
    {"code", InsertKind::Code},       {"table", InsertKind::Table},
    {"image", InsertKind::Image},     {"video", InsertKind::Video},
    {"window", InsertKind::Window},   {"screen", InsertKind::Screen},
    {"webcam", InsertKind::Webcam},   {"webpage", InsertKind::Webpage},
    {"model", InsertKind::Model}};
// ImageFor also has Block and Surface kinds, but they have no word here, so image_for_from_id
// cannot produce them from text.
constexpr std::pair<std::string_view, ImageFor::Kind> kImageTargets[] = {
    {"caret", ImageFor::Caret}, {"inline", ImageFor::Inline}, {"background", ImageFor::Background}};

// Null-terminated literals, so a kind can point at one as a C string.
constexpr std::string_view kShapes[] = {
    "rectangle",  "rounded-rectangle", "circle", "triangle", "polygon",    "star",
    "line",       "chevron",           "bubble", "ring",     "check",      "cross",
    "heart",      "lightning",         "cloud",  "arrow-up", "arrow-down", "arrow-left",
    "arrow-right"};
constexpr std::string_view kCharts[] = {"bar", "hbar", "line", "area", "scatter", "pie", "donut"};

// Returns the table's own pointer, not the caller's, so the result stays valid after the text
// behind name is gone. Calling data() as a C string works only because each table entry is a
// complete literal with its terminator; a view cut from a longer string would break that.
const char* find_in(std::span<const std::string_view> table, std::string_view name) {
  for (const auto entry : table) {
    if (entry == name) return entry.data();
  }
  return nullptr;
}

}  // namespace

std::string_view id(EffectScope scope) { return word_of(kScopes, scope); }
std::optional<EffectScope> effect_scope_from_id(std::string_view text) {
  return lookup(kScopes, text);
}
std::string_view id(EffectOperation operation) { return word_of(kOperations, operation); }
std::optional<EffectOperation> effect_operation_from_id(std::string_view text) {
  return lookup(kOperations, text);
}
std::string_view id(GridEdit edit) { return word_of(kGridEdits, edit); }
std::optional<GridEdit> grid_edit_from_id(std::string_view text) {
  return lookup(kGridEdits, text);
}

// For a chart, a row of the grid is a category and a column is a series, so the same four edits
// get other titles here.
std::string_view chart_title(GridEdit edit) {
  switch (edit) {
    case GridEdit::AddRow:
      return "Add Category";
    case GridEdit::RemoveRow:
      return "Remove Category";
    case GridEdit::AddColumn:
      return "Add Series";
    case GridEdit::RemoveColumn:
      return "Remove Series";
  }
  // Reached only when edit holds a value outside the four enumerators; it keeps the function
  // returning a usable title.
  return "Add Category";
}

std::string_view id(BlockAlign align) { return word_of(kAligns, align); }
std::string_view title(BlockAlign align) {
  switch (align) {
    case BlockAlign::Left:
      return "Left";
    case BlockAlign::Center:
      return "Center";
    case BlockAlign::Right:
      return "Right";
  }
  return "Left";
}
std::optional<BlockAlign> block_align_decode(std::string_view text) {
  return lookup(kAligns, text);
}
std::string_view id(ScriptOp op) { return word_of(kScriptOps, op); }
std::optional<ScriptOp> script_op_decode(std::string_view text) { return lookup(kScriptOps, text); }

// The span refers to a constant array with static lifetime, so callers may keep it, and its order
// is the order of the table.
std::span<const std::string_view> shape_names() { return kShapes; }
std::span<const std::string_view> chart_kinds() { return kCharts; }

// The only names accepted are those in kShapes. The stored name is the table's literal, which
// keeps the kind trivially copyable and free of any tie to the lifetime of the argument.
std::optional<InsertKind> InsertKind::shape(std::string_view name) {
  const char* entry = find_in(kShapes, name);
  if (!entry) return std::nullopt;
  InsertKind k(Shape);
  k.name = entry;
  return k;
}

// Works as shape does, but against kCharts. "line" is in both tables, so the kind as well as the
// name is needed to tell a line shape from a line chart.
std::optional<InsertKind> InsertKind::chart(std::string_view name) {
  const char* entry = find_in(kCharts, name);
  if (!entry) return std::nullopt;
  InsertKind k(Chart);
  k.name = entry;
  return k;
}

// Text names a kind, not a particular shape or chart: "shape" starts as a rectangle and "chart" as
// a bar chart, while "circle" or "pie" gives no value. Both defaults must remain in their tables,
// or these words would stop decoding.
std::optional<InsertKind> insert_kind_from_id(std::string_view text) {
  if (text == "shape") return InsertKind::shape("rectangle");
  if (text == "chart") return InsertKind::chart("bar");
  if (const auto kind = lookup(kInsertKinds, text)) return InsertKind(*kind);
  return std::nullopt;
}

std::optional<ImageFor> image_for_from_id(std::string_view text) {
  if (const auto kind = lookup(kImageTargets, text)) {
    ImageFor target;
    // Only the kind comes from the text; the session, owner and key keep whatever a default
    // ImageFor holds, since they matter to Surface alone.
    target.kind = *kind;
    return target;
  }
  return std::nullopt;
}

// The selection is a separate argument so that a caller can resolve against one that differs from
// the session's own; the session is still needed for its group properties. An empty result means
// that the scope has nothing to act on at present.
std::optional<tsr_model::props::Owner> resolve_in(
    EffectScope scope, const tsr_document_session::SessionState& session,
    const tsr_document_session::Selection& selection) {
  using tsr_model::props::Owner;
  switch (scope) {
    case EffectScope::Element:
      if (selection.element) return Owner::element(*selection.element);
      return std::nullopt;
    case EffectScope::Slide:
      if (selection.slide) return Owner::slide(*selection.slide);
      return std::nullopt;
    case EffectScope::Group:
      // A group is reached through a selected element, so without one there is no group to find.
      // The result is an element owner that carries the group's id, because owners have no group
      // kind. If element 12 belongs to group 40, Element scope gives owner 12 and Group scope
      // gives owner 40.
      if (!selection.element) return std::nullopt;
      if (const auto group = tsr_model::groups::group_of(session.props, *selection.element))
        return Owner::element(*group);
      return std::nullopt;
    case EffectScope::Deck:
      // The deck needs no selection, so this scope resolves even when nothing is selected.
      return Owner::deck();
  }
  return std::nullopt;
}

std::optional<tsr_model::props::Owner> resolve(EffectScope scope,
                                               const tsr_document_session::SessionState& session) {
  return resolve_in(scope, session, session.selection());
}

// Call this at the moment of use and do not keep the result: a current target can change with the
// selection, and the owner of a bound target can be deleted between two calls.
std::optional<tsr_model::props::Owner> EffectTarget::resolve(
    const tsr_document_session::SessionState& state) const {
  using tsr_model::props::Owner;
  // The qualification is needed because the member function of the same name hides the free one
  // inside this class.
  if (kind == Current) return command::resolve(scope, state);
  // Slide and element ids are looked up within one session, so a bound target is refused in any
  // other, even where an equal id happens to exist.
  if (session != state.id) return std::nullopt;
  switch (owner.kind) {
    case Owner::Deck:
      return Owner::deck();
    case Owner::Slide:
      // The slide must still be in the deck; a deleted slide gives an empty result, not an owner
      // that points nowhere.
      for (const auto& slide : state.deck.slides) {
        if (slide.key == owner.id) return owner;
      }
      return std::nullopt;
    case Owner::Element:
      if (state.deck.element(owner.id)) return owner;
      // A group has no element of its own: it exists while a member names it.
      for (const auto& slide : state.deck.slides) {
        for (const auto& element : slide.elements) {
          if (tsr_model::groups::group_of(state.props, element.id) == owner.id) return owner;
        }
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& os, EffectScope scope) {
  // Unlike the word tables, this array is indexed by the enumerator's numeric value, so its order
  // must follow the enum declaration. The same holds for the other names arrays in the stream
  // operators; inserting an enumerator in the middle shifts every later name unless the array
  // changes too.
  constexpr std::string_view names[] = {"Element", "Slide", "Group", "Deck"};
  return os << names[static_cast<std::size_t>(scope)];
}
std::ostream& operator<<(std::ostream& os, const EffectTarget& target) {
  // A current target has only its scope to show, since its owner is unknown until it is resolved;
  // a bound one shows the session and owner it was fixed to.
  if (target.kind == EffectTarget::Current) return os << "Current(" << target.scope << ")";
  return os << "Bound { session: " << target.session.debug()
            << ", owner: " << tsr_model::props::debug_text(target.owner) << " }";
}
std::ostream& operator<<(std::ostream& os, EffectOperation operation) {
  constexpr std::string_view names[] = {"Duplicate", "SavePreset", "ReplaceNtsc", "Reset",
                                        "Remove"};
  return os << names[static_cast<std::size_t>(operation)];
}
std::ostream& operator<<(std::ostream& os, GridEdit edit) {
  constexpr std::string_view names[] = {"AddRow", "RemoveRow", "AddColumn", "RemoveColumn"};
  return os << names[static_cast<std::size_t>(edit)];
}
std::ostream& operator<<(std::ostream& os, BlockAlign align) { return os << title(align); }
std::ostream& operator<<(std::ostream& os, ScriptOp op) {
  constexpr std::string_view names[] = {"Open", "Remove", "SaveToLibrary", "Detach"};
  return os << names[static_cast<std::size_t>(op)];
}
std::ostream& operator<<(std::ostream& os, const InsertKind& kind) {
  constexpr std::string_view names[] = {"Heading", "Paragraph", "List",  "Quote",  "Code",
                                        "Table",   "Image",     "Video", "Window", "Screen",
                                        "Webcam",  "Webpage",   "Model", "Shape",  "Chart"};
  os << names[static_cast<std::size_t>(kind.kind)];
  // Only these two kinds carry a name, so a circle prints as Shape("circle") while a table prints
  // just Table.
  if (kind.kind == InsertKind::Shape || kind.kind == InsertKind::Chart)
    os << "(\"" << kind.name_text() << "\")";
  return os;
}
std::ostream& operator<<(std::ostream& os, const ImageFor& target) {
  constexpr std::string_view names[] = {"Block", "Caret", "Inline", "Background", "Surface"};
  os << names[static_cast<std::size_t>(target.kind)];
  // The session, owner and key are printed for Surface alone, as the other kinds do not use them.
  if (target.kind == ImageFor::Surface)
    os << " { session: " << target.session.debug() << ", owner: " << target.owner << ", key: \""
       << target.key_text() << "\" }";
  return os;
}

}  // namespace command

namespace payloads {

static_assert(std::is_trivially_copyable_v<TableCellTarget>);

namespace {

constexpr std::pair<std::string_view, Appearance> kAppearances[] = {
    {"light", Appearance::Light}, {"dark", Appearance::Dark}, {"auto", Appearance::Auto}};
constexpr std::pair<std::string_view, TabCommand> kTabCommands[] = {
    {"previous", TabCommand::Previous},
    {"next", TabCommand::Next},
    {"move-to-new-window", TabCommand::MoveToNewWindow},
    {"merge-all", TabCommand::MergeAll}};

// Indexed by CommentAction::Kind, so the order here has to match that enum.
constexpr std::string_view kCommentNames[] = {
    "Add",    "AddAtContext", "PlaceOnPreview", "ToggleSidebar", "Open",         "Resolve",
    "Reopen", "Remove",       "Close",          "Submit",        "ShowResolved", "Mentions"};

}  // namespace

// Goes through the stream operator, so the string and the streamed form cannot drift apart.
std::string CommentAction::debug() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const CommentAction& action) {
  os << kCommentNames[static_cast<std::size_t>(action.kind)];
  // Just these four act on an existing comment and print its id, such as Open(7). A new kind that
  // carries an id must be added here, or its id is left out of the text.
  switch (action.kind) {
    case CommentAction::Kind::Open:
    case CommentAction::Kind::Resolve:
    case CommentAction::Kind::Reopen:
    case CommentAction::Kind::Remove:
      os << "(" << action.comment << ")";
      break;
    default:
      break;
  }
  return os;
}

std::string_view id(Appearance appearance) { return word_of(kAppearances, appearance); }
std::string_view title(Appearance appearance) {
  switch (appearance) {
    case Appearance::Light:
      return "Light";
    case Appearance::Dark:
      return "Dark";
    case Appearance::Auto:
      // This title is display text, while the stream operator prints Auto and id gives "auto";
      // only the last of these can be decoded.
      return "System Setting";
  }
  return "Light";
}
// The lenient form: an unknown or empty word becomes Light. Use appearance_decode where a wrong
// word has to be noticed, because it returns no value in that case.
Appearance appearance_from_id(std::string_view text) {
  if (text == "dark") return Appearance::Dark;
  if (text == "auto") return Appearance::Auto;
  return Appearance::Light;
}
std::optional<Appearance> appearance_decode(std::string_view text) {
  return lookup(kAppearances, text);
}

std::string_view id(TabCommand command) { return word_of(kTabCommands, command); }
std::optional<TabCommand> tab_command_decode(std::string_view text) {
  return lookup(kTabCommands, text);
}

// Writes the form that decode_script_owner reads: slide 12 becomes "slide-12" and element 7
// becomes "element-7". A change to a prefix must be made in both functions.
std::string script_owner_id(const tsr_model::props::Owner& owner) {
  using tsr_model::props::Owner;
  switch (owner.kind) {
    case Owner::Deck:
      return "deck";
    case Owner::Slide:
      return "slide-" + std::to_string(owner.id);
    case Owner::Element:
      return "element-" + std::to_string(owner.id);
  }
  return "deck";
}

std::optional<tsr_model::props::Owner> decode_script_owner(std::string_view text) {
  using tsr_model::props::Owner;
  if (text == "deck") return Owner::deck();
  // The offsets 6 and 8 are the lengths of "slide-" and "element-", so "slide-12" leaves "12" for
  // the number parser. That parser also takes a plus, so "slide-+12" decodes to the same slide
  // although script_owner_id never writes it. A missing, negative or oversized number gives no
  // owner.
  if (text.starts_with("slide-")) {
    if (const auto id = detail::unsigned_number<std::uint64_t>(text.substr(6)))
      return Owner::slide(*id);
    return std::nullopt;
  }
  if (text.starts_with("element-")) {
    if (const auto id = detail::unsigned_number<std::uint64_t>(text.substr(8)))
      return Owner::element(*id);
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& os, const TableCellTarget& cell) {
  return os << "TableCellTarget { block_id: " << cell.block_id << ", embed_id: " << cell.embed_id
            << ", row: " << cell.row << ", col: " << cell.col << " }";
}
std::ostream& operator<<(std::ostream& os, MergeEdit edit) {
  constexpr std::string_view names[] = {"Right", "Down", "Unmerge"};
  return os << names[static_cast<std::size_t>(edit)];
}
std::ostream& operator<<(std::ostream& os, Appearance appearance) {
  constexpr std::string_view names[] = {"Light", "Dark", "Auto"};
  return os << names[static_cast<std::size_t>(appearance)];
}
std::ostream& operator<<(std::ostream& os, TabCommand command) {
  constexpr std::string_view names[] = {"Previous", "Next", "MoveToNewWindow", "MergeAll"};
  return os << names[static_cast<std::size_t>(command)];
}

}  // namespace payloads

}  // namespace tsr_app_commands
