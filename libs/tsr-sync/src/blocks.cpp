/*
 * Converts between a tsr_blocks::Block and its stored form, a CRDT map with scalar fields and two
 * child containers, "text" and "embeds". On the way in, initialize creates the children and hands
 * over to update, which writes what differs and turns a text change into character edits, so that
 * concurrent edits can merge. Formatting and embed positions are both stored as marks on the text:
 * wanted_marks builds the target ranges, read_marks the stored ones, and reconcile_marks writes
 * the difference. On the way out, project rebuilds a Block and leaves out styles and embeds it
 * cannot read. A new map has to go through initialize before update, because update fails without
 * the children.
 */
#include "tsr_sync/blocks.hpp"

#include <algorithm>

#include "tsr_blocks/json.hpp"
#include "tsr_model/textdiff.hpp"

namespace tsr_sync::blocks {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::ByteRange;
using tsr_blocks::Style;

namespace {

// Copies out of the values the handles return by value.
std::optional<std::int64_t> as_int(const std::optional<crdt::Value>& v) {
  const auto* i = v ? std::get_if<std::int64_t>(&v->data) : nullptr;
  return i ? std::optional(*i) : std::nullopt;
}
std::optional<std::string> as_string(const std::optional<crdt::Value>& v) {
  const auto* s = v ? std::get_if<std::string>(&v->data) : nullptr;
  return s ? std::optional(*s) : std::nullopt;
}
// A container of another kind reads as missing, so a caller does not open a map as text or the
// reverse.
std::optional<crdt::ContainerId> as_container(const std::optional<crdt::Value>& v, crdt::ContainerKind kind) {
  const auto* c = v ? v->container() : nullptr;
  return c && c->kind() == kind ? std::optional(*c) : std::nullopt;
}

// The mark key and value a style is written as.
std::pair<std::string_view, crdt::Value> mark_of(const Style& style) {
  switch (style.tag) {
    case Style::Underline: return {"underline", crdt::Value(true)};
    case Style::Bold: return {"bold", crdt::Value(true)};
    case Style::Italic: return {"italic", crdt::Value(true)};
    case Style::Code: return {"code", crdt::Value(true)};
    case Style::Link: return {"link", crdt::Value(style.url)};
    case Style::Strikethrough: return {"strike", crdt::Value(true)};
    case Style::Foreground: return {"fg", crdt::Value(style.color.hex())};
    case Style::Background: return {"bg", crdt::Value(style.color.hex())};
    case Style::FontSize: return {"size", crdt::Value(std::int64_t{style.size})};
  }
  // A tag without a case above is written as bold. A new style therefore needs a case here, one in
  // style_of and its key in kMarkKeys, which drives reading and reconciling.
  return {"bold", crdt::Value(true)};
}

// The style a mark value stands for; none for values of another kind.
std::optional<Style> style_of(std::string_view key, const crdt::Value& value) {
  const bool* flag = std::get_if<bool>(&value.data);
  const std::string* text = std::get_if<std::string>(&value.data);
  const std::int64_t* number = std::get_if<std::int64_t>(&value.data);
  if (key == "bold" || key == "italic" || key == "code" || key == "underline" || key == "strike") {
    // A stored false means the same as no mark at all.
    if (!flag || !*flag) return std::nullopt;
    if (key == "bold") return Style(Style::Bold);
    if (key == "italic") return Style(Style::Italic);
    if (key == "code") return Style(Style::Code);
    if (key == "underline") return Style(Style::Underline);
    return Style(Style::Strikethrough);
  }
  if (key == "link") return text ? std::optional(Style::link(*text)) : std::nullopt;
  if (key == "fg" || key == "bg") {
    if (!text) return std::nullopt;
    auto color = tsr_blocks::InlineColor::from_hex(*text);
    if (!color) return std::nullopt;
    return key == "fg" ? Style::foreground(*color) : Style::background(*color);
  }
  if (key == "size") {
    // The range is checked before the narrowing cast, because 65536 would otherwise turn into size
    // 0.
    if (!number || *number < 0 || *number > 65535) return std::nullopt;
    return Style::font_size(static_cast<std::uint16_t>(*number));
  }
  return std::nullopt;
}

// Paragraph-like: the kind missing, unreadable or a paragraph.
bool paragraph_like(const crdt::MapHandle& map) {
  const auto kind = as_string(map.get("kind"));
  if (!kind) return true;
  auto parsed = tsr_blocks::kind_from_json(*kind);
  return !parsed || parsed->tag == BlockKind::Paragraph;
}

// A missing or non-integer indent counts as zero, and so does a negative one, in line with the
// clamp to 0 in project.
bool at_indent_zero(const crdt::MapHandle& map) {
  const auto indent = as_int(map.get("indent"));
  return !indent || *indent <= 0;
}

// Strips ASCII whitespace and returns a view into the argument, which has to outlive the result.
std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// The value of a mark list at a byte position: the last range holding it.
const crdt::Value* value_at(const std::vector<std::pair<ByteRange, crdt::Value>>& list, std::size_t at) {
  // The pointer refers into the list, so it holds only while that list is unchanged.
  const crdt::Value* found = nullptr;
  for (const auto& [range, value] : list)
    if (range.start <= at && at < range.end) found = &value;
  return found;
}

}  // namespace

// With Expand::After, text typed directly behind a bold range becomes bold too. Code, link and
// embed marks stay on the characters they were put on; an embed mark that grew would cover text
// typed behind its placeholder.
void configure_text(crdt::Doc& doc) {
  for (std::string_view key : kMarkKeys) {
    const bool none = key == "code" || key == "link" || key == "embed";
    doc.configure_mark(key, none ? crdt::Expand::None : crdt::Expand::After);
  }
}

// An equal value is not written again, because a redundant write could still win over a concurrent
// change to the same key.
Result<void> set(crdt::Doc& doc, const MapId& map, std::string_view key, crdt::Value value) {
  auto handle = doc.map_at(map);
  if (auto stored = handle.get(key); stored && *stored == value) return {};
  if (auto r = handle.set(key, std::move(value)); !r) return crdt_error(r.error());
  return {};
}

// A missing container is an error here and is not created on the fly; that is left to initialize.
Result<crdt::TextHandle> block_text(crdt::Doc& doc, const MapId& map) {
  const auto id = as_container(doc.map_at(map).get("text"), crdt::ContainerKind::Text);
  if (!id) return std::unexpected(Error::invalid("missing block text"));
  return doc.text_at(*id);
}

Result<crdt::MapHandle> block_embeds(crdt::Doc& doc, const MapId& map) {
  const auto id = as_container(doc.map_at(map).get("embeds"), crdt::ContainerKind::Map);
  if (!id) return std::unexpected(Error::invalid("missing block embeds"));
  return doc.map_at(*id);
}

// The children come before the update call because block_text and block_embeds fail without them.
// birth_id is set here and left alone by update, while "id" is rewritten whenever the block's id
// differs.
Result<void> initialize(crdt::Doc& doc, const MapId& map, const Block& block, std::uint64_t birth_id) {
  auto handle = doc.map_at(map);
  if (auto r = set(doc, map, "birth_id", id_value(birth_id)); !r) return r;
  if (auto r = handle.child("text", crdt::ContainerKind::Text); !r) return crdt_error(r.error());
  if (auto r = handle.child("embeds", crdt::ContainerKind::Map); !r) return crdt_error(r.error());
  return update(doc, map, block);
}

// Marks come last because their ranges are byte offsets into block.text, so the stored text has to
// match it first. An error returns at once and leaves the earlier writes in place; nothing is
// committed here.
Result<void> update(crdt::Doc& doc, const MapId& map, const Block& block) {
  auto handle = doc.map_at(map);
  if (auto r = set(doc, map, "id", id_value(block.id)); !r) return r;

  // A kind this replica cannot read survives while the block reads as a
  // paragraph here.
  const auto stored_kind = as_string(handle.get("kind"));
  const bool unreadable = stored_kind && !tsr_blocks::kind_from_json(*stored_kind);
  // Once the block has a kind other than paragraph, that is a real change and replaces the
  // unreadable kind.
  if (!(unreadable && block.kind.tag == BlockKind::Paragraph)) {
    if (auto r = set(doc, map, "kind", crdt::Value(tsr_blocks::kind_to_json(block.kind))); !r) return r;
  }

  const auto indent = as_int(handle.get("indent"));
  // The comparison uses the indent as project would show it. A stored 300 shows as 255, so a block
  // with indent 255 counts as unchanged and the 300 stays.
  if (!indent || std::clamp<std::int64_t>(*indent, 0, 255) != block.indent) {
    if (auto r = set(doc, map, "indent", crdt::Value(std::int64_t{block.indent})); !r) return r;
  }

  auto text = block_text(doc, map);
  if (!text) return std::unexpected(text.error());
  const std::string current = text->to_string();
  if (current != block.text) {
    auto edits = tsr_model::textdiff::character_edits(current, block.text);
    // Old ranges are offsets into the text before any edit. Going from the last edit to the first
    // keeps them valid: a length change at byte 10 does not move an edit at byte 2.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      const auto& [old_range, new_range] = *it;
      if (!old_range.empty()) {
        if (auto r = text->remove(old_range.start, old_range.size(), crdt::PosKind::Utf8); !r)
          return crdt_error(r.error());
      }
      if (!new_range.empty()) {
        std::string_view piece = std::string_view(block.text).substr(new_range.start, new_range.size());
        // After the removal, the old start is where the new piece belongs. Replacing bytes 4 to 6
        // with three bytes removes two at 4 and then inserts three at 4.
        if (auto r = text->insert(old_range.start, piece, crdt::PosKind::Utf8); !r) return crdt_error(r.error());
      }
    }
  }

