// The Project Settings sheet's per-frame systems: Cancel and Escape, the
// slide-down motion with the veil and the popover hold, the preview's
// animated background, the wheel over the veil, the tabs, and the snap of a
// window brought back.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/sheet_motion.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/project.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::project {

namespace {

namespace doc = tsr_document_session::document;
namespace spec = tsr_design::form::spec;
using layout::nodes::edit_node;
using layout::nodes::marked;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

// The name this sheet's hold goes by in PopoverState. animate() both asks for and sets the hold
// under it, so the two uses have to match.
constexpr const char* kHold = "project-settings";

// The single test for an open sheet in these systems. A world without Chrome counts as closed.
bool flag_of(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && chrome->project_settings;
}

// Leaves the resource alone when nothing has the focus, so a needless call makes no write.
void clear_focus(ecs::World& world) {
  if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().entity) (*focus)->clear();
}

// Shown means Flex here. A node that relies on another display, such as the grid that frames the
// preview, would lose its layout if passed in.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  edit_node(world, e, [&](ui::Node& n) { n.display = shown ? ui::Display::Flex : ui::Display::None; });
}

// Takes back every change made since the sheet opened: through the
// collaboration history when the document has one, else by putting back
// the properties copied at opening.
void cancel(ecs::World& world) {
  // The form is emptied before anything is restored, so no field showing an abandoned value stays
  // on screen after the rollback.
  for (const ecs::Entity form : marked<layout::ProjectForm>(world)) {
    // Copied because each despawn takes an entry out of the very list being walked.
    std::vector<ecs::Entity> children(world.children(form).begin(), world.children(form).end());
    for (const ecs::Entity child : children) world.despawn(child);
    if (auto f = world.get_mut<spec::Form>(form); f && !f->read().sections.empty()) (*f)->sections.clear();
  }
  // The focused field may be among the nodes just despawned, and focus must not stay on a dead
  // entity.
  clear_focus(world);
  auto chrome = world.resource_mut<layout::Chrome>();
  if (!chrome) return;
  const auto entity = doc::active_document_entity(world);
  auto studio = entity ? world.get_mut<state::Studio>(*entity) : std::nullopt;
  auto document = entity ? world.get_mut<doc::EditorDocument>(*entity) : std::nullopt;
  // With no active document there is nothing to restore, so closing the sheet is all that is left
  // to do.
  if (!studio || !document) {
    (*chrome)->set_project_settings(false, 0);
    return;
  }
  // The result has three outcomes. Empty means there is no history to use, and the copied
  // properties are put back; an error is shown in the status line; success needs nothing more than
  // closing the sheet.
  const auto undone = sync::cancel_project_history(studio->get(), (*document)->editor, chrome->read().project_journal_mark);
  if (!undone) {
    (*chrome)->cancel_project_settings(studio->get());
  } else if (!*undone) {
    // project_settings isn't touched on this path, so the sheet stays open and the user can see
    // that the changes are still there.
    studio->get()->set_status("Project history could not cancel the changes: " + undone->error().display(), true);
  } else {
    (*chrome)->set_project_settings(false, 0);
  }
}

}  // namespace

// Handles the Cancel command and the Escape key together. Both queues are read on each run, even
// with the sheet closed, so the cursors in the state move on and an old key press can't cancel a
// sheet opened later.
void escape(ecs::World& world, ecs::Local<EscapeState> state) {
  // Escape counts only when it was pressed in the primary window. Without such a window no key
  // press is accepted, though the Cancel command still works.
  const std::optional<ecs::Entity> primary = [&]() -> std::optional<ecs::Entity> {
    for (const auto& [e, marker] : world.query<ecs::Entity, const window::PrimaryWindow>()) {
      (void)marker;
      return e;
    }
    return std::nullopt;
  }();
  bool pressed = false;
  if (const auto* queue = world.messages<window::KeyboardInput>())
    state->keys.read(*queue, [&](const window::KeyboardInput& k) {
      pressed = pressed || (k.logical_key.is_named("Escape") && k.state == window::ButtonState::Pressed &&
                            primary && k.window == *primary);
    });
  // Empty means no Cancel command came, true that one came with the sheet open, false that it came
  // with the sheet closed. The first command in the queue settles the value and further ones are
  // ignored.
  std::optional<bool> button;
  if (const auto* queue = world.messages<Command>())
    state->commands.read(*queue, [&](const Command& c) {
      if (!button && c.kind() == Kind::CancelProjectSettings) button = flag_of(world);
    });

  // Escape belongs first to a popover, a focused field, the settings
  // dialog or the unsaved-changes question, also in the frame after one of
  // them went away. A press focuses whatever node it lands on, the tabs and
  // buttons included; only a focused text field takes the key.
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  const bool covered = (popover && (popover->has_popover() || popover->held("unsaved-changes"))) ||
                       ui::text_field_focused(world) ||
                       (settings && settings->modal_open());
  // Stores this frame's value and takes out the last one in a single step, ahead of every return,
  // so the memory is right each time. Say a popover closes in the frame before the press is read:
  // covered is false by then, but was_covered is still true, and the sheet stays open.
  const bool was_covered = std::exchange(state->covered, covered);

  // Comes before the covered test, so the button works even while a text field has the focus. The
  // return also keeps an Escape in the same frame from cancelling a second time.
  if (button) {
    if (*button) cancel(world);
    return;
  }
  // The last test leaves Escape alone while a presentation is running.
  if (!pressed || covered || was_covered || !flag_of(world) || world.get_resource<engine::Presenting>() != nullptr)
    return;
  cancel(world);
}

