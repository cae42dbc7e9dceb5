// The agent panel's body: the header row, the scrolling transcript, the
// result panel and the footer with the composer box, built once; and the
// composer's small widgets (chips, round buttons, attachment chips). The
// panel's per-frame update finds the nodes by the markers placed here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/menu.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"

namespace tsr_design::icons {
struct Icon;
}

namespace tsr_agent {

// The prompt field: the one entity with it and a `ui::EditableText` holds
// the text Submit sends.
struct ComposerPrompt {
  static constexpr const char* ecs_type_name = "tsr_agent::ComposerPrompt";
};

namespace composer {

using Prompt = ComposerPrompt;

struct ComposerValues {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::ComposerValues";
};
struct Transcript {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::Transcript";
};
// The result picture's 16-byte identity key while one is shown.
struct Preview {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::Preview";
  std::optional<std::string> key;
};
struct SlashAnchor {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::SlashAnchor";
};
struct DropTarget {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::DropTarget";
};
struct AttachmentChips {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::AttachmentChips";
};
struct SendButton {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::SendButton";
};
struct AttachmentChip {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::AttachmentChip";
};
struct ComposerButton {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::ComposerButton";
  Action action;
};
struct Part {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::Part";
  enum Value : std::uint8_t {
    DesignIcon,
    ImageIcon,
    VideoIcon,
    VectorIcon,
    AnimatedVectorIcon,
    AccountNotice,
    AccountButton,
    ImageOptions,
    AspectChip,
    EffortChip,
    ScriptEffortChip,
    ResultPanel,
  };
  Value value = DesignIcon;
};
struct Label {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::Label";
  struct AccountNotice {};
  struct ResultStatus {};
  struct FieldValue {
    std::string_view field;
  };
  std::variant<AccountNotice, ResultStatus, FieldValue> value;
};
struct EffortBar {
  static constexpr const char* ecs_type_name = "tsr_agent::composer::EffortBar";
  std::uint8_t index = 0;
};

// The entities carrying `C`, copied (callers change them while walking).
template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}
// Display flex or none, written only when it differs.
inline void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto* n = world.get<ui::Node>(e);
  const ui::Display want = shown ? ui::Display::Flex : ui::Display::None;
  if (n != nullptr && n->display != want) world.get_mut<ui::Node>(e)->get().display = want;
}

// A flag component (`Disabled`, `Selected`), written only when it differs.
template <class Flag>
void set_flag(ecs::World& world, ecs::Entity e, bool value) {
  const auto* f = world.get<Flag>(e);
  if (f == nullptr)
    world.insert(e, Flag{value});
  else if (f->value != value)
    world.get_mut<Flag>(e)->get().value = value;
}

using EntityHook = std::function<void(ecs::World&, ecs::Entity)>;

struct MountHooks {
  EntityHook header;          // the header row
  EntityHook prompt;          // the prompt field, right after it is spawned
  EntityHook attach;          // the control bar: spawns the attach button
  EntityHook model_controls;  // the control bar: an ACP agent's model chips
  tsr_design::action::Action open_account;
};

// The whole body under `parent`, once per panel.
void mount(ecs::World& world, ecs::Entity parent, MountHooks hooks);
// The composer box's three rows.
void composer(ecs::World& world, ecs::Entity box, const MountHooks& hooks);
// Empty and accepting line breaks.
ui::EditableText empty_prompt();

// How a chip draws its content before the value text.
enum class ChipContent : std::uint8_t { Value, ModeIcons, EffortBars };
ecs::Entity chip(ecs::World& world, ecs::Entity parent, std::string_view field, std::string_view tooltip,
                 ChipContent content);
// The menu a chip opens: the field's choices, the one byte-equal to the
// current value ticked; empty when the field has none.
std::vector<tsr_design::popover::MenuItem> chip_menu(ecs::World& world, std::string_view field);
ecs::Entity round(ecs::World& world, ecs::Entity parent, Action action, std::string_view icon, std::string_view tooltip,
                  std::uint8_t bg, std::uint8_t hover, std::uint8_t tint);
ecs::Entity attachment_chip(ecs::World& world, ecs::Entity parent, std::string_view icon, std::string_view name,
                            Action remove);

}  // namespace composer
}  // namespace tsr_agent
