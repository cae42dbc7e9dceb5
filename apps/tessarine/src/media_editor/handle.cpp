// The media editor's `handle`: opening on the selection or on loose media,
// the draft's form edits, the buttons and Escape, Apply's one undo step,
// and closing when the document, the element or its media went away.
#include "tessarine/layout.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/window.hpp"

namespace tessarine::media_editor {

namespace {

namespace doc = tsr_document_session::document;
namespace spec = tsr_design::form::spec;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

constexpr std::string_view kHold = "media-editor";

std::optional<ecs::Entity> active_document(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity) || !world.has<state::Studio>(*entity))
    return std::nullopt;
  return entity;
}

std::optional<ecs::Entity> primary_window(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) return e;
  return std::nullopt;
}

// What an element editor follows: a video's target, a picture's path.
std::string media_target(const state::Studio& studio, const tsr_model::deck::Element& element) {
  if (element.kind.tag == tsr_model::deck::ElementKind::Media)
    return tsr_deck::media::target(studio->props, element);
  return element.path.value_or(std::string());
}

void clear_focus(ecs::World& world) {
  if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().get().has_value())
    focus->get().clear();
}

void set_hold(ecs::World& world, bool on) {
  if (auto p = world.resource_mut<tsr_design::popover::PopoverState>();
      p && p->read().held(kHold) != on)
    p->get().hold(kHold, on);
}

void close(ecs::World& world) {
  auto editor = world.resource_mut<MediaEditor>();
  if (!editor || !editor->read().open) return;
  const ecs::Entity root = editor->read().open->root;
  if (world.is_alive(root)) world.despawn(root);
  editor->get().open.reset();
  clear_focus(world);
  set_hold(world, false);
}

Open fresh(ecs::World& world, bool video, ecs::Entity root) {
  Open open;
  open.video = video;
  open.playing = video;
  open.root = root;
  if (const auto document = active_document(world))
    open.session = (*world.get<state::Studio>(*document))->id;
  return open;
}

bool open_loose(ecs::World& world, const ShowMedia& shown) {
  std::optional<LoosePicture> picture;
  std::shared_ptr<TempVideo> file;
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (const auto* still = std::get_if<RgbaPicture>(&shown.content)) {
    if (images == nullptr) return false;
    picture = picture_handle(*images, *still);
  } else {
    const auto& video = std::get<ShowMedia::Video>(shown.content);
    static const std::vector<std::uint8_t> kNone;
    if (auto written = write_loose_video(video.bytes ? *video.bytes : kNone)) {
      file = std::move(*written);
    } else if (video.poster && images != nullptr) {
      picture = picture_handle(*images, *video.poster);
    } else {
      return false;
    }
  }
  const bool is_video = file != nullptr;
  const ecs::Entity root = spawn(world, is_video, false);
  Open open = fresh(world, is_video, root);
  open.picture = picture;
  if (file) {
    open.source = file->path().string();
    open.temp_file = std::move(file);
  }
  world.resource_mut<MediaEditor>()->get().open = std::move(open);
  return true;
}

bool open_element(ecs::World& world) {
  const auto document = active_document(world);
  if (!document) return false;
  const state::Studio& studio = *world.get<state::Studio>(*document);
  const auto id = selected(world, studio);
  if (!id) return false;
  const auto* element = studio->slide_element(*id);
  if (element == nullptr) return false;
  const bool video = element->kind.tag == tsr_model::deck::ElementKind::Media;
  std::string source = media_target(studio, *element);
  const deck_model::VideoRange range = tsr_deck::media::video_range(studio->props, *id);
  const ecs::Entity root = spawn(world, video, true);
  Open open = fresh(world, video, root);
  open.element = *id;
  open.source = std::move(source);
  open.stored = range;
  open.draft = Draft::of(range);
  open.applied = range;
  world.resource_mut<MediaEditor>()->get().open = std::move(open);
  return true;
}

void edit_draft(Open& open, const spec::FormEdit& edit) {
  const Draft before = open.draft;
  open.draft.edit(edit, open.duration);
  if (!(open.draft == before)) open.apply_at.reset();
}

bool differs(const deck_model::VideoRange& stored, const Draft& draft) {
  return stored.start != draft.start || stored.end.has_value() != draft.end.has_value() ||
         (stored.end && draft.end && *stored.end != *draft.end);
}

