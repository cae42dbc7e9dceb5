// The Theme tab's gallery: one card per theme with two sample pictures, the
// search bar under the column, the chosen theme's card marked, and the
// hovered sample shown large over the live slide.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render3d/asset_server.hpp"
#include "render3d/assets.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/project.hpp"
#include "tessarine/state.hpp"
#include "tessarine/theme_previews.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/props.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"
#include "../welcome/texture.hpp"

namespace tessarine::project {

namespace {

namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using layout::nodes::edit_node;
using layout::nodes::marked;
using tokens::Tok;
using tsr_design::nodes::node;

// Small sample pictures: 78 px wide at 16:9, two side by side in 160 px.
constexpr float kSampleWidth = 78;
// 78 * 9 / 16 gives 43.875 px; the fraction is kept.
constexpr float kSampleHeight = kSampleWidth * 9 / 16;

// The picture a node waits for: once the asset server has loaded it, it is
// uploaded and shown by the node's image.
struct Picture {
  static constexpr const char* ecs_type_name = "tessarine::project::Picture";
  render3d::Handle<render3d::Image> handle;
  // Means settled rather than visible: show_loaded also sets it when loading failed, so that the
  // node is not tried again.
  bool shown = false;
};

// False as well when there is no Chrome resource, so callers need no check of their own.
bool on_theme_tab(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && chrome->project_settings && chrome->project_tab == Tab::Theme;
}

// Starts loading the picture into the node; none without an asset server.
void load_picture(ecs::World& world, ecs::Entity e, std::string path) {
  auto* server = world.get_resource<render3d::AssetServer>();
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  // Dropping an earlier Picture keeps show_loaded from later putting an outdated image into this
  // node.
  if (server == nullptr || images == nullptr) {
    world.remove<Picture>(e);
    return;
  }
  // Replaces a Picture the node already has; shown starts at false again, which puts the node back
  // on show_loaded's list.
  world.insert(e, Picture{server->load_image(*images, std::move(path)), false});
}

// Every node whose picture finished loading shows it. A failed or missing
// file leaves the node's image empty.
void show_loaded(ecs::World& world) {
  // Entities are collected first because the loop below changes the world, which must not happen
  // while the query is being walked.
  std::vector<ecs::Entity> waiting;
  for (const auto& [e, picture] : world.query<ecs::Entity, const Picture>())
    if (!picture.shown) waiting.push_back(e);
  if (waiting.empty()) return;
  const auto* server = world.get_resource<render3d::AssetServer>();
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (server == nullptr || images == nullptr) return;
  bool changed = false;
  for (const ecs::Entity e : waiting) {
    // A copy, since upload gets the whole world before the component is written again.
    const Picture picture = *world.get<Picture>(e);
    const auto state = server->load_state(picture.handle);
    // Stays unsettled and is looked at again on the next call.
    if (state == render3d::LoadState::Loading) continue;
    const auto* image = state == render3d::LoadState::Loaded ? images->get(picture.handle) : nullptr;
    if (image != nullptr)
      if (const auto texture = welcome::upload(world, *image, "theme preview picture")) {
        if (auto shown = world.get_mut<ui::ImageNode>(e)) shown->get().texture = *texture;
        changed = true;
      }
    // Reached after success, a failed load and a failed upload alike, so each request is settled
    // once.
    world.get_mut<Picture>(e)->get().shown = true;
  }
  // One redraw request covers all pictures that arrived in this call.
  if (changed) world.write_message(ecs::RequestRedraw{});
}

// Changes no property itself: it sends the choice as a FormEdit message for the deck's theme.name.
// The card's mark follows later, when select_theme reads the property back.
void on_card_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  // Stops the click here even when one of the checks below returns early.
  t.propagate(false);
  const auto* card = world.get<ThemeCard>(t.target());
  if (card == nullptr || !on_theme_tab(world)) return;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  if (studio == nullptr) return;
  tsr_design::form::spec::FormEdit edit;
  edit.key = tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Deck, "theme.name");
  // The card with an empty id sends an edit without a value. select_theme reads a missing value as
  // an empty string, so that same card gets marked.
  if (!card->id.empty()) edit.value = tsr_model::props::PropValue::text(card->id);
  edit.scope = tsr_inspector_ui::edit_scope(studio->session(), (*studio)->selection(), (*studio)->selected());
  world.write_message(std::move(edit));
}

