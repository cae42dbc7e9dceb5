// The script editor: a sheet that edits one presentation script (attached
// to a slide or an element, or of the deck's library) on a working copy,
// checks its source while the user types, previews the unsaved draft on the
// editor's preview and writes the changes back as one undo step. One modal
// per document window, kept with the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/scripts.hpp"
#include "window/input.hpp"

namespace tessarine::state {
class Studio;
}
namespace tsr_design::form::spec {
struct FormEdit;
}

namespace tessarine::scripting::modal {

// The form scope of the sheet's fields.
struct ModalField {
  friend bool operator==(const ModalField&, const ModalField&) = default;
};

// "sc." followed by the key, bound to the modal.
tsr_design::form::field::FieldId key(std::string_view name);

// The editable settings of a script.
struct Draft {
  std::optional<std::uint64_t> target;
  std::string description;
  std::string trigger;  // the stored name; may be empty
  std::string source;
  double delay = 0;  // seconds, 0 to 600
  tsr_model::scripts::SwipeDirection direction = tsr_model::scripts::SwipeDirection::Any;

  // Applies a form edit of one of the sheet's fields; false for other
  // fields and for a trigger name that does not parse.
  bool edit(const tsr_design::form::spec::FormEdit& edit);
  // The trigger as stored; none when the trigger text does not parse.
  std::optional<tsr_model::scripts::TriggerSpec> spec() const;
  friend bool operator==(const Draft&, const Draft&) = default;
};

using Instant = std::chrono::steady_clock::time_point;

struct Open {
  Draft saved;
  Draft draft;
  tsr_model::props::Owner owner;
  std::string diagnostics;
  std::string last_checked;
  std::optional<std::string> live;  // typed into the source, not committed
  std::optional<std::pair<std::string, Instant>> pending;
  std::optional<std::pair<std::uint64_t, std::string>> library;  // linked: read-only source
  std::uint64_t item = 0;
  std::uint64_t session = 0;
  bool spawned = false;

  bool edited() const;
};

class ScriptModal {
 public:
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::ScriptModal";

  std::optional<Open> open_;
  std::optional<ecs::Entity> dialog;

  // Opens on the script, replacing whatever was open; nothing changes when
  // it does not exist.
  void open(const state::Studio& studio, tsr_model::props::Owner owner, std::uint64_t item);
  void reopen_if_on(const state::Studio& studio, tsr_model::props::Owner owner, std::uint64_t item);
  void forget(tsr_model::props::Owner owner, std::uint64_t item);
  bool is_on(tsr_model::props::Owner owner, std::uint64_t item) const;
  std::string describe() const;
  std::optional<std::string> describe_kept() const;
};

// What the sheet's buttons ask for; one byte.
struct ModalAction {
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::ModalAction";
  enum Kind : std::uint8_t { Save, Cancel, EditLibrary, Detach, Preview };
  Kind kind = Save;
  friend bool operator==(const ModalAction&, const ModalAction&) = default;
};

// Marks on the sheet's nodes.
struct ScriptDialog {
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::ScriptDialog";
};
struct TriggerRow {  // false on the Target row, true on the Direction row
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::TriggerRow";
  bool direction = false;
};
struct Diagnostics {
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::Diagnostics";
};
struct ReadOnlySource {
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::ReadOnlySource";
};
struct Subtitle {
  static constexpr const char* ecs_type_name = "tessarine::scripting::modal::Subtitle";
};

// What the sheet is built from.
struct SheetInputs {
  std::string title;
  std::string subtitle;
  std::optional<std::string> library_name;  // linked
  std::vector<std::pair<std::string, std::string>> triggers;  // value, label
  std::vector<std::pair<std::string, std::string>> targets;
  std::uint8_t lines = 12;
  bool library_form = false;
};
SheetInputs sheet_inputs(const state::Studio& studio, const Open& open);
// Builds the sheet under a new root node; returns the root.
ecs::Entity spawn(ecs::World& world, const SheetInputs& inputs);

// The hook run when the window loses the front: the sheet goes and is
// built again when the window comes back.
void leave(ecs::World& world);

// The systems, in the Shell phase in this order (the inspector's commands
// run between `actions` and `check`).
void edits(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor);
void actions(ecs::World& world, ecs::Local<ecs::MessageCursor<ModalAction>> cursor);
void check(ecs::World& world);
struct EscapeMemo {
  ecs::MessageCursor<window::KeyboardInput> keys;
  bool guarded = false;  // a popover or a focused field took keys last frame
};
void show(ecs::World& world, ecs::Local<EscapeMemo> memo);
void fill(ecs::World& world);

// The first error of the source's check ("line {n}: {message} {hint}"), or
// "No problems"; warnings are not shown.
std::string diagnose(std::string_view source);

}  // namespace tessarine::scripting::modal
