// The Presenter page: when the presenter window opens, what it shows, and
// a live miniature of the presenter display beside the controls.
#include <array>

#include "tessarine/settings/systems.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::settings::presenter {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
using tokens::Tok;

using tsr_design::nodes::node;

// The Node goes in first and tokens::text then adds the text parts to the same entity.
// Pickable::ignore keeps the words from taking pointer events. The entity is returned so that
// preview can tag it with a PreviewNode, which is how sync_preview finds it again.
ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, ui::Color color) {
  const ecs::Entity e = node(world, parent, ui::Node{});
  tokens::text(std::move(content), std::move(font), color).insert_into(world, e);
  world.insert(e, ui::Pickable::ignore());
  return e;
}

ui::Color srgb(float r, float g, float b) { return ui::Color::srgb(r, g, b); }
const ui::Color kLabel = ui::Color::srgb(0.60f, 0.65f, 0.75f);

ecs::Entity label(ecs::World& world, ecs::Entity parent, std::string text) {
  return text_node(world, parent, std::move(text), tokens::pixel_font(10), kLabel);
}

// Zero basis and zero minimum width make the grow factor alone decide the width. In the preview
// frame the factors 62 and 38 split the space left after padding and gap 62 to 38, however long
// the texts inside are. mount replaces the basis for its own column.
ui::Node column(float grow) {
  ui::Node n;
  n.min_width = ui::Val::zero();
  n.flex_basis = ui::Val::zero();
  n.flex_grow = grow;
  n.flex_direction = ui::FlexDirection::Column;
  n.row_gap = ui::Val::px(5);
  return n;
}

// The PreviewNode sits on the outer block and not on the coloured box, so hiding the section takes
// its caption away too.
void slide(ecs::World& world, ecs::Entity parent, PreviewSection section, std::string caption, std::string title,
           ui::Color color) {
  ui::Node block;
  block.flex_direction = ui::FlexDirection::Column;
  block.row_gap = ui::Val::px(3);
  block.flex_shrink = 0;
  const ecs::Entity b = node(world, parent, block);
  world.insert(b, PreviewNode{section});
  (void)label(world, b, std::move(caption));
  ui::Node box;
  box.width = ui::Val::percent(100);
  // The height follows from the aspect ratio, so this cap also bounds it: 200 px wide gives 112.5
  // px high.
  box.max_width = ui::Val::px(200);
  box.aspect_ratio = 16.0f / 9.0f;
  box.padding = ui::UiRect::all(ui::Val::px(6));
  box.overflow = ui::Overflow::clip();
  box.align_items = ui::Align::Center;
  box.justify_content = ui::Align::Center;
  const ecs::Entity s = node(world, b, box);
  world.insert(s, ui::BackgroundColor{color});
  const ecs::Entity t = text_node(world, s, std::move(title), tokens::pixel_font(12), ui::Color::white());
  // A title too long for the box stays on one line and is cut by the box's clip instead of growing
  // a second line.
  if (auto layout = world.get_mut<ui::TextLayout>(t)) (*layout)->linebreak = ui::LineBreak::NoWrap;
}

// The key is just the tail of the field id: "notes" becomes "settings.presenter.notes". The
// RowSpec gets an empty label because the caption is drawn here, right-aligned in a column of
// fixed width so that the switches line up.
void switch_line(ecs::World& world, ecs::Entity parent, std::string caption, std::string_view key) {
  ui::Node row;
  row.min_height = tokens::text_px(34);
  row.column_gap = ui::Val::px(12);
  row.flex_shrink = 0;
  row.align_items = ui::Align::Center;
  const ecs::Entity r = node(world, parent, row);
  ui::Node cap;
  cap.width = tokens::text_px(104);
  cap.flex_shrink = 0;
  cap.justify_content = ui::Align::FlexEnd;
  const ecs::Entity c = node(world, r, cap);
  const ecs::Entity text = node(world, c, ui::Node{});
  tokens::text(std::move(caption), tokens::ty::body(), tokens::tok(Tok(15), false)).insert_into(world, text);
  world.insert(text, tokens::Fg{Tok(15)});
  world.insert(text, ui::Pickable::ignore());
  tsr_design::form::controls::spawn_control(
      world, r, spec::RowSpec::new_("", spec::FieldId("settings.presenter." + std::string(key)), spec::Control::Switch{}));
}

