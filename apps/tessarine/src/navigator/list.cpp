// The navigator's list: when it is rebuilt, the rows it holds and which of
// them are mounted, the rings of the current and the hovered slide, the
// picture sizes between rebuilds and what a click on a row does.
#include "tessarine/layout/nodes.hpp"
#include "tessarine/navigator/list.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "tessarine/editor/alignment.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::navigator {

namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using tokens::Tok;

// Names a slide by session and key instead of its position, so the target still finds the slide
// after others were moved, added or removed.
SlideTarget::SlideTarget(const state::Studio& studio, const tsr_model::deck::Slide& slide)
    : session(studio->id), key(slide.key) {}

// Turns a stored target into the slide's present index. A target from another session gives
// nullopt, as does one whose slide has been deleted.
std::optional<std::size_t> SlideTarget::resolve(tsr_document_session::SessionId session, std::uint64_t key,
                                                state::Studio& studio, const doc::EditorDocument& document) {
  if (session != studio->id) return std::nullopt;
  // The deck is derived from the editor's text and may lag behind it. It is brought up to date
  // first, or the index could refer to slides as they were before the last edit.
  if (studio->derived_revision != document.editor.revision()) {
    studio.rederive(document.editor);
    studio->edited_at = std::chrono::steady_clock::now();
  }
  const auto* slide = studio->deck.slide_by_key(key);
  if (slide == nullptr) return std::nullopt;
  // The lookup by key yields a pointer, so the index comes from comparing addresses within the
  // same vector.
  for (std::size_t i = 0; i < studio->deck.slides.size(); ++i)
    if (&studio->deck.slides[i] == slide) return i;
  return std::nullopt;
}

// A navigator 240 wide gives a frame of 192 and, less the frame's border of 1 on each side, an
// image of 190.
float frame_width(float navigator_width) { return navigator_width - 48; }
float image_width(float navigator_width) { return frame_width(navigator_width) - 2; }

float aligned_thumb_height(const layout::Chrome& chrome, float window_width) {
  // Slides are taken as 16:9. An image 190 wide is 106.875 high; the frame's two borders and a
  // further 16 make it 124.875.
  return image_width(chrome.navigator_width(window_width)) * 1080.0F / 1920.0F + 2 + 16;
}

// With no primary window, or more than one, the scale falls back to 1 instead of picking one of
// them.
float window_scale(ecs::World& world) {
  std::optional<float> scale;
  int count = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    scale = w.resolution.scale();
    ++count;
  }
  return count == 1 ? *scale : 1.0F;
}

namespace {

// The id that ties rows to slide drags: rows are registered under it, and both the rebuild and the
// mounting compare a running drag's list with it.
std::uint64_t slides_list() {
  return tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Slides).id();
}

using layout::nodes::child;

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg,
                      bool dark) {
  const ecs::Entity e = child(world, parent, ui::Node{});
  tokens::text(std::move(text), std::move(font), tokens::tok(fg, dark)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  // The text steps aside for the pointer, so that a click on it reaches the row that carries the
  // handler.
  world.insert(e, ui::Pickable::ignore());
  return e;
}

ui::TextFont bold_small() {
  ui::TextFont font = tokens::ty::small();
  font.weight = 700;
  return font;
}

// Selects the row's slide, or moves the project preview to it while the project settings are open.
// The event stops here even when the button is not the primary one.
void on_row_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const auto* thumb = world.get<Thumb>(t.target());
  const auto entity = doc::active_document_entity(world);
  if (thumb == nullptr || !entity || !world.is_alive(*entity)) return;
  // The row is copied out before the components are fetched for writing, so the rest does not
  // depend on a pointer into the world's storage.
  const Thumb row = *thumb;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return;
  // Resolving may rederive the deck. Change detection is bypassed so that a click which ends up
  // doing nothing does not mark the studio as changed.
  const auto index = SlideTarget::resolve(row.target.session, row.target.key,
                                          studio->bypass_change_detection(), document->read());
  if (!index) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr || !chrome->project_settings) {
    (void)studio->get().select_slide(document->get().editor, *index);
    return;
  }
  if (!tsr_inspector_ui::project_tab::has_preview(chrome->project_tab)) return;
  auto playback = world.resource_mut<preview::Playback>();
  if (!playback) return;
  // The preview moves by a signed distance: from slide 5 to slide 2 the step is -3. Both indices
  // are cast first, since unsigned subtraction would wrap.
  const auto step = static_cast<std::int64_t>(*index) - static_cast<std::int64_t>(studio->read()->current);
  preview::step_project_slide(studio->get(), playback->get(), document->get().editor, step);
}

