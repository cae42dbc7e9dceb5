// The version history panel: the list with its naming form and delete
// confirmations, or the opened version docked at the bottom of the window
// (centred over the scrim while compared with the current deck).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/layout/nodes.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "deck_model/hash.hpp"
#include "render3d/assets.hpp"
#include "ui/picking.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/history_ui.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::sync::history::ui {

namespace {

namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using buttons::ButtonStyle;
using tokens::Tok;

// The name under which draw() holds the popovers and release() lets them go. Both must pass the
// same one, or the hold would stay.
constexpr std::string_view kHold = "version-history";

using layout::nodes::child;

ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font, Tok colour) {
  const ecs::Entity e = child(world, parent, ::ui::Node{});
  tokens::text(std::move(content), std::move(font), tokens::tok(colour, false)).insert_into(world, e);
  world.insert(e, tokens::Fg{colour});
  return e;
}

// Each button carries the Action it stands for as a message. The drawing code here doesn't carry
// the action out itself.
void button(ecs::World& world, ecs::Entity parent, history::Action action, std::string_view label,
            ButtonStyle style) {
  buttons::spawn_message_button(world, parent, std::move(action), label, style);
}

// What lasts from one draw() to the next: the key and root entity of the panel on screen, and the
// engine that converts saved versions. An empty view means that no panel is up.
struct PanelMemory {
  static constexpr const char* ecs_type_name = "tessarine::sync::history::ui::PanelMemory";
  std::optional<View> view;
  std::unique_ptr<engine::Engine> engine;  // the private one, for old versions
};

// Undoes what draw() set up: the panel's entities, the popover hold, the focus and the private
// engine. The panel is checked first because it may already have been despawned. Resetting the
// view comes last and tells draw() that nothing is left to release.
void release(ecs::World& world, PanelMemory& memory) {
  if (memory.view && world.is_alive(memory.view->panel)) world.despawn(memory.view->panel);
  if (auto popovers = world.resource_mut<tsr_design::popover::PopoverState>()) popovers->get().hold(kHold, false);
  if (auto focus = world.resource_mut<::ui::InputFocus>()) focus->get().clear();
  memory.engine.reset();
  memory.view.reset();
}

// Reads the half-typed version name out of the naming field, so that a rebuild can carry it into
// the new field. Call it before the old panel is despawned. Without exactly one such field the
// result is empty.
std::string typed(ecs::World& world) {
  std::vector<std::string> found;
  for (const auto& t : world.query<const ::ui::EditableText, ecs::With<Name>>()) found.push_back(t.text);
  return found.size() == 1 ? found.front() : std::string();
}

// Without a sync, or with a role other than these two, the panel leaves out saving and restoring.
bool can_edit_of(const state::Studio& studio) {
  return studio.sync && (studio.sync->binding.role == "owner" || studio.sync->binding.role == "editor");
}

// The name passed in is what typed() read from the previous panel, so a redraw in the middle of
// typing doesn't lose it. It is empty when the form first appears.
void naming_form(ecs::World& world, ecs::Entity panel, const std::string& name) {
  text(world, panel, "Version name", tokens::ty::strong(), Tok(14));
  ::ui::Node box;
  box.min_height = ::ui::Val::px(28);
  box.padding = ::ui::UiRect{::ui::Val::px(8), ::ui::Val::px(8), ::ui::Val::px(3), ::ui::Val::px(3)};
  box.flex_shrink = 0;
  const ecs::Entity field_box = child(world, panel, box);
  world.insert(field_box, tokens::Bg{Tok(5)});
  ::ui::Node field_node;
  field_node.flex_grow = 1;
  const ecs::Entity field = child(world, field_box, field_node);
  tokens::text(name, tokens::ty::body(), tokens::tok(14, false)).insert_into(world, field);
  world.insert(field, tokens::Fg{Tok(14)});
  // Keeps a long name on one line instead of letting the field grow downwards.
  if (auto layout = world.get_mut<::ui::TextLayout>(field)) layout->get().linebreak = ::ui::LineBreak::NoWrap;
  ::ui::EditableText editable;
  editable.text = name;
  // Cursor and anchor start together at the end, so nothing is selected and typing goes on after
  // the carried-over name.
  editable.cursor = editable.anchor = static_cast<std::uint32_t>(name.size());
  editable.max_chars = static_cast<std::uint32_t>(kMaxNameCharacters);
  world.insert(field, std::move(editable));
  // The marker typed() searches for. Without it the text would be lost at the next rebuild.
  world.insert(field, Name{});
  button(world, panel, Action{action::Save{}}, "Save version", ButtonStyle::Filled());
}