// A size serves as both id and label: 24 becomes the choice "24" shown as "24 px". The numbers are
// turned into strings during the call, so the span need not outlive it.
void size_picker(ecs::World& world, ecs::Entity parent, std::string_view key, std::span<const int> sizes) {
  spec::ChoiceGroup group;
  group.title = "Font size";
  for (const int n : sizes) group.choices.push_back(spec::Choice::new_(std::to_string(n), std::to_string(n) + " px"));
  spec::Control::Picker picker;
  picker.groups.push_back(std::move(group));
  tsr_design::form::controls::spawn_control(
      world, parent,
      spec::RowSpec::new_("", spec::FieldId("settings.presenter." + std::string(key)), spec::Control(std::move(picker))));
}

void controls(ecs::World& world, ecs::Entity parent) {
  using P = std::pair<std::string_view, std::string_view>;
  // Static storage is what lets the captureless lambdas below name these arrays; a plain local
  // array would have to be captured. The same holds for kNotes and kClock.
  static constexpr std::array<P, 3> kWindow{P{"auto", "Automatic"}, P{"on", "On"}, P{"off", "Off"}};
  static constexpr std::array<P, 2> kModes{P{"elapsed", "Elapsed"}, P{"remaining", "Remaining"}};
  setting(world, parent, "Open window", "Automatic opens the presenter window when a second display is connected.",
          [](ecs::World& w, ecs::Entity p) {
            const auto choices = spec::Choice::from_pairs(kWindow);
            tsr_design::form::controls::spawn_segmented(
                w, p, tsr_inspector_ui::bindings::field(tsr_inspector_ui::bindings::UiField::Presenter), choices, 24);
          });
  divider(world, parent);
  // Caption and field id tail differ for some lines: the switch captioned "Timer" edits
  // settings.presenter.clock.
  const std::pair<const char*, std::string_view> lines[] = {
      {"Current slide", "current"},       {"Next slide", "next"},       {"Speaker notes", "notes"},
      {"Ready to advance", "ready-to-advance"}, {"Builds left", "builds-left"}, {"Timer", "clock"}};
  for (const auto& [caption, key] : lines) switch_line(world, parent, caption, key);
  divider(world, parent);
  setting(world, parent, "Timer mode", "Set the countdown duration in Present Fullscreen.",
          [](ecs::World& w, ecs::Entity p) {
            const auto choices = spec::Choice::from_pairs(kModes);
            tsr_design::form::controls::spawn_segmented(w, p, "settings.presenter.timer-mode", choices, 24);
          });
  static constexpr std::array<int, 6> kNotes{14, 18, 24, 32, 40, 48};
  static constexpr std::array<int, 5> kClock{24, 32, 44, 56, 64};
  setting(world, parent, "Notes size", "Font size in the presenter window.",
          [](ecs::World& w, ecs::Entity p) { size_picker(w, p, "notes-size", kNotes); });
  setting(world, parent, "Timer size", "Font size in the presenter window.",
          [](ecs::World& w, ecs::Entity p) { size_picker(w, p, "clock-size", kClock); });
}