// What one row shows.
struct RowFacts {
  std::size_t index = 0;
  SlideTarget target;
  std::string title;
  bool current = false;
  bool skipped = false;
  bool transition = false;
  std::optional<std::size_t> picture;  // in the plan's converted slides
  ui::Color backdrop = ui::Color::none();
};

}  // namespace

// One rebuild's result, shared between the list and `mount_rows`, which can build a row from it at
// any later frame without converting the deck again. Each `picture` is an index into `slides`, so
// that vector must keep its order once the rows are filled in.
struct RowPlan {
  std::vector<RowFacts> rows;              // in list order
  std::vector<deck_model::Slide> slides;  // the conversion's slides
  bool draggable = false;
  // The session's edit scope, so that a drop edits the document it was
  // dragged in.
  std::optional<tsr_design::form::context::FormScope> scope;
  float width = 0;  // the pictures' width
  float scale = 1;
  bool dark = false;
};

namespace {

// Builds one row: the number column, then the framed picture with an optional veil. The row is
// appended to the list's children; `mount_rows` puts it in its place afterwards.
ecs::Entity spawn_row(ecs::World& world, ecs::Entity list, const RowFacts& f, const deck_model::Slide* picture,
                      const RowPlan& plan) {
  const bool draggable = plan.draggable;
  const float width = plan.width;
  const float scale = plan.scale;
  const bool dark = plan.dark;
  ui::Node row_node;
  row_node.flex_direction = ui::FlexDirection::Row;
  row_node.align_items = ui::Align::FlexStart;
  row_node.column_gap = ui::Val::px(8);
  row_node.flex_shrink = 0;
  const ecs::Entity row = child(world, list, row_node);
  // The target serves clicks, which resolve it afresh.
  world.insert(row, Thumb{f.target, f.index});
  world.observe(row, &on_row_click);
  if (draggable) {
    // The position given to the drag is the deck index. Rows are draggable only without a filter,
    // when the list holds the whole deck and both positions agree.
    world.insert(row, tsr_design::reorder::Reorderable{slides_list(), f.index});
    if (plan.scope) world.insert(row, tsr_design::reorder::ReorderScope{*plan.scope});
  }

  ui::Node numbers;
  numbers.width = ui::Val::px(20);
  numbers.flex_direction = ui::FlexDirection::Column;
  numbers.align_items = ui::Align::FlexEnd;
  numbers.row_gap = ui::Val::px(4);
  numbers.padding = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::px(1), ui::Val::zero()};
  numbers.flex_shrink = 0;
  const ecs::Entity column = child(world, row, numbers);
  world.insert(column, ui::Pickable::ignore());
  // Slides count from 0 inside and from 1 on screen, so index 0 is labelled 1.
  text_node(world, column, std::to_string(f.index + 1), f.current ? bold_small() : tokens::ty::small(),
            f.current ? Tok(23) : Tok(16), dark);
  if (f.transition) {
    if (const auto icon = tsr_design::icons::Icon::from_name("diamond"))
      (void)tsr_design::icons::spawn_icon(world, column, *icon, Tok(16), 10);
  }

  ui::Node frame_node;
  frame_node.border = ui::UiRect::all(ui::Val::px(1));
  frame_node.overflow = ui::Overflow::clip();
  frame_node.flex_shrink = 0;
  const ecs::Entity frame = child(world, row, frame_node);
  world.insert(frame, ui::BorderRadius::px(4));
  world.insert(frame, tokens::BorderTok{Tok(51)});
  world.insert(frame, tokens::ShadowTok{0});
  // Width and token match what `thumb_rings` gives a row that is not hovered, so that system has
  // nothing to correct on a new row. The colour is left to the token beside it.
  world.insert(frame, ui::Outline{ui::Val::px(f.current ? 2.0F : 1.0F), ui::Val::px(2), ui::Color::none()});
  world.insert(frame, tokens::OutlineTok{f.current ? Tok(19) : Tok(63)});
  world.insert(frame, ThumbFrame{f.current});
  world.insert(frame, ui::Hovered{});
  world.insert(frame, tsr_design::tooltip::Tooltip::new_(std::to_string(f.index + 1) + " \xC2\xB7 " + f.title));

