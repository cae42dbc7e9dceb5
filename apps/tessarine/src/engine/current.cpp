// The current-slide conversion and the engine's two element-map answers.
#include <algorithm>
#include <mutex>
#include <vector>

#include "deck_runtime/assets.hpp"
#include "deck_runtime/slides.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::engine {

std::optional<ConversionKey> candidate_key(const Engine& engine, const state::Studio& studio) {
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return std::nullopt;
  ConversionKey key;
  key.slide = slide->key;
  key.slide_index = studio->current;
  key.props_revision = studio->props.revision();
  key.blocks_revision = studio->derived_revision;
  key.preview_version = studio->preview_version;
  key.session = studio->id.value;
  key.asset_revision = engine.asset_revision;
  return key;
}

const tsr_deck::SlideMap* Engine::displayed_map(const state::Studio& studio) const {
  if (!converted || !current_slide) return nullptr;
  if (converted->session != studio->id.value || converted->slide_index != studio->current)
    return nullptr;
  const auto* slide = studio->current_slide();
  if (slide == nullptr || slide->key != converted->slide) return nullptr;
  return &current_slide->second;
}

const tsr_deck::SlideMap* Engine::fresh_map(const state::Studio& studio) const {
  const auto key = candidate_key(*this, studio);
  if (!key || !current_slide || !converted || !(*converted == *key)) return nullptr;
  return &current_slide->second;
}

bool convert_current(Engine& engine, state::Studio& studio,
                     std::span<const tsr_blocks::Block> blocks, SlideImages& list,
                     preview::Playback* playback, const tsr_model::props::Props* layout_props) {
  const auto key = candidate_key(engine, studio);
  if (!key) return false;
  if (engine.converted && *engine.converted == *key) return false;
  const auto* derived = studio->current_slide();
  const bool builds_differ = playback == nullptr || !playback->builds_key ||
                             !(*playback->builds_key ==
                               preview::BuildsKey{studio->id.value, derived->key, derived->index});
  // The key is stored before converting, so each change converts once.
  engine.converted = *key;
  // The next slide is converted again from the new state.
  engine.incoming_slide.reset();
  // A transition into the next slide stops when the theme or the slide
  // changed under it.
  const auto* theme = tsr_model::themes::chosen(studio->props);
  const std::optional<std::string> theme_name =
      theme ? std::optional<std::string>(theme->id()) : std::nullopt;
  if (playback != nullptr && playback->next_slide &&
      (theme_name != engine.image_theme() || builds_differ))
    playback->stop_transition();

  engine.load_images(studio, blocks, list);
  // The slide index came from the session, which the pictures' load does not
  // change; the slide is looked up again all the same.
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return false;
  // A highlighted layout or choice draws instead of the document.
  const auto& props = layout_props != nullptr ? *layout_props : studio->render_props();
  auto converted = engine.convert_slide(*slide, blocks, props, true);

  bool sharpened = false;
  engine.sharpen_svgs(std::span(&converted.slide, 1), list, sharpened);

  // The pre-presentation checks see the slide as a deck of one.
  auto check = deck_model::Deck::new_("Tessarine");
  check.slides = {converted.slide};
  check.assets = engine.asset_table();
  auto warnings = std::move(converted.warnings);
  {
    auto guard = engine.fonts();
    auto found =
        issues::preflight(check, std::span(&converted.map, 1), std::span(slide, 1), guard.fonts);
    warnings.insert(warnings.end(), found.begin(), found.end());
  }
  auto scripted = issues::scripts(*studio, std::span(slide, 1));
  warnings.insert(warnings.end(), scripted.begin(), scripted.end());

  if (playback != nullptr) playback->refresh_builds(studio->id, *slide, props);
  engine.current_slide.emplace(std::move(converted.slide), std::move(converted.map));
  engine.slide_issues = issues::dedup(std::move(warnings));
  return true;
}

