/*
 * Edits a slide's text, or takes a new comment, in a floating panel over the preview, on a draft
 * with an editor of its own. The begin functions work out a rectangle, and mount copies the block
 * into the draft and makes the draft's view the active editor. Each frame finish_input weighs
 * keys, panel buttons and mouse presses and, once decided, calls finish, which writes the text
 * back only if the source block still equals the copy. Commands that need the document up to date,
 * and leaving, end the draft through the same finish. editor_of directs a view's reads and edits
 * to its draft.
 */
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/sync/history.hpp"

#include <algorithm>
#include <limits>
#include <ostream>

#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/stage_text_flush.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::editor::stage_text {

std::ostream& operator<<(std::ostream& os, Finish finish) {
  return os << (finish == Finish::Apply ? "Apply" : "Cancel");
}

namespace {

const char* style_name(tsr_blocks::Style::Tag tag) {
  switch (tag) {
    case tsr_blocks::Style::Bold:
      return "Bold";
    case tsr_blocks::Style::Italic:
      return "Italic";
    case tsr_blocks::Style::Underline:
      return "Underline";
    case tsr_blocks::Style::Link:
      return "Link";
    default:
      return "Style";
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Edit& edit) {
  if (const auto* style = std::get_if<tsr_blocks::Style>(&edit.value))
    return os << "Style(" << style_name(style->tag) << ")";
  return os << "Finish(" << std::get<Finish>(edit.value) << ")";
}

// The bar separates the words from the shortcut for Tooltip::parse: a button named Bold with the
// label B gives "Bold selection|Ctrl+B" off macOS.
std::string tooltip(const StyleButton& button, bool macos) {
  return std::string(button.name) + " selection|" + (macos ? "\u2318" : "Ctrl+") + button.label;
}

// One span has to cover the whole selection. Bold on 0 to 6 covers a selection of 2 to 5, while
// two bold spans 0 to 3 and 3 to 6 do not cover 0 to 6. A selection across blocks is not covered.
bool covers_selection(const tsr_blocks::Editor& draft, const tsr_blocks::Style& style) {
  const auto selection = draft.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= draft.blocks().size()) return false;
  for (const auto& span : draft.blocks()[start.block].spans) {
    if (span.style == style && span.range.start <= start.offset && span.range.end >= end.offset)
      return true;
  }
  return false;
}

// A press on the panel's edge counts as inside. Without a press or a known panel the answer is
// false, so a panel that has no layout yet cannot be closed by a press.
bool pressed_outside(std::optional<std::pair<float, float>> press, std::optional<Rect> panel) {
  if (!press || !panel) return false;
  const auto [x, y] = *press;
  return x < panel->x0 || y < panel->y0 || x > panel->x1 || y > panel->y1;
}

// A text draft gets the style buttons and Apply; any other kind gets the title "Add comment" and
// Save. Both finish buttons send the same Edit messages, so finish_input alone tells the two
// drafts apart.
ecs::Entity spawn_header(ecs::World& world, ecs::Entity panel, std::uint8_t kind, bool macos) {
  namespace tokens = tsr_design::tokens;
  namespace buttons = tsr_design::form::controls::buttons;
  using tsr_design::form::spec::ButtonStyle;
  const bool text_draft = kind == kTextDraft;
  const ecs::Entity bar = world.spawn();
  world.set_parent(bar, panel);
  ui::Node node;
  node.min_height = ui::Val::px(39);
  node.padding = ui::UiRect{ui::Val::px(7), ui::Val::px(7), ui::Val::px(5), ui::Val::px(5)};
  node.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::zero(), ui::Val::px(1)};
  node.row_gap = ui::Val::px(3);
  node.column_gap = ui::Val::px(5);
  node.flex_wrap = ui::FlexWrap::Wrap;
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::SpaceBetween;
  node.flex_shrink = 0;
  world.insert(bar, std::move(node));
  world.insert(bar, tokens::BorderTok{11});