  const float height = width * 1080.0F / 1920.0F;
  // `picture` is null when the conversion gave no slide for this row; an empty box of the same
  // size then holds its place.
  if (picture != nullptr) {
    const ecs::Entity image = engine::thumbnail(world, frame, *picture, width, scale);
    world.insert(image, ThumbImage{});
    world.insert(image, ui::BackgroundColor{f.backdrop});
  } else {
    ui::Node placeholder;
    placeholder.width = ui::Val::px(width);
    placeholder.height = ui::Val::px(height);
    const ecs::Entity e = child(world, frame, placeholder);
    world.insert(e, tokens::Bg{Tok(0)});
    // The placeholder bears the same marker as a real image, so `thumb_sizes` resizes it too.
    world.insert(e, ThumbImage{});
    world.insert(e, ui::Pickable::ignore());
  }

  if (f.skipped) {
    ui::Node veil;
    veil.position_type = ui::PositionType::Absolute;
    // All four edges at zero stretch the veil over the whole frame. It is absolute, so it takes no
    // room from the picture below it.
    veil.left = veil.right = veil.top = veil.bottom = ui::Val::zero();
    veil.padding = ui::UiRect::all(ui::Val::px(4));
    veil.justify_content = ui::Align::FlexEnd;
    veil.align_items = ui::Align::FlexEnd;
    const ecs::Entity overlay = child(world, frame, veil);
    world.insert(overlay, tokens::Bg{Tok(58)});
    world.insert(overlay, ui::Pickable::ignore());
    ui::Node badge_node;
    badge_node.height = ui::Val::px(16);
    badge_node.padding = ui::UiRect::horizontal(ui::Val::px(5));
    badge_node.border = ui::UiRect::all(ui::Val::px(1));
    badge_node.align_items = ui::Align::Center;
    const ecs::Entity badge = child(world, overlay, badge_node);
    world.insert(badge, ui::BorderRadius::px(4));
    world.insert(badge, tokens::Bg{Tok(2)});
    world.insert(badge, tokens::BorderTok{Tok(11)});
    world.insert(badge, ui::Pickable::ignore());
    text_node(world, badge, "Skipped", tokens::ty::tag(), Tok(15), dark);
  }
  return row;
}

// Stands in for the rows in two cases: a deck without slides, which also offers a button to add
// one, and a filter that lets none through.
void spawn_empty(ecs::World& world, ecs::Entity list, bool no_slides, bool dark) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.padding = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::px(24), ui::Val::zero()};
  if (no_slides) {
    n.align_items = ui::Align::Center;
    n.row_gap = ui::Val::px(8);
  } else {
    n.align_self = ui::Align::Center;
  }
  const ecs::Entity e = child(world, list, n);
  text_node(world, e, no_slides ? "No slides yet" : "No slides match", tokens::ty::small(), Tok(16), dark);
  if (no_slides) {
    namespace buttons = tsr_design::form::controls::buttons;
    using tsr_app_commands::command::Command;
    (void)buttons::spawn_button(world, e, tsr_design::action::Action::from(Command(Command::Kind::NewSlide)),
                                "New slide",
                                buttons::ButtonStyle::Outlined());
  }
}

