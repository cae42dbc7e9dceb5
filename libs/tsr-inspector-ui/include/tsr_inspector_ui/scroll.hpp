// The scroll state of inspector forms: the offset each tab had when the
// form left it, and a request to bring one row into view, which
// `reveal_item` carries out once the frame's layout is final.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/props/target.hpp"

namespace ui {
struct ScrollPosition;
}

namespace tsr_inspector_ui::scroll {

// A request to scroll a form so that one row (or a block of rows) shows.
struct InspectorReveal {
  tsr_model::props::Owner owner;
  std::string key;                     // the row's anchor key (its field id)
  std::optional<std::string> end_key;  // the anchor whose bottom ends the area
  std::uint8_t pane = 2;               // 0 element pane, 1 slide pane, 2 the owner's first tab
  std::string_view tab;                // with pane 0 or 1
  tsr_document_session::SessionId session;
  bool flash = false;
  std::uint8_t attempts = 3;

  // For the current session, the owner's first tab, no flash, 3 frames.
  static InspectorReveal new_(const tsr_document_session::SessionState& state,
                              tsr_model::props::Owner owner, std::string key,
                              std::optional<std::string> end_key);
  // A row a search found: flashed and centred, 8 frames.
  static InspectorReveal row(const tsr_document_session::SessionState& state,
                             tsr_model::props::Owner owner, std::string key, std::uint8_t pane,
                             std::string_view tab);

  // Same session, the owner still what its scope edits, and the tab shown.
  bool matches_view(const tsr_document_session::SessionState& state) const;
  // Same session and owner only.
  bool matches_selection(const tsr_document_session::SessionState& state) const;

  friend bool operator==(const InspectorReveal&, const InspectorReveal&) = default;
};

// On every inspector form entity; starts empty.
struct InspectorView {
  static constexpr std::string_view ecs_type_name = "tsr_inspector_ui::scroll::InspectorView";
  std::optional<InspectorReveal> reveal;
  std::map<std::string_view, float> offsets;
  tsr_document_session::SessionId session;
  std::optional<std::string_view> tab;

  // Keeps the scroll offset of the tab left and restores that of the tab
  // shown; another session's form forgets them all.
  void switch_tab(tsr_document_session::SessionId session, std::string_view tab,
                  ui::ScrollPosition& scroll);
};

// Carries out each pending request of the given forms. `code_forms` are
// matched by selection only; `flash` marks a revealed row when the request
// asks for it. The front session decides which requests still apply.
void reveal_in(ecs::World& world, const std::vector<ecs::Entity>& forms,
               const std::vector<ecs::Entity>& code_forms,
               const tsr_document_session::SessionState* front,
               const std::function<void(ecs::World&, ecs::Entity)>& flash);

}  // namespace tsr_inspector_ui::scroll
