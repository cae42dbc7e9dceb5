/*
 * Decides which context menu a click or a direct request calls for, and opens it shortly after.
 * resolve and the request functions only record a Context and a position in Pending; open later
 * takes that record, has entries_for build the entries from the current MenuState, and writes
 * OpenMenuAt. Pending holds a single request, so a newer one replaces an older one. Because the
 * menu is built in open, the entries follow the selection as MenuState has it then, not at the
 * moment of the click.
 */
#include "tessarine/menu/context.hpp"

#include "tessarine/capture.hpp"

#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace tessarine::menu::context {

using CK = Command::Kind;
using tsr_document_session::Pane;

// The delay of one makes open skip a run before showing the menu. Clearing preset drops rows left
// by an earlier request that was replaced before it opened.
void Pending::set(Context c, std::array<float, 2> at) {
  context = c;
  position = at;
  delay = 1;
  preset.clear();
}

void Pending::set_with_items(Context c, std::array<float, 2> at,
                             std::vector<tsr_design::popover::MenuItem> items) {
  set(c, at);
  // Must follow set, which clears preset.
  preset = std::move(items);
}

// Returns false and leaves pending as it was when the menu should not open: project settings are
// shown, the index is out of range (3 in a deck of three), or the slide cannot be selected. The
// slide becomes current before the request is stored, and select_slide is skipped if it already
// is.
bool request_slide(Pending& pending, state::Studio& studio, tsr_blocks::Editor& editor,
                   bool project_settings, std::uint64_t slide, std::array<float, 2> at) {
  if (project_settings || slide >= studio->deck.slides.size()) return false;
  if (studio->current != slide && !studio.select_slide(editor, slide)) return false;
  pending.set({Kind::Slide, 0, slide}, at);
  return true;
}

void request_stage(Pending& pending, bool on_element, std::array<float, 2> at) {
  pending.set({on_element ? Kind::Element : Kind::Stage}, at);
}

// The second Context value tells entries_for which editor menu to build: 0 with a selection, 1
// without, 2 in a table cell, 3 on an embedded object. Keep these numbers in step with the firsts
// table there. A table cell wins over the other cases and brings its own rows, which end up ahead
// of the usual ones.
void request_editor(Pending& pending, const tsr_blocks::Editor& editor, const EditorSpot& spot,
                    std::array<float, 2> at) {
  if (spot.table_cell) {
    pending.set_with_items({Kind::EditorText, 2}, at, *spot.table_cell);
  } else if (spot.embedded_object) {
    pending.set({Kind::EditorText, 3}, at);
  } else {
    pending.set({Kind::EditorText, editor.selection() ? std::uint8_t{0} : std::uint8_t{1}}, at);
  }
}

namespace {

Entry E(Item i) { return Entry::from(std::move(i)); }
Entry sep() { return Entry::separator(); }
void append(std::vector<Entry>& to, std::vector<Entry> more) {
  for (auto& e : more) to.push_back(std::move(e));
}

std::vector<Entry> comment_item(const MenuState& s,
                                tsr_app_commands::payloads::CommentAction::Kind action) {
  if (!s.comments_shared) return {};
  return {E(s.item("Add Comment", Command::Comment(action)).when(s.can_comment))};
}

}  // namespace

// The added row works through its action, so its command is None; that is why availability is
// asked of another command. A source of None returns the items untouched.
std::vector<Entry> with_capture(const MenuState& s, std::vector<Entry> items, CaptureSource source) {
  if (source == CaptureSource::None) return items;
  Item choose = s.item(source == CaptureSource::Window ? "Choose Window\u2026" : "Choose Display\u2026", CK::None);
  choose.action = tsr_design::action::Action::message(capture::CaptureAction::Refresh);
  // As Duplicate is: a selected element that may be edited.
  choose.enabled = s.element.has_value() && s.available(Command(CK::Duplicate));
  items.push_back(sep());
  items.push_back(E(std::move(choose)));
  return items;
}

std::vector<Entry> clipboard(const MenuState& s, const std::vector<std::string>& titles) {
  const std::vector<Entry> all{E(s.item("Cut", CK::Cut)), E(s.item("Copy", CK::Copy)),
                               E(s.item("Paste", CK::Paste)),
                               E(s.item("Select All", CK::SelectAll))};
  return pick(all, titles);
}