  const ecs::Entity lead = world.spawn();
  world.set_parent(lead, bar);
  if (text_draft) {
    ui::Node group;
    group.column_gap = ui::Val::px(2);
    group.flex_shrink = 0;
    group.align_items = ui::Align::Center;
    world.insert(lead, std::move(group));
    for (const StyleButton& style : kStyleButtons) {
      const tsr_blocks::Style value{style.style};
      const ecs::Entity b = buttons::spawn_message_button(world, lead, Edit::style(value),
                                                          style.label, ButtonStyle::Plain());
      world.insert(b, FormatButton{value});
      // Starts disabled because a new draft has a caret but no selection; format_buttons enables
      // it once there is one.
      world.insert(b, tokens::Disabled{true});
      world.insert(b, tsr_design::tooltip::Tooltip::parse(tooltip(style, macos)));
    }
    inline_format::spawn_controls(world, lead, true);
  } else {
    tokens::text("Add comment", tokens::ty::strong(), tokens::tok(14, false))
        .insert_into(world, lead);
    world.insert(lead, tokens::Fg{14});
  }

  const ecs::Entity finish = world.spawn();
  world.set_parent(finish, bar);
  ui::Node group;
  // The auto margin takes up the free space on the left, so these buttons stay at the right even
  // when the bar wraps them onto a line of their own, where SpaceBetween would put a lone item at
  // the start.
  group.margin.left = ui::Val::auto_();
  group.column_gap = ui::Val::px(3);
  group.flex_shrink = 0;
  group.align_items = ui::Align::Center;
  world.insert(finish, std::move(group));
  buttons::spawn_message_button(world, finish, Edit::finish(Finish::Cancel), "Cancel",
                                ButtonStyle::Plain());
  buttons::spawn_message_button(world, finish, Edit::finish(Finish::Apply),
                                text_draft ? "Apply" : "Save", ButtonStyle::Filled());
  return bar;
}

// Only a paragraph or heading without embeds can be edited in the panel; begin refuses every other
// block.
bool opens_draft(const tsr_blocks::Block& block) {
  const auto tag = block.kind.tag;
  return (tag == tsr_blocks::BlockKind::Paragraph || tag == tsr_blocks::BlockKind::Heading) &&
         block.embeds.empty();
}

std::optional<Rect> panel_rect(std::span<const Point, 4> corners, Rect area, Rect slide) {
  constexpr float kMargin = 8;
  // The corners are in slide units, 1920 across. If the slide is drawn 960 wide from x 100, the
  // scale is 0.5 and a corner at 400 lands at 300.
  const float scale = (slide.x1 - slide.x0) / 1920.0f;
  // Starting from infinities, the first corner sets all four bounds. Taking the extremes of all
  // corners also gives the right box for a rotated element.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (const Point& c : corners) {
    const float x = slide.x0 + c.x * scale, y = slide.y0 + c.y * scale;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // The area wins over the preferred size: an element 200 wide asks for 290, but in an area 250
  // wide the panel gets 234, with 8 left on either side.
  const float w = std::min(std::clamp(x1 - x0, 290.0f, 560.0f), area.x1 - area.x0 - 2 * kMargin);
  const float h =
      std::min(std::clamp(y1 - y0 + 48.0f, 145.0f, 310.0f), area.y1 - area.y0 - 2 * kMargin);
  // With the margins this needs an area of at least 228 by 106. The test is written as a negated
  // >= so that a NaN size is refused as well.
  if (!(w >= 212.0f) || !(h >= 90.0f)) return std::nullopt;
  // Raised into the area first, then lowered, so a panel wider than the
  // room left of it keeps the area's right margin.
  const float left = std::min(std::max(x0, area.x0 + kMargin), area.x1 - w - kMargin);
  // In an area from 0 to 600 with a panel 300 high, an element at 500 gives 292, and one at -40
  // gives 8.
  const float top = std::min(std::max(y0, area.y0 + kMargin), area.y1 - h - kMargin);
  return Rect{left, top, left + w, top + h};
}

