// The stored values as an array of property entries, and back.
#include <algorithm>

#include "json_text/reader.hpp"
#include "json_text/value.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::props {

using json_text::Member;
using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;
using json_text::VariantAccess;

namespace {

constexpr std::string_view kTargetNames[] = {"Deck", "Slide", "Element", "Item"};
constexpr std::string_view kOwnerNames[] = {"Deck", "Slide", "Element"};
constexpr std::string_view kCollectionNames[] = {"effects",     "presets",       "emphasis",  "walkthrough", "scripts",
                                                 "code-marks",  "code-versions", "keyframes", "comments"};

Member member(std::string_view key, Value value) {
  Member m;
  m.key = std::string(key);
  m.value = std::move(value);
  return m;
}

Value tagged(std::string_view name, Value data) { return Value::object({member(name, std::move(data))}); }

Value owner_value(const Owner& owner) {
  if (owner.kind == Owner::Deck) return Value::string("Deck");
  return tagged(kOwnerNames[owner.kind], Value::unsigned_integer(owner.id));
}

Value target_value(const Target& target) {
  if (!target.is_item()) return owner_value(*target.as_owner());
  // Members sorted by name, as everywhere in the document file.
  return tagged("Item", Value::object({member("collection", Value::string(std::string(name(target.collection)))),
                                       member("item", Value::unsigned_integer(target.item)),
                                       member("owner", owner_value(target.owner))}));
}

Value prop_value(const PropValue& value) {
  if (value.is_bool()) return Value::boolean(*value.as_bool());
  if (value.is_number()) return Value::floating(*value.as_f64());
  return Value::string(std::string(*value.as_str()));
}

}  // namespace

Value Props::to_json() const {
  struct Row {
    const Target* target;
    const std::string* key;
    const PropValue* value;
  };
  std::vector<Row> rows;
  for (const auto& [target, map] : values_) {
    for (const auto& [key, value] : map) {
      if (!value.is_non_finite()) rows.push_back({&target, &key, &value});
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (*a.target != *b.target) return *a.target < *b.target;
    return *a.key < *b.key;
  });
  Value::Array entries;
  entries.reserve(rows.size());
  for (const auto& row : rows) {
    entries.push_back(Value::object({member("key", Value::string(*row.key)), member("target", target_value(*row.target)),
                                     member("value", prop_value(*row.value))}));
  }
  return Value::array(std::move(entries));
}

// Readers, found by argument-dependent lookup beside the types.

static Result<Owner> read_json(const Reader& r, const Value& v, std::type_identity<Owner>) {
  return json_text::read_enum<Owner>(r, v, kOwnerNames, [](const VariantAccess& a) -> Result<Owner> {
    if (a.index() == 0) {
      if (auto u = a.unit(); !u) return std::unexpected(std::move(u.error()));
      return Owner::deck();
    }
    auto id = a.newtype<std::uint64_t>();
    if (!id) return std::unexpected(std::move(id.error()));
    return a.index() == 1 ? Owner::slide(*id) : Owner::element(*id);
  });
}

static Result<Collection> read_json(const Reader& r, const Value& v, std::type_identity<Collection>) {
  auto index = json_text::read_unit_enum(r, v, kCollectionNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Collection>(*index);
}

static Result<Target> read_json(const Reader& r, const Value& v, std::type_identity<Target>) {
  return json_text::read_enum<Target>(r, v, kTargetNames, [&r](const VariantAccess& a) -> Result<Target> {
    switch (a.index()) {
      case 0:
        if (auto u = a.unit(); !u) return std::unexpected(std::move(u.error()));
        return Target::deck();
      case 1:
      case 2: {
        auto id = a.newtype<std::uint64_t>();
        if (!id) return std::unexpected(std::move(id.error()));
        return a.index() == 1 ? Target::slide(*id) : Target::element(*id);
      }
      default: {
        auto data = a.struct_data();
        if (!data) return std::unexpected(std::move(data.error()));
        Owner owner;
        Collection collection = Collection::Effects;
        std::uint64_t item = 0;
        auto done = Record(r, **data, "struct variant Target::Item")
                        .required("owner", owner)
                        .required("collection", collection)
                        .required("item", item)
                        .finish();
        if (!done) return std::unexpected(std::move(done.error()));
        return Target::item_of(owner, collection, item);
      }
    }
  });
}

namespace {

// Untagged: the JSON type alone tells the variant; null is no value.
Result<std::optional<PropValue>> read_value(const Reader& r, const Value& v) {
  switch (v.kind()) {
    case json_text::Kind::Null: return std::optional<PropValue>{};
    case json_text::Kind::Bool: return PropValue::boolean(v.as_bool());
    case json_text::Kind::Number: return PropValue::number(v.as_double());
    case json_text::Kind::String: return PropValue::text(v.as_string());
    default: return std::unexpected(json_text::untagged_mismatch(r, v, "PropValue"));
  }
}

struct Entry {
  Target target;
  std::string key;
  std::optional<PropValue> value;
};

Result<Entry> read_entry(const Reader& r, const Value& v) {
  Entry entry;
  // The array form must give all three elements, the value included.
  std::optional<Value> raw;
  auto done = Record(r, v, "struct Entry")
                  .required("target", entry.target)
                  .required("key", entry.key)
                  .optional_in_object("value", raw)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  if (raw) {
    auto value = read_value(r, *raw);
    if (!value) return std::unexpected(std::move(value.error()));
    entry.value = std::move(*value);
  }
  return entry;
}

}  // namespace

std::expected<Props, json_text::Error> Props::from_json(const Value& value) {
  const Reader reader(json_text::ReadOptions{json_text::Duplicates::Refuse, json_text::Positions::Omit});
  if (!value.is_array()) return std::unexpected(reader.invalid_type(value, "a sequence"));
  Props store;
  for (const Value& item : value.items()) {
    auto entry = read_entry(reader, item);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!entry->value) continue;  // no value: nothing is created
    store.values_[entry->target].insert_or_assign(std::move(entry->key), std::move(*entry->value));
  }
  return store;
}

}  // namespace tsr_model::props