void apply(ecs::World& world) {
  auto editor = world.resource_mut<MediaEditor>();
  Open& open = *editor->get().open;
  if (const auto pending = tsr_design::form::PendingField{world}.edit()) edit_draft(open, *pending);
  if (!open.element || !open.video || !differs(open.stored, open.draft)) return;
  const auto document = active_document(world);
  if (!document) return;
  auto studio = world.get_mut<state::Studio>(*document);
  auto& session = studio->get().session();
  const Target target = Target::element(*open.element);
  const Draft draft = open.draft;
  (void)session.props.begin_group();
  (void)session.set_prop_base(
      target, "video.range.start",
      draft.start > 0 ? std::optional(PropValue::number(draft.start)) : std::nullopt);
  (void)session.set_prop_base(
      target, "video.range.end",
      draft.end ? std::optional(PropValue::number(*draft.end)) : std::nullopt);
  session.props.end_group();
  session.props_edited();
}

// The element editor's element is still on the current slide with the same
// media; the document is still the one it opened on.
bool still_there(ecs::World& world, const Open& open) {
  const auto document = active_document(world);
  if (!document) return false;
  const state::Studio& studio = *world.get<state::Studio>(*document);
  if (studio->id != open.session) return false;
  if (!open.element) return true;
  const auto* element = studio->slide_element(*open.element);
  return element != nullptr && media_target(studio, *element) == open.source;
}

}  // namespace

void handle(ecs::World& world, ecs::Local<HandleState> state) {
  const auto primary = primary_window(world);
  bool escape = false;
  if (auto* queue = world.messages<window::KeyboardInput>())
    state->keys.read(*queue, [&](const window::KeyboardInput& k) {
      if (primary && k.window == *primary && k.state == window::ButtonState::Pressed &&
          k.logical_key.is_named("Escape"))
        escape = true;
    });
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const bool taken_now = ui::text_field_focused(world) || (popovers != nullptr && popovers->has_popover());
  const bool taken_before = state->taken;
  state->taken = taken_now;

  // An "edit-media" the open sheet (or the welcome screen) swallows counts
  // as none.
  const auto* chrome = world.get_resource<layout::Chrome>();
  bool edit_media = false;
  if (auto* queue = world.messages<Command>())
    state->commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Command::Kind::EditMedia && (chrome == nullptr || !chrome->covers(c)))
        edit_media = true;
    });
  std::optional<ShowMedia> shown;
  if (auto* queue = world.messages<ShowMedia>())
    state->shows.read(*queue, [&](const ShowMedia& m) { shown = m; });
  std::optional<EditAction> action;
  if (auto* queue = world.messages<EditAction>())
    state->actions.read(*queue, [&](const EditAction& a) { action = a; });
  std::vector<spec::FormEdit> edits;
  if (auto* queue = world.messages<spec::FormEdit>())
    state->edits.read(*queue, [&](const spec::FormEdit& e) { edits.push_back(e); });

  auto* editor = world.get_resource<MediaEditor>();
  if (editor == nullptr) return;
  if (!editor->open) {
    const bool popover_open = popovers != nullptr && popovers->is_open();
    bool opened = false;
    if (shown) {
      if (popover_open) return;
      opened = open_loose(world, *shown);
    } else if (edit_media && !popover_open) {
      opened = open_element(world);
    }
    if (opened) {
      clear_focus(world);
      set_hold(world, true);
    }
    return;
  }

  if (!edits.empty()) {
    auto handle = world.resource_mut<MediaEditor>();
    for (const auto& edit : edits) edit_draft(*handle->get().open, edit);
  }
  if (!still_there(world, *world.get_resource<MediaEditor>()->open)) {
    close(world);
    return;
  }
  const EditAction::Kind kind = action ? action->kind : EditAction::Fit;
  if (action && kind == EditAction::Apply) {
    apply(world);
    close(world);
    return;
  }
  if (action && kind == EditAction::Cancel) {
    close(world);
    return;
  }
  if (escape && !taken_now && !taken_before) {
    close(world);
    return;
  }
  if (!action) return;
  auto handle = world.resource_mut<MediaEditor>();
  Open& open = *handle->get().open;
  switch (kind) {
    case EditAction::TogglePlayback:
      open.playing = !open.playing;
      break;
    case EditAction::ZoomIn:
      open.zoom = std::min(open.zoom * 1.25F, 16.0F);
      break;
    case EditAction::ZoomOut:
      open.zoom = std::max(open.zoom / 1.25F, 0.25F);
      break;
    case EditAction::Fit:
      open.zoom = 1.0F;
      open.pan = {};
      break;
    default:
      break;
  }
}

}  // namespace tessarine::media_editor