// The whole deck at keyframe time 0 into the engine's lists; returns the
// converted slides for the rows.
std::vector<deck_model::Slide> convert_deck(ecs::World& world, ecs::Entity entity) {
  // Created before the pointers below are taken, because adding a resource can move others and
  // leave those pointers dangling.
  world.init_resource<engine::SlideImages>();
  auto* engine = world.get_resource<engine::Engine>();
  auto* images = world.get_resource<engine::SlideImages>();
  auto studio = world.get_mut<state::Studio>(entity);
  const auto* document = world.get<doc::EditorDocument>(entity);
  if (engine == nullptr || images == nullptr || !studio || document == nullptr) return {};
  // The conversion works on the studio's contents without marking it as changed, so a rebuild of
  // the list does not look like an edit.
  auto& s = studio->bypass_change_detection();
  const auto blocks = document->editor.blocks();
  // The images come first: both the conversion and the sharpening of SVGs below work with what is
  // loaded here.
  engine->load_images(s, blocks, *images);
  auto converted = engine::keyframes::poster(*engine, s, blocks, true, false);
  bool sharpened = false;
  engine->sharpen_svgs(converted.deck.slides, *images, sharpened);
  auto warnings = std::move(converted.warnings);
  {
    // The inner block ends the guard's life right after the check, so the fonts are not held
    // during the rest of the conversion.
    auto guard = engine->fonts();
    auto found = issues::preflight(converted.deck, converted.maps, s->deck.slides, guard.fonts);
    warnings.insert(warnings.end(), found.begin(), found.end());
  }
  auto scripted = issues::scripts(*s, s->deck.slides);
  warnings.insert(warnings.end(), scripted.begin(), scripted.end());
  // Three sources feed this list: the conversion, the preflight and the scripts. They can report
  // the same thing, so duplicates are removed once all are together.
  engine->deck_issues = issues::dedup(std::move(warnings));
  engine->deck_maps = std::move(converted.maps);
  // Set before the copy into the engine, so the engine's slides and those returned for the rows
  // stand at the same moment.
  for (auto& slide : converted.deck.slides) slide.set_procedural_time(0.0);
  engine->deck_slides = converted.deck.slides;
  // Raised after issues, maps and slides are all in place, so a reader that sees the new revision
  // finds the lists that belong to it.
  ++engine->deck_revision;
  if (auto changed = world.resource_mut<engine::SlideImages>()) changed->set_changed();
  // The slides are a member of a local object, which a plain return would copy; the move hands
  // them over. The engine keeps its own copy from above.
  return std::move(converted.deck.slides);
}

}  // namespace