  auto embeds = block_embeds(doc, map);
  if (!embeds) return std::unexpected(embeds.error());
  // Entries are keyed by embed id in decimal, and the last one wins for a repeated id. Entries of
  // embeds that left the block stay in the stored map; project looks up only ids named by a mark,
  // so they do not show.
  std::map<std::string, std::string> wanted_embeds;
  for (const auto& e : block.embeds) wanted_embeds[std::to_string(e.id)] = tsr_blocks::embed_kind_to_json(e.kind);
  for (auto& [key, json] : wanted_embeds) {
    if (auto r = set(doc, embeds->id(), key, crdt::Value(json)); !r) return r;
  }

  return reconcile_marks(*text, wanted_marks(block));
}

// Ranges follow the order of the spans and are neither sorted nor merged; reconcile_marks copes
// with both. An embed covers its placeholder, so offset 5 with a three-byte placeholder gives the
// range 5 to 8.
Marks wanted_marks(const Block& block) {
  Marks marks;
  for (const auto& span : block.spans) {
    auto [key, value] = mark_of(span.style);
    marks[std::string(key)].emplace_back(span.range, std::move(value));
  }
  for (const auto& e : block.embeds)
    marks["embed"].emplace_back(ByteRange{e.offset, e.offset + tsr_blocks::kPlaceholder.size()}, id_value(e.id));
  return marks;
}

