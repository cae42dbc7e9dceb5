// The comment composer's input: Enter posts, Escape closes, and form edits
// addressed to "cm.reply" and "cm.{id}.resolved" become comment actions;
// with the two text services of the comment panels, the mention test and
// a comment's shown time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/sync/comments.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_deck {
struct SlideMap;
}

namespace tessarine::sync::comments::ui {

// On the composer's editable text: what it was built for. `apply` posts
// its text only while all three still hold.
struct ReplyField {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::ReplyField";
  Selection selection;
  Scope scope;
  std::uint64_t generation = 0;
  friend bool operator==(const ReplyField&, const ReplyField&) = default;
};

// "Show earlier" of the thread panel built for the scope.
struct Earlier {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::Earlier";
  Scope scope;
  friend bool operator==(const Earlier&, const Earlier&) = default;
};
std::ostream& operator<<(std::ostream& os, const Earlier& earlier);

// The thread id of a "cm.{id}.resolved" field ("+" allowed before it);
// none for any other id, an empty or overflowing number.
std::optional<std::uint64_t> resolved_field(std::string_view id);
// The text mentions `mention` (given in lower case) as a whole word.
bool mentions(std::string_view text, std::string_view mention);
// "1970-01-01 00:00 UTC": minutes cut, not rounded.
std::string timestamp(std::uint64_t ms);

// UI phase Commands, between `route` and `apply`.
void input(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> edits);
// Post-update, after the editable-text systems. Enter counts only for a
// composer that had the keys in the frame before: the press that saved an
// on-stage comment must not also post from the composer it opened.
void enter(ecs::World& world, ecs::Local<std::optional<ecs::Entity>> focused_before);

}  // namespace tessarine::sync::comments::ui

namespace tessarine::sync::comments::ui {

// --- The sidebar, its thread panel and the stage pins. Markers:
struct Sidebar {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::Sidebar";
};
struct List {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::List";
};
struct ThreadPanel {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::ThreadPanel";
};
// True: also needs write access and a current slide to be shown.
struct ReviewButton {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::ReviewButton";
  bool writes = false;
};
struct Unread {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::Unread";
};
struct Pin {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::Pin";
  std::uint64_t thread = 0;
};
// Over such a node a press is no stage click.
struct BlockStage {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::ui::BlockStage";
};

// Built hidden with the editor panel: the sidebar beside the editor area,
// the toggle in the header's row of buttons.
void mount_sidebar(ecs::World& world, ecs::Entity parent);
void sidebar_button(ecs::World& world, ecs::Entity parent);
// The stage toolbar's "Add comment · click in the preview" button.
void stage_button(ecs::World& world, ecs::Entity parent);
// One clickable summary card of a thread.
void thread_card(ecs::World& world, ecs::Entity parent, const tsr_model::comments::Thread& thread,
                 const Scope& scope, bool selected);
// The pin's letter: the author name's first character upper-cased in full,
// "?" for an empty name.
std::string initial(std::string_view name);
// Where the current slide's open threads are pinned (slide coordinates),
// threads of the selected element last.
std::vector<std::pair<std::uint64_t, std::array<float, 2>>> pin_positions(const state::Studio& studio,
                                                                          const tsr_deck::SlideMap* map);

// The Chrome-phase chain: sidebar, thread panel, pins.
void add_systems(ecs::App& app);

}  // namespace tessarine::sync::comments::ui
