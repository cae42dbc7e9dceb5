// Keeping the Code Animations sheet in step with the chrome: mounting it
// (moving the editor area, the preview and its timeline in), taking it down
// (putting them back, ending the code work, restoring the saved view), the
// window-leave hook, Escape, the status text and the preview buttons.
#include <algorithm>
#include <utility>
#include <vector>

#include "tessarine/code_animations.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/code_strip.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tessarine::code_animations {

namespace {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using tsr_app_commands::command::Command;

constexpr Tok kStatusText{15}, kStatusError{34};

const state::Studio* front_studio(const ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  return entity ? world.get<state::Studio>(*entity) : nullptr;
}

template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}

// Makes `child` a child of `parent` at position `index` (at the end when
// the parent has fewer children).
void place_at(ecs::World& world, ecs::Entity child, ecs::Entity parent, std::size_t index) {
  world.set_parent(child, parent);
  auto children = world.get_mut<ecs::Children>(parent);
  if (!children) return;
  std::vector<ecs::Entity> order = children->read().entities;
  std::erase(order, child);
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), child);
  if (order != children->read().entities) (*children)->entities = std::move(order);
}

void set_code_source(ecs::World& world, ecs::Entity area, std::size_t block) {
  const auto* source = world.get<editor::host::CodeSource>(area);
  if (!source || source->block != block) world.insert(area, editor::host::CodeSource{block});
}

void hold(ecs::World& world, bool on) {
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>(); popover && popover->read().held(kHold) != on)
    popover->get().hold(kHold, on);
}

void dismiss_popover(ecs::World& world) {
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>(); popover && popover->read().open)
    popover->get().dismiss();
}

void clear_focus(ecs::World& world) {
  if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().get()) focus->get().clear();
}

// The moved parts go back where they were; a part or an old parent that is
// gone is skipped. The backdrop goes with everything still in it.
void restore(ecs::World& world, const Mount& mount) {
  if (world.is_alive(mount.editor)) {
    (void)world.remove<editor::host::CodeSource>(mount.editor);
    if (world.is_alive(mount.editor_parent)) place_at(world, mount.editor, mount.editor_parent, mount.editor_index);
  }
  const bool preview_back = world.is_alive(mount.preview) && world.is_alive(mount.preview_parent);
  if (preview_back) place_at(world, mount.preview, mount.preview_parent, 0);
  if (preview_back && world.is_alive(mount.timeline)) world.set_parent(mount.timeline, mount.preview);
  if (mount.root && world.is_alive(*mount.root)) world.despawn(*mount.root);
}

layout::CodeAnimationsView saved_view(const stage::Stage& stage, const preview::Playback& playback) {
  layout::CodeAnimationsView view;
  view.fit = !stage.zoom.has_value();
  view.zoom = stage.zoom.value_or(stage.scale);
  view.pan_x = stage.pan.x;
  view.pan_y = stage.pan.y;
  view.build_controls = playback.builds_enabled;
  view.view_3d = playback.spatial_view;
  return view;
}

// Mounts the sheet when the window has its parts; false while it waits.
bool mount_sheet(ecs::World& world, std::size_t block) {
  // 1. The parts to move.
  const auto editors = marked<layout::EditorArea>(world);
  const auto previews = marked<layout::PreviewArea>(world);
  const auto timelines = marked<layout::Timeline>(world);
  if (editors.empty() || previews.size() != 1 || timelines.size() != 1) return false;
  Mount m;
  m.editor = editors.front();
  m.preview = previews.front();
  m.timeline = timelines.front();
  const auto editor_parent = world.parent(m.editor);
  const auto preview_parent = world.parent(m.preview);
  if (!editor_parent || !preview_parent) return false;
  m.editor_parent = *editor_parent;
  m.preview_parent = *preview_parent;
  const auto siblings = world.children(m.editor_parent);
  m.editor_index = static_cast<std::size_t>(std::ranges::find(siblings, m.editor) - siblings.begin());

  // 2-4. The sheet, with the parts moved in after the section headers.
  const Spawned sheet = spawn(world);
  m.root = sheet.root;
  world.set_parent(m.editor, sheet.source);
  set_code_source(world, m.editor, block);
  world.set_parent(m.preview, sheet.preview);
  world.set_parent(m.timeline, sheet.preview);
  // 5.
  world.insert_resource(m);

  // 6. The view to come back to; a mount after a window switch keeps the
  // first one's.
  auto chrome = world.resource_mut<layout::Chrome>();
  auto stage = world.resource_mut<stage::Stage>();
  auto playback = world.resource_mut<preview::Playback>();
  if (chrome && stage && playback && !chrome->read().code_animations_view)
    chrome->get().code_animations_view = saved_view(stage->read(), playback->read());
  // 7. The slide fitted into the smaller preview, flat, stepping through
  // the walkthrough's builds.
  if (stage) stage->get().fit(stage::ZoomClock::now(world));
  if (playback) {
    if (playback->read().spatial_view) playback->get().spatial_view = false;
    if (!playback->read().builds_enabled) {
      playback->get().builds_enabled = true;
      playback->get().reset();
    }
  }
  // 8. The keyboard goes to the sheet.
  clear_focus(world);
  dismiss_popover(world);
  hold(world, true);
  return true;
}

