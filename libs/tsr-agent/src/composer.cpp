/*
 * Builds the assistant panel as a tree of UI entities: a header, a scrolling transcript, a result
 * panel and a footer holding the prompt box with its controls. The code creates the structure once
 * and tags entities with marker components such as Part and Label, through which they can be found
 * and updated later. User input leaves as messages: buttons send an Action, while chips open a
 * menu whose items carry a form edit. Child entities are spawned in the order they appear, and the
 * mount hooks run at fixed points in that order, so moving a call moves things on screen.
 */
#include "tsr_agent/composer.hpp"

#include <array>
#include <limits>

#include "panel_nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_agent::composer {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
namespace ty = tsr_design::tokens::ty;
using tokens::Tok;
using tsr_design::nodes::node;
using tsr_design::nodes::Wrap;

constexpr auto icon = &detail::panel_icon;

// 0 is filled, 3 is plain and every other number is outlined; the callers here pass 2 for that.
spec::ButtonStyle style_of(int kind) {
  switch (kind) {
    case 0: return spec::ButtonStyle::Filled();
    case 3: return spec::ButtonStyle::Plain();
    default: return spec::ButtonStyle::Outlined();
  }
}

// The action is needed twice, once for the message the button sends and once in ComposerButton,
// which records what the button stands for. The move therefore has to come second.
ecs::Entity action_button(ecs::World& world, ecs::Entity parent, Action action, std::string_view label, int kind) {
  const ecs::Entity b = buttons::spawn_message_button(world, parent, action, label, style_of(kind));
  world.insert(b, ComposerButton{std::move(action)});
  return b;
}

// Display::None takes the entity out of the layout, so it leaves no gap. An entity without a Node
// is left alone.
void hide(ecs::World& world, ecs::Entity e) {
  if (auto n = world.get_mut<ui::Node>(e)) n->get().display = ui::Display::None;
}

// Starts empty; the label records which form field the text stands for, so it can be filled in
// later.
ecs::Entity value_text(ecs::World& world, ecs::Entity parent, std::string_view field) {
  const ecs::Entity t = tsr_design::nodes::text(world, parent, "", ty::small(), Tok(15), Wrap::No);
  world.insert(t, Label{Label::FieldValue{field}});
  return t;
}

ecs::Entity small_text(ecs::World& world, ecs::Entity parent, std::string text, std::uint8_t token) {
  return tsr_design::nodes::text(world, parent, std::move(text), ty::small(), Tok(token), Wrap::Yes);
}

}  // namespace

ui::EditableText empty_prompt() {
  ui::EditableText text;
  text.multiline = true;
  return text;
}

// Builds the menu from the current state on each call and keeps nothing between calls. The result
// is empty when no choices are registered for the field.
std::vector<tsr_design::popover::MenuItem> chip_menu(ecs::World& world, std::string_view field) {
  std::optional<std::string> current;
  // Only the first entity carrying both components is read, hence the break. mount puts the two on
  // the panel's body.
  for (const auto& [values, marker] : world.query<const spec::InstanceValues, const ComposerValues>()) {
    (void)marker;
    const spec::Shown shown = values.values.get(field);
    // With neither a value nor a mixed state current stays empty, and no item is checked.
    if (shown.value || shown.mixed) current = shown.text();
    break;
  }
  std::vector<tsr_design::popover::MenuItem> items;
  const auto* registry = world.get_resource<tsr_design::popover::PickerChoices>();
  const auto groups = registry ? registry->get(field) : nullptr;
  if (!groups) return items;
  for (const spec::ChoiceGroup& g : *groups)
    for (const spec::Choice& c : g.choices) {
      // Choosing an item sends an edit of this field as a message, so the menu itself changes
      // nothing.
      auto item = tsr_design::popover::MenuItem::new_(
          tsr_design::action::Action::message(
              spec::FormEdit{spec::FieldId(std::string(field)), tsr_model::props::PropValue::text(c.value), {}}),
          c.label, c.subtitle);
      // Compared with the choice's value and not its label, so labels can be reworded freely.
      item.checked = current && *current == c.value;
      item.disabled = c.disabled;
      items.push_back(std::move(item));
    }
  return items;
}