// Walks the runs with a running byte offset and gives sorted, non-overlapping ranges per key.
// Neighbouring runs with an equal value are joined, since another mark may have split them: "ab"
// in bold followed by "cd" in bold and italic gives bold 0 to 4 and italic 2 to 4.
Marks read_marks(const crdt::TextHandle& text) {
  Marks marks;
  std::size_t at = 0;
  for (const auto& run : text.runs()) {
    const std::size_t end = at + run.text.size();
    for (std::string_view key : kMarkKeys) {
      auto found = run.marks.find(std::string(key));
      // A null value counts as no mark, so it neither starts nor extends a range.
      if (found == run.marks.end() || found->second.is_null()) continue;
      auto& list = marks[std::string(key)];
      if (!list.empty() && list.back().first.end == at && list.back().second == found->second) {
        list.back().first.end = end;
      } else {
        list.emplace_back(ByteRange{at, end}, found->second);
      }
    }
    at = end;
  }
  return marks;
}

// Handles each key by cutting the text at every range boundary of both lists and comparing piece
// by piece. With bold stored on 0 to 4 and wanted on 2 to 6, the bounds are 0, 2, 4, 6: the first
// piece is unmarked, the second left alone and the third marked. Wanted ranges have to be offsets
// into the text as it is stored now.
Result<void> reconcile_marks(crdt::TextHandle& text, const Marks& wanted) {
  const Marks current = read_marks(text);
  static const std::vector<std::pair<ByteRange, crdt::Value>> kNone;
  for (std::string_view key : kMarkKeys) {
    auto c = current.find(key);
    auto w = wanted.find(key);
    const auto& have = c == current.end() ? kNone : c->second;
    const auto& want = w == wanted.end() ? kNone : w->second;
    // This is only a shortcut. Lists that differ just in how they are split, such as 0 to 4
    // against 0 to 2 and 2 to 4, go on but cause no write.
    if (have == want) continue;
    std::vector<std::size_t> bounds;
    for (const auto* list : {&have, &want})
      for (const auto& [range, value] : *list) {
        bounds.push_back(range.start);
        bounds.push_back(range.end);
      }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      // No range starts or ends between two neighbouring bounds, so the value at a holds for the
      // whole piece.
      const std::size_t a = bounds[i], b = bounds[i + 1];
      const crdt::Value* now = value_at(have, a);
      const crdt::Value* next = value_at(want, a);
      if ((!now && !next) || (now && next && *now == *next)) continue;
      auto r = next ? text.mark(a, b, key, *next, crdt::PosKind::Utf8) : text.unmark(a, b, key, crdt::PosKind::Utf8);
      if (!r) return crdt_error(r.error());
    }
  }
  return {};
}

