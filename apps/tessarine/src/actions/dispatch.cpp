#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "tessarine/actions.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu/keys.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck_edits.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::actions {

namespace {

using Kind = Command::Kind;

std::optional<Status> say(std::string text, bool error = false) { return Status{std::move(text), error}; }

// The chrome flag a plain toggle flips; none for other commands.
bool* toggled_flag(layout::Chrome& c, Kind k) {
  switch (k) {
    case Kind::ToggleEditorCables: return &c.editor_cables;
    case Kind::ToggleAutocomplete: return &c.autocomplete;
    case Kind::ToggleNav: return &c.navigator;
    case Kind::ToggleNavigatorAlignment: return &c.navigator_aligned;
    case Kind::ToggleInspector: return &c.inspector;
    case Kind::ToggleStatusBar: return &c.status_bar;
    case Kind::ToggleNotesBar: return &c.notes_bar;
    case Kind::TogglePreview: return &c.preview;
    case Kind::ToggleProject3d: return &c.project_3d;
    case Kind::ToggleProjectBackground: return &c.project_animate_background;
    case Kind::ToggleRulers: return &c.rulers;
    case Kind::ToggleGuides: return &c.guides;
    case Kind::ToggleSnap: return &c.snap;
    default: return nullptr;
  }
}

std::optional<Status> chrome_arm(layout::Chrome& c, Kind k) {
  if (bool* flag = toggled_flag(c, k)) {
    *flag = !*flag;
    if (k == Kind::ToggleNav) c.navigator_choice = c.navigator;
    return std::nullopt;
  }
  switch (k) {
    case Kind::ToggleLayers:
      c.layers = c.inspector ? !c.layers : true;
      if (c.layers) c.show_inspector();
      return std::nullopt;
    case Kind::ToggleHideSkipped:
      c.hide_skipped = !c.hide_skipped;
      return say(c.hide_skipped ? "Skipped slides hidden" : "Skipped slides shown");
    default: return std::nullopt;
  }
}

bool is_chrome_arm(Kind k) {
  layout::Chrome probe;
  return toggled_flag(probe, k) != nullptr || k == Kind::ToggleLayers || k == Kind::ToggleHideSkipped;
}

void zoom_arm(ecs::World& world, Kind k) {
  auto stage = world.resource_mut<stage::Stage>();
  if (!stage) return;
  const stage::Instant now = stage::ZoomClock::now(world);
  switch (k) {
    case Kind::ZoomIn: (void)(*stage)->step(1, now); break;
    case Kind::ZoomOut: (void)(*stage)->step(-1, now); break;
    case Kind::ZoomFit: (*stage)->fit(now); break;
    default: (*stage)->zoom_100(now); break;
  }
}

// The front document's block editor and session, when there is one.
struct Front {
  ecs::Mut<tsr_document_session::document::EditorDocument> document;
  ecs::Mut<state::Studio> studio;
};
std::optional<Front> front(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return std::nullopt;
  return Front{std::move(*document), std::move(*studio)};
}

// A separator and an empty level-2 heading at the end of the current
// slide (never past the last block), as one undo step; the caret goes to
// the heading and the keyboard to the editor.
void new_slide(Front& f) {
  tsr_blocks::Editor& editor = f.document->editor;
  const auto* slide = f.studio.read()->current_slide();
  const std::size_t count = editor.blocks().size();
  const std::size_t at = slide ? std::min(slide->blocks.end, count) : count;
  tsr_blocks::Block separator;
  separator.text = "---";
  tsr_blocks::Block heading;
  heading.kind = tsr_blocks::BlockKind::heading(2);
  editor.begin_undo_group();
  editor.insert_block(at, std::move(separator));
  editor.insert_block(at + 1, std::move(heading));
  (void)editor.move_cursor(at + 1, 0, false);
  editor.end_undo_group();
  f.studio->session().editor_focus = true;
}

bool linked(const tsr_document_session::SessionState& session, std::uint64_t step, std::uint64_t group) {
  return std::find(session.undo_links.begin(), session.undo_links.end(),
                   tsr_document_session::UndoLink{step, group}) != session.undo_links.end();
}

bool group_linked(const tsr_document_session::SessionState& session, std::uint64_t group) {
  return std::any_of(session.undo_links.begin(), session.undo_links.end(),
                     [&](const auto& link) { return link.group == group; });
}

// The local histories: the newer of the two first. A property group linked
// to a text step never goes on its own; it follows its step at once.
std::optional<Status> undo_redo(Front& f, bool redo) {
  tsr_blocks::Editor& editor = f.document->editor;
  auto& session = f.studio->session();
  auto& props = session.props;
  const bool text_first = session.text_history_first();
  const auto group = redo ? props.last_redo_group() : props.last_undo_group();
  const bool props_alone =
      (redo ? props.can_redo() : props.can_undo()) && !(group && group_linked(session, *group));
  if (!text_first && props_alone) {
    (void)(redo ? props.redo() : props.undo());
    session.props_edited();
    return say(redo ? "Redid property change" : "Undid property change");
  }
  if (redo ? editor.redo() : editor.undo()) {
    const auto step = redo ? editor.undo_top() : editor.redo_top();
    const auto follows = redo ? props.last_redo_group() : props.last_undo_group();
    if (step && follows && linked(session, *step, *follows)) (void)(redo ? props.redo() : props.undo());
    f.studio->rederive(editor);
    session.text_edited();
    return std::nullopt;
  }
  if (text_first && props_alone) {
    (void)(redo ? props.redo() : props.undo());
    session.props_edited();
  }
  return std::nullopt;
}

// After a slide operation: its property group follows its text step, the
// deck is derived again and the edit's slide becomes current.
void slide_edited(Front& f, const tsr_model::deck::SlideEdit& edit) {
  tsr_blocks::Editor& editor = f.document->editor;
  if (edit.props) {
    f.studio->link_undo(editor, edit.text, *edit.props);
    f.studio->session().props_edited();
  }
  f.studio->rederive(editor);
  f.studio->session().text_edited();
  (void)f.studio->select_slide(editor, edit.slide);
}

std::optional<Status> slide_arm(Front& f, const Command& command) {
  const auto* given = command.get<tsr_app_commands::command::payload::SlideIndex>();
  const std::size_t index = given && given->index ? *given->index : f.studio.read()->current;
  tsr_blocks::Editor& editor = f.document->editor;
  const std::string position = std::to_string(index + 1);
  if (command.kind() == Kind::DeleteSlide) {
    const auto edit = tsr_model::deck::delete_slide(editor, index);
    if (!edit) return say("A deck keeps at least one slide");
    slide_edited(f, *edit);
    return say("Deleted slide " + position);
  }
  const auto edit = tsr_model::deck::duplicate_slide(editor, f.studio->session().props, index);
  if (!edit) return std::nullopt;
  slide_edited(f, *edit);
  return say("Duplicated slide " + position);
}

std::optional<Status> appearance_arm(layout::Chrome& c, const Command& command) {
  using tsr_app_commands::payloads::Appearance;
  if (const auto* given = command.get<Appearance>(); given && command.kind() == Kind::SetAppearance) {
    c.appearance = *given;
  } else {
    c.appearance = c.appearance == Appearance::Light  ? Appearance::Dark
                   : c.appearance == Appearance::Dark ? Appearance::Auto
                                                      : Appearance::Light;
  }
  return say("Appearance: " + std::string(tsr_app_commands::payloads::title(c.appearance)));
}

// The preview timeline's commands and slide stepping.
void preview_arm(ecs::World& world, const Command& command) {
  auto playback = world.resource_mut<preview::Playback>();
  if (!playback) return;
  preview::Playback& p = **playback;
  switch (command.kind()) {
    case Kind::PresentStep: preview::advance(p); return;
    case Kind::BuildPrev: preview::step_back(p); return;
    case Kind::ToggleBuilds: p.toggle_builds(); return;
    case Kind::Reset: p.reset(); return;
    case Kind::ToggleBackgroundAnimation: p.animate_background = !p.animate_background; return;
    case Kind::BuildStep:
      if (const auto* step = command.get<tsr_app_commands::command::payload::Index>())
        preview::jump_to_step(p, static_cast<std::uint32_t>(step->index));
      return;
    case Kind::PrevSlide:
    case Kind::NextSlide: {
      auto f = front(world);
      if (!f) return;
      const bool forward = command.kind() == Kind::NextSlide;
      const auto target = static_cast<std::int64_t>(f->studio.read()->current) + (forward ? 1 : -1);
      preview::select_slide(f->studio.get(), p, f->document->editor, target, forward);
      return;
    }
    default: return;
  }
}

bool is_preview_arm(Kind k) {
  switch (k) {
    case Kind::PresentStep:
    case Kind::BuildPrev:
    case Kind::ToggleBuilds:
    case Kind::Reset:
    case Kind::ToggleBackgroundAnimation:
    case Kind::BuildStep:
    case Kind::PrevSlide:
    case Kind::NextSlide: return true;
    default: return false;
  }
}

std::optional<Status> group_arm(Front& f) {
  auto& session = f.studio->session();
  const std::vector<std::uint64_t> elements = session.slide_elements();
  const std::vector<std::uint64_t> nodes = session.selected_nodes();
  const auto made = tsr_model::groups::group(session.props, elements, nodes);
  if (!made) return say(made.error(), true);
  if (!*made) return say("Select two or more elements to group them (Shift-click or drag around them)");
  const std::uint64_t id = **made;
  f.studio->select_nodes(std::span<const std::uint64_t>(&id, 1), false, std::nullopt);
  session.props_edited();
  return say("Grouped " + std::to_string(nodes.size()) + " elements");
}

}  // namespace

