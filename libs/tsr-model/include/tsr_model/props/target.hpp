// What a property belongs to: the deck, a slide, an element, or one item of
// a collection (an effect, a comment, a keyframe track, ...) hanging on one
// of those owners. Targets are plain values, ordered and hashable.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_model::props {

struct Owner {
  enum Kind : std::uint8_t { Deck, Slide, Element };
  Kind kind = Deck;
  std::uint64_t id = 0;  // slide or element id; 0 for the deck

  static Owner deck() { return {Deck, 0}; }
  static Owner slide(std::uint64_t id) { return {Slide, id}; }
  static Owner element(std::uint64_t id) { return {Element, id}; }

  friend auto operator<=>(const Owner&, const Owner&) = default;
};

// The kinds of item collections, in their sort order.
enum class Collection : std::uint8_t {
  Effects,
  Presets,
  Emphasis,
  Walkthrough,
  Scripts,
  CodeMarks,
  CodeVersions,
  Keyframes,
  Comments,
};

inline constexpr Collection kCollections[] = {
    Collection::Effects,  Collection::Presets,      Collection::Emphasis,
    Collection::Walkthrough, Collection::Scripts,   Collection::CodeMarks,
    Collection::CodeVersions, Collection::Keyframes, Collection::Comments};

std::string_view name(Collection collection);
// The owner's key listing the collection's items in display order: "@" + name.
std::string order_key(Collection collection);
// Everything but comments: what copying, duplicating and exporting carry over.
bool is_content(Collection collection);

struct Target {
  enum Kind : std::uint8_t { Deck, Slide, Element, Item };
  Kind kind = Deck;
  std::uint64_t id = 0;  // slide or element id
  // Item targets only; zero otherwise so that equality can use every field.
  Owner owner;
  Collection collection = Collection::Effects;
  std::uint64_t item = 0;

  static Target deck() { return {}; }
  static Target slide(std::uint64_t id) { return {Slide, id, {}, Collection::Effects, 0}; }
  static Target element(std::uint64_t id) { return {Element, id, {}, Collection::Effects, 0}; }
  static Target item_of(Owner owner, Collection collection, std::uint64_t item) {
    return {Item, 0, owner, collection, item};
  }
  // The owner target of the same variant and id.
  static Target from(Owner owner);

  bool is_item() const { return kind == Item; }
  // The owner of the same variant and id; none for an item target (not the
  // item's owner).
  std::optional<Owner> as_owner() const;

  // Derived order: variant, then id; items by owner, collection, item id.
  friend auto operator<=>(const Target&, const Target&) = default;
};

// Diagnostic forms for logs and dumps: Deck, Slide(5),
// Item { owner: Slide(1), collection: Effects, item: 16 }.
std::string debug_text(const Owner& owner);
std::string debug_text(Collection collection);
std::string debug_text(const Target& target);

}  // namespace tsr_model::props

template <>
struct std::hash<tsr_model::props::Target> {
  std::size_t operator()(const tsr_model::props::Target& t) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint64_t v) {
      h ^= v;
      h *= 0x100000001b3ull;
      h ^= h >> 29;
    };
    mix(t.kind);
    mix(t.id);
    mix(t.owner.kind);
    mix(t.owner.id);
    mix(static_cast<std::uint64_t>(t.collection));
    mix(t.item);
    return static_cast<std::size_t>(h);
  }
};