// Compares a key of everything the rows depend on with the key of the last build, then returns,
// waits or rebuilds. A rebuild replaces the list's children and leaves a new plan on the list for
// `mount_rows`.
void rebuild_navigator(ecs::World& world, ecs::Local<NavigatorCache> cache) {
  std::vector<ecs::Entity> lists;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::NavigatorList>>()) lists.push_back(e);
  if (lists.size() != 1) return;
  const ecs::Entity list = lists.front();
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto* studio = world.get<state::Studio>(*entity);
  const auto* document = world.get<doc::EditorDocument>(*entity);
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* engine = world.get_resource<engine::Engine>();
  if (studio == nullptr || document == nullptr || chrome == nullptr || engine == nullptr) return;
  // A rebuild would despawn the row being dragged. Since the key is not stored either, the change
  // is picked up once the drag ends.
  if (const auto* reorder = world.get_resource<tsr_design::reorder::Reorder>();
      reorder != nullptr && reorder->drag && reorder->drag->source.list == slides_list())
    return;

  const float window_width = layout::window_width(world);
  const float navigator_width = chrome->navigator_width(window_width);
  const float frame = frame_width(navigator_width);
  const auto filter = filter::SlideFilter::of(*chrome);
  const auto* theme = world.get_resource<tokens::Theme>();
  const bool dark = theme != nullptr && theme->is_dark();
  const auto& session = **studio;
  RebuildKey key;
  key.list = list;
  key.props_revision = session.props.revision();
  key.derived_revision = session.derived_revision;
  key.current = session.current;
  key.count = session.deck.slides.size();
  key.session = session.id;
  key.filter_hash = filter.hash();
  key.asset_generation = engine->asset_revision;
  // Fractions are dropped, so a width going from 192.2 to 192.8 causes no rebuild, and a negative
  // width counts as 0.
  key.width = frame > 0 ? static_cast<std::uint32_t>(frame) : 0;
  key.dark = dark;
  key.project_settings = chrome->project_settings;

  NavigatorCache& c = *cache;
  if (c.built) {
    if (c.built->list != key.list || c.built->session != key.session) {
      // For another list or session nothing in the cache applies. Emptying it also clears `built`,
      // which makes the rebuild below immediate.
      c = NavigatorCache{};
    } else if (*c.built == key) {
      // The state went back to what is already shown, for example by an undo within the delay, so
      // the waiting rebuild is called off.
      c.pending.reset();
      return;
    }
  }
  // The slides' keys are compared in order, so an added, removed or moved slide counts as
  // structural while edited text does not.
  bool structural = session.deck.slides.size() != c.slide_ids.size();
  for (std::size_t i = 0; !structural && i < session.deck.slides.size(); ++i)
    structural = session.deck.slides[i].key != c.slide_ids[i];
  // Three cases skip the delay: the first build, a change of slides, and a new width or new assets
  // while theme, properties and text stay the same. Other changes, such as typing or a search,
  // wait so that a burst of them costs one conversion.
  const bool now = !c.built || structural ||
                   (c.built->dark == key.dark && c.built->props_revision == key.props_revision &&
                    c.built->derived_revision == key.derived_revision &&
                    (c.built->width != key.width || c.built->asset_generation != key.asset_generation));
  if (!now) {
    const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
    const ecs::Instant at = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
    // The delay starts over whenever the key differs from the waiting one, so steady typing keeps
    // pushing the rebuild back. An unchanged key keeps its deadline.
    if (!c.pending || !(c.pending->first == key)) c.pending.emplace(key, at + kRebuildDelay);
    if (at < c.pending->second) {
      // Asks to be run again at the deadline; without further input there might be no frame in
      // which the wait could end.
      if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>())
        (*deadlines)->request(c.pending->second);
      return;
    }
  }

  c.built = key;
  c.pending.reset();
  c.slide_ids.clear();
  for (const auto& slide : session.deck.slides) c.slide_ids.push_back(slide.key);
  const auto visible = filter::visible_slides(session, document->editor.blocks(), *chrome);
  // A drop is expressed in deck positions, which the rows of a filtered list do not show without
  // gaps.
  const bool draggable = !filter.active() && !chrome->project_settings;
  const ecs::Entity doc_entity = *entity;

  auto plan = std::make_shared<RowPlan>();
  plan->slides = convert_deck(world, doc_entity);
  // Adding a resource may move others: the thumbnails' table exists first.
  world.init_resource<engine::ThumbnailImages>();
  // The studio and engine are fetched again, since the conversion and the added resource may have
  // moved what the earlier pointers referred to.
  studio = world.get<state::Studio>(doc_entity);
  const auto* engine_now = world.get_resource<engine::Engine>();
  const auto& converted = plan->slides;
  for (const std::size_t i : visible) {
    const auto& slide = (*studio)->deck.slides[i];
    RowFacts f;
    f.index = i;
    f.target = SlideTarget(*studio, slide);
    f.title = slide.title();
    f.current = i == (*studio)->current;
    f.skipped = filter::is_skipped(**studio, i);
    f.transition = (*studio)->props.get(tsr_model::props::Target::slide(slide.key), "transition").has_value();
    if (engine_now != nullptr) {
      // Goes from the deck's slide to its picture in two steps: the slide's key finds the map, and
      // the map's render slide finds the converted one. If either is missing, `picture` stays
      // empty and the row gets a placeholder.
      const auto map = std::ranges::find_if(engine_now->deck_maps, [&](const auto& m) { return m.slide == slide.key; });
      if (map != engine_now->deck_maps.end()) {
        const auto shown =
            std::ranges::find_if(converted, [&](const auto& s) { return s.id == map->render_slide; });
        if (shown != converted.end()) {
          f.picture = static_cast<std::size_t>(shown - converted.begin());
          f.backdrop = engine::flat_backdrop_colour((*studio)->props, *shown);
        }
      }
    }
    plan->rows.push_back(std::move(f));
  }
  const std::size_t count = (*studio)->deck.slides.size();
  plan->draggable = draggable;
  plan->scope = tsr_inspector_ui::edit_scope(**studio, (*studio)->selection(), (*studio)->selected());
  // The frame less its two borders, held at 0 for a navigator narrower than its margins.
  plan->width = std::max(frame - 2, 0.0F);
  plan->scale = window_scale(world);
  plan->dark = dark;

  // The children are copied first, because despawning one changes the list being walked.
  const std::vector<ecs::Entity> old(world.children(list).begin(), world.children(list).end());
  for (const ecs::Entity e : old) world.despawn(e);
  ListedRows listed;
  for (const RowFacts& f : plan->rows) listed.indices.push_back(f.index);
  // Read before the plan is moved into the component, after which the local pointer is empty.
  const bool none = plan->rows.empty();
  listed.plan = std::move(plan);
  world.insert(list, std::move(listed));
  // The rows themselves are mounted by `mount_rows`, later in the frame.
  if (count == 0) {
    spawn_empty(world, list, true, dark);
  } else if (none) {
    spawn_empty(world, list, false, dark);
  }
}