void convert_current(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto* engine = world.get_resource<Engine>();
  const auto* document = world.get<doc::EditorDocument>(*entity);
  const auto* studio = world.get<state::Studio>(*entity);
  if (engine == nullptr || document == nullptr || studio == nullptr) return;
  // Seven words compared, and nothing touched, on a frame without change.
  const auto key = candidate_key(*engine, *studio);
  if (!key || (engine->converted && *engine->converted == *key)) return;
  world.init_resource<SlideImages>();
  auto images = world.resource_mut<SlideImages>();
  auto engine_mut = world.resource_mut<Engine>();
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  auto playback = world.resource_mut<preview::Playback>();
  const auto* layouts = world.get_resource<quick_layout::LayoutPreview>();
  const auto* layout_props = layouts != nullptr ? layouts->props(*studio) : nullptr;
  if (convert_current(engine_mut->get(), studio_mut->bypass_change_detection(),
                      document->editor.blocks(), images->bypass_change_detection(),
                      playback ? &playback->get() : nullptr, layout_props))
    images->set_changed();
}

void show_window_pictures(ecs::World& world) {
  const auto* engine = world.get_resource<Engine>();
  if (engine == nullptr || engine->window_pictures() == nullptr) return;
  std::vector<const deck_model::Slide*> slides;
  if (engine->current_slide) slides.push_back(&engine->current_slide->first);
  // Only the current slide's pictures are held beyond the budget: the frame
  // shown before a move to another slide gives way to it.
  const std::size_t must = slides.size();
  if (engine->last_frame) slides.push_back(&engine->last_frame->second);
  // The surfaces on screen as of the last gathered frame.
  if (const auto* frame = world.get_resource<deck_runtime::slides::SlideFrame>())
    for (const auto& shared : *frame->slides)
      if (shared && frame->visible.contains(shared->id)) slides.push_back(shared.get());
  world.init_resource<SlideImages>();
  auto images = world.resource_mut<SlideImages>();
  auto engine_mut = world.resource_mut<Engine>();
  bool changed = engine_mut->bypass_change_detection().show_pictures(slides, must, images->bypass_change_detection());
  // Uploaded pixels are let go here, so a shown picture costs its texture.
  if (const auto* shared = world.get_resource<deck_runtime::slides::SharedCompStats>()) {
    deck_runtime::slides::SharedCompStats::Uploaded uploaded;
    {
      std::lock_guard lock(shared->uploaded_images->mutex);
      uploaded.swap(shared->uploaded_images->value);
    }
    changed = engine_mut->bypass_change_detection().release_uploaded(uploaded, images->bypass_change_detection()) ||
              changed;
  }
  if (changed) images->set_changed();
  // The loop keeps turning while a picture decodes, so its arrival is drawn
  // (and a script's screenshot waits for it).
  if (engine_mut->get().pictures_decoding() > 0) world.write_message(ecs::RequestRedraw{});
}

bool decoding_pictures(const ecs::World& world) {
  const auto* engine = world.get_resource<Engine>();
  return engine != nullptr && engine->pictures_decoding() > 0;
}

struct ClosedImages {
  static constexpr const char* ecs_type_name = "tessarine::engine::ClosedImages";
  std::vector<tsr_document_session::SessionId> pending;
};

void forget_closed_images(ecs::World& world) {
  auto* engine = world.get_resource<Engine>();
  if (engine == nullptr) return;
  std::vector<tsr_document_session::SessionId> open;
  for (const auto& studio : world.query<const state::Studio>()) open.push_back(studio->id);
  auto& memory = world.init_resource<ClosedImages>();
  // A session closed last frame and still closed is forgotten now; one
  // that closed this frame waits a frame, so the systems that run after
  // the close still find its pictures.
  auto closed = engine->closed_sessions(open);
  std::vector<tsr_document_session::SessionId> now;
  for (const auto session : closed)
    if (std::ranges::find(memory.pending, session) != memory.pending.end()) now.push_back(session);
  if (!now.empty()) engine->forget_sessions(now, world.init_resource<SlideImages>());
  std::erase_if(closed, [&](auto s) { return std::ranges::find(now, s) != now.end(); });
  memory.pending = std::move(closed);
}

}  // namespace tessarine::engine
