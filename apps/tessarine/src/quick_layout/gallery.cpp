// The quick layout gallery: the Layout button, the system that turns the
// gallery's messages and keys into state changes, the drop-down panel of
// cards and the cards' rendered samples; and the plugin.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../lighttable/nodes.hpp"
#include "deck_model/hash.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/surfaces.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::quick_layout {

namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using layout::nodes::child;
using tokens::Tok;
using window::KeyCode;

namespace {

// Key under which the gallery registers itself with the popover state: held when the gallery
// opens, released by close(). Both calls must use the same key, or the hold would outlive the
// gallery.
constexpr std::string_view kHold = "slide-layout";
constexpr float kSampleWidth = 117.6F;

// Grows whenever pictures are decoded or theme and media assets finish
// loading, so samples are drawn again with the pictures they lacked.
std::uint64_t image_counter(const engine::Engine& engine) { return engine.asset_revision + engine.decoded_count(); }

// Callers dereference the Studio of the returned entity without a null check, so this hands one
// out just when the active document is alive and carries a Studio; otherwise they get nullopt and
// leave early.
std::optional<ecs::Entity> front_document(const ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity) || world.get<state::Studio>(*entity) == nullptr) return std::nullopt;
  return entity;
}

// Yields nullopt when no entity carries the marker; with several, the last one the query visits
// wins.
std::optional<ecs::Entity> primary_window(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) found = e;
  return found;
}

// Resets the whole Gallery, so context, choices, hover, draft and picked item go together and a
// null context means closed. The preview version moves just when a preview was up, since a close
// without one changes nothing on the slide. Gallery and preview are the caller's copies: handle()
// must write them back for the close to take effect.
void close(Gallery& gallery, LayoutPreview& shown, state::Studio& studio, tsr_design::popover::PopoverState* popover) {
  gallery = Gallery{};
  if (shown.shown) {
    shown.shown.reset();
    studio->preview_version += 1;
  }
  if (popover != nullptr) popover->hold(kHold, false);
}

// True while presenting or while a sheet is open; handle() then closes the gallery and carries out
// no actions. A missing Chrome resource counts as no sheet.
bool blocked(const ecs::World& world) {
  if (world.get_resource<engine::Presenting>() != nullptr) return true;
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && engine::sheet_open(*chrome);
}

// Leaves the component alone when it already holds this value, so draw() can call it on every pass
// without writing again. A missing component is inserted.
template <class C>
void set_if_differs(ecs::World& world, ecs::Entity e, C value) {
  if (const auto* now = world.get<C>(e); now != nullptr && *now == value) return;
  world.insert(e, value);
}

// The context is the one captured when the panel was built, not the present one. handle() compares
// it with the current context and drops the edit if the slide, selection or properties have moved
// on since.
void send(ecs::World& world, const Context& context, Action action) {
  world.write_message(Edit{context, std::move(action)});
}

// A column box of the schematic for one region.
ecs::Entity schematic_box(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  // A zero basis with equal growth gives sibling boxes equal shares whatever they contain, and the
  // zero minimums below let a crowded box shrink and clip instead of pushing its neighbour aside.
  n.flex_basis = ui::Val::zero();
  n.min_width = ui::Val::zero();
  n.min_height = ui::Val::zero();
  n.row_gap = ui::Val::px(1);
  n.flex_grow = 1;
  n.overflow = ui::Overflow::clip();
  const ecs::Entity box = child(world, parent, n);
  world.insert(box, ui::Pickable::ignore());
  return box;
}

void schematic_blocks(ecs::World& world, ecs::Entity box, const std::vector<Item>& items, const Plan& plan,
                      std::initializer_list<Region> regions) {
  // Blocks follow the order of the plan, and an id with no matching item is skipped. Text gets 76%
  // of the width and a growth of 1, other kinds the full width and a growth of 3, so a picture
  // above a paragraph takes about three quarters of the box.
  for (const auto& [id, region] : plan) {
    if (std::ranges::find(regions, region) == regions.end()) continue;
    const auto item = std::ranges::find(items, id, &Item::id);
    if (item == items.end()) continue;
    ui::Node n;
    n.min_height = ui::Val::px(1);
    n.overflow = ui::Overflow::clip();
    const bool text = item->kind.is_text();
    n.width = ui::Val::percent(text ? 76 : 100);
    n.flex_grow = text ? 1 : 3;
    n.align_items = ui::Align::Center;
    n.justify_content = ui::Align::Center;
    const ecs::Entity block = child(world, box, n);
    world.insert(block, ui::Pickable::ignore());
    world.insert(block, tokens::Bg{Tok(text ? 16 : 26)});
    if (text) continue;
    if (const auto icon = tsr_design::icons::Icon::from_name(arrange::kind_icon(item->kind)))
      (void)tsr_design::icons::spawn_icon(world, block, *icon, Tok(14), 10);
  }
}

