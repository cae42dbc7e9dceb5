// The report's lines about what is shown and what it costs: the current
// slide's videos, the presented slide and the layers scripts added, the 3D
// space with the presentation's cue, transitions and slide fades, the slide
// textures with the presentation's densities, and the compositor's working
// textures and text rasters.
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "deck_model/placement.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "dump_sections.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/space.hpp"
#include "render3d/scene.hpp"
#include "tsr_script/overlay.hpp"

namespace tessarine::dump {

namespace {

using ecs::Entity;
using ecs::World;

const char* video_state(const deck_runtime::live_sources::SourceStatus& status,
                        const deck_model::SourceRef::Video& video) {
  using Kind = deck_runtime::live_sources::SourceState::Kind;
  // The order of the tests decides: an error outranks everything else, even on a source that has
  // finished, and finished is asked before waiting. The poster flag matters just for a source with
  // none of these states.
  if (status.state.kind == Kind::Errored || status.state.error) return "unavailable";
  if (status.finished) return "finished";
  if (status.state.kind == Kind::Waiting) return "loading";
  if (!video.poster_only) return "playing";
  return "poster";
}

// The first presentation surface that shows the slide.
const deck_runtime::slides::SlideSurface* presented_surface(const World& world, deck_model::SlideId id) {
  const auto* marks = world.storage_if<deck_runtime::present::PresentSurface>();
  if (!marks) return nullptr;
  // A mark whose entity has no SlideSurface is passed over, and the search goes on to later marks
  // of the same slide.
  for (std::size_t i = 0; i < marks->entities.size(); ++i) {
    if (marks->values[i].slide != id) continue;
    if (const auto* surface = world.get<deck_runtime::slides::SlideSurface>(marks->entities[i])) return surface;
  }
  return nullptr;
}

void add_once(std::vector<std::string>& list, const std::string& name) {
  // The linear search keeps the names in the order they were first seen, which is the order they
  // are reported in.
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

float distance(deck_model::Vec3 a, deck_model::Vec3 b) {
  const deck_model::Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

std::string flight_line(std::string_view label, const FlightRecord& flight, deck_model::Vec3 camera) {
  // chord is the point on the straight line between the two ends, path the point on the bent
  // curve, both at the eased progress. Flying from 0,0,0 to 10,0,0 at eased 0.5, the chord point
  // is 5,0,0; a camera at 5,1,0 is reported as lifted 1.000. The distance off the path is near
  // zero while the camera follows the curve that deck_model computes.
  const deck_model::Vec3 chord = flight.from + (flight.to - flight.from) * flight.eased;
  const auto bend = deck_model::flight_bend(flight.from_rotation, flight.to_rotation, flight.arc, flight.lift);
  const deck_model::Vec3 path = deck_model::flight_point(flight.from, flight.to, bend.direction, bend.length, flight.eased);
  return "camera flight " + std::string(label) + (flight.interrupted ? " (interrupted: on to a new destination)" : "") +
         " · progress " + fixed(flight.progress, 3) + " · eased " + fixed(flight.eased, 3) + " · arc " +
         fixed(flight.arc * 100.0, 0) + "% · lift " + fixed(flight.lift * 100.0, 0) + "% · at " + fixed(camera.x, 3) +
         "," + fixed(camera.y, 3) + "," + fixed(camera.z, 3) + " · lifted " + fixed(distance(camera, chord), 3) +
         " · off the path " + fixed(distance(camera, path), 4);
}

std::optional<deck_model::SlideId> current_slide(const World& world) {
  // Presenting wins over the preview, so the media lines follow the show even while an editor
  // preview exists.
  if (const auto* presenting = world.get_resource<engine::Presenting>()) return presenting->slide_id();
  const auto* marks = world.storage_if<engine::PreviewSlide>();
  if (!marks) return std::nullopt;
  // The first marked entity that has a SlideSurface decides; marks without one are skipped.
  for (const Entity e : marks->entities)
    if (const auto* surface = world.get<deck_runtime::slides::SlideSurface>(e)) return surface->slide.id;
  return std::nullopt;
}

void dump_videos(const World& world, std::optional<deck_model::SlideId> current, std::string& out) {
  const auto* diagnostics = world.get_resource<deck_runtime::live_sources::SlideDiagnostics>();
  // Without a current slide there is nothing to match the sources against, so no line is written.
  if (!diagnostics || !current) return;
  for (const auto& status : diagnostics->snapshot().sources) {
    // The diagnostics can hold sources of other slides and of other kinds than video; both are
    // filtered out here, and a slide with two videos gives two lines.
    if (status.slide != *current) continue;
    const auto* video = std::get_if<deck_model::SourceRef::Video>(&status.source.value);
    if (!video) continue;
    out += std::string("video ") + (video->playback == deck_model::VideoPlayback::Once ? "once" : "loop") + ": " +
           video_state(status, *video) + "\n";
  }
}

namespace dump_presented {

std::uint32_t count(std::span<const deck_model::Layer> layers) {
  std::uint32_t n = 0;
  for (const auto& layer : layers) {
    ++n;
    // A group adds one for itself and then the count of its children at every depth: a group of
    // two plain layers gives 3.
    if (const auto* children = layer.kind.children()) n += count(*children);
  }
  return n;
}

std::uint32_t added(const deck_model::Slide& drawn, const tsr_script::overlay::SlideOverlay* overlay) {
  // The overlay says which layers belong to the scripts, the drawn slide says which of them are
  // there. An id that the drawn slide lacks adds nothing, and a layer that is a group counts with
  // its children.
  if (overlay == nullptr) return 0;
  std::uint32_t n = 0;
  for (const auto& element : tsr_script::overlay::owned_elements(overlay->lists()))
    for (const auto& id : element.layers)
      if (const auto* layer = drawn.find_layer(id)) n += count(std::span(layer, 1));
  return n;
}

void write(const World& world, std::string& out) {
  const auto* presenting = world.get_resource<engine::Presenting>();
  // The position is checked against the list before it is used as an index; a position past the
  // end writes nothing.
  if (!presenting || presenting->position >= presenting->slides.size()) return;
  const auto& presented = presenting->slides[presenting->position];
  const auto* surface = presented_surface(world, presenting->slide_id());
  if (!surface) return;
  // The figures below come from the slide the surface holds, not from the deck's stored one, so
  // they show what is drawn, including what scripts changed.
  const deck_model::Slide& drawn = surface->slide;
  // Counted from the scripts' own writes: a transition or the converter may
  // draw layers no element maps, and those are not the scripts'.
  const tsr_script::overlay::SlideOverlay* overlay = nullptr;
  // Without a script host or a running session the overlay stays null, and added() then reports 0.
  if (const auto* host = world.get_resource<scripting::host::ScriptHost>(); host && host->session)
    overlay = host->session->runner.world().overlay.get(presented.map.slide);
  out += "presented slide " + std::to_string(presented.map.slide) + " · " + std::to_string(count(drawn.layers)) +
         " layers · " + std::to_string(added(drawn, overlay)) + " added by scripts\n";
  if (auto keyframes = presenting->describe_keyframes()) out += *keyframes + "\n";
  for (const auto& element : presented.map.elements) {
    // One presented element can map to several layers. Those the drawn slide lacks are left out,
    // and an element with none left gets no line.
    std::vector<const deck_model::Layer*> found;
    for (const auto& id : element.layers())
      if (const auto* layer = drawn.find_layer(id)) found.push_back(layer);
    if (found.empty()) continue;
    // Position and opacity are those of the first layer found, while one visible layer is enough
    // to call the whole element visible.
    const deck_model::Layer& first = *found.front();
    const bool visible = std::ranges::any_of(found, [](const auto* l) { return l->visible; });
    std::string line = "  presented element " + std::to_string(element.id) + " · at " +
                       fixed(first.transform.position.x, 0) + "," + fixed(first.transform.position.y, 0) +
                       " · opacity " + fixed(first.opacity, 2) + " · " + (visible ? "visible" : "hidden");
    // The first blend mode other than Normal stands for the element; later ones are not reported.
    for (const auto* layer : found)
      if (layer->blend != deck_model::BlendMode::Normal) {
        line += " · blend " + std::string(tsr_script::overlay::blend_name(layer->blend));
        break;
      }
    // Effects and texts are gathered over all the element's layers: an effect used by two layers
    // is named once, while texts are joined in layer order, so "A" and "B" read "A / B". The
    // joined text is then cut at 40 characters.
    std::vector<std::string> effects;
    std::string texts;
    for (const auto* layer : found) {
      for (const auto& effect : layer->effects) add_once(effects, effect.effect);
      if (const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value)) {
        const std::string words = text->text.text();
        if (!words.empty()) texts += (texts.empty() ? "" : " / ") + words;
      }
    }
    if (!effects.empty()) {
      std::string list;
      for (const auto& name : effects) list += (list.empty() ? "" : ", ") + name;
      line += " · effects [" + list + "]";
    }
    if (!texts.empty()) line += " · text " + quoted(texts, 40);
    out += line + "\n";
  }
}

}  // namespace dump_presented

void dump_space(const World& world, const state::Studio& studio, std::string& out) {
  // A deck that yields no space has nothing to report here, and the fades and flights below are
  // left out with it.
  const auto space = tsr_deck::space(studio->deck, studio->props);
  if (!space) return;
  out += space->dressing.describe(tsr_deck::scene::parts(studio->props)) + "\n";
  std::string flats;
  // Indices count from zero but the report counts slides from one, so a flat slide at index 2 is
  // listed as 3.
  for (std::size_t i = 0; i < space->flats.size(); ++i)
    if (space->flats[i]) flats += (flats.empty() ? "" : ", ") + std::to_string(i + 1);
  if (!flats.empty()) out += "flat slides [" + flats + "] (on the screen, not in the space)\n";

  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  // playing points into the Presentation resource and is null until a frame has been recorded. The
  // cue, the transitions, the flight and the choice of camera below depend on it.
  const auto* playing = presentation && presentation->last_frame ? &*presentation->last_frame : nullptr;
  const auto* time = world.get_resource<ecs::Time>();
  if (playing && time) {
    const auto& cues = presentation->deck.cues;
    // The frame's cue index is checked against the deck's cues before it is used.
    if (playing->current < cues.size() && presentation->is_screen(cues[playing->current].slide))
      out += "presentation cue " + std::to_string(playing->current + 1) + " is on the screen\n";
    const double now = time->elapsed_secs();
    for (const auto& effect : playing->effects.slice()) {
      // An effect knows its target by slide id, so the cue is found by search. The first cue with
      // that slide wins, and 0 means that no cue shows it, since real cues count from 1.
      std::size_t cue = 0;
      for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i].slide == effect.to_id) {
          cue = i + 1;
          break;
        }
      std::string line = "presentation transition to cue " + std::to_string(cue) + " · " +
                         std::string(deck_model::json_name(effect.kind));
      if (!effect.transition.effect.empty()) line += " " + effect.transition.effect;
      if (effect.screen == deck_runtime::player::ScreenChange::Enter) line += " · onto the screen";
      if (effect.screen == deck_runtime::player::ScreenChange::Leave) line += " · off the screen";
      // The progress is taken at the elapsed time read once above, so the transitions in one
      // report are measured at the same moment.
      line += " · " + fixed(effect.linear(now), 2);
      out += line + "\n";
    }
  }

