// The media editor's frame: `navigate` turns the wheel, pinch and
// Space-drag over the preview into zoom and pan; `update` plays or holds
// the video, hands the edited range to the preview 180 ms after the last
// edit, writes the status texts and slider values, places a loose picture
// and rebuilds the one-layer "Media preview" slide on the preview's
// surface. Every write is skipped when the value is unchanged.
#include <algorithm>
#include <cmath>

#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace tessarine::media_editor {

namespace {

namespace doc = tsr_document_session::document;
namespace spec = tsr_design::form::spec;
namespace slides = deck_runtime::slides;

constexpr auto kApplyDelay = std::chrono::milliseconds(180);
constexpr float kWheelLine = 30.0F;

template <class C>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<C>>()) out.push_back(e);
  return out;
}

template <class C>
std::optional<ecs::Entity> one(ecs::World& world) {
  const auto all = marked<C>(world);
  if (all.size() != 1) return std::nullopt;
  return all.front();
}

void set_text(ecs::World& world, ecs::Entity e, const std::string& value) {
  if (const auto* t = world.get<ui::Text>(e); t != nullptr && t->text == value) return;
  if (auto m = world.get_mut<ui::Text>(e)) m->get().text = value;
}

double micro(double v) { return std::round(v * 1e6) / 1e6; }

std::optional<gpu::Texture> upload(ecs::World& world, const render3d::Image& image) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  if (rd == nullptr || image.width == 0 || image.height == 0) return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = "media editor picture";
  d.size = {image.width, image.height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) return std::nullopt;
  if (!rd->queue.write_texture({*texture}, image.data, {0, image.width * 4, image.height},
                               {image.width, image.height, 1}))
    return std::nullopt;
  return *texture;
}

// The loose picture's texture, uploaded once per picture.
struct PictureTexture {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::PictureTexture";
  render3d::Handle<render3d::Image> image{};
  gpu::Texture texture{};
};

}  // namespace

void navigate(ecs::World& world, ecs::Local<NavigateState> state) {
  float wheel = 0, pinch = 0;
  if (auto* queue = world.messages<window::MouseWheel>())
    state->wheel.read(*queue, [&](const window::MouseWheel& w) {
      wheel += w.unit == window::MouseScrollUnit::Line ? w.y * kWheelLine : w.y;
    });
  if (auto* queue = world.messages<stage::PinchGesture>())
    state->pinch.read(*queue, [&](const stage::PinchGesture& p) { pinch += p.delta; });
  auto* editor = world.get_resource<MediaEditor>();
  if (editor == nullptr || !editor->open) return;
  const auto* buttons = world.get_resource<window::MouseButtons>();
  const bool held = buttons != nullptr && buttons->pressed(window::MouseButton::Left);
  const bool clicked = buttons != nullptr && buttons->just_pressed(window::MouseButton::Left);
  if (!held && editor->open->dragging)
    world.resource_mut<MediaEditor>()->get().open->dragging = false;

  const window::Window* win = nullptr;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    win = &w;
  }
  if (win == nullptr || !win->cursor_position) return;
  const auto [cx, cy] = *win->cursor_position;
  if (cx < 0 || cy < 0 || cx >= static_cast<float>(win->resolution.physical_width) ||
      cy >= static_cast<float>(win->resolution.physical_height))
    return;
  const float scale = win->resolution.scale();
  const Vec2f p{cx / scale, cy / scale};
  std::optional<std::pair<ui::ComputedNode, ui::UiGlobalTransform>> preview;
  std::size_t count = 0;
  for (auto [e, node, transform] : world.query<ecs::Entity, const ui::ComputedNode,
                                               const ui::UiGlobalTransform, ecs::With<Preview>>()) {
    (void)e;
    preview = std::pair{node, transform};
    ++count;
  }
  if (count != 1) return;
  const float k = preview->first.inverse_scale_factor;
  const ui::Vec2 centre = preview->second.translation() * k;
  const ui::Vec2 size = preview->first.size * k;
  const bool inside = p.x >= centre.x - size.x / 2 && p.x <= centre.x + size.x / 2 &&
                      p.y >= centre.y - size.y / 2 && p.y <= centre.y + size.y / 2;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  const bool space = keys != nullptr && keys->pressed(window::KeyCode::Space);
  const bool zooms = inside && (wheel != 0 || pinch != 0);
  const bool starts = inside && clicked && space;
  if (!zooms && !starts && !editor->open->dragging) return;
  auto handle = world.resource_mut<MediaEditor>();
  Open& open = *handle->get().open;
  if (zooms) zoom_about(open, wheel, pinch, {(p.x - centre.x) / k, (p.y - centre.y) / k});
  if (starts) {
    open.dragging = true;
    open.drag_from = p;
  }
  if (open.dragging) {
    open.pan.x += (p.x - open.drag_from.x) / k;
    open.pan.y += (p.y - open.drag_from.y) / k;
    open.drag_from = p;
  }
}

