// One block of the editor as one map of the mirror's "blocks" list: its id,
// birth id, kind, indent, rich text with the inline styles as marks, and its
// embeds; and the map read back as a block. Every write compares with what
// the map holds first, and text changes go through a character diff, so an
// unchanged block costs no operation and a typed character one insertion.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/doc.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_sync/error.hpp"

namespace tsr_sync::blocks {

// The ten mark keys, in their fixed order.
inline constexpr std::string_view kMarkKeys[] = {"bold", "italic", "code", "underline", "strike",
                                                 "link", "fg",     "bg",   "size",      "embed"};

// A block map a replica made by itself to keep the document well formed.
enum class Filler : std::uint8_t { None, Separator, Paragraph };

struct Shape {
  bool separator = false;  // paragraph-like at indent 0, trimmed text "---"
  bool empty = false;      // paragraph-like at indent 0, no text
  friend bool operator==(const Shape&, const Shape&) = default;
};

// Per mark key, its (byte range, value) list in text order.
using Marks = std::map<std::string, std::vector<std::pair<tsr_blocks::ByteRange, crdt::Value>>, std::less<>>;

// Installs the expand rules of the ten mark keys.
void configure_text(crdt::Doc& doc);

// A block map is named by its container id; reads take the document too.
using MapId = crdt::ContainerId;

// Writes the value only when the map holds another one.
Result<void> set(crdt::Doc& doc, const MapId& map, std::string_view key, crdt::Value value);

// A new map: birth id, fresh "text" and "embeds" containers, then `update`.
Result<void> initialize(crdt::Doc& doc, const MapId& map, const tsr_blocks::Block& block,
                        std::uint64_t birth_id);
Result<void> update(crdt::Doc& doc, const MapId& map, const tsr_blocks::Block& block);

Result<crdt::TextHandle> block_text(crdt::Doc& doc, const MapId& map);
Result<crdt::MapHandle> block_embeds(crdt::Doc& doc, const MapId& map);

Marks read_marks(const crdt::TextHandle& text);
// Writes only the intervals where the current and wanted values differ.
Result<void> reconcile_marks(crdt::TextHandle& text, const Marks& wanted);
// The marks a block's spans and embeds ask for.
Marks wanted_marks(const tsr_blocks::Block& block);

std::optional<tsr_blocks::Block> project(crdt::Doc& doc, const MapId& map);
// Complete: "id" an integer, "kind" and "indent" present, "text" a text and
// "embeds" a map. The id is 0 when incomplete.
std::pair<bool, std::uint64_t> complete_id(crdt::Doc& doc, const MapId& map);
Shape shape(crdt::Doc& doc, const MapId& map);

Filler filler(crdt::Doc& doc, const MapId& map);
Result<void> mark_filler(crdt::Doc& doc, const MapId& map, Filler filler);
Result<void> clear_filler(crdt::Doc& doc, const MapId& map);
// A present, non-zero integer.
std::optional<std::uint64_t> birth_id(crdt::Doc& doc, const MapId& map);
Result<void> assign_id(crdt::Doc& doc, const MapId& map, std::uint64_t id);

// The u64 bits of an integer value, as ids are stored.
inline crdt::Value id_value(std::uint64_t id) { return crdt::Value(static_cast<std::int64_t>(id)); }

}  // namespace tsr_sync::blocks