// `point` is in the same space as `area`. The panel opens 8 pixels below and right of it, at most
// 340 by 170, and is pushed back inside near the far edges. The size limits are those of
// panel_rect.
std::optional<Rect> comment_rect(Rect area, Point point) {
  constexpr float kMargin = 8;
  const float w = std::min(area.x1 - area.x0 - 2 * kMargin, 340.0f);
  const float h = std::min(area.y1 - area.y0 - 2 * kMargin, 170.0f);
  if (!(w >= 212.0f) || !(h >= 90.0f)) return std::nullopt;
  const float left = std::min(std::max(point.x + kMargin, area.x0 + kMargin), area.x1 - w - kMargin);
  const float top = std::min(std::max(point.y + kMargin, area.y0 + kMargin), area.y1 - h - kMargin);
  return Rect{left, top, left + w, top + h};
}

std::optional<Rect> panel_rect(const ecs::World& world, ecs::Entity panel) {
  const auto* node = world.get<ui::ComputedNode>(panel);
  const auto* at = world.get<ui::UiGlobalTransform>(panel);
  if (!node || !at || node->size.x <= 0 || node->size.y <= 0) return std::nullopt;
  const float k = node->inverse_scale_factor;
  // The translation is the node's centre in physical pixels, hence the half sizes on both sides
  // and the factor to logical pixels.
  const ui::Vec2 centre = at->translation();
  return Rect{(centre.x - node->size.x / 2) * k, (centre.y - node->size.y / 2) * k,
              (centre.x + node->size.x / 2) * k, (centre.y + node->size.y / 2) * k};
}

std::optional<std::pair<float, float>> frame_press(
    ecs::World& world, ecs::MessageCursor<window::MouseButtonInput>& cursor) {
  auto* presses = world.messages<window::MouseButtonInput>();
  if (!presses) return std::nullopt;
  std::optional<ecs::Entity> pressed;
  // The last left or right press wins when a frame brings several. The position is where the
  // window's pointer is now, as the event does not carry one.
  cursor.read(*presses, [&](const window::MouseButtonInput& e) {
    if (e.state != window::ButtonState::Pressed) return;
    if (e.button == window::MouseButton::Left || e.button == window::MouseButton::Right)
      pressed = e.window;
  });
  if (!pressed) return std::nullopt;
  const auto* win = world.get<window::Window>(*pressed);
  return win ? win->logical_cursor_position() : std::nullopt;
}

// Joins the blocks with a newline between them and none at the end: "a" and "b" give "a\nb", and a
// single empty block gives an empty string.
std::string comment_text(std::span<const tsr_blocks::Block> blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += '\n';
    out += blocks[i].text;
  }
  return out;
}

WriteBack write_back(tsr_blocks::Editor& document, const tsr_blocks::Block& copy,
                     const tsr_blocks::Block& edited, std::optional<std::size_t> caret) {
  const auto& blocks = document.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The id finds the block, and the full comparison with the copy shows that nobody changed it
    // since the draft was opened. A block that was edited or deleted meanwhile ends in
    // SourceChanged, so the draft never overwrites newer work.
    if (blocks[i].id != copy.id || !(blocks[i] == copy)) continue;
    if (edited == copy) return WriteBack::Unchanged;
    // An open group is closed first, so that the replacement becomes an undo step apart from the
    // typing before it.
    if (document.undo_group_is_open()) document.end_undo_group();
    // The document's caret follows the draft's only if it already stands in this block without a
    // selection; elsewhere the user's place is left alone.
    const bool at_caret = document.cursor().block == i && !document.selection();
    document.replace_block(i, edited, at_caret ? caret : std::nullopt);
    return WriteBack::Written;
  }
  return WriteBack::SourceChanged;
}

namespace {

namespace doc = tsr_document_session::document;

std::optional<Rect> rect_of(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* at = world.get<ui::UiGlobalTransform>(e);
  if (!node || !at) return std::nullopt;
  const ui::Rect r = stage::logical_rect(*node, *at);
  return Rect{r.min.x, r.min.y, r.max.x, r.max.y};
}

// With two matching entities there is no telling which is meant, so the answer is as empty as for
// none.
template <class M>
std::optional<Rect> single_rect(ecs::World& world) {
  std::optional<Rect> found;
  int count = 0;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) {
    found = rect_of(world, e);
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

// Returned as a copy so that callers can despawn the views while they walk the list, as leave
// does.
std::vector<ecs::Entity> drafts(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Draft>, ecs::With<View>>()) out.push_back(e);
  return out;
}

// Null if the document, the engine, a fresh map or the element is missing; update_panel then
// leaves the panel where it is.
const tsr_deck::ElementMap* element_on_stage(ecs::World& world, std::uint64_t id) {
  const auto document = doc::active_document_entity(world);
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const tsr_deck::SlideMap* map = engine && studio ? engine->fresh_map(*studio) : nullptr;
  return map ? map->element(id) : nullptr;
}

std::array<Point, 4> corners_of(const tsr_deck::ElementMap& element) {
  std::array<Point, 4> out{};
  const auto corners = element.corners();
  for (std::size_t i = 0; i < 4; ++i) out[i] = Point{corners[i].x, corners[i].y};
  return out;
}

}  // namespace