// Makes a clickable field display: optional icons or bars first, then the field's value as text.
// The tooltip and the menu both belong to the outer node.
ecs::Entity chip(ecs::World& world, ecs::Entity parent, std::string_view field, std::string_view tooltip,
                 ChipContent content) {
  ui::Node n;
  n.height = ui::Val::px(26);
  n.padding = ui::UiRect::horizontal(ui::Val::px(7));
  n.column_gap = ui::Val::px(5);
  n.flex_shrink = 0;
  n.align_items = ui::Align::Center;
  const ecs::Entity c = node(world, parent, n);
  world.insert(c, ui::BorderRadius::px(6));
  world.insert(c, tokens::Bg{Tok(63)});
  world.insert(c, tokens::HoverBg{Tok(6)});
  world.insert(c, tokens::PressedBg{Tok(7)});
  world.insert(c, tsr_design::tooltip::Tooltip::new_(tooltip));
  // The view is kept for the life of the chip, so the text behind it must last as long; the
  // callers here pass string literals. The menu is built at the click and so shows the choices and
  // the value of that moment.
  world.observe(c, [field](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Keeps the click from travelling on to the nodes around the chip.
    t.propagate(false);
    auto items = chip_menu(w, field);
    // Without choices the click opens nothing, rather than an empty menu.
    if (items.empty()) return;
    w.write_message(tsr_design::popover::OpenMenu{std::move(items), t.target(), true});
  });
  if (content == ChipContent::ModeIcons) {
    // The position is also cast to a Part value, so the first five Part values must stand in this
    // order. All five icons are created here, each in a tagged holder of its own, and the last two
    // share one picture.
    static constexpr std::array<std::string_view, 5> kIcons{"slide", "image", "video", "shape", "shape"};
    for (std::size_t i = 0; i < kIcons.size(); ++i) {
      const ecs::Entity holder = node(world, c, ui::Node{});
      // Lets the pointer pass through to the chip, so hovering or clicking the icon counts as
      // hovering or clicking the chip.
      world.insert(holder, ui::Pickable::ignore());
      world.insert(holder, Part{static_cast<Part::Value>(i)});
      (void)icon(world, holder, kIcons[i], 15, 14);
    }
  } else if (content == ChipContent::EffortBars) {
    ui::Node holder;
    holder.height = ui::Val::px(11);
    holder.column_gap = ui::Val::px(1);
    // Lines the bars up at the bottom, so they rise like steps.
    holder.align_items = ui::Align::FlexEnd;
    const ecs::Entity h = node(world, c, holder);
    world.insert(h, ui::Pickable::ignore());
    for (std::uint8_t i = 0; i < 4; ++i) {
      ui::Node bar;
      bar.width = ui::Val::px(2.5f);
      // The four heights are 4.4, 6.6, 8.8 and 11 pixels, so the last bar just fills the 11 pixel
      // holder. A fifth bar would be 13.2 and stick out.
      bar.height = ui::Val::px(4.4f + 2.2f * i);
      bar.flex_shrink = 0;
      const ecs::Entity b = node(world, h, bar);
      world.insert(b, ui::BorderRadius::px(1));
      world.insert(b, tokens::Bg{Tok(15)});
      // Keeps the bar's position from 0 to 3, so each can be told apart when the effort is
      // displayed.
      world.insert(b, EffortBar{i});
      world.insert(b, ui::Pickable::ignore());
    }
  }
  (void)value_text(world, c, field);
  return c;
}

// Makes a 28 pixel icon button that reads its state and action from components at each click, so
// both can change without attaching a new handler.
ecs::Entity round(ecs::World& world, ecs::Entity parent, Action action, std::string_view icon_name,
                  std::string_view tooltip, std::uint8_t bg, std::uint8_t hover, std::uint8_t tint) {
  ui::Node n;
  n.width = ui::Val::px(28);
  n.height = ui::Val::px(28);
  n.flex_shrink = 0;
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  const ecs::Entity b = node(world, parent, n);
  // A radius far beyond half the button's size asks for fully rounded corners, whatever the size
  // is.
  world.insert(b, ui::BorderRadius::px(std::numeric_limits<float>::max()));
  world.insert(b, tokens::Bg{Tok(bg)});
  world.insert(b, tokens::HoverBg{Tok(hover)});
  // Present from the start as false, so other code can flip the value in place.
  world.insert(b, tokens::Disabled{false});
  world.insert(b, tokens::Selected{false});
  world.insert(b, tsr_design::tooltip::Tooltip::parse(tooltip));
  world.insert(b, ComposerButton{action});
  (void)icon(world, b, icon_name, tint, 14);
  world.observe(b, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Comes before the disabled check, so a click on a disabled button is swallowed too and does
    // not reach what lies behind it.
    t.propagate(false);
    // A button that has no Disabled component counts as enabled.
    if (const auto* d = w.get<tokens::Disabled>(t.target()); d && d->value) return;
    if (const auto* button = w.get<ComposerButton>(t.target())) w.write_message(button->action);
  });
  return b;
}

