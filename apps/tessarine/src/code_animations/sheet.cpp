// The Code Animations sheet's nodes and its opening: the backdrop and card
// with the header, the Source Code and Preview sections that receive the
// moved parts, the inspector form column and the status bar.
#include <string>

#include "tessarine/code_animations.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::code_animations {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace spec = tsr_design::form::spec;
using tokens::Tok;
using tsr_app_commands::command::Command;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_design::nodes::node;

constexpr Tok kCard{2}, kSource{3}, kRule{11}, kStatus{15}, kCardBorder{53}, kScrim{58}, kTitle{14};
constexpr std::uint8_t kCardShadow = 5;
// Set on the backdrop alone; the card and the moved parts sit beneath that node in the tree.
constexpr std::int32_t kSheetZ = 941;

// Clicks end here: nothing behind the sheet sees them.
void stop_clicks(ecs::World& world, ecs::Entity e) {
  world.observe(e, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });
}

}  // namespace

// A flex item's automatic minimum is its content's size. The zero minimums let a column get
// smaller than what it holds, so long content can be clipped or scrolled instead of pushing its
// neighbours out.
ui::Node column() {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.min_width = ui::Val::zero();
  n.min_height = ui::Val::zero();
  return n;
}

namespace detail {

// Builds a bar with a title and then a growing spacer. Whatever the caller adds to the returned
// entity comes after the spacer, and so ends up at the right edge.
ecs::Entity header_bar(ecs::World& world, ecs::Entity parent, std::string_view title, float height) {
  ui::Node bar;
  bar.height = ui::Val::px(height);
  bar.padding = ui::UiRect::horizontal(ui::Val::px(14));
  bar.border = ui::UiRect::bottom_(ui::Val::px(1));
  bar.column_gap = ui::Val::px(8);
  bar.align_items = ui::Align::Center;
  // The bar keeps its height when the column around it runs short of room.
  bar.flex_shrink = 0;
  const ecs::Entity e = node(world, parent, bar);
  world.insert(e, tokens::BorderTok{kRule});
  (void)tsr_design::nodes::text(world, e, std::string(title), tokens::ty::title(), kTitle,
                                tsr_design::nodes::Wrap::No);
  ui::Node spacer;
  spacer.min_width = ui::Val::zero();
  spacer.flex_grow = 1;
  (void)node(world, e, spacer);
  return e;
}

}  // namespace detail