void schematic(ecs::World& world, ecs::Entity frame, const std::vector<Item>& items, const Plan& plan) {
  const auto has = [&](std::initializer_list<Region> regions) {
    return std::ranges::any_of(plan, [&](const auto& p) { return std::ranges::find(regions, p.second) != regions.end(); });
  };
  if (has({Region::Above})) schematic_blocks(world, schematic_box(world, frame), items, plan, {Region::Above});
  // One side in use is enough to make the row, and both boxes are then created even if one stays
  // empty; the empty one keeps the other's blocks in their own half.
  if (has({Region::Left, Region::Right})) {
    ui::Node row;
    row.flex_basis = ui::Val::zero();
    row.min_height = ui::Val::zero();
    row.column_gap = ui::Val::px(2);
    // The row grows twice as fast as the boxes above and below it: with all three present the
    // height splits about 1:2:1, with just one of them 1:2.
    row.flex_grow = 2;
    const ecs::Entity r = child(world, frame, row);
    world.insert(r, ui::Pickable::ignore());
    schematic_blocks(world, schematic_box(world, r), items, plan, {Region::Left});
    schematic_blocks(world, schematic_box(world, r), items, plan, {Region::Right});
  }
  if (has({Region::Below})) schematic_blocks(world, schematic_box(world, frame), items, plan, {Region::Below});
}

// Needs gallery.context to be set, since it is dereferenced at once; draw() calls this just for an
// open gallery. The context is copied because the click handlers keep it after this function has
// returned.
void build_panel(ecs::World& world, const Gallery& gallery, const state::Studio& studio, const PanelGeometry& g) {
  const Context context = *gallery.context;
  ui::Node back;
  back.position_type = ui::PositionType::Absolute;
  back.left = ui::Val::zero();
  back.top = ui::Val::zero();
  back.width = ui::Val::vw(100);
  back.height = ui::Val::vh(100);
  // The backdrop spans the whole window and is the root of everything the gallery draws. It is
  // invisible but still takes clicks, which is how a click beside the panel closes the gallery;
  // draw() finds it by its marker to remove the old panel.
  const ecs::Entity backdrop = world.spawn(GalleryBackdrop{}, std::move(back), ui::GlobalZIndex{1000});
  world.insert(backdrop, ui::BackgroundColor{ui::Color::none()});
  world.observe(backdrop, [context](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    send(w, context, actions::Close{});
  });

  ui::Node panel_node;
  panel_node.position_type = ui::PositionType::Absolute;
  panel_node.left = ui::Val::px(g.left);
  panel_node.top = ui::Val::px(g.top);
  panel_node.width = ui::Val::px(g.width);
  panel_node.max_height = ui::Val::px(g.max_height);
  panel_node.padding = ui::UiRect::all(ui::Val::px(7));
  panel_node.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity panel = child(world, backdrop, panel_node);
  tsr_design::surfaces::popup_surface(world, panel);
  // The panel is a child of the backdrop, so a click on its empty parts would bubble up and close
  // the gallery if it were not stopped here.
  world.observe(panel, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });

  // With a draft the region editor takes the place of the cards. No Card or Sample entities exist
  // then, so render_samples() has nothing to draw.
  if (gallery.draft) {
    custom::editor(world, panel, context, studio, *gallery.draft, gallery.picked);
    return;
  }
  ui::Node cards;
  cards.flex_wrap = ui::FlexWrap::Wrap;
  cards.row_gap = ui::Val::px(5);
  cards.column_gap = ui::Val::px(5);
  cards.min_height = ui::Val::zero();
  cards.overflow = ui::Overflow::scroll_y();
  const ecs::Entity container = child(world, panel, cards);
  world.insert(container, ui::ScrollPosition{});
  // The index given to each thumbnail is its position in gallery.choices. Hover and Leave send it
  // back and handle() looks the plan up by it, so the cards must be built from that same list in
  // that order.
  const auto present = items(studio);
  for (std::size_t i = 0; i < gallery.choices.size(); ++i)
    thumbnail(world, container, present, gallery.choices[i], context, i);
  // The region editor opens from the end of the cards.
  custom::button(world, container, context, actions::Custom{}, "Custom…");
}

}  // namespace

