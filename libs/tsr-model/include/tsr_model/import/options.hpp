// Option chunks of the deck Markdown: the one-line "key: value, key: value"
// texts that carry layouts, styles, animations, effects, walkthrough steps
// and theme settings for the deck, a slide or an element. This module turns
// one chunk into property writes on its target and resolves the keys an
// author types (canonical keys, catalog aliases, family forms, deck-wide
// prefixes, theme aliases) into property keys and value types.
//
// It does not decide which lines are option lines or which target a chunk
// belongs to; the Markdown reader does. Nothing here fails: rejected fields
// become warning sentences, and unknown keys are stored as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::options {

// A written key resolved: the property key and the value type name. Only
// "bool", "int", "float" and "rounded" change how a value is stored; every
// other name (a catalog type such as "color" or "enum") means text. Type
// names point into static tables or the process-wide catalog.
struct Resolved {
  std::string key;
  std::optional<std::string_view> type;
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

// The built-in theme aliases: alias → (property key, type). Built on first
// use, safely against concurrent first use, then read-only for the process.
class KeyTypes {
 public:
  using Map = std::map<std::string, Resolved, std::less<>>;
  const Map& map() const;
  const Resolved* find(std::string_view alias) const;
  std::size_t size() const { return map().size(); }
  Map::const_iterator begin() const { return map().begin(); }
  Map::const_iterator end() const { return map().end(); }
};
inline constexpr KeyTypes KEY_TYPES{};

// A key or an alias in one scope of the property catalog: the first option
// whose key matches wins over any alias match; none for an unknown scope or
// name.
std::optional<Resolved> catalog_key(std::string_view scope, std::string_view name);
// A key written after "theme-" or "theme." on the deck.
Resolved theme_property(std::string_view key);
// A written key for a deck, slide or element target (an item target reads as
// an element). Never rejects: an unknown key comes back as written, untyped.
Resolved property(props::Target::Kind target, const std::optional<deck::ElementKind>& kind,
                  std::string_view key);

// What a chunk names for the importer to resolve once every element exists.
struct Applied {
  std::optional<std::uint64_t> element_id;  // "element-id"
  std::optional<std::uint64_t> matte;       // "mask.element"
  std::optional<std::string> scene;         // "scene-3d"

  // Each field of `other` that is set replaces this one's.
  void merge(const Applied& other);
  friend bool operator==(const Applied&, const Applied&) = default;
};

// Applies one chunk to the target; `kind` is none for the deck and slides.
// Every rejected field or entry appends one sentence to `warnings`.
Applied apply(props::Props& store, const props::Target& target, const std::optional<deck::ElementKind>& kind,
              std::string_view chunk, std::vector<std::string>& warnings);
// "name=value; name=value" onto an item target (effect and emphasis items);
// values are typed without the catalog, so even a quoted 5 is a number.
void apply_parameters(props::Props& store, const props::Target& target, std::string_view text);

// A value text as a property value: booleans and finite numbers are
// converted as the type allows; everything else stays the text written.
props::PropValue scalar(std::string_view value, std::optional<std::string_view> type);
// One level of JSON string quoting removed; other texts unchanged.
std::string unquote(std::string_view text);
// The pieces between delimiters outside double quotes and (), [], {};
// untrimmed, and always at least one (possibly empty) piece.
std::vector<std::string_view> fields(std::string_view text, char delimiter);

}  // namespace tsr_model::import::options