// While a name is being entered, the form takes the place of the "Save Version…" button, so there
// is one way to save at a time. Someone who can't edit gets neither, even if naming is set.
void list_content(ecs::World& world, ecs::Entity panel, const History& history, const state::Studio& studio,
                  bool can_edit, const std::string& name) {
  row(world, panel, [&](ecs::Entity r) {
    button(world, r, Action{action::Refresh{}}, "Refresh", ButtonStyle::Outlined());
    if (can_edit && !history.naming)
      button(world, r, Action{action::Name{}}, "Save Version\u2026", ButtonStyle::Filled());
  });
  if (can_edit && history.naming) naming_form(world, panel, name);
  for (const Version& v : history.versions) {
    row(world, panel, [&](ecs::Entity r) {
      button(world, r, Action{action::Select{v.id}}, v.title(), ButtonStyle::Outlined());
      text(world, r, v.created_by_name + " \u00b7 " + v.time() + v.missing(), tokens::ty::small(), Tok(15));
      // Leaves only this row's lambda: the version keeps its title button and caption, and the
      // loop goes on with the next one.
      if (!can_delete(studio, history.account, v)) return;
      // Holds one id at most, so asking to delete another version moves the confirmation there.
      // When it is unset, no row matches.
      if (history.confirm_delete == v.id) {
        button(world, r, Action{action::ConfirmDelete{v.id}}, "Confirm delete", ButtonStyle::Outlined());
        button(world, r, Action{action::CancelDelete{}}, "Cancel", ButtonStyle::Plain());
      } else {
        button(world, r, Action{action::Delete{v.id}}, "Delete\u2026", ButtonStyle::Plain());
      }
    });
  }
  // An empty list says this only when no request is pending and no status is set, since the list
  // may otherwise just not have arrived. draw() prints the status itself.
  if (history.versions.empty() && !history.pending && history.status.empty())
    text(world, panel, "No saved versions yet.", tokens::ty::body(), Tok(15));
}

constexpr float kThumbWidth = 120;

// A thumbnail's copy of the slide under an id of its own: the version's
// slides carry the live deck's ids, and thumbnails keep their pictures by
// id.
deck_model::Slide thumbnail_copy(const deck_model::Slide& slide, std::string_view side, std::size_t index) {
  // The id is hashed from side and position, for example "tsr-history-saved:0" and
  // "tsr-history-current:0". The first slides of the two rows thus stay apart, while the same
  // position gets the same id at every rebuild.
  deck_model::Slide copy = slide;
  copy.id = deck_model::SlideId::from_u128(
      deck_model::hash::stable_id("tsr-history-" + std::string(side) + ":" + std::to_string(index)));
  return copy;
}

// One thumbnail cell of the comparison: the picture, and under it the
// button that shows that slide of the version on the stage.
void thumbnail_cell(ecs::World& world, ecs::Entity row_entity, const deck_model::Slide& slide, float scale,
                    std::optional<std::size_t> button) {
  ::ui::Node cell;
  cell.flex_direction = ::ui::FlexDirection::Column;
  cell.row_gap = ::ui::Val::px(4);
  cell.align_items = ::ui::Align::Center;
  cell.flex_shrink = 0;
  const ecs::Entity column = child(world, row_entity, cell);
  const ecs::Entity picture = engine::thumbnail(world, column, slide, kThumbWidth, scale);
  // The picture takes no pointer input, so only the button beneath it reacts.
  world.insert(picture, ::ui::Pickable::ignore());
  // The parameter hides the button() helper in this function, hence the direct call. The action
  // carries the zero-based index and the label counts from one: index 0 reads "Slide 1".
  if (button)
    buttons::spawn_message_button(world, column, Action{action::Slide{*button}},
                                  "Slide " + std::to_string(*button + 1), ButtonStyle::Plain());
}