// The button sends a bare ToggleGallery without a context; handle() opens the gallery for whatever
// slide is current then. draw() looks for the LayoutButton marker and does nothing unless it finds
// exactly one, so mount this once.
ecs::Entity mount(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity button =
      buttons::spawn_message_button(world, parent, ToggleGallery{}, "icon:bolt Layout", buttons::ButtonStyle::Plain());
  world.insert(button, LayoutButton{});
  world.insert(button, tsr_design::tooltip::Tooltip::new_("Quick layouts"));
  return button;
}

ecs::Entity thumbnail(ecs::World& world, ecs::Entity parent, const std::vector<Item>& items, const Choice& choice,
                      const Context& context, std::size_t index) {
  ui::Node card_node;
  card_node.flex_direction = ui::FlexDirection::Column;
  card_node.align_items = ui::Align::Center;
  card_node.padding = ui::UiRect::axes(ui::Val::px(5), ui::Val::px(3));
  card_node.row_gap = ui::Val::px(3);
  card_node.column_gap = ui::Val::px(5);
  const ecs::Entity card = child(world, parent, card_node);
  world.insert(card, ui::BorderRadius::px(4));
  world.insert(card, tokens::Bg{Tok(5)});
  world.insert(card, tokens::HoverBg{Tok(6)});
  world.insert(card, tokens::SelectedBg{Tok(24)});
  // Starts unselected; draw() later sets this from gallery.hovered, so pointer and arrow keys
  // share one highlight.
  world.insert(card, tokens::Selected{false});
  world.insert(card, tsr_design::tooltip::Tooltip::new_(choice.label));
  world.insert(card, Card{index});
  // The plan is copied into the handler and travels inside the message, so applying it does not
  // depend on gallery.choices, which is emptied when the gallery closes.
  world.observe(card, [context, plan = choice.plan](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    send(w, context, actions::Apply{plan});
  });
  world.observe(card, [context, index](ecs::Trigger<ui::Pointer<ui::Over>>&, ecs::World& w) {
    send(w, context, actions::Hover{index});
  });
  world.observe(card, [context, index](ecs::Trigger<ui::Pointer<ui::Out>>&, ecs::World& w) {
    send(w, context, actions::Leave{index});
  });

  ui::Node frame_node;
  frame_node.width = ui::Val::px(126);
  frame_node.height = ui::Val::px(71.4F);
  frame_node.padding = ui::UiRect::all(ui::Val::px(2));
  frame_node.border = ui::UiRect::all(ui::Val::px(1));
  frame_node.row_gap = ui::Val::px(1);
  frame_node.flex_direction = ui::FlexDirection::Column;
  frame_node.overflow = ui::Overflow::clip();
  frame_node.flex_shrink = 0;
  const ecs::Entity frame = child(world, card, frame_node);
  world.insert(frame, tokens::Bg{Tok(4)});
  world.insert(frame, tokens::BorderTok{Tok(13)});
  // Ignored by picking, like the blocks and the picture inside it, so that the card itself stays
  // the target of hover and click while the pointer crosses the sample.
  world.insert(frame, ui::Pickable::ignore());
  // Marks the frame for render_samples(), which replaces its children with a real picture of this
  // plan. The schematic drawn next fills the frame until then.
  world.insert(frame, Sample{choice.plan, index});
  schematic(world, frame, items, choice.plan);

  (void)lighttable::nodes::text_node(world, card, tsr_design::tokens::ty::small(), Tok(14), choice.label);
  return card;
}

