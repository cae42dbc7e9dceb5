// Writing and reading the envelope, with the migrations of older versions.
#include <algorithm>
#include <charconv>

#include "common/base64.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/walkthrough/legacy.hpp"

namespace tsr_model::file {

namespace {

using json_text::Kind;
using json_text::Member;
using json_text::Value;

constexpr std::string_view kNewDeck =
    R"({"document":{"blocks":[{"id":1,"kind":{"Heading":1},"text":"Hello, world!"}]},)"
    R"("format":"tessarine-deck/2","props":[]})";

// Every object's keys in ascending byte order; repeated keys keep their order.
void sort_keys(Value& value) {
  if (value.is_array()) {
    for (auto& item : value.items()) sort_keys(item);
  } else if (value.is_object()) {
    auto& members = value.members();
    for (auto& member : members) sort_keys(member.value);
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
  }
}

Member member(std::string key, Value value) {
  Member m;
  m.key = std::move(key);
  m.value = std::move(value);
  return m;
}

// The last member with the key, as a map reader keeps it.
const Value* last(const Value& object, std::string_view key) {
  const Value* found = nullptr;
  for (const auto& m : object.members()) {
    if (m.key == key) found = &m.value;
  }
  return found;
}

Value* last(Value& object, std::string_view key) {
  Value* found = nullptr;
  for (auto& m : object.members()) {
    if (m.key == key) found = &m.value;
  }
  return found;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::expected<std::uint32_t, std::string> read_version(const Value& root) {
  const Value* format = last(root, "format");
  if (format == nullptr) return 1;
  if (!format->is_string()) return std::unexpected("not a Tessarine document (format " + json_text::write(*format) + ")");
  const std::string& tag = format->as_string();
  std::optional<std::uint64_t> version;
  if (tag.starts_with(kFormatPrefix)) version = parse_unsigned(std::string_view(tag).substr(kFormatPrefix.size()));
  if (!version || *version > 0xffffffffull) return std::unexpected("not a Tessarine document (" + tag + ")");
  if (*version > kFormatVersion) {
    return std::unexpected("made by a newer Tessarine (" + tag + "); this one reads up to " + std::string(kFormatTag));
  }
  return static_cast<std::uint32_t>(*version);
}

std::uint64_t watermark(const Value& allocations, std::string_view key) {
  if (!allocations.is_object()) return 0;
  const Value* v = last(allocations, key);
  if (v == nullptr || !v->is_number()) return 0;
  switch (v->number_kind()) {
    case json_text::NumberKind::Unsigned:
      return v->as_unsigned();
    case json_text::NumberKind::Signed:
      return 0;
    case json_text::NumberKind::Float: {
      const double d = v->as_double();
      // Whole non-negative values below 2^64 only.
      if (!(d >= 0) || d >= 18446744073709551616.0 || d != static_cast<double>(static_cast<std::uint64_t>(d))) {
        return 0;
      }
      return static_cast<std::uint64_t>(d);
    }
  }
  return 0;
}

void reserve(tsr_blocks::Editor& document, std::uint64_t id) { document.reserve_id(id); }

void reserve_property_ids(tsr_blocks::Editor& document, const props::Props& store) {
  for (const auto& target : store.targets()) {
    const auto* entries = store.entries(target);
    if (entries == nullptr || entries->empty()) continue;
    if (target.kind == props::Target::Slide || target.kind == props::Target::Element) reserve(document, target.id);
    if (target.is_item() && target.owner.kind != props::Owner::Deck) reserve(document, target.owner.id);
    for (const std::string_view key : {std::string_view("mask.element"), std::string_view("trigger.target")}) {
      const auto value = entries->find(key);
      if (value == entries->end()) continue;
      if (const auto id = parse_unsigned(value->second.display())) reserve(document, *id);
    }
  }
}

std::string_view kind_name(const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

std::expected<std::string, std::string> poster_field(const Value* value, std::string_view field) {
  if (value == nullptr) return std::unexpected("missing field `" + std::string(field) + "`");
  if (!value->is_string()) {
    return std::unexpected("invalid type: " + std::string(kind_name(*value)) + ", expected a string");
  }
  return value->as_string();
}

std::expected<VideoPoster, std::string> read_poster(const Value& value) {
  const Value* image = nullptr;
  const Value* revision = nullptr;
  if (value.is_object()) {
    image = last(value, "image");
    revision = last(value, "revision");
  } else if (value.is_array()) {
    const auto& items = value.items();
    if (items.size() != 2) {
      return std::unexpected("invalid length " + std::to_string(items.size()) +
                             ", expected struct VideoPoster with 2 elements");
    }
    image = &items[0];
    revision = &items[1];
  } else {
    return std::unexpected("invalid type: " + std::string(kind_name(value)) + ", expected struct VideoPoster");
  }
  auto image_text = poster_field(image, "image");
  if (!image_text) return std::unexpected(image_text.error());
  auto revision_text = poster_field(revision, "revision");
  if (!revision_text) return std::unexpected(revision_text.error());
  return VideoPoster{std::move(*image_text), std::move(*revision_text)};
}

std::expected<std::map<std::string, VideoPoster, std::less<>>, std::string> read_posters(const Value& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + std::string(kind_name(value)) + ", expected a map");
  }
  std::map<std::string, VideoPoster, std::less<>> out;
  for (const auto& m : value.members()) {
    auto poster = read_poster(m.value);
    if (!poster) return std::unexpected(poster.error());
    out.insert_or_assign(m.key, std::move(*poster));
  }
  return out;
}

std::expected<Document, std::string> read_envelope(std::string_view text, bool inline_assets) {
  auto parsed = json_text::parse(text);
  if (!parsed) return std::unexpected(parsed.error().display());
  Value& root = *parsed;
  if (!root.is_object()) return std::unexpected("not a Tessarine document (not a JSON object)");

  const auto version = read_version(root);
  if (!version) return std::unexpected(version.error());

  Value* document_value = last(root, "document");
  if (document_value == nullptr) return std::unexpected("the file has no document");
  if (*version >= 6 && document_value->is_object()) {
    auto& members = document_value->members();
    std::erase_if(members, [](const Member& m) { return m.key == "leading_separator"; });
    members.push_back(member("leading_separator", Value::boolean(true)));
  }
  auto editor = tsr_blocks::Editor::from_json(*document_value);
  if (!editor) {
    // Messages have always been placed within the document member written
    // out on its own; a failed read takes that longer way to say the same.
    editor = tsr_blocks::Editor::from_json(json_text::write(*document_value));
    if (!editor) return std::unexpected("the document: " + editor.error());
  }

  const Value* props_value = last(root, "props");
  if (props_value == nullptr) return std::unexpected("the file has no properties");
  auto store = props::Props::from_json(*props_value);
  if (!store) return std::unexpected("the properties: " + store.error().display());

  if (const Value* allocations = last(root, "propertyAllocations")) {
    store->restore_allocation_watermarks(watermark(*allocations, "group"), watermark(*allocations, "item"));
  }
  store->sanitize_orders();
  if (auto checked = keyframes::check_store(*store); !checked) {
    return std::unexpected("the keyframes: " + checked.error());
  }
  reserve_property_ids(*editor, *store);

  if (*version < 6) {
    const std::uint64_t separator = editor->ensure_leading_separator();
    store->rekey({{props::Target::slide(0), props::Target::slide(separator)}});
  } else if (!editor->has_leading_separator()) {
    return std::unexpected("the document has no leading slide separator");
  }

  std::vector<std::pair<std::uint64_t, std::string>> code_blocks;
  for (const auto& block : editor->blocks()) {
    if (block.kind.tag == tsr_blocks::BlockKind::Code) code_blocks.emplace_back(block.id, block.text);
  }
  if (walkthrough::migrate_all(*store, code_blocks)) *store = store->scratch();
  arrange::migrate_placement(*store);

  Assets assets;
  if (const Value* inline_value = last(root, "assets"); inline_value != nullptr && !inline_value->is_null()) {
    if (!inline_assets) return std::unexpected("the document snapshot contains inline assets");
    if (!inline_value->is_object()) return std::unexpected("the file's pictures are not a table of names");
    for (const auto& m : inline_value->members()) {
      if (!m.value.is_string()) return std::unexpected("the picture " + m.key + " is not base64");
      auto bytes = common::base64_decode(m.value.as_string());
      if (!bytes) return std::unexpected("the picture " + m.key + " is not base64");
      assets.insert_named(m.key, std::move(*bytes));
    }
  }

  if (const Value* posters_value = last(root, "videoPosters")) {
    auto posters = read_posters(*posters_value);
    if (!posters) return std::unexpected("the video posters: " + posters.error());
    for (auto& [video, poster] : *posters) {
      if (inline_assets && !assets.contains(poster.image)) continue;
      // The pictures are added by their owner later; only the record is kept.
      assets.insert_poster(video, std::move(poster));
    }
  }

  return Document{std::move(*editor), std::move(*store), std::move(assets)};
}

}  // namespace

std::expected<Value, std::string> metadata(const tsr_blocks::Editor& document, const props::Props& store,
                                           const Assets& assets) {
  auto document_value = json_text::parse(document.to_json());
  if (!document_value) return std::unexpected(document_value.error().display());
  Value::Object members;
  members.push_back(member("document", std::move(*document_value)));
  members.push_back(member("format", Value::string(std::string(kFormatTag))));
  if (const auto [group, item] = store.allocation_watermarks(); group != 0 || item != 0) {
    members.push_back(member("propertyAllocations",
                             Value::object({member("group", Value::unsigned_integer(group)),
                                            member("item", Value::unsigned_integer(item))})));
  }
  members.push_back(member("props", store.to_json()));
  const Assets kept = assets.used(document, store);
  if (!kept.poster_map().empty()) {
    Value::Object posters;
    for (const auto& [video, poster] : kept.poster_map()) {
      posters.push_back(member(video, Value::object({member("image", Value::string(poster.image)),
                                                     member("revision", Value::string(poster.revision))})));
    }
    members.push_back(member("videoPosters", Value::object(std::move(posters))));
  }
  Value envelope = Value::object(std::move(members));
  sort_keys(envelope);
  return envelope;
}

std::expected<std::string, std::string> write_metadata(const tsr_blocks::Editor& document,
                                                       const props::Props& store, const Assets& assets) {
  auto envelope = metadata(document, store, assets);
  if (!envelope) return std::unexpected(envelope.error());
  return json_text::write(*envelope);
}

std::expected<Document, std::string> read(std::string_view text) { return read_envelope(text, true); }

std::expected<Document, std::string> read_metadata(std::string_view text) { return read_envelope(text, false); }

std::string_view new_deck_text() { return kNewDeck; }

}  // namespace tsr_model::file