// Finds the half-open run of rows that touch the stretch from `from` to `to`. With three rows of
// 100, a gap of 10, no padding and a stretch of 120 to 200, row 1 spans 110 to 210 and row 2
// starts at 220, so the result is {1, 2}.
RowSpan rows_in_view(std::span<const float> heights, float gap, float padding_top, float from, float to) {
  // Both ends start past the last row, so a stretch below all rows yields an empty run, and one
  // that reaches the end needs no further step.
  RowSpan span{heights.size(), heights.size()};
  float top = padding_top;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    const float bottom = top + heights[i];
    if (bottom >= from && span.first == heights.size()) span.first = i;
    if (top > to) {
      span.end = i;
      break;
    }
    top = bottom + gap;
  }
  // Keeps the run valid when `from` lies beyond `to`: the result is then empty rather than
  // reversed.
  if (span.first > span.end) span.first = span.end;
  return span;
}

namespace {

// Used until the list has a layout of its own. Without exactly one primary window a height of 1000
// stands in.
float window_height(ecs::World& world) {
  std::optional<float> height;
  int count = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    height = w.resolution.height();
    ++count;
  }
  return count == 1 ? *height : 1000.0F;
}

// Sizes in units other than pixels cannot be added up here, so they are replaced by the given
// fallback.
float px_or(ui::Val v, float otherwise) { return v.unit == ui::Val::Unit::Px ? v.value : otherwise; }

// It must not shrink, or the rows below it would move up and the scroll extent would fall short.
ecs::Entity spawn_spacer(ecs::World& world, ecs::Entity list) {
  ui::Node n;
  n.flex_shrink = 0;
  const ecs::Entity e = child(world, list, n);
  world.insert(e, RowSpacer{});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

}  // namespace