// Works on copies of Gallery and LayoutPreview and writes them back at the end, each just if it
// changed. The order matters: read messages, close a gallery that no longer fits, gather actions
// from messages, toggle and keys, then carry them out one after another.
void handle(ecs::World& world, ecs::Local<HandleMemory> memory) {
  std::vector<Edit> edits;
  bool toggled = false;
  // Both queues are read before the first early return, so messages that arrive while no document
  // is in front are used up instead of acting on the next one. Several toggles in one pass count
  // as one.
  if (auto* queue = world.messages<Edit>()) memory->edits.read(*queue, [&](const Edit& e) { edits.push_back(e); });
  if (auto* queue = world.messages<ToggleGallery>())
    memory->toggles.read(*queue, [&](const ToggleGallery&) { toggled = true; });
  const auto entity = front_document(world);
  if (!entity || world.get_resource<Gallery>() == nullptr || world.get_resource<LayoutPreview>() == nullptr) return;

  const auto current = Context::current(*world.get<state::Studio>(*entity));
  const bool stopped = blocked(world);
  auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const bool held_before = popover != nullptr && popover->held(kHold);
  Gallery gallery = *world.get_resource<Gallery>();
  bool changed = false;
  bool preview_changed = false;
  LayoutPreview shown;
  shown.shown = world.get_resource<LayoutPreview>()->shown;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  // Change detection is bypassed because this runs on each pass and mostly changes nothing. The
  // two counters taken below decide at the end whether the studio is marked as changed.
  state::Studio& studio = studio_mut->bypass_change_detection();
  const std::uint64_t preview_before = studio->preview_version;
  const std::uint64_t props_before = studio->props.revision();

  const auto do_close = [&] {
    close(gallery, shown, studio, popover);
    changed = preview_changed = true;
  };

  // An open gallery belongs to one exact context. A different slide, selection, document or
  // property revision closes it, as do a blocked screen and another popover. This comes before the
  // actions, so a toggle in the same pass opens the gallery afresh for the new context.
  if (gallery.context &&
      !(current && *current == *gallery.context && !stopped && !(popover && popover->has_popover())))
    do_close();

  std::vector<Action> acts;
  // Edits from a panel built for another context are dropped here, so a late click cannot write an
  // old plan onto a different slide.
  for (const Edit& e : edits)
    if (current && e.context == *current) acts.push_back(e.action);
  if (toggled) acts.emplace_back(actions::Toggle{});

  if (current && !stopped) {
    if (gallery.context) {
      const std::size_t n = gallery.choices.size();
      const auto* keys = world.get_resource<window::KeyCodeInput>();
      const auto pressed = [&](KeyCode k) { return keys != nullptr && keys->just_pressed(k); };
      if (pressed(KeyCode::Escape)) {
        acts.emplace_back(actions::Close{});
      } else if (n > 0 && !gallery.draft) {
        const auto& h = gallery.hovered;
        if (pressed(KeyCode::ArrowRight) || pressed(KeyCode::Tab))
          acts.emplace_back(actions::Hover{h ? (*h + 1) % n : 0});
        else if (pressed(KeyCode::ArrowLeft))
          acts.emplace_back(actions::Hover{h ? (*h + n - 1) % n : n - 1});
        else if ((pressed(KeyCode::Enter) || pressed(KeyCode::NumpadEnter)) && h && *h < n)
          acts.emplace_back(actions::Apply{gallery.choices[*h].plan});
      }
    }

    for (const Action& a : acts) {
      if (std::holds_alternative<actions::Toggle>(a)) {
        if (gallery.context) {
          do_close();
        } else {
          gallery.context = *current;
          // The choices are worked out once, on opening, and stay valid because a change of
          // context closes the gallery.
          gallery.choices = choices(items(studio), current->selected);
          if (popover) popover->hold(kHold, true);
          changed = true;
        }
      } else if (std::holds_alternative<actions::Close>(a)) {
        if (gallery.context) do_close();
      } else if (const auto* apply = std::get_if<actions::Apply>(&a)) {
        // Closing first takes the preview down before the plan goes into the real properties. The
        // write itself does not need an open gallery, whereas the actions tested after this one
        // are skipped without it.
        if (gallery.context) do_close();
        if (const auto* slide = studio->current_slide()) write_plan(studio->props, *slide, apply->plan);
      } else if (!gallery.context) {
        continue;
      } else if (const auto* hover = std::get_if<actions::Hover>(&a)) {
        // A repeated hover over the same card would rebuild an identical preview, and while a
        // draft is being edited the preview belongs to the draft.
        if (gallery.draft || gallery.hovered == hover->index) continue;
        gallery.hovered = hover->index;
        const auto plan = hover->index < gallery.choices.size()
                              ? std::optional(gallery.choices[hover->index].plan)
                              : std::nullopt;
        preview(studio, shown, *current, plan);
        changed = preview_changed = true;
      } else if (const auto* leave = std::get_if<actions::Leave>(&a)) {
        // Just the card that is still hovered may clear the hover. If the pointer moves from card
        // 2 to card 3 and Hover(3) is handled before Leave(2), the late Leave is ignored and the
        // preview of card 3 stays.
        if (gallery.draft || gallery.hovered != leave->index) continue;
        gallery.hovered.reset();
        shown.shown.reset();
        studio->preview_version += 1;
        changed = preview_changed = true;
      } else if (std::holds_alternative<actions::Custom>(a)) {
        const auto* slide = studio->current_slide();
        if (slide == nullptr) continue;
        gallery.draft = custom::start(gallery.choices, items(studio), *slide, studio->props);
        preview(studio, shown, *current, gallery.draft);
        changed = preview_changed = true;
      } else if (const auto* pick = std::get_if<actions::Pick>(&a)) {
        // Picking does not move anything yet, so the gallery is redrawn but the preview is left as
        // it is.
        gallery.picked = pick->id;
        changed = true;
      } else if (const auto* place = std::get_if<actions::Place>(&a)) {
        if (!gallery.draft) continue;
        const auto pair = std::ranges::find(*gallery.draft, place->id, &std::pair<std::uint64_t, Region>::first);
        // Place can only move an item the draft already lists; an unknown id is ignored instead of
        // being added.
        if (pair == gallery.draft->end()) continue;
        pair->second = place->region;
        gallery.picked.reset();
        preview(studio, shown, *current, gallery.draft);
        changed = preview_changed = true;
      }
    }
  }

  // Called once for all plans written in this pass, and not for previews, which go into scratch
  // properties and leave this revision alone.
  if (studio->props.revision() != props_before) studio->props_edited();
  if (studio->props.revision() != props_before || studio->preview_version != preview_before)
    studio_mut->set_changed();
  // The popover state was altered through a plain pointer, so it is marked here by hand, and just
  // if the hold really flipped: closing and reopening in one pass ends where it began.
  if (popover != nullptr && popover->held(kHold) != held_before)
    if (auto p = world.resource_mut<tsr_design::popover::PopoverState>()) p->set_changed();
  if (changed)
    if (auto g = world.resource_mut<Gallery>()) g->get() = std::move(gallery);
  if (preview_changed)
    if (auto p = world.resource_mut<LayoutPreview>()) p->get().shown = std::move(shown.shown);
}

