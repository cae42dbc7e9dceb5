// The "MCP server" section of the AI settings and its status line.
#include <ostream>
#include <set>

#include "tessarine/agent/mcp/server.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/clipboard.hpp"

namespace tessarine::agent::mcp {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;

// Builds the settings section for the MCP server and keeps its copy button and status line in step
// with the Server resource. mount_settings spawns the nodes and marks the button and the line with
// Endpoint; settings_status then finds them by that mark on each run. Pressing the button sends
// CopyEndpoint, which settings_status reads to fill the clipboard. install must have registered
// the system, or the button stays disabled.
ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::Yes,
                                 ui::Node{});
}

template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  // Returns a copy of the entity list, so callers can change components while they walk it. No
  // storage for the component gives an empty list.
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

// What the status line last showed of the resource, and the lines seen.
struct StatusMemory {
  ecs::MessageCursor<CopyEndpoint> copies;
  std::optional<std::pair<std::string, bool>> seen;
  std::set<ecs::Entity> texts;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const CopyEndpoint&) { return os << "CopyEndpoint"; }

// Returns the section's root entity. The switch is bound to the settings field named by the
// caller; nothing here starts or stops a listener.
ecs::Entity mount_settings(ecs::World& world, ecs::Entity parent, std::string_view field) {
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.row_gap = ui::Val::px(8);
  const ecs::Entity section = tsr_design::nodes::node(world, parent, column);
  (void)text_node(world, section, "MCP server", tokens::ty::strong(), Tok(14));
  ui::Node row;
  row.column_gap = ui::Val::px(12);
  row.align_items = ui::Align::Center;
  const ecs::Entity r = tsr_design::nodes::node(world, section, row);
  (void)text_node(world, r, "Enable MCP server", tokens::ty::body(), Tok(15));
  tsr_design::form::controls::spawn_control(
      world, r, spec::RowSpec::new_("", spec::FieldId(std::string(field)), spec::Control::Switch{}));
  (void)text_node(world, section,
                  "Local MCP clients can read and edit your active deck. Share the endpoint with clients you trust.",
                  tokens::ty::small(), Tok(15));
  const ecs::Entity copy =
      buttons::spawn_message_button(world, section, CopyEndpoint{}, "Copy MCP Endpoint", buttons::ButtonStyle::Outlined());
  // One mark serves two kinds of entity. settings_status tells them apart by their components,
  // Disabled for the button and ui::Text for the line.
  world.insert(copy, Endpoint{});
  // Off until the status system has seen a running listener.
  world.insert(copy, tokens::Disabled{true});
  // settings_status supplies the words on the first run that meets this line.
  const ecs::Entity status = text_node(world, section, "", tokens::ty::small(), Tok(15));
  world.insert(status, Endpoint{});
  return section;
}

void settings_status(ecs::World& world, ecs::Local<StatusMemory> memory);

void settings_status(ecs::World& world, ecs::Local<StatusMemory> memory) {
  const Server* server = world.get_resource<Server>();
  const bool running = server != nullptr && server->listener.has_value();
  // 1. A copy request with a running listener puts its URL on the clipboard.
  bool asked = false;
  if (const auto* queue = world.messages<CopyEndpoint>()) {
    // Several requests waiting in one run lead to a single clipboard write. Clearing the cursor
    // keeps them from being counted again next time.
    asked = memory->copies.unread(*queue) > 0;
    memory->copies.clear(*queue);
  }
  bool copied = false;
  if (asked && running)
    if (auto* clipboard = world.get_resource<window::Clipboard>())
      copied = clipboard->write(server->listener->url()).has_value();
  // 2. The copy button works only while a listener runs.
  const std::vector<ecs::Entity> endpoints = marked<Endpoint>(world);
  // Disabled equal to running is the wrong state, for example true while a listener runs, so only
  // then is it flipped. Entities without the component are passed over.
  for (const ecs::Entity e : endpoints)
    if (const auto* disabled = world.get<tokens::Disabled>(e); disabled && disabled->value == running)
      world.get_mut<tokens::Disabled>(e)->get().value = !running;
  // 3. The status line, when something it shows may have changed.
  std::pair<std::string, bool> now{server != nullptr ? server->endpoint : std::string(), running};
  const bool changed = memory->seen != now;
  memory->seen = now;
  // Forgets lines that were despawned, so the set does not grow each time the section is mounted
  // again.
  std::erase_if(memory->texts, [&](ecs::Entity e) { return !world.is_alive(e); });
  for (const ecs::Entity e : endpoints) {
    const auto* text = world.get<ui::Text>(e);
    if (text == nullptr) continue;
    // True for a line not met before. A section mounted while the endpoint stays the same would
    // otherwise keep its initial text.
    const bool fresh = memory->texts.insert(e).second;
    // With no request, change or new line the text is left alone. That is why the copied notice
    // stays up until the endpoint or running state changes or another request comes.
    if (!asked && !changed && !fresh) continue;
    // A request that could not be carried out shows the endpoint text, not the copied notice.
    const std::string want = copied ? std::string(kCopied) : now.first;
    if (text->text != want) world.get_mut<ui::Text>(e)->get().text = want;
  }
}

void install(ecs::App& app) {
  // Creates the resource up front, though settings_status also copes with its absence and treats
  // it as not running.
  app.init_resource<Server>();
  tsr_design::wake::wake_on<CopyEndpoint>(app);
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::mcp::settings_status", &settings_status)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::agent::mcp