// Builds the whole miniature once, with all sections present, and never rebuilds it. The
// PreviewNode tags are the link to sync_preview, which shows, hides and rewrites the tagged nodes;
// a node without a tag keeps what it is given here.
void preview(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity title = node(world, parent, ui::Node{});
  tokens::text("Presenter preview", tokens::ty::title(), tokens::tok(Tok(14), false)).insert_into(world, title);
  world.insert(title, tokens::Fg{Tok(14)});
  ui::Node frame;
  frame.width = ui::Val::percent(100);
  frame.aspect_ratio = 16.0f / 9.0f;
  // The aspect ratio alone would make the frame lower than this once it is narrower than 320 px
  // (320 * 9 / 16 = 180). At the full 338 px of the right column it is about 190 px high.
  frame.min_height = ui::Val::px(180);
  frame.padding = ui::UiRect::all(ui::Val::px(10));
  frame.column_gap = ui::Val::px(8);
  frame.overflow = ui::Overflow::clip();
  const ecs::Entity f = node(world, parent, frame);
  world.insert(f, ui::BorderRadius::px(7));
  world.insert(f, ui::BackgroundColor{srgb(0.06f, 0.06f, 0.08f)});
  const ecs::Entity main = node(world, f, column(62));
  world.insert(main, PreviewNode{PreviewSection::Main});
  slide(world, main, PreviewSection::Current, "Current", "Overview", srgb(0.16f, 0.25f, 0.42f));
  // The status line starts empty; sync_preview supplies both its words and its colour.
  world.insert(label(world, main, ""), PreviewNode{PreviewSection::Status});
  const ecs::Entity timer = text_node(world, main, "00:00", tokens::pixel_font(16), ui::Color::white());
  world.insert(timer, PreviewNode{PreviewSection::Timer});
  const ecs::Entity side = node(world, f, column(38));
  world.insert(side, PreviewNode{PreviewSection::Side});
  slide(world, side, PreviewSection::Next, "Next", "Agenda", srgb(0.28f, 0.20f, 0.38f));
  ui::Node notes;
  notes.flex_direction = ui::FlexDirection::Column;
  notes.row_gap = ui::Val::px(3);
  const ecs::Entity n = node(world, side, notes);
  world.insert(n, PreviewNode{PreviewSection::Notes});
  (void)label(world, n, "Notes");
  const ecs::Entity text =
      text_node(world, n, "Pause for questions.", tokens::pixel_font(9), srgb(0.90f, 0.90f, 0.92f));
  world.insert(text, PreviewNode{PreviewSection::NotesText});
  ui::Node empty;
  // Absolute placement takes this node out of the row, so it covers the frame without taking width
  // from the two columns. It stays hidden until sync_preview finds both columns off.
  empty.position_type = ui::PositionType::Absolute;
  empty.width = ui::Val::percent(100);
  empty.height = ui::Val::percent(100);
  empty.display = ui::Display::None;
  empty.align_items = ui::Align::Center;
  empty.justify_content = ui::Align::Center;
  const ecs::Entity e = node(world, f, empty);
  world.insert(e, PreviewNode{PreviewSection::Empty});
  (void)label(world, e, "All presenter panels are hidden");
}

// The value is compared through const access and get_mut is reached only on a difference, so a
// frame without a change leaves the node's change detection alone. An entity without a Node is
// skipped. Showing means Flex, whatever display the node had before.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto want = shown ? ui::Display::Flex : ui::Display::None;
  if (const auto* n = world.get<ui::Node>(e); n && n->display != want) world.get_mut<ui::Node>(e)->get().display = want;
}

// The whole font is compared and replaced, not just its size, so a text passed here ends up in the
// pixel font. A text without a TextFont is left alone.
void set_font_size(ecs::World& world, ecs::Entity e, float px) {
  if (const auto* font = world.get<ui::TextFont>(e); font && !(*font == tokens::pixel_font(px)))
    world.insert(e, tokens::pixel_font(px));
}

// Text and colour are tested separately, so a change of one does not mark the other as changed.
void set_text(ecs::World& world, ecs::Entity e, const std::string& text, ui::Color color) {
  if (const auto* t = world.get<ui::Text>(e); t && t->text != text) world.get_mut<ui::Text>(e)->get().text = text;
  if (const auto* c = world.get<ui::TextColor>(e); c && !(c->color == color)) world.insert(e, ui::TextColor{color});
}

}  // namespace