std::optional<ecs::Entity> begin(ecs::World& world, ecs::Entity document,
                                 const tsr_blocks::Block& source,
                                 std::span<const Point, 4> corners, Rect area, Rect slide) {
  if (!opens_draft(source)) return std::nullopt;
  const auto rect = panel_rect(corners, area, slide);
  if (!rect) return std::nullopt;
  return mount(world, document, source, *rect);
}

std::optional<ecs::Entity> begin_comment(ecs::World& world, ecs::Entity document, Rect area,
                                         const sync::comments::Placement& placement, Point point) {
  const auto rect = comment_rect(area, point);
  if (!rect) return std::nullopt;
  // The comment is typed into an empty paragraph of the draft's own; its
  // id never reaches the document.
  return mount(world, document, tsr_blocks::Block(1, tsr_blocks::BlockKind{}, ""), *rect, placement);
}

std::optional<ecs::Entity> mount(ecs::World& world, ecs::Entity document,
                                 const tsr_blocks::Block& source, Rect rect,
                                 std::optional<sync::comments::Placement> comment) {
  namespace tokens = tsr_design::tokens;
  const auto* studio = world.get<state::Studio>(document);
  const auto* slide = studio ? studio->session().current_slide() : nullptr;
  // The last point at which mounting can be refused. Nothing has been spawned yet, so a refusal
  // leaves no half-built panel behind.
  if (!slide) return std::nullopt;
  Draft draft;
  draft.source = source;
  draft.block = source.id;
  // Session and slide key record what the draft was opened on; finish_input compares them with
  // what is in front now.
  draft.session = studio->session().id.value;
  draft.slide = slide->key;
  // Moved from, so the code below asks draft.comment. A placement in the draft is what marks it as
  // a comment from here on.
  draft.comment = std::move(comment);
  draft.editor = tsr_blocks::Editor::fragment({source});
  draft.editor.move_cursor(0, source.text.size(), false);

  ui::Node panel_node;
  panel_node.position_type = ui::PositionType::Absolute;
  panel_node.left = ui::Val::px(rect.x0);
  panel_node.top = ui::Val::px(rect.y0);
  panel_node.width = ui::Val::px(rect.x1 - rect.x0);
  panel_node.height = ui::Val::px(rect.y1 - rect.y0);
  panel_node.flex_direction = ui::FlexDirection::Column;
  panel_node.border = ui::UiRect::all(ui::Val::px(1));
  panel_node.overflow = ui::Overflow::clip();
  const ecs::Entity panel = world.spawn(StageTextPanel{}, std::move(panel_node), tokens::Bg{3},
                                        tokens::BorderTok{11}, tokens::ShadowTok{3},
                                        ui::GlobalZIndex{kPanelZIndex});
  (void)spawn_header(world, panel, draft.comment ? 0 : kTextDraft, tsr_design::keyboard::is_mac(world));

  ui::Node area_node;
  area_node.flex_grow = 1;
  area_node.min_height = ui::Val::px(20);
  area_node.overflow = ui::Overflow::clip();
  const ecs::Entity area = world.spawn(DraftArea{}, std::move(area_node));
  world.set_parent(area, panel);

  ui::Node view_node;
  view_node.position_type = ui::PositionType::Absolute;
  view_node.overflow = ui::Overflow::clip();
  const ecs::Entity view = world.spawn(std::move(view_node), tokens::Bg{3},
                                       ui::GlobalZIndex{kViewZIndex});
  world.set_parent(view, area);
  world.insert(view, ViewportOf{area});
  world.insert(view, ViewDocument{document});
  View state = View::create(view);
  state.on_stage = true;
  world.insert(view, std::move(state));
  auto& active = world.init_resource<host::ActiveEditor>();
  // The previous editor is noted before the new view takes its place, so that finish can give it
  // back.
  draft.previous_editor = active.view;
  draft.panel = panel;
  world.insert(view, std::move(draft));
  // Focus landing on the view is cleared and goes no further up: the block editor takes its keys
  // while no UI node holds the focus.
  world.observe(view, [](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    w.init_resource<ui::InputFocus>().clear();
    t.propagate(false);
  });
  // Fetched again instead of using `active`, which was taken before the inserts above changed the
  // world.
  world.init_resource<host::ActiveEditor>().view = view;
  return view;
}