// Kind and indent only have to be present, since project falls back to defaults for values it
// cannot read. The id has to be an integer and both children containers of the right kind;
// otherwise the result is false with id 0.
std::pair<bool, std::uint64_t> complete_id(crdt::Doc& doc, const MapId& map) {
  auto handle = doc.map_at(map);
  const auto id = as_int(handle.get("id"));
  if (!id || !handle.get("kind") || !handle.get("indent") ||
      !as_container(handle.get("text"), crdt::ContainerKind::Text) ||
      !as_container(handle.get("embeds"), crdt::ContainerKind::Map))
    return {false, 0};
  return {true, static_cast<std::uint64_t>(*id)};
}

// Gives none only for an incomplete block. The order matters: embeds are collected first, because
// the later pass over the placeholders has to know which of them belong to an embed.
std::optional<Block> project(crdt::Doc& doc, const MapId& map) {
  auto [complete, id] = complete_id(doc, map);
  if (!complete) return std::nullopt;
  auto handle = doc.map_at(map);
  auto text = block_text(doc, map);
  auto embeds = block_embeds(doc, map);
  if (!text || !embeds) return std::nullopt;

  Block block;
  block.id = id;
  block.text = text->to_string();
  const Marks marks = read_marks(*text);
  for (const auto& [key, list] : marks) {
    for (const auto& [range, value] : list) {
      if (key == "embed") {
        const std::int64_t* embed_id = std::get_if<std::int64_t>(&value.data);
        if (!embed_id) continue;
        const auto json = as_string(embeds->get(std::to_string(static_cast<std::uint64_t>(*embed_id))));
        if (!json) continue;
        auto kind = tsr_blocks::embed_kind_from_json(*json);
        if (!kind) continue;
        // One mark may cover several placeholders, and each becomes an embed with the same id.
        // Marked text without a placeholder gives none. The step of 3 is the placeholder's length
        // in bytes.
        for (std::size_t at = block.text.find(tsr_blocks::kPlaceholder, range.start);
             at != std::string::npos && at < range.end; at = block.text.find(tsr_blocks::kPlaceholder, at + 3)) {
          block.embeds.push_back({static_cast<std::uint64_t>(*embed_id), at, *kind});
        }
        continue;
      }
      if (auto style = style_of(key, value)) block.spans.push_back({range, *style});
    }
  }
  std::stable_sort(block.embeds.begin(), block.embeds.end(),
                   [](const auto& a, const auto& b) { return a.offset < b.offset; });
  // A placeholder that no embed claims is replaced, so each one left in the text has its embed.
  // Spans and embeds already hold byte offsets, so the replacement has to be three bytes long as
  // well.
  for (std::size_t at = block.text.find(tsr_blocks::kPlaceholder); at != std::string::npos;
       at = block.text.find(tsr_blocks::kPlaceholder, at + 3)) {
    const bool embedded =
        std::any_of(block.embeds.begin(), block.embeds.end(), [&](const auto& e) { return e.offset == at; });
    if (!embedded) block.text.replace(at, 3, tsr_blocks::kReplacement);
  }
  // Spans arrive grouped by mark key. Sorting by start, end and style gives them one order that
  // does not depend on the keys.
  std::sort(block.spans.begin(), block.spans.end(), [](const auto& a, const auto& b) {
    if (a.range.start != b.range.start) return a.range.start < b.range.start;
    if (a.range.end != b.range.end) return a.range.end < b.range.end;
    return a.style < b.style;
  });
  if (const auto kind = as_string(handle.get("kind"))) {
    // An unreadable kind leaves the block's default kind in place.
    if (auto parsed = tsr_blocks::kind_from_json(*kind)) block.kind = *parsed;
  }
  if (const auto indent = as_int(handle.get("indent")))
    block.indent = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*indent, 0, 255));
  block.validate_metadata();
  return block;
}