  // The record is filled by position, so its values must follow the field order of FlightRecord;
  // two floats swapped here would still compile. The player's turn serves as the eased progress,
  // and the camera position is that of the last frame.
  if (presentation && presentation->player && playing)
    if (const auto flight = presentation->player->flight())
      out += flight_line("presentation",
                         FlightRecord{flight->from.rotation, flight->to.rotation, flight->from.position,
                                      flight->to.position, flight->arc, flight->lift, flight->progress, flight->turn,
                                      flight->retargeted},
                         playing->pose.position) +
             "\n";

  // The fades as the camera in use sees them.
  std::optional<deck_model::Vec3> eye;
  const char* camera = nullptr;
  // A recorded presentation frame takes precedence. The preview camera is used otherwise, and then
  // just if it is active and has a transform; without either there is no eye to measure from and
  // the fades are left out.
  if (playing) {
    eye = playing->pose.position;
    camera = "presentation";
  } else if (const auto* preview = world.get_resource<preview3d::State>(); preview && preview->camera) {
    const auto* cam = world.get<window::Camera>(*preview->camera);
    const auto* transform = world.get<render3d::Transform>(*preview->camera);
    if (cam && cam->is_active && transform) {
      eye = deck_model::Vec3{transform->translation.x, transform->translation.y, transform->translation.z};
      camera = "preview";
    }
  }
  if (!eye) return;
  std::string fades;
  for (std::size_t i = 0; i < space->fades.size(); ++i) {
    // Slides without a fade are skipped, yet the numbers stay those of the deck. An entry "3
    // 0.40/1.00" means slide 3 with its face at 0.40 and its edge at 1.00.
    if (!space->fades[i]) continue;
    fades += (fades.empty() ? "" : " · ") + std::to_string(i + 1) + " " + fixed(space->fades[i]->opacity(*eye), 2) +
             "/" + fixed(space->fades[i]->edge_opacity(*eye), 2);
  }
  if (!fades.empty()) out += std::string("fade from the ") + camera + " camera (face/edge) · " + fades + "\n";
}

void slide_textures(const World& world, std::string& out) {
  std::size_t count = 0;
  double bytes = 0;
  if (const auto* surfaces = world.storage_if<deck_runtime::slides::SlideSurface>()) {
    for (const auto& s : surfaces->values) {
      // The size is worked out from the slide and its density at four bytes a pixel, not asked
      // from the graphics device. A 1920 by 1080 slide at density 2 gives 3840 × 2160 × 4, or
      // 33177600 bytes, shown as "33 MB". Depth planes carry a SlideSurface too and so count here.
      ++count;
      const double density = s.scale;
      const double w = std::round(static_cast<double>(s.slide.size.x) * density);
      const double h = std::round(static_cast<double>(s.slide.size.y) * density);
      bytes += w * h * 4;
    }
  }
  std::string line = "slide textures " + std::to_string(count) + " · " + fixed(bytes / 1'000'000.0, 0) + " MB";
  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  if (presentation) {
    // (slide index, density, held density, frames out of view)
    std::vector<std::tuple<std::size_t, float, float, std::uint32_t>> shown;
    const auto* marks = world.storage_if<deck_runtime::present::PresentSurface>();
    const auto& slides = presentation->deck.slides;
    for (std::size_t i = 0; marks && i < marks->entities.size(); ++i) {
      const auto* surface = world.get<deck_runtime::slides::SlideSurface>(marks->entities[i]);
      const auto* density = world.get<deck_runtime::slides::AutoDensity>(marks->entities[i]);
      // A presentation surface is listed if it has an automatic density and its slide is still
      // found in the presented deck.
      if (!surface || !density) continue;
      const auto at = std::ranges::find_if(slides, [&](const auto& s) { return s.id == marks->values[i].slide; });
      if (at == slides.end()) continue;
      shown.emplace_back(static_cast<std::size_t>(at - slides.begin()), surface->scale, density->floor, density->idle);
    }
    // Storage order says nothing about slide order, so the list is sorted by slide index; surfaces
    // of the same slide keep their relative order.
    std::ranges::stable_sort(shown, {}, [](const auto& t) { return std::get<0>(t); });
    std::string densities, held, away;
    for (const auto& [index, density, hold, idle] : shown) {
      densities += (densities.empty() ? "" : " ") + fixed(density, 2);
      // The densities carry no slide numbers, they just stand in slide order; the held and
      // out-of-view lists name slides counted from one. A floor above 0 counts as held, an idle
      // count other than 0 as out of view.
      if (hold > 0) held += (held.empty() ? "" : " ") + std::to_string(index + 1);
      if (idle != 0) away += (away.empty() ? "" : " ") + std::to_string(index + 1);
    }
    line += " · presented densities " + densities + " · held [" + held + "] · out of view [" + away + "]";
  }
  out += line + "\n";
}

void describe_depth_planes(const World& world, std::string& out) {
  namespace planes = deck_runtime::depth_planes;
  const auto* owners = world.storage_if<planes::DepthPlanes>();
  if (!owners) return;
  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  std::vector<std::string> items;
  for (const Entity surface : owners->entities) {
    // A surface without a PresentSurface mark is taken as the preview's. A marked one gets its
    // slide number if the presentation's deck has that slide, and the general wording otherwise.
    std::string place = "the 3D preview's slide";
    if (const auto* shown = world.get<deck_runtime::present::PresentSurface>(surface)) {
      place = "a presentation slide";
      if (presentation) {
        const auto& slides = presentation->deck.slides;
        const auto at = std::ranges::find_if(slides, [&](const auto& s) { return s.id == shown->slide; });
        if (at != slides.end()) place = "the presentation's slide " + std::to_string(at - slides.begin() + 1);
      }
    }
    for (const Entity child : world.children(surface)) {
      // A surface's children are its planes only if they carry DepthPlane, and they need a
      // SlideSurface for the name and a Transform for the depth.
      if (!world.has<planes::DepthPlane>(child)) continue;
      const auto* plane = world.get<deck_runtime::slides::SlideSurface>(child);
      const auto* at = world.get<render3d::Transform>(child);
      if (!plane || !at) continue;
      const auto& layers = plane->slide.layers;
      std::string name = "?";
      if (!layers.empty()) {
        // A flat plane's group stands for the layer it wraps.
        const auto* inner = layers.front().kind.children();
        // The wrapper is recognised by being a group named "flat-plane" with at least one child.
        // Renaming it where it is made would put the wrapper's name in the report.
        name = layers.front().kind.is_group() && layers.front().name == "flat-plane" && inner && !inner->empty()
                   ? inner->front().name
                   : layers.front().name;
      }
      // The offset along z is scaled by 1000 to points and its sign picks the side: 0.05 reads "50
      // pt in front of", -0.02 reads "20 pt behind".
      const float depth = at->translation.z * 1000.0F;
      std::string item = literal(name) + " " + fixed(std::fabs(depth), 0) + " pt " +
                         (depth >= 0 ? "in front of " : "behind ") + place;
      // From 0.995 up the opacity would print as 1.00, so it is left out.
      if (!layers.empty() && layers.front().opacity < 0.995F) item += " (opacity " + fixed(layers.front().opacity, 2) + ")";
      items.push_back(std::move(item));
    }
  }
  // The surfaces composited without depth layers are counted after this test, so they go
  // unreported when no plane exists.
  if (items.empty()) return;
  std::size_t without = 0;
  if (const auto* marked = world.storage_if<planes::WithoutDepthLayers>()) without = marked->entities.size();
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : " \u00b7 ") + item;
  out += "depth planes " + std::to_string(items.size()) + " \u00b7 " + joined + " \u00b7 " + std::to_string(without) +
         " surfaces composited without them\n";
}

void dump_memory(const World& world, std::string& out) {
  const auto* shared = world.get_resource<deck_runtime::slides::SharedCompStats>();
  if (!shared) return;
  deck_runtime::slides::RenderWork work;
  {
    // The statistics are copied under their mutex, so the figures belong together, and the lock is
    // released before the text is built.
    std::lock_guard lock(shared->render_work->mutex);
    work = shared->render_work->value;
  }
  out += "working textures " + std::to_string(work.pool_created) + " created · " + std::to_string(work.pool_idle) +
         " idle (" + fixed(static_cast<double>(work.pool_idle_bytes) / 1'000'000.0, 0) + " MB)\n";
  out += "text rasters " + std::to_string(work.held) + " · " +
         fixed(static_cast<double>(work.held_bytes) / 1'000'000.0, 0) + " MB\n";
}

}  // namespace tessarine::dump