// Keeps only the rows near the view as entities, with spacers for the rest. It compares the
// mounted rows with the wanted run, despawns and spawns the difference and then sets the
// children's order.
void mount_rows(ecs::World& world, ecs::Local<MountedRows> state) {
  namespace align = editor::alignment;
  std::vector<ecs::Entity> lists;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::NavigatorList>>()) lists.push_back(e);
  if (lists.size() != 1) return;
  const ecs::Entity list = lists.front();
  const auto* listed = world.get<ListedRows>(list);
  if (listed == nullptr || !listed->plan) return;
  const std::shared_ptr<const RowPlan> plan = listed->plan;
  MountedRows& m = *state;
  // Compares ownership, not addresses: a new plan could be allocated where an old one was freed
  // and would then look the same. Neither pointer ordering before the other means that they share
  // one owner.
  const bool same_plan = !m.plan.expired() && !m.plan.owner_before(plan) && !plan.owner_before(m.plan);
  if (m.list != list || !same_plan) {
    // A rebuild despawned the list's children, or this is another list.
    m = MountedRows{};
    m.list = list;
    m.plan = plan;
  }
  // Rows and spacers despawned elsewhere are forgotten here, so they are made anew if the view
  // needs them.
  std::erase_if(m.rows, [&](const auto& entry) { return !world.is_alive(entry.second); });
  std::erase_if(m.spacers, [&](ecs::Entity e) { return !world.is_alive(e); });

  // Every row's height as the layout will give it: its slide's stretch
  // while the list follows an aligned editor, else the framed picture.
  std::optional<align::AlignedArea> area;
  std::vector<align::Section> sections;
  for (const auto& aligned : world.query<const align::ViewAlignment>()) {
    // Takes the first alignment that has an area for this list; those of other lists are passed
    // over.
    if (!aligned.area || aligned.area->list != list) continue;
    area = aligned.area;
    sections = aligned.sections;
    break;
  }
  const align::ListLook look = align::list_look(area ? &*area : nullptr);
  const auto* list_node = world.get<ui::Node>(list);
  if (list_node == nullptr) return;
  const float gap = px_or(list_node->row_gap, 0);
  const float padding_top = px_or(list_node->padding.top, 0);
  const float padding_bottom = px_or(list_node->padding.bottom, 0);
  const auto* chrome = world.get_resource<layout::Chrome>();
  // The present width is used instead of the plan's, since `thumb_sizes` resizes the pictures
  // between rebuilds and the heights must follow.
  const float image = chrome == nullptr
                          ? plan->width
                          : std::max(image_width(chrome->navigator_width(layout::window_width(world))), 0.0F);
  // An image 190 wide gives 106.875 plus 2 for the borders, 108.875, before any padding on top.
  const float natural = image * 1080.0F / 1920.0F + 2 + px_or(look.thumb_padding_top, 0);
  const std::size_t n = plan->rows.size();
  std::vector<float> heights(n);
  for (std::size_t k = 0; k < n; ++k)
    heights[k] = px_or(align::thumb_height(area.has_value(), plan->rows[k].index, sections), natural);

  // The view: the list's laid-out height (the window's before the first
  // layout) at its scroll offset, held inside the list's extent as the
  // layout holds it.
  float view = window_height(world);
  if (const auto* computed = world.get<ui::ComputedNode>(list); computed && computed->logical_size().y >= 1)
    view = computed->logical_size().y;
  float total = padding_top + padding_bottom + std::accumulate(heights.begin(), heights.end(), 0.0F);
  // n rows have n - 1 gaps between them; the test also keeps `n - 1` from wrapping when the list
  // is empty.
  if (n > 1) total += gap * static_cast<float>(n - 1);
  float scroll = 0;
  if (const auto* position = world.get<ui::ScrollPosition>(list)) scroll = position->offset.y;
  // When all rows fit, `total - view` is negative. The inner max makes the upper bound 0, as clamp
  // needs bounds in order.
  scroll = std::clamp(scroll, 0.0F, std::max(total - view, 0.0F));
  // A short list is mounted whole: it costs little, and it stays a tree of
  // every row for whatever reads rows.
  const RowSpan span = n <= kMountedWhole ? RowSpan{0, n}
                                          : rows_in_view(heights, gap, padding_top, scroll - view / 2, scroll + view * 1.5F);

  // A row under a slide drag is the drag's item: it stays while dragged.
  std::optional<ecs::Entity> held;
  if (const auto* reorder = world.get_resource<tsr_design::reorder::Reorder>();
      reorder != nullptr && reorder->drag && reorder->drag->source.list == slides_list())
    held = reorder->drag->item;
  for (auto it = m.rows.begin(); it != m.rows.end();) {
    // Keys are positions in the plan, not deck indices. A held row outside the run stays in the
    // map and is placed among the spacers like the others.
    const bool wanted = (it->first >= span.first && it->first < span.end) || (held && *held == it->second);
    if (wanted) {
      ++it;
      continue;
    }
    world.despawn(it->second);
    it = m.rows.erase(it);
  }
  bool spawned = false;
  for (std::size_t k = span.first; k < span.end; ++k) {
    // A row that is already mounted is kept as it is, so its hover state and pictures survive
    // scrolling.
    if (m.rows.contains(k)) continue;
    const RowFacts& f = plan->rows[k];
    // Points into the plan, which the local shared pointer keeps alive through the call.
    const deck_model::Slide* picture = f.picture ? &plan->slides[*f.picture] : nullptr;
    const ecs::Entity row = spawn_row(world, list, f, picture, *plan);
    if (area) {
      // As the alignment sizes rows, so that it has nothing to change.
      auto node = world.get_mut<ui::Node>(row);
      (*node)->height = align::thumb_height(true, f.index, sections);
      (*node)->padding.top = look.thumb_padding_top;
    }
    m.rows.emplace(k, row);
    spawned = true;
  }

  // The children in list order: each run of rows not mounted is one spacer
  // as tall as the run with its gaps, so the list's extent and every
  // mounted row's place stay those of the whole list.
  std::vector<ecs::Entity> order;
  std::size_t spacers = 0;
  std::size_t at = 0;
  const auto space = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    float height = std::accumulate(heights.begin() + static_cast<std::ptrdiff_t>(from),
                                   heights.begin() + static_cast<std::ptrdiff_t>(to), 0.0F);
    // Only the gaps inside the run are added; the list itself puts one on each side of the spacer.
    // Three rows of 100 with a gap of 10 become 320.
    height += gap * static_cast<float>(to - from - 1);
    // Spacers are reused in order of appearance and one is spawned only when they run out, so
    // scrolling mostly changes heights.
    if (spacers == m.spacers.size()) m.spacers.push_back(spawn_spacer(world, list));
    const ecs::Entity e = m.spacers[spacers++];
    if (auto node = world.get_mut<ui::Node>(e); node && !(node->read().height == ui::Val::px(height)))
      (*node)->height = ui::Val::px(height);
    order.push_back(e);
  };
  // `at` is the first position not yet accounted for, so the rows must come in ascending order.
  // With rows 2 and 3 of six mounted, the result is a spacer for 0 and 1, the two rows, and a
  // spacer for 4 and 5.
  for (const auto& [k, row] : m.rows) {
    space(at, k);
    order.push_back(row);
    at = k + 1;
  }
  space(at, n);
  // Surplus spacers go before the children are read below; otherwise they would be appended as
  // other children.
  while (m.spacers.size() > spacers) {
    world.despawn(m.spacers.back());
    m.spacers.pop_back();
  }
  // Other children (the empty state) keep their places after the rows.
  for (const ecs::Entity e : world.children(list))
    if (std::ranges::find(order, e) == order.end()) order.push_back(e);
  // Written only when the order differs, so a still list does not count as changed in each frame.
  if (auto children = world.get_mut<ecs::Children>(list);
      children && !std::ranges::equal(children->read().entities, order))
    (*children)->entities = std::move(order);
  // Rows spawned at this point ask for another frame, in which they can be shown.
  if (spawned) world.write_message(ecs::RequestRedraw{});
}