// Display::None takes the node out of the layout, so the remaining cards close up; hiding it by
// visibility would leave a gap.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  edit_node(world, e, [&](ui::Node& n) { n.display = shown ? ui::Display::Flex : ui::Display::None; });
}

// The words of a query, split at Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
  // The views point into text's characters, so the caller's string must outlive the result.
  std::vector<std::string_view> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // at is the read position, here the start of the current character, and start the beginning of
  // the current word.
  std::int32_t at = 0, start = 0;
  while (at < length) {
    const std::int32_t here = at;
    UChar32 c = 0;
    // U8_NEXT moves at past the whole character and sets c negative for malformed UTF-8. The c >=
    // 0 test below therefore leaves such bytes inside their word.
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // Leading or repeated white space yields no empty words: for " dark  blue" the result is
      // "dark" and "blue".
      if (here > start) out.push_back(text.substr(start, here - start));
      start = at;
    }
  }
  // The last word has no white space after it to close it, so it is added here.
  if (length > start) out.push_back(text.substr(start));
  return out;
}

}  // namespace

// Each word must occur somewhere in search, in any order and also inside a word: "ue da" matches
// "dark blue". An empty query has no words and so matches everything. The comparison is
// case-sensitive; filter_themes passes both sides in lower case.
bool matches(std::string_view search, std::string_view query) {
  return std::ranges::all_of(words(query),
                             [&](std::string_view word) { return search.find(word) != std::string_view::npos; });
}

// The largest 16:9 width that fits the slot after its margins, but at least 80. For a slot of 1000
// x 500, the width allows 950 and the height 406 * 1920 / 1080 = 721.8, so the result is 722.
float sample_width(float slot_width, float slot_height) {
  return std::round(std::max(std::min(slot_width - 50, (slot_height - 50 - 28 - 16) * 1920 / 1080), 80.0F));
}

// Nodes made here share row 1, column 1, so inside one grid parent they lie on top of each other
// instead of side by side.
ui::Node preview_image_node(float width, float height) {
  ui::Node n;
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(height);
  n.grid_row = ui::GridPlacement{ui::GridLine::line(1), ui::GridLine::auto_()};
  n.grid_column = ui::GridPlacement{ui::GridLine::line(1), ui::GridLine::auto_()};
  return n;
}