// Brings button, highlight and panel in line with the Gallery that handle() left behind. The flags
// are compared on each pass, while the panel is torn down and rebuilt just when its key changes.
void draw(ecs::World& world, ecs::Local<DrawMemory> memory) {
  const auto entity = front_document(world);
  const auto buttons_found = layout::nodes::marked<LayoutButton>(world);
  const auto window = primary_window(world);
  const auto* gallery_now = world.get_resource<Gallery>();
  if (!entity || buttons_found.size() != 1 || !window || gallery_now == nullptr) return;
  const ecs::Entity button = buttons_found.front();
  const state::Studio& studio = *world.get<state::Studio>(*entity);
  const Gallery& gallery = *gallery_now;

  const auto current = Context::current(studio);
  // Whether any layout can be offered depends on the context, so it is worked out again just when
  // that changes. The outer optional means nothing was seen yet, which lets the first pass run
  // even if there is no current slide.
  if (!memory->seen || *memory->seen != current) {
    const bool off = !current || choices(items(studio), current->selected).empty();
    set_if_differs(world, button, tokens::Disabled{off});
    memory->seen = current;
  }
  set_if_differs(world, button, tokens::Selected{gallery.context.has_value()});
  for (const auto& [e, card] : world.query<ecs::Entity, const Card>()) {
    const bool on = gallery.hovered && *gallery.hovered == card.index;
    if (const auto* now = world.get<tokens::Selected>(e); now == nullptr || now->value != on)
      world.insert(e, tokens::Selected{on});
  }

  const auto* win = world.get<window::Window>(*window);
  const auto* node = world.get<ui::ComputedNode>(button);
  const auto* transform = world.get<ui::UiGlobalTransform>(button);
  if (win == nullptr || node == nullptr || transform == nullptr) return;
  const float w = win->resolution.width(), h = win->resolution.height();
  const float inv = node->inverse_scale_factor;
  const auto centre = transform->translation();
  // Node sizes and positions are in physical pixels, the panel is placed in logical ones. With a
  // centre at x 400, a width of 160 and an inverse scale of 0.5, the left edge is (400 - 80) * 0.5
  // = 160.
  const float left = (centre.x - node->size.x / 2) * inv;
  const float bottom = (centre.y + node->size.y / 2) * inv;
  const PanelGeometry g = panel_geometry(w, h, left, bottom, gallery.choices.size());

  std::optional<DrawMemory::Key> key;
  // The key holds what the panel's build depends on. The hovered card is left out on purpose:
  // hovering just changes the Selected flags above, whereas a rebuild would despawn the card under
  // the pointer. A closed gallery has no key, so closing also differs from the last build and
  // removes the panel.
  if (gallery.context)
    key = DrawMemory::Key{*gallery.context, {g.left, g.top}, {g.width, h}, gallery.draft, gallery.picked};
  if (key == memory->built) return;
  memory->built = key;
  for (ecs::Entity e : layout::nodes::marked<GalleryBackdrop>(world))
    if (world.is_alive(e)) world.despawn(e);
  if (gallery.context) {
    const Gallery copy = gallery;
    build_panel(world, copy, studio, g);
  }
}

