// Effect stacks: the ordered visual effects of a slide, element or the deck
// (items of the owner's effects collection), shown together with the two
// older built-in effects that elements keep in their own properties, the
// shadow (entry id 1) and the blur (entry id 2). Also the deck's saved effect
// presets. Item ids are never below 16, so 1 and 2 in an order list always
// mean the built-ins. Every write of more than one property is one undo
// group that joins a group the caller already opened.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::effects {

inline constexpr std::uint64_t kShadow = 1;
inline constexpr std::uint64_t kBlur = 2;

struct Entry {
  std::string kind;  // "shadow", "blur", or the item's effect id
  std::uint64_t id = 0;
  bool enabled = true;

  bool builtin() const { return id == kShadow || id == kBlur; }
  friend bool operator==(const Entry&, const Entry&) = default;
};

using Values = std::vector<std::pair<std::string, props::PropValue>>;

struct Preset {
  std::string name;
  std::vector<Values> entries;  // each with "type" first
  std::uint64_t id = 0;
  friend bool operator==(const Preset&, const Preset&) = default;
};

// An entry's complete values as an effect of the catalogue, "type" included;
// the application's reader also turns the built-ins into ordinary effects.
using ValuesReader =
    std::function<Values(const props::Props& store, const props::Owner& owner, std::uint64_t entry)>;

// Reading.
std::vector<Entry> stack(const props::Props& store, const props::Owner& owner);
bool has_shadow(const props::Props& store, const props::Owner& owner);
bool has_blur(const props::Props& store, const props::Owner& owner);
std::pair<props::Target, std::string> enabled_key(const props::Owner& owner, std::uint64_t entry);
props::Target item_target(const props::Owner& owner, std::uint64_t entry);
Values item_values(const props::Props& store, const props::Owner& owner, std::uint64_t entry);
// "blur" → "gaussian_blur", "shadow" → "drop_shadow", others unchanged.
std::string_view engine_kind(std::string_view kind);
bool make_3d_enabled(const props::Props& store, std::uint64_t element);

// Writing.
// Stores the stack's ids as the order list, so that built-ins have a place
// before positions are counted.
std::vector<std::uint64_t> settle(props::Props& store, const props::Owner& owner);
std::optional<std::uint64_t> add(props::Props& store, const props::Owner& owner, std::string_view kind);
// A choice of the effect picker: an effect kind or "preset:{id}".
std::vector<std::uint64_t> pick(props::Props& store, const props::Owner& owner, std::string_view choice);
bool move_entry(props::Props& store, const props::Owner& owner, std::uint64_t entry, std::size_t position);
bool set_enabled(props::Props& store, const props::Owner& owner, std::uint64_t entry, bool enabled);
void reset(props::Props& store, const props::Owner& owner, std::uint64_t entry);
void remove(props::Props& store, const props::Owner& owner, std::uint64_t entry);
std::optional<std::uint64_t> duplicate(props::Props& store, const props::Owner& owner, std::uint64_t entry,
                                       const ValuesReader& reader);

// Presets.
std::vector<Preset> presets(const props::Props& store);
std::optional<Preset> preset(const props::Props& store, std::uint64_t id);
std::string preset_choice(std::uint64_t id);
props::Target preset_target(std::uint64_t id);
Values preset_values(const ValuesReader& reader, const props::Props& store, const props::Owner& owner,
                     std::uint64_t entry);
std::optional<std::uint64_t> save_preset(props::Props& store, std::string_view name,
                                         const std::vector<Values>& entries);
std::optional<std::uint64_t> save_entry_as_preset(props::Props& store, const props::Owner& owner,
                                                  std::uint64_t entry, std::string_view name,
                                                  const ValuesReader& reader);
std::optional<std::uint64_t> save_stack_as_preset(props::Props& store, const props::Owner& owner,
                                                  std::string_view name, const ValuesReader& reader);
std::vector<std::uint64_t> apply_preset(props::Props& store, const props::Owner& owner, const Preset& preset);
// Moves within the shown list; hidden (unreadable) items keep their places.
bool move_preset(props::Props& store, std::size_t from, std::size_t to);
void delete_preset(props::Props& store, std::uint64_t id);

}  // namespace tsr_model::effects