// Keeps each mounted frame's ring in step with hover. The frames are gathered first, because
// inserting components while the query runs could disturb it.
void thumb_rings(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, bool>> frames;
  for (const auto& [e, frame] : world.query<ecs::Entity, const ThumbFrame>()) frames.emplace_back(e, frame.current);
  for (const auto& [e, current] : frames) {
    const auto* hovered = world.get<ui::Hovered>(e);
    const bool hover = hovered != nullptr && hovered->value;
    const float width = current ? 2.0F : 1.0F;
    // Being current wins over being hovered, so the current slide's ring does not change under the
    // pointer.
    const Tok tok = current ? Tok(19) : hover ? Tok(13) : Tok(63);
    const auto* outline = world.get<ui::Outline>(e);
    if (outline != nullptr && !(outline->width == ui::Val::px(width))) {
      // The outline is copied and only its width replaced, which keeps the offset set when the row
      // was built.
      ui::Outline o = *outline;
      o.width = ui::Val::px(width);
      world.insert(e, o);
    }
    const auto* token = world.get<tokens::OutlineTok>(e);
    if (token == nullptr || !(token->tok == tok)) world.insert(e, tokens::OutlineTok{tok});
  }
}

// Resizes the mounted pictures as the navigator is dragged wider or narrower, without a new
// conversion.
void thumb_sizes(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr) return;
  const float width = std::max(image_width(chrome->navigator_width(layout::window_width(world))), 0.0F);
  std::vector<ecs::Entity> stale;
  // Only the width is compared, since the height is derived from it; pictures that already fit are
  // not touched.
  for (const auto& [e, node] : world.query<ecs::Entity, const ui::Node, ecs::With<ThumbImage>>())
    if (!(node.width == ui::Val::px(width))) stale.push_back(e);
  for (const ecs::Entity e : stale) {
    auto node = world.get_mut<ui::Node>(e);
    (*node)->width = ui::Val::px(width);
    (*node)->height = ui::Val::px(width * 1080.0F / 1920.0F);
  }
}

}  // namespace tessarine::navigator
