/*
 * Builds pieces of the editor toolbar: the lists behind its insert and style menus, and the
 * buttons themselves as entities under a parent the caller passes in. The list functions only
 * return data, while the spawn functions create nodes, dress them with colour tokens and contents,
 * and attach a click observer or an action. The observers do no editing themselves; they write a
 * command or an open-menu message into the world. The check mark in the block style menu depends
 * on text: the name found for the caret's block is compared with the menu labels, so both must be
 * spelt alike.
 */
#include "tessarine/layout/toolbar_controls.hpp"

#include <array>

#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/platform.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/catalog.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::layout::toolbar {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_app_commands::command::Command;
using tsr_design::popover::MenuItem;
using IK = tsr_app_commands::command::InsertKind;
using CK = Command::Kind;

namespace {

// The shape inserts follow the order of this list. The size is written out, so adding an id means
// raising it too, and a number left too high would put empty ids at the end.
constexpr std::array<std::string_view, 19> kShapes = {
    "rectangle", "rounded-rectangle", "circle", "triangle", "polygon", "star",  "line",
    "chevron",   "bubble",            "ring",   "check",    "cross",   "heart", "lightning",
    "cloud",     "arrow-up",          "arrow-down", "arrow-left", "arrow-right"};

// Pairs of id and label. The id goes to IK::chart and the label is shown as written; unlike the
// shapes, no catalogue title replaces it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kCharts = {{
    {"bar", "Bar"},
    {"hbar", "Horizontal Bar"},
    {"line", "Line"},
    {"area", "Area"},
    {"scatter", "Scatter"},
    {"pie", "Pie"},
    {"donut", "Donut"},
}};

// The label does two jobs: it is the text of the menu row, and it is compared with the result of
// kind_name to place the check mark.
struct BlockStyle {
  CK command;
  std::string_view label;
};
// Numbered, to-do and toggle lists, images and tables have no row here, so with the caret in one
// of them the menu shows no check mark.
constexpr std::array<BlockStyle, 10> kBlockStyles = {{
    {CK::H1, "Heading 1"},
    {CK::H2, "Heading 2"},
    {CK::H3, "Heading 3"},
    {CK::H4, "Heading 4"},
    {CK::H5, "Heading 5"},
    {CK::H6, "Heading 6"},
    {CK::Text, "Paragraph"},
    {CK::List, "Bulleted list"},
    {CK::Quote, "Quote"},
    {CK::Code, "Code"},
}};

ecs::Entity spawn_node(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

// A name the icon set does not know spawns nothing and reports nothing, so a misspelt name shows
// only as a missing picture.
void icon(ecs::World& world, ecs::Entity parent, std::string_view name, Tok tok, float size) {
  if (const auto i = tsr_design::icons::Icon::from_name(name))
    tsr_design::icons::spawn_icon(world, parent, *i, tok, size);
}

// Differs from icon in its colour: the tint is bound to the button entity instead of one fixed
// token.
void ghost_icon(ecs::World& world, ecs::Entity button, std::string_view name, float size) {
  if (const auto i = tsr_design::icons::Icon::from_name(name))
    tsr_design::tooltip::spawn_tinted_icon(world, button, *i,
                                           tsr_design::tooltip::IconTint::ghost(button), size);
}

// The shared colours of a ghost toolbar control.
void ghost_look(ecs::World& world, ecs::Entity e) {
  // Hovering shares token 6 with the selected state, and pressing shares token 7 with hovering
  // over a selected button. Change both members of a pair if they are to keep looking alike.
  world.insert(e, tokens::Bg{Tok(63)});
  world.insert(e, tokens::HoverBg{Tok(6)});
  world.insert(e, tokens::PressedBg{Tok(7)});
  world.insert(e, tokens::SelectedBg{Tok(6)});
  world.insert(e, tokens::SelectedHoverBg{Tok(7)});
  // Both flags exist from the start with the value false; the preview button's click handler and
  // the icon animation read Disabled from the button.
  world.insert(e, tokens::Selected{false});
  world.insert(e, tokens::Disabled{false});
}

tsr_design::tooltip::Tooltip toolbar_tip(std::string_view text) {
  return tsr_design::tooltip::Tooltip::parse(text).as_immediate().with_font_size(13);
}

// The caret block's kind name in the front document; none when the caret
// lies outside it.
std::optional<std::string> caret_kind(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  // Three cases end in nullopt: no active document, an active entity without an EditorDocument,
  // and a cursor block index past the end of the list, which includes an empty list. The range
  // check has to come before the indexing below.
  const auto entity = doc::active_document_entity(world);
  const auto* document = entity ? world.get<doc::EditorDocument>(*entity) : nullptr;
  if (!document) return std::nullopt;
  const auto& editor = document->editor;
  const std::size_t block = editor.cursor().block;
  if (block >= editor.blocks().size()) return std::nullopt;
  return kind_name(editor.blocks()[block].kind);
}

// One text button of the inline row. The font is a function pointer, so it is fetched when the
// glyph is spawned and not when the table is built.
struct Chip {
  CK command;
  std::string_view glyph;
  std::string_view tip;  // "{}" takes the modifier text
  ui::TextFont (*font)();
  // These two decorate the glyph itself, so the U and S buttons show the style they stand for.
  bool underline = false;
  bool strikethrough = false;
};

tsr_app_commands::command::ImageFor inline_image() {
  tsr_app_commands::command::ImageFor target;
  target.kind = tsr_app_commands::command::ImageFor::Inline;
  return target;
}

// Wrappers that fix the size, so that the font calls fit the pointer without arguments in Chip.
ui::TextFont bold_13() { return tokens::font_bold(13); }
ui::TextFont italic_14() { return tokens::font_italic(14); }
ui::TextFont body() { return tokens::ty::body(); }

}  // namespace

