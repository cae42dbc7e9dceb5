/*
 * Turns a deck into the state a presentation runs on and answers, for a given cue or time, what is
 * to be drawn. new_ groups slides by placement into numbered stacks and records screen slides and
 * entrance lengths; the later queries rest on those tables. visible_slides picks the slides on
 * show, and content builds one slide's picture from deck, entrance and running effect. The free
 * functions derive a camera pose, bloom and depth of field from the deck, the camera and the
 * render quality.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_runtime/present.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::present {

namespace {

// Compares translation and rotation only. A quaternion and its negative are the same rotation,
// hence the absolute dot product; 0.999999 allows a turn of about 0.16 degrees.
bool same_spot(const deck_model::Transform3d& a, const deck_model::Transform3d& b) {
  const auto d = a.translation - b.translation;
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const auto& p = a.rotation;
  const auto& q = b.rotation;
  const float dot = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  return distance <= 1e-4F && std::abs(dot) > 0.999999F;
}

}  // namespace

Presentation Presentation::new_(deck_model::Deck deck) {
  Presentation p;
  std::vector<deck_model::Transform3d> stacks;
  for (const auto& slide : deck.slides) {
    if (slide.screen) {
      p.screens.insert(slide.id);
    } else {
      const auto it = std::ranges::find_if(stacks, [&](const auto& spot) { return same_spot(spot, slide.placement); });
      // When nothing matches, the iterator is at the end and this is the number the new stack gets
      // once pushed. Placements A, B, A give stacks 0, 1, 0.
      const auto index = static_cast<std::size_t>(it - stacks.begin());
      if (it == stacks.end()) stacks.push_back(slide.placement);
      p.stack_of.emplace(slide.id, index);
    }
    if (const float d = slide.scene_entrance_duration(); d > 0.0F) p.entrances[slide.id] = d;
  }
  // Moved only after the loop, which still reads the slides.
  p.deck = std::move(deck);
  return p;
}

Presentation Presentation::starting_at(deck_model::Deck deck, std::size_t cue) {
  // Counted before the deck is moved away. With 5 cues a request for cue 9 starts at 4; an empty
  // deck starts at 0, because cues - 1 would wrap around.
  const std::size_t cues = deck.cues.size();
  Presentation p = new_(std::move(deck));
  p.start_cue = cues == 0 ? 0 : std::min(cue, cues - 1);
  return p;
}

bool Presentation::single_stack() const {
  if (stack_of.empty()) return true;
  const std::size_t first = stack_of.begin()->second;
  return std::ranges::all_of(stack_of, [&](const auto& entry) { return entry.second == first; });
}

void Presentation::set_slide_content(const deck_model::Slide& slide) {
  deck_model::Slide* target = deck.slide_mut(slide.id);
  if (target == nullptr) return;
  // Keeps entrances in step with the new content: an id has an entry only while its duration is
  // above zero.
  if (const float d = slide.scene_entrance_duration(); d > 0.0F) {
    entrances[slide.id] = d;
  } else {
    entrances.erase(slide.id);
  }
  *target = slide;
}

void Presentation::set_preview(const deck_model::Slide& slide) {
  const auto it = previews.find(slide.id);
  // Equal content leaves the generation alone. The counter is shared by all previews, and the
  // presenter copies its preview again whenever it moves.
  if (it != previews.end() && it->second == slide) return;
  previews.insert_or_assign(slide.id, slide);
  ++preview_generation;
}

// Each stack begins with its first slide in deck order, then the cues up to the given one are
// replayed and the last to name a stack wins. If A and B share a stack and are cued in that order,
// cue 0 shows A and cue 1 shows B.
std::unordered_set<deck_model::SlideId> Presentation::visible_slides(std::size_t cue) const {
  // Stack index -> the slide shown there.
  std::map<std::size_t, deck_model::SlideId> shown;
  for (const auto& slide : deck.slides) {
    const auto it = stack_of.find(slide.id);
    if (it != stack_of.end()) shown.try_emplace(it->second, slide.id);
  }
  // The largest size_t means no cue has been reached. Without this test the loop would replay the
  // whole deck.
  if (cue != std::numeric_limits<std::size_t>::max()) {
    for (std::size_t i = 0; i <= cue && i < deck.cues.size(); ++i) {
      const auto it = stack_of.find(deck.cues[i].slide);
      if (it != stack_of.end()) shown[it->second] = deck.cues[i].slide;
    }
  }
  std::unordered_set<deck_model::SlideId> out;
  for (const auto& [stack, id] : shown) out.insert(id);
  // Screen slides belong to no stack, so one is visible only while its own cue is current.
  if (cue < deck.cues.size() && is_screen(deck.cues[cue].slide)) out.insert(deck.cues[cue].slide);
  return out;
}

std::optional<float> Presentation::entrance_time(deck_model::SlideId id, player::Time now) const {
  const auto it = entrances.find(id);
  if (it == entrances.end() || !player) return std::nullopt;
  const float elapsed = player->cue_elapsed(now);
  // Written as a negation so that a NaN also ends the entrance. With a duration of 0.8, 0.5 is
  // returned as is and 0.8 gives nothing.
  if (!(elapsed < it->second)) return std::nullopt;
  const deck_model::Cue* cue = player->cue(player->current());
  if (cue == nullptr || cue->slide != id) return std::nullopt;
  return elapsed;
}

// Works on a copy, so the deck keeps its resting content. The entrance is applied first, and a
// transition then blends towards the slide as it looks mid-entrance.
std::optional<deck_model::Slide> Presentation::content(deck_model::SlideId id,
                                                       std::span<const player::SlideEffect> effects,
                                                       player::Time now) const {
  const deck_model::Slide* slide = deck.slide(id);
  if (slide == nullptr) return std::nullopt;
  deck_model::Slide base = *slide;
  if (const auto t = entrance_time(id, now)) base.apply_scene_entrances(*t);
  const player::SlideEffect* effect = player::effect_on(effects, id);
  if (effect == nullptr) return base;
  switch (effect->screen) {
    case player::ScreenChange::Enter:
      return effect->screen_content(base, false, now);
    case player::ScreenChange::Leave:
      return effect->screen_content(effect->from ? *effect->from : base, true, now);
    case player::ScreenChange::Stay: {
      // A source slide held by the effect takes precedence over the deck's version; if neither
      // exists there is nothing to blend from.
      const deck_model::Slide* from = effect->from ? &*effect->from : deck.slide(effect->from_id);
      if (from == nullptr) return std::nullopt;
      return effect->content(*from, base, now);
    }
  }
  return std::nullopt;
}

player::CameraPose overview_pose(const deck_model::Deck& deck) {
  std::vector<deck_model::Vec3> points;
  for (const auto& slide : deck.slides) {
    if (!slide.screen) points.push_back(slide.placement.translation);
  }
  for (const auto& object : deck.objects) points.push_back(object.transform.translation);
  player::CameraPose pose;
  pose.rotation = deck_model::Quat::identity();
  pose.position = {0.0F, 0.0F, 3.0F};
  pose.fov = 0.7853982F;
  // Also keeps the averaging below from dividing by zero.
  if (points.empty()) return pose;
  deck_model::Vec3 c{};
  for (const auto& p : points) c = c + p;
  c = c * (1.0F / static_cast<float>(points.size()));
  float r = 0.0F;
  for (const auto& p : points) {
    const auto d = p - c;
    r = std::max(r, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  // Distance at which a sphere of radius r + 1.5 just fits a 45 degree cone; the divisor is the
  // sine of 22.5 degrees. A single point at the origin gives r = 0 and d of about 3.92, putting
  // the camera near y 0.95, z 3.80.
  const float d = (r + 1.5F) / 0.38268346F;
  pose.position = {c.x, c.y + 0.24253564F * d, c.z + 0.97014254F * d};
  const auto look = render3d::Transform::from_xyz(pose.position.x, pose.position.y, pose.position.z)
                        .looking_at({c.x, c.y, c.z}, {0, 1, 0});
  pose.rotation = {look.rotation.x, look.rotation.y, look.rotation.z, look.rotation.w};
  return pose;
}

// --- post-processing

std::optional<render3d::Bloom> PostProcessing::bloom_settings() const {
  // Only an unset value turns bloom off; an intensity of zero still yields settings.
  if (!bloom) return std::nullopt;
  render3d::Bloom b;
  b.intensity = *bloom;
  b.low_frequency_boost = 0.7F;
  b.low_frequency_boost_curvature = 0.95F;
  b.high_pass_frequency = 1.0F;
  b.threshold = 0.6F;
  b.threshold_softness = 0.2F;
  b.composite_mode = render3d::BloomCompositeMode::Additive;
  b.max_mip_dimension = bloom_half_resolution ? 256 : 512;
  b.scale = {1.0F, 1.0F};
  return b;
}

render3d::DepthOfFieldMode PostProcessing::depth_of_field_mode() const {
  return bokeh ? render3d::DepthOfFieldMode::Bokeh : render3d::DepthOfFieldMode::Gaussian;
}

std::optional<render3d::Bloom> quality_bloom(camera_fx::RenderQuality quality, const PostProcessing& post) {
  switch (quality.level) {
    case camera_fx::RenderQuality::Full:
      return post.bloom_settings();
    case camera_fx::RenderQuality::Reduced: {
      // The flag is forced on a copy, leaving the caller's settings as they were. The result is a
      // mip limit of 256.
      PostProcessing half = post;
      half.bloom_half_resolution = true;
      return half.bloom_settings();
    }
    case camera_fx::RenderQuality::Low:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<render3d::DepthOfField> depth_of_field_for(const deck_model::CameraSpec& camera,
                                                         camera_fx::RenderQuality quality,
                                                         const PostProcessing& post) {
  if (quality.level == camera_fx::RenderQuality::Low) return std::nullopt;
  // A missing, infinite, NaN, zero or negative focus distance means no depth of field.
  if (!camera.focus_distance || !std::isfinite(*camera.focus_distance) || !(*camera.focus_distance > 0.0F)) {
    return std::nullopt;
  }
  render3d::DepthOfField dof;
  dof.focal_distance = *camera.focus_distance;
  dof.aperture_f_stops = std::max(camera.aperture_f_stops, 0.01F);
  dof.sensor_height = 0.01866F;
  dof.max_circle_of_confusion_diameter = 64.0F;
  dof.max_depth = std::numeric_limits<float>::infinity();
  dof.mode = post.depth_of_field_mode();
  return dof;
}

}  // namespace deck_runtime::present