// A block that is indented, is not paragraph-like or has no text container gets the default Shape.
Shape shape(crdt::Doc& doc, const MapId& map) {
  auto handle = doc.map_at(map);
  const auto id = as_container(handle.get("text"), crdt::ContainerKind::Text);
  if (!id || !paragraph_like(handle) || !at_indent_zero(handle)) return {};
  auto text = doc.text_at(*id);
  const std::size_t length = text.len(crdt::PosKind::Unicode);
  Shape out;
  out.empty = length == 0;
  // The length test comes first, so a long text is not copied out. It counts code points: "---"
  // with up to 61 blanks around it still passes. The trimmed view points into the temporary
  // string, which lives until the comparison is done.
  out.separator = length <= 64 && trim(text.to_string()) == "---";
  return out;
}

// Unknown strings read as None, just like a missing key.
Filler filler(crdt::Doc& doc, const MapId& map) {
  const auto value = as_string(doc.map_at(map).get("filler"));
  if (!value) return Filler::None;
  if (*value == "separator") return Filler::Separator;
  if (*value == "paragraph") return Filler::Paragraph;
  return Filler::None;
}

// None is stored as the absence of the key, not as a value of its own.
Result<void> mark_filler(crdt::Doc& doc, const MapId& map, Filler filler) {
  if (filler == Filler::None) return clear_filler(doc, map);
  return set(doc, map, "filler", crdt::Value(filler == Filler::Separator ? "separator" : "paragraph"));
}

Result<void> clear_filler(crdt::Doc& doc, const MapId& map) {
  if (auto r = doc.map_at(map).remove("filler"); !r) return crdt_error(r.error());
  return {};
}

std::optional<std::uint64_t> birth_id(crdt::Doc& doc, const MapId& map) {
  const auto id = as_int(doc.map_at(map).get("birth_id"));
  // A stored 0 stands for no birth id.
  if (!id || *id == 0) return std::nullopt;
  return static_cast<std::uint64_t>(*id);
}

// Changes "id" alone; the birth_id from initialize keeps its value.
Result<void> assign_id(crdt::Doc& doc, const MapId& map, std::uint64_t id) {
  return set(doc, map, "id", id_value(id));
}

}  // namespace tsr_sync::blocks