// Walks kShapes and not the catalogue, so the order stays fixed and other catalogue items are
// ignored. The title comes from the first item with the same id; without a match the id itself,
// such as "arrow-up", stays as the label.
std::vector<InsertPair> shape_inserts() {
  const auto items = tsr_model::catalog::catalog().items("shapes");
  std::vector<InsertPair> out;
  for (const std::string_view id : kShapes) {
    std::string label(id);
    for (const auto& item : items) {
      if (item.id == id) {
        label = item.title;
        break;
      }
    }
    // Every id of the list is one a shape insert may name.
    if (const auto kind = IK::shape(id)) out.emplace_back(*kind, std::move(label));
  }
  return out;
}

// An id that IK::chart turns down is dropped without a message, so the result can be shorter than
// kCharts.
std::vector<InsertPair> chart_inserts() {
  std::vector<InsertPair> out;
  for (const auto& [id, label] : kCharts) {
    if (const auto kind = IK::chart(id)) out.emplace_back(*kind, std::string(label));
  }
  return out;
}

// Pairs the kind to insert with the media kind that media_note takes, so a caller can get the
// platform note for an entry.
std::vector<MediaInsert> media_inserts() {
  using M = tsr_blocks::MediaKind;
  return {{IK::Video, M::Video},   {IK::Webcam, M::Webcam},   {IK::Window, M::Window},
          {IK::Screen, M::Screen}, {IK::Webpage, M::WebPage}, {IK::Model, M::Model}};
}

// Window and screen capture have their own text here, so a change to those two in
// issues::media_platforms does not show in this note.
std::string media_note(tsr_blocks::MediaKind media) {
  // The product-wide lists leave Linux out of window and screen capture;
  // this build captures both on X11.
  switch (media) {
    case tsr_blocks::MediaKind::Window:
      return "macOS \u00b7 Linux";
    case tsr_blocks::MediaKind::Screen:
      return "macOS \u00b7 Linux \u00b7 web";
    default:
      break;
  }
  return std::string(issues::media_platforms(media));
}

// Heading is the one kind whose name depends on more than the tag: level 2 gives "Heading 2",
// which matches the label in kBlockStyles.
std::string kind_name(const tsr_blocks::BlockKind& kind) {
  using T = tsr_blocks::BlockKind::Tag;
  // With no default case, a compiler that checks enum switches can point out a new tag that has no
  // name here. The return after the switch covers a value that matches no case.
  switch (kind.tag) {
    case T::Paragraph:
      return "Paragraph";
    case T::Heading:
      return "Heading " + std::to_string(static_cast<unsigned>(kind.level));
    case T::Quote:
      return "Quote";
    case T::Code:
      return "Code";
    case T::ListItem:
      return "Bulleted list";
    case T::NumberedList:
      return "Numbered list";
    case T::Task:
      return "To-do list";
    case T::Toggle:
      return "Toggle list";
    case T::Image:
      return "Image";
    case T::Table:
      return "Table";
  }
  return "Paragraph";
}

// Makes a row for each entry of kBlockStyles, with the shortcut text for the given platform. If
// checked holds "Heading 2", only the second row is marked; with nullopt none is, because the test
// for a value guards the dereference.
std::vector<MenuItem> block_style_menu(const std::optional<std::string>& checked, bool is_mac) {
  std::vector<MenuItem> out;
  for (const auto& style : kBlockStyles) {
    const Command command(style.command);
    out.push_back(MenuItem::new_(command, std::string(style.label),
                                 menu::label_of(actions::shortcuts::shortcut_of(command, is_mac),
                                                is_mac))
                      .checked_(checked && *checked == style.label));
  }
  return out;
}