// The version's slides beside the live deck's, each as thumbnails: when the
// main engine, its pictures and the version's slides are all there.
void comparison(ecs::World& world, ecs::Entity panel, const std::vector<deck_model::Slide>& converted, float scale) {
  // If anything it needs is missing, the comparison is left out without a message, and the rest of
  // the panel is still drawn.
  const auto active = doc::active_document_entity(world);
  if (!active || converted.empty() || !world.contains_resource<engine::Engine>() ||
      !world.contains_resource<engine::SlideImages>() ||
      !world.contains_resource<render3d::Assets<render3d::Image>>())
    return;
  // Filled in a block of its own, so the borrowed studio and images are given back before the rows
  // below start adding entities to the world.
  std::vector<deck_model::Slide> current;
  {
    auto studio = world.get_mut<state::Studio>(*active);
    const auto* document = world.get<doc::EditorDocument>(*active);
    if (!studio || document == nullptr) return;
    const std::vector<tsr_blocks::Block> blocks(document->editor.blocks().begin(), document->editor.blocks().end());
    auto images = world.resource_mut<engine::SlideImages>();
    // The live deck goes through the main engine, not the private one that converts saved
    // versions. Change detection is bypassed so that drawing a comparison doesn't count as a
    // change to the studio, the engine or the images.
    current = world.resource_mut<engine::Engine>()->bypass_change_detection().history_slides(
        studio->bypass_change_detection(), blocks, images->bypass_change_detection());
  }
  text(world, panel, "Saved version", tokens::ty::strong(), Tok(14));
  row(world, panel, [&](ecs::Entity r) {
    for (std::size_t i = 0; i < converted.size(); ++i)
      thumbnail_cell(world, r, thumbnail_copy(converted[i], "saved", i), scale, i);
  });
  text(world, panel, "Current deck", tokens::ty::strong(), Tok(14));
  row(world, panel, [&](ecs::Entity r) {
    // No button index here: the Slide action picks a slide of the saved version, so a cell of the
    // current deck has nothing to select.
    for (std::size_t i = 0; i < current.size(); ++i)
      thumbnail_cell(world, r, thumbnail_copy(current[i], "current", i), scale, std::nullopt);
  });
}

// Needs history.preview to be set, as it is read unchecked. The shown index counts from zero and
// draw() has already clamped it below slides.
void preview_content(ecs::World& world, ecs::Entity panel, const History& history, bool can_edit,
                     std::size_t shown, std::size_t slides, const std::vector<deck_model::Slide>& converted,
                     float scale) {
  const Version& v = history.preview->version;
  text(world, panel, v.title() + " \u00b7 " + v.created_by_name + " \u00b7 " + v.time() + " \u00b7 Read-only",
       tokens::ty::strong(), Tok(14));
  // The wording follows the number: 1 gives "1 media item … and shows as a placeholder", 3 gives
  // "3 media items … and show as a placeholder".
  if (const std::size_t n = v.missing_assets.size(); n > 0)
    text(world, panel,
         std::to_string(n) + " media item" + (n == 1 ? "" : "s") +
             " had not finished uploading when this version was saved and show" + (n == 1 ? "s" : "") +
             " as a placeholder.",
         tokens::ty::small(), Tok(15));
  row(world, panel, [&](ecs::Entity r) {
    button(world, r, Action{action::Back{}}, "All versions", ButtonStyle::Outlined());
    button(world, r, Action{action::Compare{}}, history.compare ? "Hide comparison" : "Compare with current",
           ButtonStyle::Outlined());
    if (can_edit) button(world, r, Action{action::Restore{}}, "Restore this version", ButtonStyle::Filled());
  });
  if (history.compare) comparison(world, panel, converted, scale);
  // A version without slides gets no pager. With shown 0 of 3 it reads "Slide 1 of 3" and offers
  // only "Next slide", whose action carries 1. At shown 2 only "Previous slide" remains. The check
  // before shown - 1 also keeps the unsigned index from wrapping.
  if (slides > 0) {
    row(world, panel, [&](ecs::Entity r) {
      text(world, r, "Slide " + std::to_string(shown + 1) + " of " + std::to_string(slides),
           tokens::ty::body(), Tok(15));
      if (shown > 0) button(world, r, Action{action::Slide{shown - 1}}, "Previous slide", ButtonStyle::Outlined());
      if (shown + 1 < slides)
        button(world, r, Action{action::Slide{shown + 1}}, "Next slide", ButtonStyle::Outlined());
    });
  }
}

}  // namespace

