// Targets of pointer steps: a UI node found by its selector in the UI tree
// dump, or a point in the window's logical pixels.
#include "common/quote.hpp"
#include "tessarine/dump_ui.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/windows.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::script {

// A point is returned as given, with no window and without reading the UI. A node target walks the
// UI tree afresh on each call, so the result reflects the layout at that moment, and it yields the
// centre of the node's rect with the window that holds it.
std::expected<Resolved, std::string> Script::resolve(ecs::World& world, const Find& target) {
  if (const auto* point = std::get_if<Pair>(&target.value)) {
    return Resolved{"point", ui::Vec2{point->x, point->y}, std::nullopt};
  }
  const auto& node = std::get<Find::Node>(target.value);
  const auto nodes = dump::walk(world);
  const auto matches = dump::find(nodes, node.selector);
  const std::string selector = common::debug_quoted(node.selector);
  if (matches.empty()) return std::unexpected("no visible node matches " + selector);
  // nth counts from zero while messages count from one: nth 2 against two matches reports "matches
  // 2 nodes, not 3".
  if (node.nth >= matches.size()) {
    return std::unexpected(selector + " matches " + std::to_string(matches.size()) +
                           " nodes, not " + std::to_string(node.nth + 1));
  }
  const dump::UiNode& chosen = *matches[node.nth];
  std::string description = selector;
  if (matches.size() >= 2) {
    description +=
        " (match " + std::to_string(node.nth + 1) + " of " + std::to_string(matches.size()) + ")";
  }
  const ui::Vec2 centre{(chosen.rect.min.x + chosen.rect.max.x) / 2,
                        (chosen.rect.min.y + chosen.rect.max.y) / 2};
  return Resolved{std::move(description), centre, chosen.window};
}

std::expected<ecs::Entity, std::string> document_of(ecs::World& world, std::string_view name) {
  // "main" is tested first, so a window of that name is not looked up.
  if (name == "main") {
    const auto active = tsr_document_session::document::active_document_entity(world);
    if (!active || !world.is_alive(*active)) return std::unexpected(std::string("no active document"));
    return *active;
  }
  if (const auto window = dump::window_named(world, name)) {
    // A window without a DocumentWindow, or one whose document is dead, ends in the same error as
    // an unknown name.
    if (const auto* shown = world.get<windows::DocumentWindow>(*window); shown && world.is_alive(shown->document))
      return shown->document;
  }
  return std::unexpected("no document window " + common::debug_quoted(name));
}

}  // namespace tessarine::script