// Shows one attachment as icon, name and remove button. The caller supplies the action that
// removes it, so the chip need not know its place in the list.
ecs::Entity attachment_chip(ecs::World& world, ecs::Entity parent, std::string_view icon_name, std::string_view name,
                            Action remove) {
  ui::Node n;
  n.height = ui::Val::px(24);
  // Limits the whole chip, with its icon and remove button; the name is what gives way.
  n.max_width = ui::Val::px(200);
  n.padding = ui::UiRect{ui::Val::px(7), ui::Val::px(1), ui::Val::zero(), ui::Val::zero()};
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.column_gap = ui::Val::px(5);
  n.flex_shrink = 0;
  n.align_items = ui::Align::Center;
  const ecs::Entity c = node(world, parent, n);
  world.insert(c, ui::BorderRadius::px(6));
  world.insert(c, tokens::Bg{Tok(5)});
  world.insert(c, tokens::BorderTok{Tok(11)});
  world.insert(c, AttachmentChip{});
  world.insert(c, tsr_design::tooltip::Tooltip::new_(name));
  (void)icon(world, c, icon_name, 15, 12);
  ui::Node label;
  // A zero minimum lets the label become narrower than its text, and together with shrinking and
  // clipping this cuts a long name short instead of pushing the remove button out. The full name
  // is still in the tooltip.
  label.min_width = ui::Val::zero();
  label.flex_shrink = 1;
  label.overflow = ui::Overflow::clip();
  (void)tsr_design::nodes::text(world, c, std::string(name), ty::small(), Tok(14), Wrap::No, label);
  (void)buttons::spawn_message_button(world, c, std::move(remove), "icon:close Remove " + std::string(name),
                                      spec::ButtonStyle::Icon(20));
  return c;
}

// Fills the box with three rows from top to bottom: attachments, prompt and control bar. The box
// must already exist with its frame, as nothing here styles it.
void composer(ecs::World& world, ecs::Entity box, const MountHooks& hooks) {
  // Attachments row.
  ui::Node row;
  row.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(6), ui::Val::px(6), ui::Val::zero()};
  row.row_gap = ui::Val::px(4);
  row.column_gap = ui::Val::px(4);
  row.flex_wrap = ui::FlexWrap::Wrap;
  row.align_items = ui::Align::Center;
  const ecs::Entity attachments = node(world, box, row);
  ui::Node holder;
  holder.row_gap = ui::Val::px(4);
  holder.column_gap = ui::Val::px(4);
  holder.flex_wrap = ui::FlexWrap::Wrap;
  // An empty holder, separate from the scripting effort chip beside it, so attachment chips can be
  // replaced without disturbing that chip.
  world.insert(node(world, attachments, holder), AttachmentChips{});
  world.insert(chip(world, attachments, "ai.composer.script-effort", "Scripting effort", ChipContent::Value),
               Part{Part::ScriptEffortChip});

  // Prompt row: a fixed height that clips a long prompt.
  ui::Node prompt_row;
  prompt_row.height = ui::Val::px(62);
  prompt_row.padding = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::px(4), ui::Val::px(2)};
  prompt_row.flex_shrink = 0;
  prompt_row.overflow = ui::Overflow::clip();
  prompt_row.align_items = ui::Align::Start;
  const ecs::Entity pr = node(world, box, prompt_row);
  ui::Node field;
  field.height = ui::Val::percent(100);
  // Without the zero minimum a long unbroken text could widen the field past the row.
  field.min_width = ui::Val::zero();
  field.flex_grow = 1;
  const ecs::Entity prompt = node(world, pr, field);
  world.insert(prompt, Prompt{});
  world.insert(prompt, empty_prompt());
  world.insert(prompt, ty::body());
  world.insert(prompt, ui::TextLayout{ui::Justify::Left, ui::LineBreak::WordOrCharacter});
  world.insert(prompt, tokens::Fg{Tok(14)});
  // Runs once the prompt has all its components, so the hook can read them or replace them.
  if (hooks.prompt) hooks.prompt(world, prompt);

  // Control bar.
  ui::Node bar;
  bar.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(6), ui::Val::px(2), ui::Val::px(6)};
  bar.column_gap = ui::Val::px(2);
  bar.align_items = ui::Align::Center;
  const ecs::Entity controls = node(world, box, bar);
  // Each hook may be empty and is then skipped. This one runs before the first chip, which puts
  // its controls at the start of the bar.
  if (hooks.attach) hooks.attach(world, controls);
  (void)chip(world, controls, "ai.composer.mode", "Mode", ChipContent::ModeIcons);
  world.insert(chip(world, controls, "ai.composer.effort", "Effort", ChipContent::EffortBars), Part{Part::EffortChip});
  if (hooks.model_controls) hooks.model_controls(world, controls);
  // Kept as an entity because the tooltip and the height are set afterwards.
  const ecs::Entity scripting =
      action_button(world, controls, Action{Action::EndScripting{}}, "icon:code Scripting", 3);
  world.insert(scripting, tsr_design::tooltip::Tooltip::new_("Back to Design"));
  // Brings the button to the same 26 pixel height as the chips next to it.
  if (auto n = world.get_mut<ui::Node>(scripting)) n->get().height = ui::Val::px(26);
  ui::Node group;
  group.column_gap = ui::Val::px(2);
  group.align_items = ui::Align::Center;
  // The group starts hidden as a whole, so showing one node brings back both image chips.
  group.display = ui::Display::None;
  const ecs::Entity image_options = node(world, controls, group);
  world.insert(image_options, Part{Part::ImageOptions});
  (void)chip(world, image_options, "ai.composer.model", "Image model", ChipContent::Value);
  (void)chip(world, image_options, "ai.composer.size", "Output size", ChipContent::Value);
  world.insert(chip(world, controls, "ai.composer.video-aspect", "Video aspect ratio", ChipContent::Value),
               Part{Part::AspectChip});
  ui::Node spacer;
  spacer.min_width = ui::Val::zero();
  // Takes up the free width and so pushes the buttons after it to the far end of the bar. It
  // ignores the pointer because it is only empty space.
  spacer.flex_grow = 1;
  world.insert(node(world, controls, spacer), ui::Pickable::ignore());
  (void)round(world, controls, Action{Action::Stop{}}, "stop", "Stop", 14, 15, 2);
  world.insert(round(world, controls, Action{Action::Submit{}}, "arrow-up", "Send|\u21a9", 19, 20, 22), SendButton{});
  // Cancel and Save Message are for editing an earlier message, so both are created hidden at the
  // start.
  hide(world, action_button(world, controls, Action{Action::CancelChatEdit{}}, "Cancel", 3));
  hide(world, action_button(world, controls, Action{Action::SaveChatEdit{}}, "Save Message", 0));
}

