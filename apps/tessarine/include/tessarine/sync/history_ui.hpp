// The version history panel: a window-wide overlay rebuilt as a whole from
// the window's `History` whenever what it shows changes; every button sends
// a `history::Action`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ecs/ecs.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::sync::history::ui {

// The version-name text input.
struct Name {
  static constexpr const char* ecs_type_name = "tessarine::sync::history::ui::Name";
};

// What `draw` drew last; a different key rebuilds the panel.
struct View {
  ecs::Entity panel{};
  tsr_document_session::SessionId target{};
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> document_revision;
  std::optional<std::uint64_t> session_revision;
  float width_key = 500;
  float scale = 1;
  bool can_edit = false;

  bool same_key(const View& other) const {
    return target == other.target && revision == other.revision && document_revision == other.document_revision &&
           session_revision == other.session_revision && width_key == other.width_key && scale == other.scale &&
           can_edit == other.can_edit;
  }
};

// A wrapping row, 8 px between its children, centred vertically.
ecs::Entity row(ecs::World& world, ecs::Entity parent, const std::function<void(ecs::Entity)>& children);

// The panel, last of the history chain in the Commands phase.
void draw(ecs::World& world);

}  // namespace tessarine::sync::history::ui
