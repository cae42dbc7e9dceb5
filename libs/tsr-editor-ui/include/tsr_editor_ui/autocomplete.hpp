// Word completion: an incremental index of the terms (words and short
// phrases) of a document's prose with their uses and title uses, answering
// ranked prefix queries, and the popup state of one editor view that offers
// up to six of them under the caret a moment after typing pauses.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_editor_ui::autocomplete {

namespace index {

struct ByteRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Source {
  std::string text;
  std::vector<ByteRange> code;
  std::vector<std::string> terms;
  bool title = false;
};

struct Count {
  std::size_t uses = 0;
  std::size_t title_uses = 0;
  friend bool operator==(const Count&, const Count&) = default;
};

using ByKey = std::map<std::string, std::map<std::string, Count>>;

// Whether a block's words take part: not Code, Image, Table or separators.
bool prose(const tsr_blocks::Block& block);
std::vector<tsr_blocks::Span> inline_code(const tsr_blocks::Block& block);
bool overlaps(ByteRange a, ByteRange b);
// The words of a text (UAX #29 pieces with a letter or digit) outside the
// code ranges, with their byte ranges.
std::vector<std::pair<ByteRange, std::string>> terms(std::string_view text, const std::vector<ByteRange>& code);
void remove(ByKey& by_key, const Source& source);
// Full Unicode lower-casing.
std::string lower(std::string_view text);

struct Index {
  bool synced = false;
  std::uint64_t revision = 0;
  std::unordered_map<std::uint64_t, Source> sources;
  ByKey by_key;

  void sync(const tsr_blocks::Editor& editor, const std::vector<tsr_model::deck::Slide>& slides);
  std::vector<std::string> matches(std::string_view prefix, bool allow_phrases, std::size_t limit) const;
};

}  // namespace index

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kDelay{140};

struct CompletionTarget {
  std::size_t start = 0, end = 0;
  std::uint64_t revision = 0;
  std::uint64_t block = 0;
  friend bool operator==(const CompletionTarget&, const CompletionTarget&) = default;
};

struct Session {
  std::vector<std::string> items;
  std::size_t selected = 0;
  friend bool operator==(const Session&, const Session&) = default;
};

struct Drawn {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::size_t first = 0, rows = 0;
  float row_height = 0;
  CompletionTarget target;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

// The caret's left, top and bottom and the visible text area, logical px.
struct CaretGeometry {
  float x = 0, top = 0, bottom = 0;
  float area_left = 0, area_top = 0, area_right = 0, area_bottom = 0;
};

// The spell checker's completions of the word at text[start..end].
using Backend = std::function<std::vector<std::string>(std::string_view text, std::size_t start, std::size_t end)>;
// Asks the event loop to wake at an instant.
using Deadlines = std::function<void(Clock::time_point)>;

struct AutocompletePopup {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::autocomplete::AutocompletePopup";
};

std::optional<CompletionTarget> target(const tsr_blocks::Editor& editor);

struct State {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::autocomplete::State";
  index::Index index;
  std::optional<Session> list;
  CompletionTarget request;
  std::optional<Clock::time_point> due;
  std::optional<ecs::Entity> popup;
  Drawn drawn;

  void typed(const tsr_blocks::Editor& editor, Clock::time_point now);
  void typed(const tsr_blocks::Editor& editor) { typed(editor, Clock::now()); }
  void backspaced(const tsr_blocks::Editor& editor, Clock::time_point now);
  void backspaced(const tsr_blocks::Editor& editor) { backspaced(editor, Clock::now()); }
  void refresh(const tsr_blocks::Editor& editor, const std::vector<tsr_model::deck::Slide>& slides, bool enabled,
               const Backend* backend, const Deadlines* deadlines, Clock::time_point now);
  bool is_active() const { return list.has_value(); }
  bool consume_key(tsr_blocks::Editor& editor, std::string_view key, bool keep_group);
  bool accept(tsr_blocks::Editor& editor, std::size_t item, bool keep_group);
  bool click(tsr_blocks::Editor& editor, bool keep_group, float x, float y);
  bool contains(float x, float y) const;
  void dismiss();
  void draw(ecs::World& w, std::optional<CaretGeometry> caret, const style::EditorStyle& style, ecs::Entity view,
            bool force);

 private:
  // The popup is shown for the recorded target.
  bool drawn_for_request() const { return popup && drawn.target == request; }
  void remove_popup(ecs::World& w);
};

}  // namespace tsr_editor_ui::autocomplete