void finish(ecs::World& world, ecs::Entity view, bool cancel) {
  const auto* draft = world.get<Draft>(view);
  if (!draft) return;
  // Panel and previous editor are copied now, because `draft` points into the view that is
  // despawned below.
  const ecs::Entity panel = draft->panel;
  const std::optional<ecs::Entity> previous = draft->previous_editor;
  // Only text drafts write to the document. A comment is posted by finish_input before it calls
  // here, so closing its draft never posts anything.
  if (!cancel && !draft->comment && !draft->editor.blocks().empty()) {
    const tsr_blocks::Block edited = draft->editor.blocks().front();
    const std::size_t caret = draft->editor.cursor().offset;
    const tsr_blocks::Block source = draft->source;
    const std::uint64_t session = draft->session;
    const auto* of = world.get<ViewDocument>(view);
    const std::optional<ecs::Entity> document =
        of && world.is_alive(of->document) ? std::optional(of->document) : std::nullopt;
    auto studio = document ? world.get_mut<state::Studio>(*document) : std::nullopt;
    auto editor = document ? world.get_mut<doc::EditorDocument>(*document) : std::nullopt;
    // The document entity may hold another session by now; the draft's text must not be written
    // into that one.
    if (studio && editor && studio->read().session().id.value == session) {
      tsr_blocks::Editor& text = editor->get().editor;
      switch (write_back(text, source, edited, caret)) {
        case WriteBack::SourceChanged:
          // The draft still closes in this case: its text is given up, and the status message
          // tells the user so.
          studio->get().session().set_status(kSourceChanged, true);
          break;
        case WriteBack::Written:
          // The studio is brought in line with the new text before the session is told of the
          // edit.
          studio->get().rederive(text);
          studio->get().session().text_edited();
          break;
        case WriteBack::Unchanged:
          break;
      }
    }
  }
  // The active editor is handed back only if this view still holds it, so a view activated
  // meanwhile keeps its place. A previous view that has died leaves none active.
  if (auto* active = world.get_resource<host::ActiveEditor>(); active && active->view == view)
    active->view = previous && world.is_alive(*previous) ? previous : std::nullopt;
  if (auto stage = world.resource_mut<stage::Stage>(); stage && stage->read().text_view == view)
    stage->get().text_view.reset();
  if (world.is_alive(panel)) world.despawn(panel);
  // A view whose panel went first still ends with its draft.
  if (world.is_alive(view)) world.despawn(view);
  world.write_message(ecs::RequestRedraw{});
}