// Compares each Sheet with the flag in Chrome, does the one-time work of opening, then keeps the
// popover hold and the veil in step and moves the sheet. Any code that flips the flag gets all
// this without calling here.
void animate(ecs::World& world) {
  const bool open = flag_of(world);
  const std::vector<ecs::Entity> sheets = marked<Sheet>(world);
  // True only in a run where some sheet's own flag differed from Chrome's, which is what keeps the
  // opening work below from repeating every frame.
  bool turned = false;
  for (const ecs::Entity e : sheets) {
    if (world.get<Sheet>(e)->open == open) continue;
    world.get_mut<Sheet>(e)->get().open = open;
    turned = true;
  }
  // Typing must not go on into a field behind the sheet, and an effect preview still running in
  // the document is ended before the project is shown.
  if (turned && open) {
    clear_focus(world);
    if (const auto entity = doc::active_document_entity(world); entity && world.is_alive(*entity))
      if (auto studio = world.get_mut<state::Studio>(*entity); studio && studio->read()->fx_preview)
        studio->get()->clear_preview();
  }
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>();
      popover && popover->read().held(kHold) != open)
    (*popover)->hold(kHold, open);

  // On Theme and Overrides the pointer reaches the navigator through the
  // veil; on the other tabs the veil holds it.
  const auto* chrome = world.get_resource<layout::Chrome>();
  // The same answer feeds both Pickable fields: on Presets, for example, the veil can be hovered
  // and blocks what is below, and on Theme neither holds.
  const bool blocks = chrome != nullptr && !has_preview(chrome->project_tab);
  for (const ecs::Entity shade : marked<NavShade>(world)) {
    set_display(world, shade, open);
    const ui::Pickable wanted{blocks, blocks};
    const auto* pick = world.get<ui::Pickable>(shade);
    // Inserted only on a difference, so the component isn't replaced on every frame the sheet
    // stays as it is.
    if (!pick || pick->should_block_lower != wanted.should_block_lower || pick->is_hoverable != wanted.is_hoverable)
      world.insert(shade, wanted);
  }

  // Runs after the open flags are settled, since it is told both the direction and whether that
  // direction has just changed.
  layout::sheets::slide<Sheet>(world, sheets, open, turned, kSheetSeconds);
}

// Copies the choice from Chrome to the preview's playback and writes only when the two differ.
// Without Chrome the background counts as off.
void sync_background(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool wanted = chrome != nullptr && chrome->project_background();
  if (auto playback = world.resource_mut<preview::Playback>();
      playback && playback->read().project_background != wanted)
    (*playback)->project_background = wanted;
}

// While the veil holds the pointer, the slide list below it doesn't get the wheel, so this system
// moves the list's offset itself.
void scroll_navigator(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel) {
  float sum = 0;
  if (const auto* queue = world.messages<window::MouseWheel>())
    wheel->read(*queue, [&](const window::MouseWheel& m) {
      // Wheels that report lines are converted to px by kWheelLine, so a mixed queue adds up in
      // one unit. The queue is read before the hover test; otherwise motion made elsewhere would
      // pile up and make the list jump later.
      sum += m.unit == window::MouseScrollUnit::Line ? m.y * kWheelLine : m.y;
    });
  if (sum == 0) return;
  const auto shades = marked<NavShade>(world);
  if (std::ranges::none_of(shades, [&](ecs::Entity e) {
        const auto* hovered = world.get<ui::Hovered>(e);
        return hovered && hovered->value;
      }))
    return;
  for (const ecs::Entity list : marked<layout::NavigatorList>(world)) {
    const auto* node = world.get<ui::ComputedNode>(list);
    if (!node) continue;
    // Computed sizes are in physical pixels and scroll offsets in logical ones. Content of 2400 in
    // a box of 1600 at scale 2 gives 800 * 0.5, so the list can scroll 400. Content shorter than
    // its box gives 0 rather than a negative end.
    const float end = std::max((node->content_size.y - node->size.y) * node->inverse_scale_factor, 0.0F);
    const auto* position = world.get<ui::ScrollPosition>(list);
    const ui::Vec2 old = position ? position->offset : ui::Vec2{};
    // A positive wheel value moves toward the top. With an end of 400 and an old offset of 390, a
    // sum of -30 asks for 420 and gets 400.
    const float y = std::min(std::max(old.y - sum, 0.0F), end);
    if (position && position->offset.y == y) continue;
    world.insert(list, ui::ScrollPosition{ui::Vec2{old.x, y}});
  }
}