// Builds the card without its pictures. The box is marked with Samples, and gallery_images fills
// it once the Theme tab is showing, so no image is loaded before that. Returns the card.
ecs::Entity spawn_theme(ecs::World& world, ecs::Entity parent, std::string_view id, std::string_view title,
                        std::string_view subtitle) {
  ui::Node card;
  card.align_items = ui::Align::Center;
  card.min_height = ui::Val::px(62);
  card.padding = ui::UiRect::all(ui::Val::px(8));
  card.border = ui::UiRect::all(ui::Val::px(1));
  card.column_gap = ui::Val::px(10);
  card.flex_shrink = 0;
  const ecs::Entity e = node(world, parent, card);
  world.insert(e, ui::BorderRadius::px(7));
  world.insert(e, tokens::Bg{Tok(2)});
  world.insert(e, tokens::HoverBg{Tok(6)});
  world.insert(e, tokens::BorderTok{Tok(11)});
  world.insert(e, tokens::SelectedBorder{Tok(19)});
  world.insert(e, tokens::SelectedBg{Tok(24)});
  // Starts unmarked; select_theme sets the real state from the deck's property.
  world.insert(e, tokens::Selected{false});
  std::string search(title);
  // The space keeps a query word from matching across the seam: title "Dark" and subtitle "Blue"
  // are not found by "kb".
  search += ' ';
  search += subtitle;
  // Lowered once here, with the same function filter_themes uses for the query; the two must stay
  // alike or matches would miss.
  world.insert(e, ThemeCard{std::string(id), navigator::filter::lower(search)});
  world.observe(e, &on_card_click);

  ui::Node box;
  box.width = ui::Val::px(160);
  box.height = ui::Val::px(kSampleHeight);
  box.column_gap = ui::Val::px(4);
  box.flex_shrink = 0;
  const ecs::Entity pictures = node(world, e, box);
  world.insert(pictures, Samples{std::string(id)});
  // The box, like the text column below, is left out of picking so that it does not stand between
  // the pointer and the card.
  world.insert(pictures, ui::Pickable::ignore());

  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  // A flex item does not shrink below its content's width by default. Zero allows it, so long
  // titles wrap inside the card.
  column.min_width = ui::Val::zero();
  column.row_gap = ui::Val::px(2);
  const ecs::Entity text = node(world, e, column);
  world.insert(text, ui::Pickable::ignore());
  (void)tsr_design::nodes::text(world, text, std::string(title), tokens::ty::strong(), Tok(14),
                                tsr_design::nodes::Wrap::Yes);
  (void)tsr_design::nodes::text(world, text, std::string(subtitle), tokens::ty::small(), Tok(15),
                                tsr_design::nodes::Wrap::Yes);
  return e;
}