// The callback runs before this returns, so callers may capture their locals by reference. Items
// that don't fit the width wrap onto another line, and the row itself doesn't shrink in a column
// that is too tall.
ecs::Entity row(ecs::World& world, ecs::Entity parent, const std::function<void(ecs::Entity)>& children) {
  ::ui::Node node;
  node.flex_direction = ::ui::FlexDirection::Row;
  node.flex_wrap = ::ui::FlexWrap::Wrap;
  node.column_gap = ::ui::Val::px(8);
  node.align_items = ::ui::Align::Center;
  node.flex_shrink = 0;
  const ecs::Entity e = child(world, parent, node);
  children(e);
  return e;
}

// Compares a key of everything the panel depends on with the key of the last build. While they
// match it returns early, and otherwise it throws the panel away and builds it anew. Whatever is
// to show up in the panel must therefore change the key, usually through the history's revision.
void draw(ecs::World& world) {
  // Makes sure the resource exists, since the lookups further down dereference it unchecked.
  auto& memory = world.init_resource<PanelMemory>();
  (void)memory;
  auto* history_now = world.get_resource<History>();
  if (history_now == nullptr) return;
  // 1. Escape closes the whole history, the naming field included.
  if (history_now->open) {
    const auto* keys = world.get_resource<window::KeyCodeInput>();
    // The history is read again below, so what close() changes already counts in this same call.
    if (keys && keys->just_pressed(window::KeyCode::Escape)) world.resource_mut<History>()->get().close();
  }
  PanelMemory& kept = world.resource_mut<PanelMemory>()->bypass_change_detection();
  const History& history = *world.get_resource<History>();
  const auto active = doc::active_document_entity(world);
  const state::Studio* studio = active && world.is_alive(*active) ? world.get<state::Studio>(*active) : nullptr;
  // 2. Closed, or for no document.
  if (!history.target || !history.open || studio == nullptr || (*studio)->id != *history.target) {
    // Only when a panel is still up. Releasing on each call with the history closed would keep
    // clearing the focus of whatever else the user is typing in.
    if (kept.view) release(world, kept);
    return;
  }
  // 3. The key of what is drawn.
  View key;
  key.target = *history.target;
  key.revision = history.revision;
  key.can_edit = can_edit_of(*studio);
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primaries.push_back(e);
  // Without exactly one primary window, scale and width key keep the defaults of View.
  if (primaries.size() == 1)
    if (const auto* w = world.get<window::Window>(primaries.front())) {
      key.scale = w->resolution.scale();
      // A window 400 wide gives 400 * 0.96 - 38 = 346, and one 150 wide gives 106, raised to 128.
      // From about 561 upwards the value stays at 500, so resizing a wide window doesn't change
      // this part of the key.
      key.width_key = std::clamp(w->resolution.width() * 0.96F - 38.0F, 128.0F, 500.0F);
    }
  // The live deck is on show only in the comparison, so only there do edits to the document or the
  // studio have to cause a rebuild.
  if (history.compare) {
    if (const auto* document = world.get<doc::EditorDocument>(*active)) key.document_revision = document->editor.revision();
    key.session_revision = (*studio)->derived_revision;
  }
  // A panel that was despawned from elsewhere is built again even though its key still matches.
  if (kept.view && kept.view->same_key(key) && world.is_alive(kept.view->panel)) return;

  // 4. Rebuild.
  const std::string name = typed(world);
  // Follows typed(), which reads the field that goes away here.
  if (kept.view && world.is_alive(kept.view->panel)) world.despawn(kept.view->panel);
  // The focus may still be on the field of the panel just removed.
  if (auto focus = world.resource_mut<::ui::InputFocus>()) focus->get().clear();
  if (auto popovers = world.resource_mut<tsr_design::popover::PopoverState>()) {
    // Closes a popover that is open now; the hold then stays on until release() lifts it.
    popovers->get().dismiss();
    popovers->get().hold(kHold, true);
  }
  std::vector<deck_model::Slide> converted;
  if (history.preview && world.contains_resource<engine::SlideImages>()) {
    // Created when a version is first previewed and kept over later rebuilds, until release()
    // drops it.
    if (!kept.engine) kept.engine = std::make_unique<engine::Engine>();
    auto images = world.resource_mut<engine::SlideImages>();
    auto ref = world.resource_mut<History>();
    Preview& preview = ref->bypass_change_detection().preview.value();
    // Stays empty without a preview or without the image resource. The stage is then cleared below
    // and the comparison draws nothing.
    converted = kept.engine->history_slides(preview.studio, preview.editor.blocks(), images->bypass_change_detection());
  }
  const std::size_t slides = history.preview ? history.preview->studio->deck.slides.size() : 0;
  // Clamps the requested slide to the deck: 7 in a version of three slides shows index 2. The zero
  // test comes first because slides - 1 would wrap around for an empty deck.
  const std::size_t shown = slides == 0 ? 0 : std::min(history.slide, slides - 1);
  {
    std::optional<deck_model::Slide> stage;
    // Checked against the converted slides and not the deck's count, since the conversion may not
    // have run.
    if (history.preview && shown < converted.size()) {
      stage = converted[shown];
      // The stage's surface keeps its one id whichever slide it shows.
      stage->id = engine::preview_slide_id();
    }
    auto ref = world.resource_mut<History>();
    // Assigned even when empty, so that the slide of an earlier preview doesn't stay behind. The
    // script's display check compares this value with the real stage.
    ref->get().stage = std::move(stage);
  }
  const History& now = *world.get_resource<History>();
  // A single version sits at the bottom edge so that the stage above it stays in view. The list
  // and the comparison are centred.
  const bool docked = now.preview && !now.compare;
  const float width = now.preview && now.compare ? 980.0F : 580.0F;

  ::ui::Node root;
  root.position_type = ::ui::PositionType::Absolute;
  root.width = ::ui::Val::vw(100);
  root.height = ::ui::Val::vh(100);
  root.justify_content = ::ui::Align::Center;
  root.align_items = docked ? ::ui::Align::End : ::ui::Align::Center;
  root.padding.bottom = ::ui::Val::px(docked ? 24.0F : 0.0F);
  // The root spans the whole window and carries the backdrop. The panel is its child, so
  // despawning the root removes everything.
  const ecs::Entity top = world.spawn(root, ::ui::GlobalZIndex{945});
  world.insert(top, tokens::Bg{Tok(docked ? 63 : 58)});

  ::ui::Node panel_node;
  panel_node.flex_direction = ::ui::FlexDirection::Column;
  panel_node.overflow = ::ui::Overflow::scroll_y();
  panel_node.width = ::ui::Val::px(width);
  // Caps the fixed width in a narrow window: at 500 wide the panel gets at most 480. Likewise the
  // height stops at 92 percent of the window, and longer content scrolls.
  panel_node.max_width = ::ui::Val::vw(96);
  panel_node.max_height = ::ui::Val::vh(92);
  panel_node.padding = ::ui::UiRect::all(::ui::Val::px(18));
  panel_node.border = ::ui::UiRect::all(::ui::Val::px(1));
  panel_node.row_gap = ::ui::Val::px(10);
  const ecs::Entity panel = child(world, top, panel_node);
  world.insert(panel, ::ui::BorderRadius::all(::ui::Val::px(10)));
  world.insert(panel, tokens::Bg{Tok(2)});
  world.insert(panel, tokens::BorderTok{53});
  world.insert(panel, tokens::ShadowTok{5});
  world.insert(panel, tsr_design::popover::Scrollable{});

  row(world, panel, [&](ecs::Entity r) {
    text(world, r, "Version History", tokens::ty::title(), Tok(14));
    layout::spacer(world, r);
    button(world, r, Action{action::Close{}}, "icon:close Close", ButtonStyle::Icon(24));
  });
  // The carried-over name goes to the list alone, as an opened version has no naming form.
  if (now.preview)
    preview_content(world, panel, now, key.can_edit, shown, slides, converted, key.scale);
  else
    list_content(world, panel, now, *studio, key.can_edit, name);
  if (!now.status.empty()) text(world, panel, now.status, tokens::ty::small(), Tok(15));

  // Keeps the root and not the inner panel, because later calls test and despawn this entity. The
  // key is stored only once the whole panel is built.
  key.panel = top;
  world.resource_mut<PanelMemory>()->bypass_change_detection().view = key;
  // Reached only after a rebuild, so the new entities get a frame of their own while an unchanged
  // panel doesn't keep asking for more.
  world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::sync::history::ui