// Builds the sheet's empty frame and returns the three entities that mount_sheet needs. The editor
// area goes into source, the preview and its timeline into preview, each after the section header
// made here. Nothing is moved in this function. All the nodes hang from root, so despawning root
// removes whatever is still in the sheet; parts to be kept must be moved out first, as restore
// does.
Spawned spawn(ecs::World& world) {
  Spawned out;
  // 1. The backdrop: a scrim that swallows clicks but does not close.
  ui::Node backdrop;
  backdrop.position_type = ui::PositionType::Absolute;
  backdrop.left = ui::Val::zero();
  backdrop.top = ui::Val::zero();
  backdrop.width = ui::Val::vw(100);
  backdrop.height = ui::Val::vh(100);
  backdrop.align_items = ui::Align::Center;
  backdrop.justify_content = ui::Align::Center;
  out.root = world.spawn(std::move(backdrop));
  world.insert(out.root, ui::GlobalZIndex{kSheetZ});
  world.insert(out.root, tokens::Bg{kScrim});
  // Clicks inside the card that nothing stops on the way bubble up to the backdrop and end here
  // too.
  stop_clicks(world, out.root);

  // 2. The card.
  ui::Node card = column();
  // The card follows the window up to a limit: a window 1000 px wide gives 940 px, while one of
  // 1600 px would give 1504 and is held at 1440.
  card.width = ui::Val::vw(94);
  card.height = ui::Val::vh(92);
  card.max_width = ui::Val::px(1440);
  card.max_height = ui::Val::px(1000);
  card.border = ui::UiRect::all(ui::Val::px(1));
  card.overflow = ui::Overflow::clip();
  const ecs::Entity dialog = node(world, out.root, card);
  world.insert(dialog, ui::BorderRadius::px(10));
  world.insert(dialog, tokens::Bg{kCard});
  world.insert(dialog, tokens::BorderTok{kCardBorder});
  world.insert(dialog, tokens::ShadowTok{kCardShadow});
  world.insert(dialog, CodeAnimationsDialog{});

  // 2.1 The header with Done.
  (void)header(world, dialog, "Code Animations", 46, [](ecs::World& w, ecs::Entity bar) {
    (void)buttons::spawn_message_button(w, bar, Command(Command::Kind::CloseCodeAnimations), "Done",
                                        spec::ButtonStyle::Filled());
  });

  // 2.2 The body: the sections on the left, the form on the right.
  ui::Node body;
  body.flex_grow = 1;
  // Lets the body give way in a low window, so that the header and the status bar, which don't
  // shrink, keep their place in the card.
  body.min_height = ui::Val::zero();
  const ecs::Entity row = node(world, dialog, body);

  ui::Node left_node = column();
  left_node.flex_basis = ui::Val::zero();
  left_node.flex_grow = 1;
  const ecs::Entity left = node(world, row, left_node);

  ui::Node source_node = column();
  source_node.flex_basis = ui::Val::zero();
  // With a zero basis, the two sections share the height by their growth factors and not by their
  // content: of 490 px, the source gets 0.9 / 2.45, or 180 px, and the preview 310 px. The parts
  // moved in later therefore don't shift the split.
  source_node.flex_grow = 0.9f;
  source_node.border = ui::UiRect::bottom_(ui::Val::px(1));
  out.source = node(world, left, source_node);
  world.insert(out.source, tokens::Bg{kSource});
  world.insert(out.source, tokens::BorderTok{kRule});
  (void)header(world, out.source, "Source Code", 38, [](ecs::World& w, ecs::Entity bar) {
    (void)buttons::spawn_message_button(w, bar, Command::Walkthrough(CodeCommand(CodeCommand::Kind::ExpandSelection)),
                                        "Expand Selection", spec::ButtonStyle::Plain());
  });

  ui::Node preview_node = column();
  preview_node.flex_basis = ui::Val::zero();
  preview_node.flex_grow = 1.55f;
  out.preview = node(world, left, preview_node);
  (void)header(world, out.preview, "Preview", 38, [](ecs::World& w, ecs::Entity bar) {
    const ecs::Entity show = buttons::spawn_message_button(w, bar, Command::Walkthrough(CodeCommand::GoToState(0)),
                                                           "Show Start", spec::ButtonStyle::Plain());
    // The mark is how update_controls finds both preview buttons, to disable them when there is no
    // front document or its code strip isn't shown.
    w.insert(show, PlaybackButton{});
    const ecs::Entity play = buttons::spawn_message_button(w, bar, Command(Command::Kind::PlaySlide), "Play Builds",
                                                           spec::ButtonStyle::Outlined());
    w.insert(play, PlaybackButton{});
  });

  ui::Node right_node = column();
  // The form column takes 38 percent of the row within its limits: 1000 px gives 380, 500 px would
  // give 190 and is raised to 220, and 1400 px would give 532 and is cut to 440. As it doesn't
  // shrink, the left side takes up the difference.
  right_node.width = ui::Val::percent(38);
  right_node.min_width = ui::Val::px(220);
  right_node.max_width = ui::Val::px(440);
  right_node.flex_shrink = 0;
  right_node.border = ui::UiRect::left_(ui::Val::px(1));
  const ecs::Entity right = node(world, row, right_node);
  world.insert(right, tokens::BorderTok{kRule});
  ui::Node scroll_node = column();
  scroll_node.flex_grow = 1;
  // Scrolling needs both halves of this setup: the zero minimum height from column() lets this
  // node be shorter than the form, and the form's zero shrink keeps it at full height so that it
  // overflows.
  scroll_node.overflow = ui::Overflow::scroll_y();
  scroll_node.padding.bottom = ui::Val::px(16);
  const ecs::Entity scroll = node(world, right, scroll_node);
  world.insert(scroll, tsr_design::popover::Scrollable{});
  world.insert(scroll, ui::ScrollPosition{});
  ui::Node form_node;
  form_node.flex_direction = ui::FlexDirection::Column;
  form_node.flex_shrink = 0;
  const ecs::Entity form = node(world, scroll, form_node);
  // The form starts out with a default spec, and nothing in spawn fills it.
  world.insert(form, spec::Form{});
  world.insert(form, layout::InspectorForm{});
  world.insert(form, CodeAnimationsForm{});
  world.insert(form, tsr_inspector_ui::scroll::InspectorView{});

  // 2.3 The status bar.
  ui::Node status_node;
  status_node.height = ui::Val::px(27);
  status_node.padding = ui::UiRect::horizontal(ui::Val::px(14));
  status_node.border = ui::UiRect::top_(ui::Val::px(1));
  status_node.align_items = ui::Align::Center;
  status_node.flex_shrink = 0;
  const ecs::Entity status = node(world, dialog, status_node);
  world.insert(status, tokens::BorderTok{kRule});
  const ecs::Entity text =
      tsr_design::nodes::text(world, status, "", tokens::ty::small(), kStatus, tsr_design::nodes::Wrap::No);
  // The text starts empty; update_controls finds it by this mark, copies the session's status into
  // it and changes its colour for an error.
  world.insert(text, Feedback{});
  return out;
}