// The session's code work ends with the sheet.
void end_code_work(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!studio) return;
  const auto& s = studio->read().session();
  if (!s.code_editing && !s.code_connect && !s.code_label && !s.code_replace && !s.code_selected_mark) return;
  auto& session = studio->get().session();
  session.code_editing.reset();
  session.code_connect.reset();
  session.code_label.reset();
  session.code_replace.reset();
  session.code_selected_mark.reset();
}

void reset_stage_code(ecs::World& world) {
  auto stage = world.resource_mut<stage::Stage>();
  if (!stage) return;
  const auto& s = stage->read();
  if (s.label_click == stage::code::LabelClick{} && !s.code_aim && !s.code_drag && !s.focused)
    return;
  auto& live = stage->get();
  live.label_click = {};
  live.code_aim.reset();
  live.code_drag.reset();
  live.focused = false;
}

// The stage and preview as they were before the first mount.
void restore_view(ecs::World& world) {
  auto chrome = world.resource_mut<layout::Chrome>();
  if (!chrome || !chrome->read().code_animations_view) return;
  const layout::CodeAnimationsView view = *chrome->read().code_animations_view;
  chrome->get().code_animations_view.reset();
  if (auto stage = world.resource_mut<stage::Stage>()) {
    auto& s = stage->get();
    const stage::Instant now = stage::ZoomClock::now(world);
    if (view.fit) {
      s.fit(now);
    } else {
      s.zoom = view.zoom;
      s.zoom_settle = now + stage::kZoomSettle;
    }
    s.pan = {view.pan_x, view.pan_y};
  }
  if (auto playback = world.resource_mut<preview::Playback>()) {
    playback->get().builds_enabled = view.build_controls;
    playback->get().spatial_view = view.view_3d;
  }
}

}  // namespace

void sync(ecs::World& world) {
  auto& mount = world.init_resource<Mount>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome) return;
  const state::Studio* studio = front_studio(world);
  if (studio && wanted(*chrome, *studio)) {
    const auto target = code_steps::current(studio->session());
    if (!target) return;
    if (!mount.root) {
      (void)mount_sheet(world, target->block);
    } else if (world.is_alive(mount.editor)) {
      set_code_source(world, mount.editor, target->block);
    }
    return;
  }
  // Not wanted: the author selected something else, another sheet opened
  // or the sheet was closed.
  if (chrome->code_animations)
    if (auto live = world.resource_mut<layout::Chrome>()) live->get().code_animations.reset();
  // A sheet taken down by a window switch and closed before it came back
  // has no mount, but its view is still the one it set up: that is put
  // back too.
  const bool had_view = world.get_resource<layout::Chrome>()->code_animations_view.has_value();
  if (!mount.root && !had_view) return;
  const Mount taken = std::exchange(mount, Mount{});
  if (taken.root) restore(world, taken);
  end_code_work(world);
  reset_stage_code(world);
  restore_view(world);
  if (auto playback = world.resource_mut<preview::Playback>()) playback->get().reset();
  dismiss_popover(world);
  hold(world, false);
  clear_focus(world);
}

void leave(ecs::World& world) {
  auto* live = world.get_resource<Mount>();
  if (!live || !live->root) return;
  const Mount taken = std::exchange(*live, Mount{});
  restore(world, taken);
  hold(world, false);
}

void escape(ecs::World& world, ecs::Local<EscapeMemory> memory) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome || !chrome->code_animations) {
    memory->blocked = false;
    return;
  }
  // Escape in a text field of the sheet is the field's.
  if (const auto* focus = world.get_resource<ui::InputFocus>(); focus && focus->get()) {
    memory->blocked = true;
    return;
  }
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const bool blocked = popover && popover->blocks_input_except(kHold);
  const bool before = std::exchange(memory->blocked, blocked);
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  if (!keys || !keys->just_pressed(window::KeyCode::Escape) || blocked || before) return;
  // A waiting arrow is the stage's to cancel.
  if (const state::Studio* studio = front_studio(world); studio && studio->session().code_connect) return;
  (void)world.write_message(Command(Command::Kind::CloseCodeAnimations));
}

void update_controls(ecs::World& world) {
  const state::Studio* studio = front_studio(world);
  const auto feedback = marked<Feedback>(world);
  const auto buttons = marked<PlaybackButton>(world);
  if (feedback.empty() && buttons.empty()) return;
  const std::string status = studio ? studio->session().status : std::string();
  const Tok colour = studio && studio->session().status_error ? kStatusError : kStatusText;
  for (ecs::Entity e : feedback) {
    if (const auto* text = world.get<ui::Text>(e); text && text->text != status) world.get_mut<ui::Text>(e)->get().text = status;
    if (const auto* fg = world.get<tokens::Fg>(e); !fg || !(fg->tok == colour)) world.insert(e, tokens::Fg{colour});
  }
  const bool disabled = !studio || !code_strip::shown(studio->session());
  for (ecs::Entity e : buttons)
    if (const auto* now = world.get<tokens::Disabled>(e); !now || now->value != disabled)
      world.insert(e, tokens::Disabled{disabled});
}

void CodeAnimationsPlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.init_resource<Mount>();
  windows::state::on_leave(app, &leave);
  app.add_systems(ecs::Update, ecs::system("tessarine::code_animations::escape", &escape)
                                   .in_set(tsr_ui_schedule::set(UiPhase::EditorInput)));
  app.add_systems(ecs::Update, ecs::system("tessarine::code_animations::sync", &sync)
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  app.add_systems(ecs::Update, ecs::system("tessarine::code_animations::update_controls", &update_controls)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
}

}  // namespace tessarine::code_animations