// The controls ask for 330 px and the preview for 338 px with a 20 px gap, so below 688 px the
// preview wraps under the controls.
ecs::Entity mount(ecs::World& world, ecs::Entity parent) {
  ui::Node page;
  page.flex_wrap = ui::FlexWrap::Wrap;
  page.row_gap = ui::Val::px(16);
  page.column_gap = ui::Val::px(20);
  page.flex_shrink = 0;
  page.align_items = ui::Align::FlexStart;
  const ecs::Entity p = node(world, parent, page);
  ui::Node left = column(1);
  // The zero basis from column would count as no width when the page decides whether to wrap, so
  // it is given a real one here.
  left.flex_basis = ui::Val::px(330);
  left.row_gap = ui::Val::zero();
  controls(world, node(world, p, left));
  ui::Node right;
  right.width = ui::Val::px(338);
  right.max_width = ui::Val::percent(100);
  right.row_gap = ui::Val::px(8);
  right.flex_direction = ui::FlexDirection::Column;
  preview(world, node(world, p, right));
  return p;
}

// Brings the miniature in line with the stored presenter layout. It can run on each frame, since
// the setters write only on a difference, and it finds no nodes to touch while the page is not
// mounted.
void sync_preview(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const auto& l = settings->prefs.presenter_layout;
  // A column shows while at least one of its panels is on. With only the notes on, main is false
  // and side is true, so the left column drops out of the layout and the side column takes the
  // full width.
  const bool main = l.current || l.clock || l.show_builds_left || l.ready_to_advance;
  const bool side = l.next || l.notes;
  const bool status = l.show_builds_left || l.ready_to_advance;
  // The entities are collected before anything is written, because the setters below insert
  // components and must not do so while the query is being walked.
  std::vector<std::pair<ecs::Entity, PreviewSection>> nodes;
  for (const auto& [e, n] : world.query<ecs::Entity, const PreviewNode>()) nodes.emplace_back(e, n.section);
  for (const auto& [e, section] : nodes) {
    switch (section) {
      case PreviewSection::Main: set_display(world, e, main); break;
      case PreviewSection::Side: set_display(world, e, side); break;
      case PreviewSection::Current: set_display(world, e, l.current); break;
      case PreviewSection::Next: set_display(world, e, l.next); break;
      case PreviewSection::Notes: set_display(world, e, l.notes); break;
      case PreviewSection::NotesText:
        // The notes block around this text carries the l.notes flag, and hiding the block hides
        // the text with it.
        set_display(world, e, true);
        // The miniature draws text at 0.36 of the chosen size: 24 px notes appear at 8.64 px and
        // 48 px notes at 17.28 px.
        set_font_size(world, e, static_cast<float>(l.notes_size) * 0.36f);
        break;
      case PreviewSection::Status:
        set_display(world, e, status);
        // One line serves two switches, and the builds count wins when both are on. With both off
        // the words written here are not seen, since the node is hidden just above.
        set_text(world, e, l.show_builds_left ? "2 builds left" : "Ready to advance",
                 l.show_builds_left ? srgb(0.90f, 0.90f, 0.92f) : srgb(0.52f, 0.89f, 0.67f));
        break;
      case PreviewSection::Timer:
        set_display(world, e, l.clock);
        // These are fixed samples, one for each timer mode; no clock runs in the miniature.
        set_text(world, e,
                 l.timer_mode == deck_runtime::present::PresenterTimerMode::Remaining ? "20:00" : "00:00",
                 ui::Color::white());
        // The same 0.36 scale as for the notes: a 44 px timer is drawn at 15.84 px.
        set_font_size(world, e, static_cast<float>(l.clock_size) * 0.36f);
        break;
      case PreviewSection::Empty: set_display(world, e, !main && !side); break;
    }
  }
}

}  // namespace tessarine::settings::presenter