void update(ecs::World& world) {
  auto* seen = world.get_resource<MediaEditor>();
  if (seen == nullptr || !seen->open) return;
  const auto preview = one<Preview>(world);
  if (!preview) return;
  // Edited in place; the resource is marked changed only when a field moved.
  Open& live = world.resource_mut<MediaEditor>()->bypass_change_detection().open.value();
  // Before its first layout the preview has no area: the steps that place
  // media wait for it.
  const auto* computed = world.get<ui::ComputedNode>(*preview);
  const Vec2f area = computed != nullptr ? Vec2f{computed->size.x, computed->size.y} : Vec2f{};
  const float k = computed != nullptr ? computed->inverse_scale_factor : 1.0F;
  const bool laid_out = area.x >= 1 && area.y >= 1;
  bool changed = false;

  // 1, 2. Playback and its label.
  const auto playback =
      live.playing ? slides::SourcePlayback::Live : slides::SourcePlayback::Posters;
  if (auto of = world.get_mut<slides::SourcePlaybackOf>(*preview);
      of && of->read().value != playback)
    of->get().value = playback;
  if (const auto label = one<PlaybackLabel>(world))
    set_text(world, *label, live.playing ? "Stop" : "Play");

  // 3. The range debounce.
  const Instant now = stage::ZoomClock::now(world);
  if (!(live.draft.range() == live.applied)) {
    if (!live.apply_at) {
      live.apply_at = now + kApplyDelay;
      changed = true;
    }
    if (now >= *live.apply_at) {
      live.applied = live.draft.range();
      live.apply_at.reset();
      changed = true;
    } else if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) {
      deadlines->request(*live.apply_at);
    }
  } else if (live.apply_at) {
    live.apply_at.reset();
    changed = true;
  }

  // 4. A loose picture's size.
  if (live.picture) {
    const std::pair size{live.picture->width, live.picture->height};
    if (live.media_size != size) {
      live.media_size = size;
      changed = true;
    }
  }

  // 5. What the preview shows.
  const auto document = doc::active_document_entity(world);
  const state::Studio* studio =
      document && world.is_alive(*document) ? world.get<state::Studio>(*document) : nullptr;
  const auto* engine = world.get_resource<engine::Engine>();
  std::optional<deck_model::LayerKind> content;
  bool unavailable = false, loading = false;
  const auto set_size = [&](std::pair<std::uint32_t, std::uint32_t> size) {
    if (live.media_size != size) {
      live.media_size = size;
      changed = true;
    }
  };
  if (!live.source.empty() && !live.video && engine != nullptr) {
    if (const auto asset = engine->picker_image_asset(live.source)) {
      if (const auto size = engine->image_size(*asset)) set_size(*size);
      content = deck_model::LayerKind::image(*asset);
    }
  } else if (!live.source.empty() && live.video) {
    loading = true;
    if (const auto* diagnostics =
            world.get_resource<deck_runtime::live_sources::SlideDiagnostics>()) {
      const auto snapshot = diagnostics->snapshot();
      for (const auto& status : snapshot.sources) {
        if (status.slide != live.slide.id) continue;
        if (status.duration && !live.duration) {
          live.duration = status.duration;
          changed = true;
        }
        if ((live.playing || !live.media_size) && status.size) set_size(*status.size);
        unavailable = status.state.kind == deck_runtime::live_sources::SourceState::Kind::Errored;
        loading = status.state.kind == deck_runtime::live_sources::SourceState::Kind::Waiting;
        break;
      }
    }
    auto reference = tsr_deck::media::source(tsr_blocks::MediaKind::Video, live.source);
    if (auto* video = std::get_if<deck_model::SourceRef::Video>(&reference.value)) {
      if (!live.media_size && engine != nullptr && studio != nullptr &&
          (*studio)->assets.video_poster(live.source))
        if (const auto poster = engine->picture(live.source))
          set_size({poster->width, poster->height});
      video->range = live.applied;
    }
    content = deck_model::LayerKind::source(std::move(reference));
  }

  // 6. The range status, then the sliders once the duration is known.
  if (const auto status = one<RangeStatus>(world)) {
    if (!live.duration) {
      if (unavailable || !loading || live.source.empty())
        set_text(world, *status, "Duration unavailable");
    } else if (const auto controls = one<RangeControls>(world)) {
      world.despawn(*status);
      const double d = *live.duration;
      const double step = std::min(d / 100, 0.01);
      (void)slider(world, *controls, "Begin", kStartField, " s", 0, d, step);
      (void)slider(world, *controls, "End", kEndField, " s", 0, d, step);
    }
  }

  // 7. The preview's status.
  if (const auto status = one<PreviewStatus>(world)) {
    const char* text = live.picture          ? ""
                       : live.source.empty() ? "No media selected"
                       : unavailable         ? "Video preview unavailable"
                       : loading             ? "Loading preview\u2026"
                       : !content            ? "Image preview unavailable"
                                             : "";
    set_text(world, *status, text);
  }

  // 8. The sliders' values.
  if (const auto dialog = one<Dialog>(world)) {
    spec::FormValues values;
    if (live.duration) {
      const auto r = live.draft.range().resolved(live.duration);
      values.set(spec::FieldId::bound(kStartField, Field::Start),
                 spec::Shown::own(spec::Value::Num(micro(r.start))));
      values.set(spec::FieldId::bound(kEndField, Field::End),
                 spec::Shown::own(spec::Value::Num(micro(r.end.value_or(*live.duration)))));
    }
    if (const auto* current = world.get<spec::InstanceValues>(*dialog);
        current == nullptr || !(current->values == values))
      world.insert(*dialog, spec::InstanceValues{std::move(values)});
  }

  // 9. A loose picture's node.
  if (const auto picture = one<Picture>(world); picture && live.picture && laid_out) {
    Vec2f pan = live.pan;
    const Fitted f = fit(
        area, {static_cast<float>(live.picture->width), static_cast<float>(live.picture->height)},
        live.zoom, pan);
    if (!(pan == live.pan)) {
      live.pan = pan;
      changed = true;
    }
    const auto* texture = world.get<PictureTexture>(*picture);
    if (texture == nullptr || texture->image != live.picture->image) {
      const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
      const render3d::Image* image = images != nullptr ? images->get(live.picture->image) : nullptr;
      if (image != nullptr)
        if (const auto uploaded = upload(world, *image)) {
          world.insert(*picture, PictureTexture{live.picture->image, *uploaded});
          if (auto node = world.get_mut<ui::ImageNode>(*picture)) node->get().texture = *uploaded;
        }
    }
    const ui::Node* node = world.get<ui::Node>(*picture);
    const ui::Val left = ui::Val::px(f.origin.x * k), top = ui::Val::px(f.origin.y * k);
    const ui::Val width = ui::Val::px(f.size.x * k), height = ui::Val::px(f.size.y * k);
    if (node != nullptr && (node->left != left || node->top != top || node->width != width ||
                            node->height != height || node->display != ui::Display::Flex))
      layout::nodes::edit_node(world, *picture, [&](ui::Node& n) {
        n.position_type = ui::PositionType::Absolute;
        n.left = left;
        n.top = top;
        n.width = width;
        n.height = height;
        n.display = ui::Display::Flex;
      });
  }

  // 10. The preview slide.
  deck_model::Slide& slide = live.slide;
  slide.size = {area.x, area.y};
  slide.background = deck_model::Color::hex(0x18181B);
  slide.layers.clear();
  if (content) {
    const auto size = live.media_size.value_or(std::pair<std::uint32_t, std::uint32_t>{16, 9});
    Vec2f pan = live.pan;
    const Fitted f = fit(area, {static_cast<float>(size.first), static_cast<float>(size.second)},
                         live.zoom, pan);
    if (!(pan == live.pan)) {
      live.pan = pan;
      changed = true;
    }
    slide.layers.push_back(deck_model::Layer::new_("Media", std::move(*content),
                                                   deck_model::Transform2d::rect(
                                                       f.origin.x, f.origin.y, f.size.x, f.size.y))
                               .with_id(live.layer));
    if (engine != nullptr) engine::bind_posters(slide.layers, engine->asset_images());
  }

  // 11. The preview's surface.
  const deck_model::Slide shown = slide;
  if (changed) world.resource_mut<MediaEditor>()->set_changed();
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (images == nullptr || !laid_out) return;
  auto surface = world.get_mut<slides::SlideSurface>(*preview);
  if (!surface) {
    const auto image = images->add(slides::slide_image(shown, 1.0F));
    world.insert(*preview, slides::SlideSurface{shown, image, 1.0F});
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  if (surface->read().slide == shown) return;
  if (surface->read().slide.size != shown.size) {
    const auto replaced = surface->read().image;
    surface->get().image = images->add(slides::slide_image(shown, 1.0F));
    slides::retire_image(world, replaced);
  }
  surface = world.get_mut<slides::SlideSurface>(*preview);
  surface->get().slide = shown;
  world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::media_editor