// Applies the current tab to nodes that all exist already: selected button, shown parts, column
// size and scroll position.
void sync_tabs(ecs::World& world, ecs::Local<TabsState> state) {
  auto chrome_ref = world.resource_mut<layout::Chrome>();
  if (!chrome_ref) return;
  const Tab tab = chrome_ref->read().project_tab;
  // A change anywhere in Chrome lets the run go on, not just a new tab. Closing the sheet is such
  // a change, and the focus check below needs to see it.
  if (state->applied == tab && !chrome_ref->is_changed()) return;

  const bool preview = has_preview(tab);
  for (const ecs::Entity button : marked<TabButton>(world)) {
    const bool selected = world.get<TabButton>(button)->tab == tab;
    const auto* now = world.get<tsr_design::tokens::Selected>(button);
    if (!now || now->value != selected) world.insert(button, tsr_design::tokens::Selected{selected});
  }
  for (const ecs::Entity e : marked<PreviewSlot>(world)) set_display(world, e, preview);
  // Each part has its own marker and its own tab. The search bar needs a line of its own because
  // it sits outside the scrolling node and isn't hidden with the gallery.
  for (const ecs::Entity e : marked<ClearOverrides>(world)) set_display(world, e, tab == Tab::Overrides);
  for (const ecs::Entity e : marked<Gallery>(world)) set_display(world, e, tab == Tab::Theme);
  for (const ecs::Entity e : marked<ThemeSearchBar>(world)) set_display(world, e, tab == Tab::Theme);
  // A hidden search field that kept the focus would still take typing, and escape() would go on
  // seeing a focused text field and ignore the key.
  if (tab != Tab::Theme || !chrome_ref->read().project_settings)
    if (const auto* focus = world.get_resource<ui::InputFocus>();
        focus && focus->entity && world.is_alive(*focus->entity) && world.has<ThemeSearch>(*focus->entity))
      clear_focus(world);

  const ColumnSize size = column_size(tab);
  for (const ecs::Entity e : marked<SettingsColumn>(world))
    edit_node(world, e, [&](ui::Node& n) {
      n.width = ui::Val::percent(size.percent);
      n.min_width = ui::Val::px(size.min);
      n.max_width = ui::Val::px(size.max);
      // The width goes to 0 when no preview stands to the right, as the line would then divide
      // nothing.
      n.border = ui::UiRect::right_(ui::Val::px(size.border ? 1.0F : 0.0F));
    });

  // Tied to a real change of tab. Resetting on each change in Chrome would throw the reader back
  // to the top for unrelated reasons.
  if (state->applied != tab) {
    for (const ecs::Entity e : marked<ColumnScroll>(world)) {
      const auto* position = world.get<ui::ScrollPosition>(e);
      if (!position || position->offset != ui::Vec2{}) world.insert(e, ui::ScrollPosition{});
    }
    state->applied = tab;
  }
}

// Puts the sheet at the end of its motion at once: progress 1 when open, 0 when closed. Since it
// sets open as well, the next animate() sees no turn and so skips the work it does on opening.
void snap_sheet(ecs::World& world) {
  const bool open = flag_of(world);
  for (const ecs::Entity e : marked<Sheet>(world)) {
    const Sheet* sheet = world.get<Sheet>(e);
    const Sheet wanted{open ? 1.0F : 0.0F, open};
    if (sheet->progress != wanted.progress || sheet->open != wanted.open) world.get_mut<Sheet>(e)->get() = wanted;
  }
}

// Tells whether a sheet is still on its way to the state Chrome asks for; false when there is no
// Chrome.
bool animating(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && layout::sheets::moving<Sheet>(world, chrome->project_settings);
}

// The chain's order matters. mount comes first, so new nodes are shown, sized and selected in the
// same frame, and escape comes before animate, so a cancelled sheet starts to slide away without
// waiting a frame.
void ProjectPlugin::build(ecs::App& app) {
  windows::state::on_enter(app, &snap_sheet);
  windows::state::on_rest(app, &snap_sheet);
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::project::mount", &mount),
                                          ecs::system("tessarine::project::escape", &escape),
                                          ecs::system("tessarine::project::animate", &animate),
                                          ecs::system("tessarine::project::sync_background", &sync_background),
                                          ecs::system("tessarine::project::scroll_navigator", &scroll_navigator),
                                          ecs::system("tessarine::project::sync_tabs", &sync_tabs),
                                          ecs::system("tessarine::project::filter_themes", &filter_themes),
                                          ecs::system("tessarine::project::select_theme", &select_theme))
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
  app.add_systems(ecs::Update,
                  ecs::group(ecs::system("tessarine::project::gallery_images", &gallery_images),
                             ecs::system("tessarine::project::preview_theme_sample", &preview_theme_sample))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome)));
  // Placed between the engine's preview update and the 3D one, so it works on this frame's preview
  // and the 3D pass sees its result.
  app.add_systems(ecs::Update, ecs::system("tessarine::project::preview", &preview)
                                   .after("tessarine::engine::update_preview")
                                   .before("tessarine::preview3d::update")
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::RenderPreview)));
}

}  // namespace tessarine::project
