// The share sheet's nodes: its building blocks (sections, rows, columns,
// request buttons), the invitation and roster sections, the links section,
// the sheet's layout record and `draw`, which builds the sheet from that
// record, rebuilds it when the record changes and refreshes its texts,
// hint and disabled request buttons every frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_sync_ui/share.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"

namespace ui {
struct TextFont;
}
namespace tsr_design::tokens {
struct Tok;
}

namespace tsr_sync_ui::share::ui {

// Markers.
struct Status {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::Status";
};
struct Notice {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::Notice";
};
struct RequestButton {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::RequestButton";
};
struct Email {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::Email";
};
struct EmailHint {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::EmailHint";
};
struct InviteRole {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::InviteRole";
};
struct EmptyRoster {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ui::EmptyRoster";
};

// Everything the sheet's node tree is built from.
struct Layout {
  std::string role;
  Roster roster;
  std::string title;
  SessionId session;
  bool shared = false;
  bool confirm_end = false;
  std::optional<common::Uuid> account;
  bool saved = false;
  friend bool operator==(const Layout&, const Layout&) = default;
};
Layout layout(const Sheet& sheet, const ShareRecord& document);

// --- Building blocks
using Builder = std::function<void(ecs::World&, ecs::Entity)>;
// A column 8 px apart, padded 18 × 13 px, with a 1 px top border (token 11).
ecs::Entity section(ecs::World& world, ecs::Entity parent, const Builder& content);
// Left to right, items centred, 8 px apart.
::ui::Node row();
// Top to bottom, `gap` px apart, not shrinking.
::ui::Node column(float gap);
ecs::Entity spacer(ecs::World& world, ecs::Entity parent);
// A line of text in the font and colour token, kept on one line or wrapped.
ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font,
                 tsr_design::tokens::Tok fg);
ecs::Entity wrapped(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font,
                    tsr_design::tokens::Tok fg);
// A button sending the action when clicked.
ecs::Entity message_button(ecs::World& world, ecs::Entity parent, Action action,
                           std::string_view label, tsr_design::form::spec::ButtonStyle style);
// A message button sending the action, marked `RequestButton`.
ecs::Entity request_button(ecs::World& world, ecs::Entity parent, Action action,
                           std::string_view label, tsr_design::form::spec::ButtonStyle style);

// --- People
// A button showing the role that opens the role menu; no target stands for
// the role of new invitations.
ecs::Entity role_picker(ecs::World& world, ecs::Entity parent, std::optional<common::Uuid> target,
                        Role current, std::string_view tooltip);
ecs::Entity static_role(ecs::World& world, ecs::Entity parent, Role role);
void invite(ecs::World& world, ecs::Entity parent, std::string email, Role role, bool focus);
void roster(ecs::World& world, ecs::Entity parent, const Layout& layout, bool manage);

// --- The sheet
void links(ecs::World& world, ecs::Entity parent);
// The panel and everything in it under the backdrop.
ecs::Entity spawn(ecs::World& world, ecs::Entity backdrop, const Layout& layout, bool owner,
                  std::string email, Role invite_role, bool focus);

// The root and the layout of the built sheet, kept between frames.
struct DrawState {
  std::optional<std::pair<ecs::Entity, Layout>> built;
  ecs::MessageCursor<window::KeyboardInput> keys;
};
void draw(ecs::World& world, ecs::Local<DrawState> state);

}  // namespace tsr_sync_ui::share::ui