// Prepares the state for the sheet but spawns nothing: sync mounts it once wanted() holds and the
// window has the parts to move. Both refusals come before the first change made here, so after a
// false return the caret, status and subject are as they were.
bool open(layout::Chrome& chrome, state::Studio& studio, tsr_blocks::Editor& editor, preview::Playback& playback) {
  // 1. One sheet at a time.
  if (chrome.code_animations || chrome.project_settings || chrome.light_table || chrome.export_sheet) return false;
  // 2. A code block to work on.
  auto& session = studio.session();
  const auto target = code_steps::current(session);
  if (!target) return false;
  // 3. The caret (and a selection's anchor) inside the block, else at its start.
  const auto anchor = editor.anchor();
  // The anchor counts too: with the caret in block 3 and the anchor in block 2, the selection
  // would reach outside the target block 3, so the caret goes to the start of block 3.
  if (editor.cursor().block != target->block || (anchor && anchor->block != target->block))
    (void)editor.move_cursor(target->block, 0, false);
  // 4, 5. The sheet's subject, in step-editing mode.
  chrome.code_animations = layout::CodeAnimations{session.id.value, target->element};
  // end_code_work clears this again when sync takes the sheet down.
  session.code_editing = target->element;
  // 6. A clean status line and the keyboard in the editor.
  session.set_status("", false);
  session.editor_focus = true;
  // 7.
  playback.stop_transition();
  return true;
}

// Decides whether the sheet may stay up. Once this turns false, sync clears the subject and takes
// the sheet down, so opening another sheet or selecting another element closes this one.
bool wanted(const layout::Chrome& chrome, const state::Studio& studio) {
  if (!chrome.code_animations || chrome.project_settings || chrome.light_table || chrome.export_sheet) return false;
  const auto& session = studio.session();
  const auto* element = session.current_element();
  // The null test must come first, since there may be no current element. Element and session must
  // both match: for a sheet opened on element 7 of session 1, element 7 of session 2 doesn't
  // count.
  return element != nullptr && element->kind.tag == tsr_model::deck::ElementKind::Code &&
         element->id == chrome.code_animations->element && chrome.code_animations->session == session.id.value;
}

}  // namespace tessarine::code_animations