// c.value matters only for Slide and c.sub only for EditorText. Separators may be left doubled or
// trailing here, since open passes the result through popup_items.
std::vector<Entry> entries_for(const MenuState& s, const Context& c) {
  using CA = tsr_app_commands::payloads::CommentAction::Kind;
  const bool el = s.element.has_value();
  std::vector<Entry> out;
  switch (c.kind) {
    case Kind::Slide:
      return slide_entries(s, c.value);
    case Kind::NavigatorList:
      return {E(s.item("New Slide", CK::NewSlide)), sep(),
              E(s.item("Hide Skipped Slides", CK::ToggleHideSkipped).check(s.hide_skipped))};
    case Kind::Element: {
      out = {E(s.item("Duplicate", CK::Duplicate).when(el)),
             E(s.item("Delete", CK::DeleteElement).when(el)), sep()};
      append(out, style_entries(s));
      out.push_back(sep());
      append(out, arrange_entries(s));
      const auto elements = element_entries(s);
      if (el && s.element->is_text) append(out, pick(elements, {"Block Style"}));
      std::vector<Entry> pictures;
      // Only enabled picture rows are shown, unlike the Element menu, which lists them all. item()
      // is dereferenced for every entry, so picture_entries must return plain items, with no
      // separator or submenu among them.
      for (auto& e : picture_entries(s))
        if (e.item()->enabled) pictures.push_back(std::move(e));
      if (!pictures.empty()) {
        out.push_back(sep());
        append(out, std::move(pictures));
        out.push_back(sep());
      }
      append(out, pick(elements, {"Add Effect\u2026", "Preview Animation"}));
      out.push_back(sep());
      out.push_back(E(s.item("Element Inspector", Command::ShowPane(Pane::Element))));
      out.push_back(E(s.item("Clear All Overrides", Command::ClearPaneOverrides(Pane::Element))));
      append(out, comment_item(s, CA::AddAtContext));
      return out;
    }
    case Kind::Stage: {
      out.push_back(Entry::submenu(Menu("Insert", insert_entries(s, true))));
      append(out, comment_item(s, CA::AddAtContext));
      out.push_back(sep());
      out.push_back(
          E(s.item("Slide Inspector", Command::ShowPane(Pane::Slide))
                .check(s.inspector && s.inspector_pane == Pane::Slide && !s.project_settings)));
      out.push_back(E(s.item("Preview Transition", CK::PreviewTransition)));
      out.push_back(sep());
      out.push_back(E(s.item("Zoom to Fit", CK::ZoomFit).check(s.can_fit)));
      out.push_back(E(s.item("Actual Size", CK::Zoom100)));
      out.push_back(sep());
      append(out, guide_entries(s));
      if (s.animated_background) {
        out.push_back(sep());
        out.push_back(E(s.item("Animated Background", CK::ToggleBackgroundAnimation)
                            .check(*s.animated_background)));
      }
      return out;
    }
    case Kind::EditorText: {
      // Indexed by the sub value from request_editor. min caps the index at 3, so a value of 7
      // would give Cut and Copy, yet match none of the branches below.
      static const std::vector<std::string> firsts[] = {{"Cut", "Copy", "Paste"},
                                                        {"Paste", "Select All"},
                                                        {"Cut", "Copy", "Paste", "Select All"},
                                                        {"Cut", "Copy"}};
      out = clipboard(s, firsts[std::min<std::size_t>(c.sub, 3)]);
      out.push_back(sep());
      const auto elements = element_entries(s);
      if (c.sub == 0) {
        append(out, pick(elements, {"Bold", "Italic", "Block Style"}));
        if (s.comments_shared) {
          out.push_back(sep());
          append(out, comment_item(s, CA::Add));
        }
      } else if (c.sub == 1) {
        out.push_back(Entry::submenu(Menu("Insert", insert_entries(s, true))));
        append(out, pick(elements, {"Block Style"}));
        out.push_back(sep());
        out.push_back(E(s.item("Duplicate Element", CK::Duplicate).when(el)));
        out.push_back(E(s.item("Delete Element", CK::DeleteElement).when(el)));
      } else if (c.sub == 3) {
        out.push_back(E(s.item("Duplicate Element", CK::Duplicate).when(el)));
        out.push_back(E(s.item("Delete Element", CK::DeleteElement).when(el)));
        out = with_capture(s, std::move(out), el ? s.element->capture : CaptureSource::None);
      }
      if ((c.sub == 0 || c.sub == 1) && s.code) {
        out.push_back(sep());
        out.push_back(Entry::submenu(Menu("Code Steps", code_entries(s))));
      }
      return out;
    }
    case Kind::TextField:
      return clipboard(s, {"Cut", "Copy", "Paste", "Select All"});
    case Kind::Toolbar:
      return {E(s.item("Navigator", CK::ToggleNav).check(s.navigator)),
              E(s.item("Inspector", CK::ToggleInspector).check(s.inspector)),
              E(s.item("Speaker Notes", CK::ToggleNotes).check(s.speaker_notes)), sep(),
              E(s.item("Command Palette\u2026", CK::OpenPalette))};
    case Kind::None:
      break;
  }
  return {};
}