// Restyles a button that spawn_button has already made, so it has to run after that call. Without
// a Node the size and padding are skipped, while the colours and the radius are still set.
void format_chip(ecs::World& world, ecs::Entity control, float width) {
  world.insert(control, tokens::Bg{Tok(5)});
  world.insert(control, tokens::HoverBg{Tok(6)});
  if (auto node = world.get_mut<ui::Node>(control)) {
    (*node)->width = ui::Val::px(width);
    (*node)->height = ui::Val::px(24);
    (*node)->padding = ui::UiRect::all(ui::Val::zero());
  }
  world.insert(control, ui::BorderRadius::px(6));
}

// The width is fixed, so the toolbar does not shift when the block name changes from "Quote" to
// "Bulleted list".
void spawn_block_style(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.width = ui::Val::px(116);
  node.height = ui::Val::px(28);
  node.padding = ui::UiRect{ui::Val::px(10), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  node.column_gap = ui::Val::px(6);
  node.align_items = ui::Align::Center;
  const ecs::Entity button = spawn_node(world, parent, node);
  world.insert(button, ui::BorderRadius::px(6));
  world.insert(button, tokens::Bg{Tok(5)});
  world.insert(button, tokens::HoverBg{Tok(6)});
  world.insert(button, tokens::PressedBg{Tok(7)});
  world.insert(button, tokens::SelectedBg{Tok(7)});
  world.insert(button, tokens::Selected{false});
  world.insert(button, tsr_design::tooltip::Tooltip::new_("Block style"));

  // The zero minimum width lets this holder become narrower than its text, and the clip cuts off
  // what does not fit; otherwise a long name could push the arrows out. The growth factor keeps
  // the arrows at the right edge.
  ui::Node clip;
  clip.min_width = ui::Val::zero();
  clip.flex_grow = 1;
  clip.overflow = ui::Overflow::clip();
  const ecs::Entity holder = spawn_node(world, button, clip);
  // The holder lets the pointer through to the button, whose entity then serves as the anchor of
  // the menu.
  world.insert(holder, ui::Pickable::ignore());
  (void)label(world, holder, Lbl{LblKind::BlockKind}, tokens::ty::body(), Tok(14));
  const ecs::Entity arrows = spawn_node(world, button, ui::Node{});
  world.insert(arrows, ui::Pickable::ignore());
  icon(world, arrows, "updown", Tok(15), 12);

  world.observe(button, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    tsr_design::popover::OpenMenu open;
    // Built on the click and not when the button is spawned, so the check mark follows where the
    // caret is at that moment.
    open.items = block_style_menu(caret_kind(w), tsr_design::keyboard::is_mac(w));
    open.anchor = t.target();
    open.align_left = true;
    w.write_message(std::move(open));
  });
}

// The click sends TogglePreview and leaves the button's Selected flag alone, so the handler by
// itself does not change how the button looks.
void spawn_preview_toggle(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.height = ui::Val::px(30);
  node.padding = ui::UiRect{ui::Val::px(9), ui::Val::px(9), ui::Val::zero(), ui::Val::zero()};
  node.column_gap = ui::Val::px(6);
  node.align_items = ui::Align::Center;
  // Together with the unbroken text line below, this keeps the button at full width when the
  // toolbar runs short of room.
  node.flex_shrink = 0;
  const ecs::Entity button = spawn_node(world, parent, node);
  world.insert(button, ui::BorderRadius::px(7));
  ghost_look(world, button);
  world.insert(button, Btn::of(BtnKind::Preview));
  world.insert(button, toolbar_tip("Show or hide the slide preview"));
  ghost_icon(world, button, "eye", 16);
  const ecs::Entity text = spawn_node(world, button, ui::Node{});
  tokens::text("Preview", tokens::ty::body(), tokens::tok(Tok(15), false)).insert_into(world, text);
  if (auto layout = world.get_mut<ui::TextLayout>(text))
    (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{Tok(15)});
  // The text ignores the pointer and so has no hover of its own; its hover and disabled colours
  // follow the button named here.
  world.insert(text, tokens::HoverFg{Tok(14), button});
  world.insert(text, tokens::DisabledFg{button});
  world.insert(text, ui::Pickable::ignore());
  world.observe(button, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    // A missing Disabled component counts as enabled; the command is held back only when the flag
    // is present and true.
    if (const auto* d = w.get<tokens::Disabled>(t.target()); d && d->value) return;
    w.write_message(Command(CK::TogglePreview));
  });
}