// Replaces the schematic in each Sample frame with the current slide rendered under that card's
// plan. Rendering is costly, so it happens again just when the frames, the image counter or the
// window scale change.
void render_samples(ecs::World& world, ecs::Local<SampleMemory> memory) {
  std::vector<ecs::Entity> samples;
  for (const auto& [e, sample] : world.query<ecs::Entity, const Sample>()) samples.push_back(e);
  if (samples.empty()) {
    // Forgetting the key makes the next opened panel render from scratch.
    memory->rendered.reset();
    return;
  }
  const auto entity = front_document(world);
  const auto window = primary_window(world);
  if (!entity || !window || world.get_resource<engine::Engine>() == nullptr) return;
  const auto* win = world.get<window::Window>(*window);
  if (win == nullptr) return;
  const float scale = win->resolution.scale();
  const auto* bridge = world.get_resource<engine::Engine>();
  SampleMemory::Key key{samples, image_counter(*bridge), scale};
  if (memory->rendered == key) return;
  memory->rendered = key;
  const auto* document = world.get<doc::EditorDocument>(*entity);
  if (document == nullptr) return;
  const state::Studio& studio = *world.get<state::Studio>(*entity);
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return;
  const tsr_model::deck::Slide derived = *slide;
  const auto blocks = document->editor.blocks();
  auto& images = world.init_resource<engine::SlideImages>();
  for (const ecs::Entity frame : samples) {
    const Sample sample = *world.get<Sample>(frame);
    // Each sample starts from a fresh scratch copy, so one card's plan neither leaks into the next
    // card nor reaches the document's own properties.
    auto props = studio->props.scratch();
    write_plan(props, derived, sample.plan);
    deck_model::Slide rendered = world.resource_mut<engine::Engine>()->get().theme_sample(derived, blocks, props, images);
    // The id is hashed from the card's index, so a card keeps its slide id from one rendering to
    // the next while different cards get different ones.
    const std::string seed = "tsr-layout-preview:" + std::to_string(sample.index);
    rendered.id = deck_model::SlideId::from_u128(deck_model::hash::stable_id(seed));
    rendered.set_procedural_time(std::nullopt);
    // The child list is copied first because despawning a child alters the list being walked.
    // These are the schematic blocks the first time and the earlier picture after that.
    const std::vector<ecs::Entity> old(world.children(frame).begin(), world.children(frame).end());
    for (ecs::Entity e : old)
      if (world.is_alive(e)) world.despawn(e);
    const ecs::Entity picture = engine::thumbnail(world, frame, rendered, kSampleWidth, scale);
    world.insert(picture, ui::Pickable::ignore());
  }
  // The samples may have asked for pictures of their own.
  if (auto list = world.resource_mut<engine::SlideImages>()) list->set_changed();
}

void LayoutPlugin::build(ecs::App& app) {
  app.init_resource<Gallery>();
  app.init_resource<LayoutPreview>();
  app.add_message<Edit>();
  app.add_message<ToggleGallery>();
  using tsr_ui_schedule::UiPhase;
  // Chained so that draw() shows the state handle() has just written in the same update, not that
  // of the one before.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::quick_layout::handle", &handle),
                                          ecs::system("tessarine::quick_layout::draw", &draw))
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  app.add_systems(ecs::Update, ecs::system("tessarine::quick_layout::render_samples", &render_samples)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
}

}  // namespace tessarine::quick_layout