namespace {

// A thumbnail's or a light table cell's slide, when it still exists in the
// front document.
void request_at(ecs::World& world, Pending& pending, const navigator::SlideTarget& slide,
                std::array<float, 2> at) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  auto document = world.get_mut<tsr_document_session::document::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return;
  // The slide is looked up by session and key, not by a stored index, and one that is gone ends
  // the request. Bypassing change detection keeps this lookup from marking the studio as changed.
  const auto index = navigator::SlideTarget::resolve(
      slide.session, slide.key, studio->bypass_change_detection(), document->read());
  if (!index) return;
  // Only a new current slide changes the session.
  auto& target =
      studio->read()->current == *index ? studio->bypass_change_detection() : studio->get();
  (void)request_slide(pending, target, document->get().editor, false, *index, at);
}

}  // namespace

void resolve(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor) {
  // The clicks are copied out first, so the message queue is no longer being read while the loop
  // changes the world.
  std::vector<tsr_design::context::ContextClick> clicks;
  if (auto* q = world.messages<tsr_design::context::ContextClick>())
    cursor->read(*q, [&](const tsr_design::context::ContextClick& c) { clicks.push_back(c); });
  // Clicks made during a presentation have already been read by the cursor, so they are dropped
  // rather than answered after it ends.
  if (clicks.empty() || world.get_resource<engine::Presenting>()) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool project = chrome && chrome->project_settings;
  for (const auto& click : clicks) {
    if (!world.is_alive(click.target)) continue;
    // A text field, or a node directly inside one, takes the focus first.
    std::optional<ecs::Entity> field;
    if (world.get<ui::EditableText>(click.target)) {
      field = click.target;
    } else if (const auto* children = world.get<ecs::Children>(click.target)) {
      for (ecs::Entity child : children->entities)
        if (world.get<ui::EditableText>(child)) field = child;
    }
    auto pending = world.resource_mut<Pending>();
    if (!pending) return;
    if (field) {
      // Focus is compared through read first, so a field that already has it does not mark the
      // resource as changed.
      if (auto focus = world.resource_mut<ui::InputFocus>();
          focus && (*focus).read().get() != field)
        (*focus)->set(*field);
      (*pending)->set({Kind::TextField}, click.position);
      continue;
    }
    // Climbs from the clicked node to the first ancestor with a known role and stops there. If
    // none is found, Pending keeps what it had.
    for (std::optional<ecs::Entity> e = click.target; e && world.is_alive(*e);
         e = world.parent(*e)) {
      std::optional<navigator::SlideTarget> slide;
      if (const auto* thumb = world.get<navigator::Thumb>(*e)) slide = thumb->target;
      if (const auto* cell = world.get<lighttable::LightCell>(*e)) slide = cell->target;
      if (slide) {
        // With project settings open a slide click is used up without a menu, as is one on the
        // navigator list; the toolbar menu still opens.
        if (!project) request_at(world, (*pending).get(), *slide, click.position);
        break;
      }
      if (world.get<layout::NavigatorList>(*e)) {
        if (!project) (*pending)->set({Kind::NavigatorList}, click.position);
        break;
      }
      if (world.get<layout::Toolbar>(*e)) {
        (*pending)->set({Kind::Toolbar}, click.position);
        break;
      }
    }
  }
}

void open(ecs::World& world) {
  auto pending = world.resource_mut<Pending>();
  if (!pending || !(*pending).read().pending()) return;
  // With the delay at 1, the first run lowers it to 0 and returns, and the next run opens the
  // menu. The wake asks for more frames so that this next run comes even if nothing else is
  // happening.
  if ((*pending).read().delay > 0) {
    --(*pending)->delay;
    if (auto* wake = world.get_resource<tsr_design::wake::Wake>()) wake->frames(2);
    return;
  }
  // The request is taken out and cleared before MenuState is looked up, so a missing state drops
  // it instead of trying again on each run.
  Pending taken = std::move((*pending).get());
  (*pending).get() = Pending{};
  const auto* state = world.get_resource<MenuState>();
  if (!state) return;
  // Preset rows come first, with no separator added between them and the built ones.
  auto items = std::move(taken.preset);
  for (auto& item :
       popup_items(entries_for(*state, taken.context), tsr_design::keyboard::is_mac(world)))
    items.push_back(std::move(item));
  world.write_message(
      tsr_design::popover::OpenMenuAt{std::move(items), taken.position, std::nullopt});
}

}  // namespace tessarine::menu::context