// Builds the whole panel under the parent and is the entry point that calls composer. Spawning
// again would add a second panel, as nothing here looks for an existing one.
void mount(ecs::World& world, ecs::Entity parent, MountHooks hooks) {
  ui::Node root;
  root.min_height = ui::Val::zero();
  root.flex_grow = 1;
  root.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity body = node(world, parent, root);
  // Must be on the same entity as ComposerValues, because chip_menu looks for the pair to learn
  // the current value of a field.
  world.insert(body, spec::InstanceValues{});
  world.insert(body, ComposerValues{});

  ui::Node header;
  header.padding = ui::UiRect{ui::Val::px(10), ui::Val::px(10), ui::Val::px(4), ui::Val::px(4)};
  header.column_gap = ui::Val::px(4);
  header.align_items = ui::Align::Center;
  const ecs::Entity head = node(world, body, header);
  if (hooks.header) hooks.header(world, head);

  ui::Node column;
  // Zero minimum height and zero basis, together with growing, give the transcript whatever height
  // the other parts leave. Longer content then scrolls inside it instead of pushing the footer out
  // of view.
  column.min_height = ui::Val::zero();
  column.padding = ui::UiRect::all(ui::Val::px(14));
  column.flex_basis = ui::Val::zero();
  column.flex_grow = 1;
  column.row_gap = ui::Val::px(12);
  column.flex_direction = ui::FlexDirection::Column;
  column.overflow = ui::Overflow::scroll_y();
  const ecs::Entity transcript = node(world, body, column);
  world.insert(transcript, tsr_design::popover::Scrollable{});
  world.insert(transcript, Transcript{});
  world.insert(transcript, ui::ScrollPosition{});

  ui::Node result;
  result.margin = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::zero(), ui::Val::px(6)};
  result.border = ui::UiRect::all(ui::Val::px(1));
  // Keeps its full height when space is short, so the transcript is what gives way.
  result.flex_shrink = 0;
  result.overflow = ui::Overflow::clip();
  result.flex_direction = ui::FlexDirection::Column;
  // Hidden at the start; its contents are built now, so that showing a result needs only changes
  // to existing entities.
  result.display = ui::Display::None;
  const ecs::Entity panel = node(world, body, result);
  world.insert(panel, ui::BorderRadius::px(10));
  world.insert(panel, tokens::Bg{Tok(5)});
  world.insert(panel, tokens::BorderTok{Tok(12)});
  world.insert(panel, Part{Part::ResultPanel});
  ui::Node picture;
  picture.width = ui::Val::percent(100);
  picture.height = ui::Val::px(104);
  picture.flex_shrink = 0;
  // Hidden separately from the panel, so a result can be displayed without a picture.
  picture.display = ui::Display::None;
  const ecs::Entity preview = node(world, panel, picture);
  world.insert(preview, ui::ImageNode{});
  world.insert(preview, Preview{});
  world.insert(preview, tsr_design::tooltip::Tooltip::new_("Click to view larger"));
  // The click only sends ShowResult; opening the larger view is left to whoever handles that
  // action.
  world.observe(preview, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    w.write_message(Action{Action::ShowResult{}});
  });
  ui::Node inner;
  inner.padding = ui::UiRect::all(ui::Val::px(10));
  inner.row_gap = ui::Val::px(8);
  inner.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity details = node(world, panel, inner);
  world.insert(small_text(world, details, "", 15), Label{Label::ResultStatus{}});
  ui::Node decisions;
  decisions.row_gap = ui::Val::px(4);
  decisions.column_gap = ui::Val::px(6);
  decisions.flex_wrap = ui::FlexWrap::Wrap;
  decisions.align_items = ui::Align::Center;
  // The buttons for every situation are created together in this row, from generating to answering
  // a permission question. They wrap onto further lines when the panel is narrow.
  const ecs::Entity row = node(world, details, decisions);
  (void)action_button(world, row, Action{Action::Authorize{}}, "Generate", 0);
  (void)action_button(world, row, Action{Action::Insert{}}, "Insert", 0);
  (void)action_button(world, row, Action{Action::Refine{}}, "Refine", 2);
  (void)action_button(world, row, Action{Action::Dismiss{}}, "Dismiss", 2);
  (void)action_button(world, row, Action{Action::AcpAllow{}}, "Allow Once", 0);
  (void)action_button(world, row, Action{Action::AcpAlwaysAllow{}}, "Always Allow", 0);
  (void)action_button(world, row, Action{Action::AcpDeny{}}, "Deny", 2);

  ui::Node footer;
  footer.padding = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::px(2), ui::Val::px(8)};
  footer.row_gap = ui::Val::px(6);
  footer.flex_shrink = 0;
  footer.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity foot = node(world, body, footer);
  ui::Node notice;
  notice.margin = ui::UiRect::horizontal(ui::Val::px(4));
  const ecs::Entity n = tsr_design::nodes::text(world, foot, "", ty::small(), Tok(15), Wrap::Yes, notice);
  // The notice has two tags: Label says which text belongs in it, and Part lets the node be
  // addressed as a piece of the panel.
  world.insert(n, Label{Label::AccountNotice{}});
  world.insert(n, Part{Part::AccountNotice});
  const ecs::Entity account =
      buttons::spawn_button(world, foot, hooks.open_account, "Open Account Settings", style_of(2));
  world.insert(account, Part{Part::AccountButton});
  // In a column children are stretched to the full width by default; this keeps the button as wide
  // as its label.
  if (auto a = world.get_mut<ui::Node>(account)) a->get().align_self = ui::Align::Start;
  ui::Node frame;
  frame.border = ui::UiRect::all(ui::Val::px(2));
  frame.flex_shrink = 0;
  frame.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity box = node(world, foot, frame);
  world.insert(box, ui::BorderRadius::px(12));
  world.insert(box, tokens::Bg{Tok(4)});
  world.insert(box, tokens::BorderTok{Tok(12)});
  // Both tags go on the frame and not on the prompt, so they cover the entire box with its
  // attachments and controls.
  world.insert(box, SlashAnchor{});
  world.insert(box, DropTarget{});
  composer(world, box, hooks);
  ui::Node hints;
  hints.padding = ui::UiRect::horizontal(ui::Val::px(4));
  // Puts the two hints at opposite ends of the row.
  hints.justify_content = ui::Align::SpaceBetween;
  const ecs::Entity hint_row = node(world, foot, hints);
  (void)small_text(world, hint_row, "/ for commands", 16);
  (void)small_text(world, hint_row, "Return to send", 16);
}

}  // namespace tsr_agent::composer