// Builds the bar with its icon, the editable input and the hint, and returns the bar. The markers
// ThemeSearch and ThemeSearchHint are how filter_themes finds the two parts again.
ecs::Entity spawn_theme_search(ecs::World& world, ecs::Entity parent) {
  ui::Node bar;
  bar.padding = ui::UiRect::all(ui::Val::px(8));
  bar.border = ui::UiRect::top_(ui::Val::px(1));
  bar.flex_shrink = 0;
  const ecs::Entity b = node(world, parent, bar);
  world.insert(b, tokens::Bg{Tok(2)});
  world.insert(b, tokens::BorderTok{Tok(11)});
  world.insert(b, ThemeSearchBar{});

  ui::Node field;
  field.align_items = ui::Align::Center;
  field.height = ui::Val::px(24);
  field.min_width = ui::Val::zero();
  field.padding = ui::UiRect::horizontal(ui::Val::px(8));
  field.column_gap = ui::Val::px(6);
  field.flex_grow = 1;
  field.overflow = ui::Overflow::clip();
  const ecs::Entity f = node(world, b, field);
  world.insert(f, ui::BorderRadius::px(6));
  world.insert(f, tokens::Bg{Tok(5)});

  if (const auto icon = tsr_design::icons::Icon::from_name("search"))
    (void)tsr_design::icons::spawn_icon(world, f, *icon, Tok(16), 14);

  ui::Node input_node;
  input_node.min_width = ui::Val::zero();
  // Takes the width the icon leaves free, so a click anywhere in the rest of the field lands on
  // the input.
  input_node.flex_grow = 1;
  const ecs::Entity input = node(world, f, input_node);
  tokens::text("", tokens::ty::body(), tokens::tok(Tok(14), false)).insert_into(world, input);
  // The field is 24 px high, so its text has to stay on one line; overflow is clipped by the
  // field.
  if (auto layout = world.get_mut<ui::TextLayout>(input)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(input, tokens::Fg{Tok(14)});
  world.insert(input, ui::EditableText{});
  world.insert(input, tsr_design::tooltip::HoverCursor{"text"});
  world.insert(input, ThemeSearch{});

  ui::Node hint;
  // Absolute, so the hint takes no room from the input it lies over. Padding 8, icon 14 and gap 6
  // place the input at 28, and the hint starts 1 px after that.
  hint.position_type = ui::PositionType::Absolute;
  hint.left = ui::Val::px(29);
  const ecs::Entity h = tsr_design::nodes::text(world, f, "Search themes", tokens::ty::body(), Tok(16),
                                                tsr_design::nodes::Wrap::No, hint);
  world.insert(h, ThemeSearchHint{});
  return b;
}

// Compares the field with the text and query remembered in state, and touches cards, hint and
// scroll position just when the lowered query has changed.
void filter_themes(ecs::World& world, ecs::Local<SearchState> state) {
  bool escape = false;
  if (const auto* queue = world.messages<window::KeyboardInput>())
    state->keys.read(*queue, [&](const window::KeyboardInput& k) {
      escape = escape || (k.logical_key.is_named("Escape") && k.state == window::ButtonState::Pressed);
    });
  for (const ecs::Entity input : marked<ThemeSearch>(world)) {
    if (!world.has<ui::EditableText>(input)) continue;
    const auto* focus = world.get_resource<ui::InputFocus>();
    // Escape acts when this input has the focus: it empties the field and gives up the focus.
    if (escape && focus != nullptr && focus->entity == input) {
      if (auto field = world.get_mut<ui::EditableText>(input); field && !field->read().text.empty()) {
        field->get().text.clear();
        // Both offsets refer to the old text and would lie beyond the end of the empty one.
        field->get().cursor = field->get().anchor = 0;
      }
      world.resource_mut<ui::InputFocus>()->get().clear();
    }
    // Read after the Escape step, so a cleared field brings all cards back in the same call.
    const std::string& text = world.get<ui::EditableText>(input)->text;
    if (text == state->text) continue;
    state->text = text;
    std::string query = navigator::filter::lower(text);
    // Changing "dark" to "Dark" alters the text but not the query, and the cards are left alone.
    if (query == state->query) continue;
    state->query = std::move(query);
    for (const ecs::Entity card : marked<ThemeCard>(world))
      set_display(world, card, matches(world.get<ThemeCard>(card)->search, state->query));
    const ui::Visibility hint = state->query.empty() ? ui::Visibility::Inherited : ui::Visibility::Hidden;
    // Inserted just where the value differs, which avoids marking unchanged nodes as changed.
    for (const ecs::Entity e : marked<ThemeSearchHint>(world))
      if (const auto* now = world.get<ui::Visibility>(e); now == nullptr || *now != hint) world.insert(e, hint);
    // Back to the top: the old offset belonged to a list of another length and could hide the
    // first matches.
    for (const ecs::Entity e : marked<ColumnScroll>(world))
      if (const auto* now = world.get<ui::ScrollPosition>(e); now == nullptr || now->offset != ui::Vec2{})
        world.insert(e, ui::ScrollPosition{});
  }
}

// Marks the card whose id equals the deck's theme.name. It reads the property instead of
// remembering clicks, so changes made elsewhere are followed too.
void select_theme(ecs::World& world) {
  if (!on_theme_tab(world)) return;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  if (studio == nullptr) return;
  const auto value = (*studio)->props.get(tsr_model::props::Target::deck(), "theme.name");
  const auto text = value ? value->as_str() : std::nullopt;
  // A missing or non-text value becomes the empty string, which matches the card with the empty
  // id.
  const std::string chosen = text ? std::string(*text) : std::string();
  for (const ecs::Entity card : marked<ThemeCard>(world)) {
    const bool selected = world.get<ThemeCard>(card)->id == chosen;
    // Writes just the cards whose mark changes, usually the old and the new one.
    if (const auto* now = world.get<tokens::Selected>(card); now == nullptr || now->value != selected)
      world.insert(card, tokens::Selected{selected});
  }
}

// Fills each box when the tab first shows, then on later calls merely passes finished pictures on
// through show_loaded.
void gallery_images(ecs::World& world) {
  if (!on_theme_tab(world)) return;
  std::vector<ecs::Entity> boxes = marked<Samples>(world);
  for (const ecs::Entity box : boxes) {
    // Copied before the next line removes the component that owns the string.
    const std::string theme = world.get<Samples>(box)->theme;
    // Without this the box would get another set of pictures on each call.
    world.remove<Samples>(box);
    for (const std::uint32_t n : kSamples) {
      ui::Node n_node;
      n_node.width = ui::Val::px(kSampleWidth);
      n_node.height = ui::Val::px(kSampleHeight);
      n_node.flex_shrink = 0;
      const ecs::Entity e = node(world, box, n_node);
      world.insert(e, ui::ImageNode{});
      // preview_theme_sample reads this together with ThemeSample to learn which picture the
      // pointer is on.
      world.insert(e, ui::Hovered{});
      world.insert(e, ThemeSample{theme, n});
      load_picture(world, e, theme_previews::image_path(theme, n, false));
    }
  }
  show_loaded(world);
}

// Finds the hovered sample, then loads, sizes and shows the large picture for it, or hides and
// resets that picture when nothing is hovered.
void preview_theme_sample(ecs::World& world) {
  bool inside = false;
  for (const auto& [e, window] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    // A cursor that is absent or outside the window counts as no hover, even if a Hovered flag is
    // still set. The upper bounds are exclusive: at width 1920, x = 1920 is outside.
    if (const auto& at = window.cursor_position)
      inside = at->first >= 0 && at->second >= 0 && at->first < static_cast<float>(window.resolution.physical_width) &&
               at->second < static_cast<float>(window.resolution.physical_height);
    break;
  }
  std::optional<ThemeSample> hovered;
  if (inside && on_theme_tab(world))
    for (const auto& [e, sample, hover] : world.query<ecs::Entity, const ThemeSample, const ui::Hovered>()) {
      (void)e;
      if (!hover.value) continue;
      // Copied out, since the steps below change the world the query reads from.
      hovered = sample;
      break;
    }

  for (const ecs::Entity picture : marked<PreviewSample>(world)) {
    if (!hovered) {
      if (world.get<PreviewSample>(picture)->shown) {
        // Forgetting the sample makes the next hover load again, even over the same picture.
        world.get_mut<PreviewSample>(picture)->get().shown.reset();
        // Otherwise a load still running could put its texture into the emptied node.
        world.remove<Picture>(picture);
        world.insert(picture, ui::ImageNode{});
      }
      edit_node(world, picture, [](ui::Node& n) { n.display = ui::Display::None; });
      continue;
    }
    const std::pair<std::string, std::uint32_t> wanted{hovered->theme, hovered->index};
    if (world.get<PreviewSample>(picture)->shown != wanted) {
      // Emptied before the new request, so the former sample is not shown while the new one loads.
      world.insert(picture, ui::ImageNode{});
      load_picture(world, picture, theme_previews::image_path(hovered->theme, hovered->index, true));
      world.get_mut<PreviewSample>(picture)->get().shown = wanted;
    }
    std::optional<ui::Vec2> slot;
    for (const ecs::Entity e : marked<PreviewSlot>(world))
      if (const auto* c = world.get<ui::ComputedNode>(e)) {
        // ComputedNode holds physical pixels; the inverse scale turns them into logical ones: 1600
        // at a factor of 0.5 is 800.
        slot = c->size * c->inverse_scale_factor;
        break;
      }
    // Nothing is laid out yet, so size and display stay as they are until a later call.
    if (!slot) continue;
    const float width = sample_width(slot->x, slot->y);
    const float height = std::round(width * 1080 / 1920);
    const auto* now = world.get<ui::Node>(picture);
    // Height follows from width, so comparing the width is enough to skip a needless layout edit.
    if (now != nullptr && now->display != ui::Display::None && now->width == ui::Val::px(width)) continue;
    edit_node(world, picture, [&](ui::Node& n) {
      n.display = ui::Display::Flex;
      n.width = ui::Val::px(width);
      n.height = ui::Val::px(height);
    });
  }
  // Also serves the picture requested just above, should its image be loaded already.
  show_loaded(world);
}

}  // namespace tessarine::project
