// The text-input widget: a node with `EditableText` shows its text (and the
// IME preedit, underlined, at the caret) through the `Text` it requires.
// Keys to the focused field and presses on a field queue their default
// edits in `TextEdits` (PreUpdate); any system may inspect, replace or flush
// the queue before `apply_text_edits` applies it in PostUpdate, before text
// is measured. Each applied edit that changed the text or the selection
// writes a `TextEditChange`.
//
// A field clips its text to its padding box and scrolls it: after layout
// its `ScrollPosition` (logical px) moves so that the caret stays inside
// the content box whenever the caret or the box changes, horizontally for
// a line wider than the box, vertically for more lines than fit. Other
// systems may set the offset (it is kept within the text's overhang).
//
// Keys are Linux's: arrows (Shift extends), Ctrl+Left/Right by word,
// Home/End to the visual line ends, Ctrl+Home/End to the text ends,
// Ctrl+Backspace/Delete by word, Page Up/Down, Ctrl+A, Ctrl+C/X/V, Enter a
// line feed only in multi-line fields; Tab is left to the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/math.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace ui {

enum class EditMode : std::uint8_t {
  ReadWrite,
  ReadOnly,     // caret moves, selection and copy; no text change
  DisplayOnly,  // no edits at all
};

struct EditableText {
  static constexpr const char* ecs_type_name = "ui::EditableText";
  std::string text;
  std::uint32_t cursor = 0, anchor = 0;  // bytes; the selection lies between
  bool multiline = false;
  std::optional<std::uint32_t> max_chars{};  // in characters (code points)
  bool (*filter)(char32_t) = nullptr;        // characters it refuses are dropped
  EditMode mode = EditMode::ReadWrite;
  std::string preedit;  // the IME composition, shown at the cursor
  // Shown as one bullet per character, never copied or cut (secrets).
  bool masked = false;
  // Physical px in the laid-out text (the content box before scrolling),
  // written after layout: the caret bar (zero width; the painter widens it).
  Rect caret{};
  friend bool operator==(const EditableText&, const EditableText&) = default;

  bool has_selection() const { return cursor != anchor; }
  std::pair<std::uint32_t, std::uint32_t> selection() const {
    return {std::min(cursor, anchor), std::max(cursor, anchor)};
  }
};

enum class Motion : std::uint8_t {
  Left, Right, WordLeft, WordRight, LineStart, LineEnd, Up, Down,
  ParagraphStart, ParagraphEnd, PageUp, PageDown, TextStart, TextEnd,
};

struct TextEdit {
  enum class Kind : std::uint8_t {
    Insert, Backspace, Delete, BackspaceWord, DeleteWord, Move, SelectAll,
    SelectWordAt, SelectParagraphAt, ExtendTo, SetCaretTo, Paste, Copy, Cut,
    Preedit, Commit,
  };
  Kind kind = Kind::Insert;
  std::string text{};   // Insert, Paste, Preedit, Commit
  Motion motion{};      // Move
  bool extend = false;  // Move: keep the anchor
  Vec2 point{};         // *At, *To: physical px in the laid-out text (content box plus scroll)
  friend bool operator==(const TextEdit&, const TextEdit&) = default;

  static TextEdit insert(std::string s) { return {Kind::Insert, std::move(s)}; }
  static TextEdit move(Motion m, bool extend = false) { return {Kind::Move, {}, m, extend}; }
  static TextEdit at(Kind k, Vec2 p) { return {k, {}, {}, false, p}; }
};

struct TextEdits {
  static constexpr const char* ecs_type_name = "ui::TextEdits";
  std::vector<std::pair<ecs::Entity, TextEdit>> queue;
  void push(ecs::Entity e, TextEdit edit) { queue.emplace_back(e, std::move(edit)); }
  void flush() { queue.clear(); }
};

struct TextEditChange {
  static constexpr const char* ecs_type_name = "ui::TextEditChange";
  ecs::Entity entity{};
  std::string text;
  std::uint32_t cursor = 0, anchor = 0;
};

// What the field shows: its text with the preedit at the cursor, or as
// many bullets (U+2022) as that has characters when it is masked.
std::string shown_text(const EditableText& field);

// Applies one edit to a field laid out as `info` (none: before its first
// layout, when point and line edits do nothing). `page` is the field's
// visible height in physical px, the distance of a page move (0: ten
// lines). Returns whether the text or selection changed.
bool apply_edit(EditableText& field, const TextEdit& edit, const TextLayoutInfo* info, float page = 0);

// The edit the widget queues for a key press on a focused field (none for
// keys it leaves alone), `ctrl` and `shift` being the held modifiers; key
// handlers that take a key over find and drop or replace it.
std::optional<TextEdit> key_edit(const window::KeyboardInput& key, bool ctrl, bool shift, bool multiline);

// UAX #29 word boundaries (ICU), 0 and the size included, each with
// whether the segment after it is a word.
std::vector<std::pair<std::uint32_t, bool>> word_segments(std::string_view text);

// The offset of a field's text in its content box, physical px, whole
// pixels (its `ScrollPosition`); zero for other entities.
Vec2 field_scroll(ecs::World& world, ecs::Entity field);

// Whether the keyboard focus is on a live text field. A press focuses
// whatever node it lands on, buttons and tabs included, so a key handler
// that yields to typing asks this rather than whether anything is focused.
bool text_field_focused(const ecs::World& world);

void queue_text_input(ecs::World& world);
void apply_text_edits(ecs::World& world);
void update_text_carets(ecs::World& world);

// The widget's systems, with `UiPlugin`, `PickingPlugin` and
// `InputFocusPlugin`.
class EditableTextPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "ui::EditableTextPlugin"; }
};

}  // namespace ui