std::optional<Status> perform(ecs::World& world, const Command& command) {
  const Kind k = command.kind();
  // A sheet, the welcome screen, the light table or the code animations
  // sheet swallows what it covers.
  if (const auto* chrome = world.get_resource<layout::Chrome>(); chrome && chrome->covers(command))
    return std::nullopt;
  switch (k) {
    case Kind::ZoomIn:
    case Kind::ZoomOut:
    case Kind::ZoomFit:
    case Kind::Zoom100: zoom_arm(world, k); return std::nullopt;
    // Presenting is wired by its own subsystem; until then these commands
    // say so and change nothing.
    case Kind::Present:
    case Kind::PlayCurrent:
    case Kind::PlayStart:
    case Kind::PlayWindowed:
    case Kind::PlayConfigured: return say(kPresentingUnavailable);
    case Kind::InsertSlide:
    case Kind::NewSlide:
      if (auto f = front(world)) new_slide(*f);
      return std::nullopt;
    case Kind::Undo:
    case Kind::Redo:
      if (auto f = front(world)) return undo_redo(*f, k == Kind::Redo);
      return std::nullopt;
    case Kind::DeleteSlide:
    case Kind::DuplicateSlide: {
      auto f = front(world);
      if (!f) return std::nullopt;
      auto status = slide_arm(*f, command);
      // A slide edit starts the preview's timeline afresh.
      if (status && !(k == Kind::DeleteSlide && status->text == "A deck keeps at least one slide")) {
        if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->reset();
      }
      return status;
    }
    case Kind::Group:
      if (auto f = front(world)) return group_arm(*f);
      return std::nullopt;
    case Kind::Theme:
    case Kind::SetAppearance:
      if (auto chrome = world.resource_mut<layout::Chrome>()) return appearance_arm(**chrome, command);
      return std::nullopt;
    default: break;
  }
  if (is_preview_arm(k)) {
    preview_arm(world, command);
    return std::nullopt;
  }
  if (is_chrome_arm(k)) {
    auto chrome = world.resource_mut<layout::Chrome>();
    if (!chrome) return std::nullopt;
    return chrome_arm(**chrome, k);
  }
  return std::nullopt;
}

void handle_actions(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { commands.push_back(c); });
  namespace doc = tsr_document_session::document;
  for (const Command& c : commands) {
    const auto status = perform(world, c);
    if (!status) continue;
    const auto entity = doc::active_document_entity(world);
    if (!entity) continue;
    if (auto studio = world.get_mut<state::Studio>(*entity)) (*studio)->session().set_status(status->text, status->error);
  }
}

void CommandPlugin::build(ecs::App& app) {
  tsr_app_commands::command::add_messages(app);
  app.init_resource<menu::keys::KeyPresses>();
  app.add_systems(ecs::First, ecs::system("tessarine::menu::keys::send", &menu::keys::send));
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::actions::shortcuts::shortcuts", &shortcuts::shortcuts),
                             ecs::system("tessarine::actions::handle_actions", &handle_actions))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
}

}  // namespace tessarine::actions