void finish_input(ecs::World& world, ecs::Local<FinishState> state) {
  // Messages and presses are read before any early return. Otherwise those sent while no draft is
  // open would wait in the cursors and act on the next draft, which the press that opened it could
  // then close.
  std::vector<Edit> edits;
  if (auto* q = world.messages<Edit>()) state->edits.read(*q, [&](const Edit& e) { edits.push_back(e); });
  const auto mouse = frame_press(world, state->presses);
  const auto* stage = world.get_resource<stage::Stage>();
  std::optional<std::pair<float, float>> scripted;
  const bool scripted_present = stage && stage->scripted_pointer;
  if (scripted_present) {
    const auto& pointer = *stage->scripted_pointer;
    // The scripted pointer reports a state, not events, so a press is the change from up to down:
    // up, down, down, up makes one press.
    if (pointer.pressed && !state->scripted_was_pressed)
      scripted = std::pair{pointer.position.x, pointer.position.y};
    state->scripted_was_pressed = pointer.pressed;
  } else {
    state->scripted_was_pressed = false;
  }
  if (!stage) return;
  const std::vector<ecs::Entity> open = drafts(world);
  if (open.size() != 1) {
    // Without exactly one open draft the stage must not go on pointing at a view that may be gone.
    if (stage->text_view) world.resource_mut<stage::Stage>()->get().text_view.reset();
    return;
  }
  const ecs::Entity v = open.front();

  // 1. The request of Enter or Escape, then the panel's buttons.
  std::optional<Finish> request;
  if (auto view = world.get_mut<View>(v); view && view->read().finish) {
    request = view->read().finish;
    // Taken once, so that a request that leaves the draft open, such as a failed comment save, is
    // not repeated every frame.
    view->get().finish.reset();
  }
  // Handled in order, so the last finish button wins over earlier ones and over the key request.
  // Style toggles take effect here, before any commit, so a Bold and an Apply in one frame both
  // count.
  for (const Edit& edit : edits) {
    if (const auto* style = std::get_if<tsr_blocks::Style>(&edit.value)) {
      world.get_mut<Draft>(v)->get().editor.toggle_style(*style);
    } else {
      request = std::get<Finish>(edit.value);
    }
  }

  // 2. A press of this frame.
  std::optional<std::pair<float, float>> click;
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  // While a popover is open, presses belong to it; one made beyond the panel's edge would
  // otherwise end the draft. A scripted press goes before the mouse.
  if (!(popovers && popovers->is_open())) click = scripted ? scripted : mouse;

  // 3. Whether the draft's document, slide and preview are still in front.
  const Draft& draft = *world.get<Draft>(v);
  const auto front = doc::active_document_entity(world);
  const auto* studio = front ? world.get<state::Studio>(*front) : nullptr;
  // `current` means the draft's session is still in front. `intact` asks for more: the preview is
  // showing with no sheet over it, nothing is being presented, and the slide is the same.
  const bool current = studio && studio->session().id.value == draft.session;
  bool intact = current;
  if (intact) {
    const auto* chrome = world.get_resource<layout::Chrome>();
    const auto* slide = studio->session().current_slide();
    intact = !(chrome && (!chrome->preview || engine::sheet_open(*chrome))) &&
             !world.contains_resource<engine::Presenting>() && slide && slide->key == draft.slide;
  }

  // 4. Commit, discard or keep going. A comment draft ignores presses and
  // is dropped when its context goes; only Save posts it.
  if (draft.comment) {
    if (!current || !intact || request == Finish::Cancel) {
      if (request && current)
        if (auto s = world.get_mut<state::Studio>(*front)) s->get().session().editor_focus = true;
      finish(world, v, true);
      return;
    }
    if (request != Finish::Apply) return;
    auto* review = world.get_resource<sync::comments::Review>();
    if (!review) return;
    // Copied out of the draft before the save, which is given the whole world.
    const sync::comments::Placement placement = *draft.comment;
    const std::string text = comment_text(draft.editor.blocks());
    auto s = world.get_mut<state::Studio>(*front);
    if (!s) return;
    // A failed save shows its error and leaves the draft open, so the typed comment is not lost
    // and Save can be tried again.
    if (auto saved = sync::comments::save_point_comment(s->get(), *review, world, placement, text); !saved) {
      s->get().session().set_status(saved.error(), true);
      return;
    }
    s->get().session().editor_focus = true;
    // Passed as a cancel because the comment is already saved and there is no document text to
    // write.
    finish(world, v, true);
    return;
  }
  const bool outside = pressed_outside(click, panel_rect(world, draft.panel));
  // With the session gone the draft is discarded. If the slide or preview is no longer in front,
  // or a press fell outside, it is applied unless Cancel was asked for. Otherwise a request
  // decides, and without one the draft stays open.
  bool discard = false;
  if (!current) {
    discard = true;
  } else if (!intact || outside) {
    discard = request == Finish::Cancel;
  } else if (request) {
    discard = *request == Finish::Cancel;
  } else {
    return;
  }

  // 6. An explicit Apply or Cancel gives the block editor the keys back.
  if (request && current) {
    if (auto s = world.get_mut<state::Studio>(*front)) s->get().session().editor_focus = true;
  }
  finish(world, v, discard);
}

