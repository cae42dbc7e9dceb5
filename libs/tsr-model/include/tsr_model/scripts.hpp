// Scripts attached to slides and elements, and the deck's script library.
// An attached script is an item of its owner's "scripts" collection; a
// library script is an item of the deck's. An attached script either holds
// its own source or links to a library script and takes the source from
// there. Compiling and running belong to the script runtime, which reads the
// records here. Each writing function is one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::scripts {

using props::Owner;
using props::PropValue;

enum class Trigger : std::uint8_t {
  Enter,
  Leave,
  BuildIn,
  BuildOut,
  Appear,
  Disappear,
  Click,
  Swipe
};
enum class SwipeDirection : std::uint8_t { Any, Left, Right, Up, Down };

// "enter", "leave", "build-in", "build-out", "appear", "disappear", "click", "swipe".
std::string_view name(Trigger trigger);
std::string_view name(SwipeDirection direction);
// Trimmed, then matched exactly.
std::optional<Trigger> parse_trigger(std::string_view text);
std::optional<SwipeDirection> parse_direction(std::string_view text);
// Enter and Leave fit the deck and slides, BuildIn and BuildOut the deck and
// elements; the rest fit every owner.
bool fits(Trigger trigger, Owner::Kind owner);

struct TriggerSpec {
  std::optional<std::uint64_t> target;  // the element or group it refers to
  float delay = 0;                      // seconds
  SwipeDirection direction = SwipeDirection::Any;
  Trigger trigger = Trigger::Click;

  TriggerSpec() = default;
  explicit TriggerSpec(Trigger t) : trigger(t) {}
  // The stored form: "trigger", "trigger.target", "trigger.direction",
  // "trigger.delay", none where the key is left out.
  std::vector<std::pair<std::string, std::optional<PropValue>>> values() const;
  friend bool operator==(const TriggerSpec&, const TriggerSpec&) = default;
};

struct Script {
  std::optional<std::uint64_t> library;
  Owner owner;
  std::optional<TriggerSpec> trigger;
  std::string description;
  std::string source;
  std::string params;  // JSON object text, "{}" when none
  std::uint64_t id = 0;
  bool enabled = true;
  friend bool operator==(const Script&, const Script&) = default;
};

struct LibraryScript {
  std::string name, description, source, params;
  std::uint64_t id = 0;
  std::optional<Trigger> trigger;
  friend bool operator==(const LibraryScript&, const LibraryScript&) = default;
};

struct NewScript {
  TriggerSpec trigger;
  std::string description;
  std::string source;
  std::optional<std::string> params;
};

// No value (the key is removed) for an empty text.
std::optional<PropValue> text_value(std::string_view text);
// No value for none, a blank text or "{}"; else the trimmed text.
std::optional<PropValue> params_value(const std::optional<std::string>& text);

// Reading. The deck owner has no attached scripts.
std::optional<Script> get(const props::Props& store, const Owner& owner, std::uint64_t id);
std::vector<Script> attached(const props::Props& store, const Owner& owner);
// Slides, then elements, each by ascending id.
std::vector<Owner> owners(const props::Props& store);
std::vector<Script> all_attached(const props::Props& store);
std::vector<std::pair<Owner, std::uint64_t>> uses(const props::Props& store,
                                                  std::uint64_t library_id);
std::vector<LibraryScript> library(const props::Props& store);
std::optional<LibraryScript> library_item(const props::Props& store, std::uint64_t library_id);
// The own source, or the linked library source; none when that is gone.
std::optional<std::string> resolve_source(const props::Props& store, const Script& script);
std::string params(const props::Props& store, const props::Target& target);
// The chosen theme's script named by the owner's effective "theme-script",
// when its trigger fits the owner. Not stored: its id is the smallest one
// the owner's scripts leave free.
std::optional<Script> from_theme(const props::Props& store, const Owner& owner);

// Writing attached scripts; unknown ids and the deck owner write nothing.
std::optional<std::uint64_t> add(props::Props& store, const Owner& owner, const NewScript& script);
void remove(props::Props& store, const Owner& owner, std::uint64_t id);
// Editing the source unlinks the script.
void set_source(props::Props& store, const Owner& owner, std::uint64_t id, std::string_view text);
void set_trigger(props::Props& store, const Owner& owner, std::uint64_t id,
                 const TriggerSpec& spec);
bool set_params(props::Props& store, const Owner& owner, std::uint64_t id, std::string_view text);
bool set_enabled(props::Props& store, const Owner& owner, std::uint64_t id, bool enabled);
bool set_description(props::Props& store, const Owner& owner, std::uint64_t id,
                     std::string_view text);
// Without a trigger the library script's own kind applies; none when it has none.
std::optional<std::uint64_t> attach_library(props::Props& store, const Owner& owner,
                                            std::uint64_t library_id,
                                            const std::optional<TriggerSpec>& spec);
// Moves an unlinked script's source into a new library script and links it.
std::optional<std::uint64_t> save_to_library(props::Props& store, const Owner& owner,
                                             std::uint64_t id, std::string_view name);
// Copies the linked source back into the script and unlinks it.
bool detach(props::Props& store, const Owner& owner, std::uint64_t id);

// Writing the library.
bool set_library_source(props::Props& store, std::uint64_t library_id, std::string_view text);
bool rename_library(props::Props& store, std::uint64_t library_id, std::string_view name);
// Every user keeps a copy of the source.
void remove_library(props::Props& store, std::uint64_t library_id);

}  // namespace tsr_model::scripts