// Each row carries a Generate action with its own intent, apart from the separator, which puts the
// theme in a group by itself.
std::vector<tsr_design::popover::MenuItem> generate_menu() {
  using tsr_agent::GenerationIntent;
  const auto item = [](GenerationIntent intent, std::string label) {
    return tsr_design::popover::MenuItem::new_(
        tsr_design::action::Action::message(tsr_agent::Action{tsr_agent::Action::Generate{intent}}), std::move(label),
        "");
  };
  return {item(GenerationIntent::Image, "Generate Image"), item(GenerationIntent::Video, "Generate Video"),
          item(GenerationIntent::Diagram, "Generate Diagram"), tsr_design::popover::MenuItem::separator(),
          item(GenerationIntent::Theme, "Generate Presentation Theme")};
}

// A click opens the menu and starts no generation yet. The picture is an atlas icon that
// icons::spawn ties to this button for its hover and press animation; the chevron is a plain icon
// in one colour token.
void spawn_generate(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.width = ui::Val::auto_();
  node.min_width = ui::Val::px(42);
  node.height = ui::Val::px(30);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  node.column_gap = ui::Val::px(1);
  node.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(7), ui::Val::zero(), ui::Val::zero()};
  node.flex_shrink = 0;
  const ecs::Entity button = spawn_node(world, parent, node);
  world.insert(button, ui::BorderRadius::px(7));
  ghost_look(world, button);
  world.insert(button, toolbar_tip("Generate"));
  world.insert(button, tokens::Selected{false});
  world.insert(button, tokens::Disabled{false});
  (void)icons::spawn(world, button, 7);
  icon(world, button, "chev-down", Tok(15), 12);
  world.observe(button, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    w.write_message(tsr_design::popover::OpenMenu{generate_menu(), t.target(), true});
  });
}

// The row is spawned in three groups: B, I, U and S, then the editor's own controls, then code,
// link, image and line break. The first and last groups share one sequence: spawn_button with the
// action, format_chip over its look, then a Btn that holds the same command.
void spawn_inline_controls(ecs::World& world, ecs::Entity parent) {
  const std::string modifier = platform::native::is_mac() ? "\u2318" : "Ctrl+";
  const Chip chips[] = {
      {CK::Bold, "B", "Bold|{}B", &bold_13},
      {CK::Italic, "I", "Italic|{}I", &italic_14},
      {CK::Underline, "U", "Underline", &body, true, false},
      {CK::Strikethrough, "S", "Strikethrough", &body, false, true},
  };
  for (const Chip& chip : chips) {
    const Command command(chip.command);
    std::string tip(chip.tip);
    // Fills in the modifier: "Bold|{}B" becomes "Bold|Ctrl+B", or "Bold|⌘B" on macOS. A tip
    // without the mark, such as "Underline", stays as it is.
    if (const auto at = tip.find("{}"); at != std::string::npos) tip.replace(at, 2, modifier);
    const ecs::Entity b =
        buttons::spawn_button(world, parent, tsr_design::action::Action::from(command), tip,
                              buttons::ButtonStyle::Icon(26));
    format_chip(world, b, 26);
    world.insert(b, Btn::send(command));
    const ecs::Entity glyph = world.spawn();
    world.set_parent(glyph, b);
    tokens::text(std::string(chip.glyph), chip.font(), tokens::tok(Tok(15), false))
        .insert_into(world, glyph);
    if (auto layout = world.get_mut<ui::TextLayout>(glyph))
      (*layout)->linebreak = ui::LineBreak::NoWrap;
    world.insert(glyph, tokens::Fg{Tok(15)});
    world.insert(glyph, tokens::HoverFg{Tok(14), b});
    world.insert(glyph, tokens::DisabledFg{b});
    world.insert(glyph, GlyphOf{b});
    world.insert(glyph, ui::Pickable::ignore());
    if (chip.underline) world.insert(glyph, ui::Underline{});
    if (chip.strikethrough) world.insert(glyph, ui::Strikethrough{});
  }
  // The editor's colour and size controls follow the chips.
  (void)editor::inline_format::spawn_controls(world, parent, false);
  struct IconButton {
    Command command;
    std::string_view icon;
    std::string_view tip;
  };
  const IconButton icons[] = {
      {Command(CK::InlineCode), "code", "Inline code"},
      {Command(CK::InlineLink), "link", "Add or edit link"},
      {Command::ChooseImage(inline_image()), "image",
       "Insert inline image"},
      {Command(CK::LineBreak), "line-break", "Insert line break"},
  };
  for (const IconButton& i : icons) {
    const ecs::Entity b = buttons::spawn_button(world, parent, tsr_design::action::Action::from(i.command), i.tip,
                              buttons::ButtonStyle::Icon(26));
    format_chip(world, b, 26);
    world.insert(b, Btn::send(i.command));
    // No separate colour components are inserted here as for the text glyphs, since ghost_icon
    // ties the tint to the button.
    ghost_icon(world, b, i.icon, 14);
  }
}

}  // namespace tessarine::layout::toolbar