void format_buttons(ecs::World& world) {
  const auto open = drafts(world);
  const Draft* draft = open.size() == 1 ? world.get<Draft>(open.front()) : nullptr;
  // The buttons are collected first because the inserts below must not happen while the query is
  // running.
  std::vector<std::pair<ecs::Entity, tsr_blocks::Style>> buttons;
  for (auto [e, button] : world.query<ecs::Entity, const FormatButton>()) buttons.emplace_back(e, button.style);
  for (const auto& [e, style] : buttons) {
    // False without a draft, and the && below then keeps covers_selection from touching the null
    // pointer; all buttons end up disabled and unselected.
    const bool selection = draft && draft->editor.selection().has_value();
    const tsr_design::tokens::Disabled disabled{!selection};
    const tsr_design::tokens::Selected selected{selection && covers_selection(draft->editor, style)};
    // Inserted only on a difference, so a button whose state is the same is not written again each
    // frame.
    if (const auto* now = world.get<tsr_design::tokens::Disabled>(e); !now || !(*now == disabled))
      world.insert(e, disabled);
    if (const auto* now = world.get<tsr_design::tokens::Selected>(e); !now || !(*now == selected))
      world.insert(e, selected);
  }
}

void update_panel(ecs::World& world) {
  const auto area = single_rect<layout::PreviewArea>(world);
  const auto slide = single_rect<engine::PreviewSlide>(world);
  if (!area || !slide) return;
  bool moved = false;
  for (ecs::Entity v : drafts(world)) {
    const Draft& draft = *world.get<Draft>(v);
    if (draft.comment) continue;  // keeps its first place
    const auto* element = element_on_stage(world, draft.block);
    if (!element) continue;
    const auto corners = corners_of(*element);
    const auto rect = panel_rect(corners, *area, *slide);
    // If there is no room for a panel any more, it keeps its last place instead of closing, and
    // the draft's text stays.
    auto node = rect ? world.get_mut<ui::Node>(draft.panel) : std::nullopt;
    if (!node) continue;
    ui::Node next = node->read();
    next.left = ui::Val::px(rect->x0);
    next.top = ui::Val::px(rect->y0);
    next.width = ui::Val::px(rect->x1 - rect->x0);
    next.height = ui::Val::px(rect->y1 - rect->y0);
    // An unchanged node is neither written nor followed by a redraw request; asking each time
    // would make every redraw call for the next.
    if (next == node->read()) continue;
    node->get() = next;
    moved = true;
  }
  if (moved) world.write_message(ecs::RequestRedraw{});
}

// True means the draft took the command, even when it had nothing to undo, so its result does not
// say whether the text changed.
bool Draft::handle_command(const tsr_app_commands::command::Command& command) {
  using Kind = tsr_app_commands::command::Command::Kind;
  switch (command.kind()) {
    case Kind::Undo: (void)editor.undo(); return true;
    case Kind::Redo: (void)editor.redo(); return true;
    case Kind::Bold: editor.toggle_style(tsr_blocks::Style::Bold); return true;
    case Kind::Italic: editor.toggle_style(tsr_blocks::Style::Italic); return true;
    default: return false;
  }
}

// Only marks the views; finish_input or leave does the ending. A request already there is kept, so
// a pending Cancel does not turn into Apply.
void finish_all(ecs::World& world) {
  for (ecs::Entity v : drafts(world)) {
    auto view = world.get_mut<View>(v);
    if (view && !view->read().finish) view->get().finish = Finish::Apply;
  }
}

}  // namespace tessarine::editor::stage_text

namespace tessarine::editor {

tsr_blocks::Editor* editor_of(ecs::World& world, ecs::Entity view) {
  // The draft is asked first because a draft's view also carries a ViewDocument; the other order
  // would send its typing straight into the document.
  if (auto draft = world.get_mut<stage_text::Draft>(view)) return &draft->get().editor;
  const auto* of = world.get<ViewDocument>(view);
  if (!of || !world.is_alive(of->document)) return nullptr;
  auto document = world.get_mut<tsr_document_session::document::EditorDocument>(of->document);
  return document ? &document->get().editor : nullptr;
}

const tsr_blocks::Editor* editor_of(const ecs::World& world, ecs::Entity view) {
  if (const auto* draft = world.get<stage_text::Draft>(view)) return &draft->editor;
  const auto* of = world.get<ViewDocument>(view);
  if (!of || !world.is_alive(of->document)) return nullptr;
  // A view showing a saved version draws the version's text.
  if (const auto* shown = world.get<View>(view); shown && shown->version)
    if (const auto* history = world.get_resource<sync::history::History>())
      if (const auto* studio = world.get<state::Studio>(of->document))
        if (const auto* preview = history->preview_editor((*studio)->id)) return preview;
  const auto* document = world.get<tsr_document_session::document::EditorDocument>(of->document);
  return document ? &document->editor : nullptr;
}

}  // namespace tessarine::editor


namespace tessarine::editor::stage_text {

bool needs_flush(const tsr_app_commands::command::Command& command) {
  using Kind = tsr_app_commands::command::Command::Kind;
  const Kind k = command.kind();
  // Tested before the command's own answer: undo and redo act on the draft's history, and a flush
  // would close the draft they are meant for.
  if (k == Kind::Undo || k == Kind::Redo) return false;
  if (command.needs_flush()) return true;
  // Commands that end the draft whatever edits_content says about them; the default leaves the
  // rest to that answer.
  switch (k) {
    case Kind::Vim:
    case Kind::Find:
    case Kind::FindReplace:
    case Kind::FindNext:
    case Kind::FindPrevious:
    case Kind::Keyframes:
    case Kind::ToggleInspector:
    case Kind::InspectorSearch:
    case Kind::TogglePreview:
    case Kind::ProjectSettings:
    case Kind::LightTable:
    case Kind::Settings:
    case Kind::PlaySlide:
    case Kind::PresentStep:
    case Kind::BuildPrev:
    case Kind::ToggleBuilds:
    case Kind::Reset:
    case Kind::PreviewTransition:
    case Kind::PreviewNextTransition:
    case Kind::TogglePresentationView:
    case Kind::ExportSheet:
    case Kind::EditMask:
    case Kind::PickMatte:
    case Kind::PickKeyColor:
    case Kind::BuildStep:
      return true;
    // These work on the text inside the draft, so they must not fall through to edits_content,
    // which could close it.
    case Kind::Cut:
    case Kind::Copy:
    case Kind::Paste:
    case Kind::Bold:
    case Kind::Italic:
      return false;
    default:
      return command.edits_content();
  }
}

void flush_commands(ecs::World& world, ecs::Local<FlushState> state) {
  bool flush = false;
  if (auto* q = world.messages<tsr_design::reorder::Reordered>()) {
    state->reorders.read(*q, [&](const tsr_design::reorder::Reordered& r) {
      const auto target = tsr_app_commands::reorder::ReorderTarget::from_id(r.list);
      // Reordering slides is the one list move that ends a draft; other lists leave it open. Every
      // message is still read once the flag is set, so none is left for the next frame.
      flush = flush || (target && target->kind == tsr_app_commands::reorder::ReorderTarget::Slides);
    });
  }
  if (auto* q = world.messages<tsr_app_commands::command::Command>()) {
    state->commands.read(*q, [&](const tsr_app_commands::command::Command& c) {
      flush = flush || needs_flush(c);
    });
  }
  const auto open = drafts(world);
  // Applies a text draft. A comment draft closes without being posted.
  if (flush && open.size() == 1) finish(world, open.front(), false);
}

void leave(ecs::World& world) {
  // Marks undecided drafts with Apply first; the loop then ends every draft at once, without
  // waiting for finish_input, and discards those whose Cancel was already pending.
  finish_all(world);
  for (ecs::Entity v : drafts(world)) {
    const auto* view = world.get<View>(v);
    finish(world, v, view && view->finish == Finish::Cancel);
  }
}

}  // namespace tessarine::editor::stage_text
