// The presentation's script session: one runner over every presented cue,
// ticked to the presenter's moment, with pointer gestures, navigation,
// warnings, property re-conversion and the overlay drawn onto shown slides.
#include "tessarine/scripting/host.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "deck_interact/pick.hpp"
#include "deck_interact/view.hpp"
#include "deck_model/coords.hpp"
#include "deck_model/plane.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/props.hpp"
#include "tsr_script/props.hpp"

namespace tessarine::scripting::host {

namespace {

using tsr_script::runner::Outcome;

// The runner's view of the presentation for one call.
class PresentCx final : public tsr_script::runner::HostContext {
 public:
  // Copies the frame's slide list but keeps references to the cues, deck info and scene, so an
  // instance must not outlive the session call that builds it.
  PresentCx(const Frame& frame, const std::vector<Cue>& cues, const tsr_script::transaction::DeckInfo& deck,
            const tsr_script::api::scene::SceneSnapshot& scene,
            const std::shared_ptr<const tsr_model::props::Props>& props)
      : slides_(frame.slides), cues_(cues), deck_(deck), scene_(scene), props_(props), now_(frame.now),
        cue_(frame.cue), dt_(frame.dt) {}

  double now() const override { return now_; }
  float dt() const override { return dt_; }
  std::uint64_t cue() const override { return cue_; }
  std::uint64_t cues() const override { return cues_.size(); }
  // Gives nothing for a cue past the end, or for one the frame lacks or carries without both a
  // render and a map. The pointers handed out lead into the session's cues and the frame's data,
  // so they last only as long as those do.
  std::optional<tsr_script::runner::HostSlide> slide(std::uint64_t i) const override {
    if (i >= cues_.size()) return std::nullopt;
    const auto it = std::ranges::find(slides_, i, &FrameSlide::cue);
    if (it == slides_.end() || it->render == nullptr || it->map == nullptr) return std::nullopt;
    const Cue& cue = cues_[i];
    return tsr_script::runner::HostSlide{cue.title,  it->render, it->map,  &cue.timeline,
                                         cue.slide,  cue.index,  &cue.kinds};
  }
  tsr_script::transaction::DeckInfo deck() const override { return deck_; }
  const tsr_script::api::scene::SceneSnapshot* scene() const override { return &scene_; }
  tsr_script::props::DocProps props() const override { return props_; }

 private:
  std::vector<FrameSlide> slides_;
  const std::vector<Cue>& cues_;
  const tsr_script::transaction::DeckInfo& deck_;
  const tsr_script::api::scene::SceneSnapshot& scene_;
  std::shared_ptr<const tsr_model::props::Props> props_;
  double now_;
  std::uint64_t cue_;
  float dt_;
};

}  // namespace

// The switch has no default, so a compiler can warn when a new tag is added; a value outside the
// enumeration falls through to "paragraph".
std::string kind_name(const tsr_model::deck::ElementKind& kind) {
  using Tag = tsr_model::deck::ElementKind::Tag;
  switch (kind.tag) {
    case Tag::Headline: return "headline";
    case Tag::Paragraph: return "paragraph";
    case Tag::List: return "list";
    case Tag::Quote: return "quote";
    case Tag::Code: return "code";
    case Tag::Image: return "image";
    case Tag::Table: return "table";
    case Tag::Media: return "media";
    case Tag::Shape: return "shape";
    case Tag::Chart: return "chart";
  }
  return "paragraph";
}

// Order matters to callers that load the result: the slide's own scripts come first, then each
// element's in slide order, and within one owner the attached scripts precede the theme's. A
// script whose source cannot be resolved is left out.
std::vector<SlideScript> slide_scripts(const tsr_model::props::Props& store, const tsr_model::deck::Slide& slide) {
  namespace scripts = tsr_model::scripts;
  using tsr_model::props::Owner;
  std::vector<Owner> owners{Owner::slide(slide.key)};
  for (const auto& element : slide.elements) owners.push_back(Owner::element(element.id));
  std::vector<SlideScript> out;
  for (const auto& owner : owners) {
    auto list = scripts::attached(store, owner);
    if (auto theme = scripts::from_theme(store, owner)) list.push_back(std::move(*theme));
    for (auto& script : list) {
      // Resolved before the script is moved into the result, since the lookup still reads it.
      auto source = scripts::resolve_source(store, script);
      if (!source) continue;
      out.push_back({std::move(script), std::move(*source)});
    }
  }
  return out;
}

// The pointer leads into this frame's own list, so it is valid only while that list is left
// unchanged. Null means the frame does not carry the cue.
const FrameSlide* Frame::slide(std::uint64_t cue_index) const {
  const auto it = std::ranges::find(slides, cue_index, &FrameSlide::cue);
  return it == slides.end() ? nullptr : &*it;
}

// Builds one cue per presented entry and gathers the scripts of them all before a single load, so
// the runner holds the whole show from the start. The session keeps its own scratch of the
// property store, which later conversions build on.
Session::Session(const state::Studio& studio, std::span<const Presented> presented,
                 tsr_script::transaction::DeckInfo deck_info)
    : deck(std::move(deck_info)),
      props(std::make_shared<const tsr_model::props::Props>(studio->props.scratch())) {
  namespace scripts = tsr_model::scripts;
  const auto& store = studio->props;
  const auto& slides = studio->deck.slides;
  std::vector<tsr_script::runner::ScriptSource> sources;
  for (const auto& entry : presented) {
    // An entry pointing past the deck's slides adds neither a cue nor any sources.
    if (entry.index >= slides.size()) continue;
    const auto& slide = slides[entry.index];
    Cue cue;
    for (const auto& element : slide.elements) cue.kinds.emplace(element.id, kind_name(element.kind));
    for (auto& [script, source] : slide_scripts(store, slide)) {
      // Only enabled scripts raise the gesture flags, yet disabled ones are still handed to the
      // runner below.
      if (script.enabled && script.trigger) {
        if (script.trigger->trigger == scripts::Trigger::Click) cue.clicks = true;
        if (script.trigger->trigger == scripts::Trigger::Swipe) cue.swipes = true;
      }
      sources.push_back(tsr_script::runner::ScriptSource::from_script(script, std::move(source), slide.key));
    }
    cue.title = slide.title();
    cue.timeline = tsr_script::events::Timeline(entry.steps, entry.record);
    cue.render_id = entry.render_id;
    cue.slide = slide.key;
    cue.index = entry.index;
    cues.push_back(std::move(cue));
  }
  // A script that fails to load does not stop the session; its error ends up among the warnings.
  const auto errors = runner.load(std::move(sources));
  record(errors, studio);
}

// Queues the restore ahead of the operations, so operations from the same outcome land on the
// restored scene and are not wiped by it. The operations are taken out of the outcome, so whoever
// receives it afterwards finds that list empty.
void Session::handle(Outcome& outcome, const state::Studio& studio) {
  if (outcome.restored) commands.push_back({SceneCommand::Restore{*outcome.restored}});
  if (!outcome.scene_ops.empty())
    commands.push_back({SceneCommand::Ops{std::exchange(outcome.scene_ops, {})}});
  record(outcome.errors, studio);
}

// The first tick has no earlier moment to advance from, so the runner jumps straight to the given
// one; later ticks step from the previous moment to the new one.
Outcome Session::tick(const tsr_script::events::Moment& moment, const Frame& frame, const state::Studio& studio) {
  const PresentCx cx(frame, cues, deck, scene, props);
  Outcome outcome = last ? runner.step(*last, moment, cx) : runner.jump(moment, cx);
  // A press begun on one cue must not be released as a click or swipe on another. This compares
  // against the old moment, so it has to run before that is overwritten.
  if (last && last->cue != moment.cue) press.reset();
  last = moment;
  handle(outcome, studio);
  return outcome;
}

// An absent direction means a click. Clicks on a cue without an enabled click script end here with
// an empty outcome, which spares the hit test; swipes always go on to the runner for a valid cue.
Outcome Session::gesture(std::optional<tsr_model::scripts::SwipeDirection> direction,
                         const tsr_deck::SlideMap& record, const Frame& frame, const state::Studio& studio,
                         float x, float y) {
  if (frame.cue >= cues.size()) return {};
  if (!direction && !cues[frame.cue].clicks) return {};
  // Tested before the runner acts, so the element is the one under the pointer as the slide stood
  // then. It may be empty, and the gesture is delivered all the same.
  const auto element = hit(record, frame, x, y);
  const PresentCx cx(frame, cues, deck, scene, props);
  Outcome outcome = direction ? runner.swipe(*direction, element, cx, x, y) : runner.click(element, cx, x, y);
  handle(outcome, studio);
  return outcome;
}

Outcome Session::click(const tsr_deck::SlideMap& record, const Frame& frame, const state::Studio& studio, float x,
                       float y) {
  return gesture(std::nullopt, record, frame, studio, x, y);
}

Outcome Session::swipe(tsr_model::scripts::SwipeDirection direction, const tsr_deck::SlideMap& record,
                       const Frame& frame, const state::Studio& studio, float x, float y) {
  return gesture(direction, record, frame, studio, x, y);
}

// Finds the element under a point by testing a copy of the slide with the script overlay applied,
// so layers that scripts moved or added are hit where they are drawn. The shown render itself
// stays untouched.
std::optional<std::uint64_t> Session::hit(const tsr_deck::SlideMap& record, const Frame& frame, float x,
                                          float y) const {
  const FrameSlide* shown = frame.slide(frame.cue);
  if (shown == nullptr || shown->render == nullptr || frame.cue >= cues.size()) return std::nullopt;
  const std::uint64_t slide_id = cues[frame.cue].slide;
  deck_model::Slide copy = *shown->render;
  runner.apply(slide_id, copy, record, frame.now);
  // Maps each layer to its element. Since emplace keeps the first entry, an element from the
  // slide's record wins over an overlay element claiming the same layer.
  std::map<deck_model::LayerId, std::uint64_t> owner;
  for (const auto& element : record.elements)
    for (const auto& layer : element.layers()) owner.emplace(layer, element.id);
  if (const auto* overlay = runner.world().overlay.get(slide_id))
    for (const auto& element : tsr_script::overlay::owned_elements(overlay->lists()))
      for (const auto& layer : element.layers) owner.emplace(layer, element.id);
  for (const auto& hit : deck_model::flat::plane_hits(copy.layers, x, y)) {
    if (hit.layer != nullptr)
      if (const auto it = owner.find(hit.layer->id); it != owner.end()) return it->second;
    // A hit layer may have no owner itself, so its path is searched from the last entry back to
    // the first. If that finds nothing either, the next hit is tried.
    for (auto up = hit.path.rbegin(); up != hit.path.rend(); ++up)
      if (const auto it = owner.find(*up); it != owner.end()) return it->second;
  }
  return std::nullopt;
}

// Turns raw press and release states into a gesture. Whether it counts is fixed by the armed flag
// at press time, and the result carries the press point, not the release point.
Gesture Session::track_press(bool pressed, bool released, std::optional<std::pair<float, float>> cursor, bool armed,
                             double now) {
  using tsr_model::scripts::SwipeDirection;
  // Stored before the release check, so a press and release arriving in the same call still make a
  // click.
  if (pressed && cursor) press = Press{cursor->first, cursor->second, now, armed};
  if (!released) return {};
  // The press is consumed by any release, even an unarmed one, so it can never produce two
  // gestures.
  const auto begun = std::exchange(press, std::nullopt);
  if (!begun || !begun->armed) return {};
  // With no cursor at release the press point stands in, giving zero distance and therefore a
  // click.
  const auto end = cursor.value_or(std::pair{begun->x, begun->y});
  const float dx = end.first - begun->x, dy = end.second - begun->y;
  Gesture click{Gesture::Kind::Click, SwipeDirection::Any, begun->x, begun->y};
  // Anything held longer than 0.5 is a click however far it travelled, and so is a quick move
  // shorter than 80.
  if (now - begun->at > 0.5) return click;
  if (std::hypot(dx, dy) < 80.0F) return click;
  Gesture swipe{Gesture::Kind::Swipe, SwipeDirection::Any, begun->x, begun->y};
  // One axis must be at least twice the other. A move of (100, 40) is a swipe right because 100 >=
  // 80; (100, 60) fails both tests, as 100 < 120 and 60 < 200, and falls back to a click.
  if (std::abs(dx) >= 2.0F * std::abs(dy)) {
    swipe.direction = dx > 0 ? SwipeDirection::Right : SwipeDirection::Left;
    return swipe;
  }
  if (std::abs(dy) >= 2.0F * std::abs(dx)) {
    swipe.direction = dy > 0 ? SwipeDirection::Down : SwipeDirection::Up;
    return swipe;
  }
  return click;
}

// A cue with only swipe scripts counts here too, though gesture still drops a plain click on it.
bool Session::wants_clicks(std::uint64_t cue) const {
  return cue < cues.size() && (cues[cue].clicks || cues[cue].swipes);
}

bool Session::wants_swipes(std::uint64_t cue) const { return cue < cues.size() && cues[cue].swipes; }

// Reports a departure only when moving forward: from cue 3 to 5 gives {true, 3}, while from 5 back
// to 3 gives {false, 5}. Ask before the tick for the new cue, because tick replaces the remembered
// moment.
std::pair<bool, std::uint64_t> Session::departed_cue(std::uint64_t cue) const {
  if (last && last->cue < cue) return {true, last->cue};
  return {false, last ? last->cue : 0};
}

// Lowers the remembered step and never raises it, so the next tick advances from the held build: a
// step of 4 held at 2 becomes 2, while a step of 1 stays 1.
void Session::held(std::uint64_t builds) {
  if (last) last->step = std::min(last->step, builds);
}

// Searches from the end of the list, so the latest entry for the cue wins when it has several.
std::optional<std::uint64_t> Session::checkpoint_builds(std::uint64_t cue) const {
  const auto& list = runner.checkpoints().list();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->cue == cue) return it->step;
  return std::nullopt;
}

// Returns the slides whose overrides differ from those last reported and marks them as reported,
// so a second call with no change in between returns nothing.
std::vector<std::pair<std::uint64_t, tsr_script::overlay::PropOverrides>> Session::prop_changes() {
  const auto& overlay = runner.world().overlay;
  std::set<std::uint64_t> ids;
  for (const auto id : overlay.slide_ids()) ids.insert(id);
  // Slides reported earlier are included even if the overlay no longer lists them; otherwise the
  // removal of their overrides would go unnoticed.
  for (const auto& [id, _] : sent) ids.insert(id);
  std::vector<std::pair<std::uint64_t, tsr_script::overlay::PropOverrides>> changed;
  for (const auto id : ids) {
    auto current = overlay.props(id);
    const auto it = sent.find(id);
    // A slide never reported counts as having no overrides, so an empty set for it is no change.
    const bool same = it == sent.end() ? current.empty() : it->second == current;
    if (same) continue;
    // Empty sets are dropped instead of stored, yet still returned once below, which tells the
    // caller to go back to the plain properties.
    if (current.empty()) {
      sent.erase(id);
    } else {
      sent.insert_or_assign(id, current);
    }
    changed.emplace_back(id, std::move(current));
  }
  return changed;
}

// Converts one slide with the overrides laid over a fresh scratch, so they never reach the
// session's shared properties or another slide's conversion. An unknown slide gives nothing and is
// not counted.
std::optional<Reconverted> Session::convert(engine::Engine& engine, const state::Studio& studio,
                                            std::span<const tsr_blocks::Block> blocks, std::uint64_t slide_id,
                                            const tsr_script::overlay::PropOverrides& overrides) {
  const auto& slides = studio->deck.slides;
  const auto it = std::ranges::find(slides, slide_id, &tsr_model::deck::Slide::key);
  if (it == slides.end()) return std::nullopt;
  tsr_model::props::Props scratch = props->scratch();
  tsr_script::props::apply(scratch, slide_id, overrides);
  auto converted = engine.convert_slide(*it, blocks, scratch, false);
  // Read from the same scratch as the conversion, so the steps and durations reflect the overrides
  // too.
  auto [steps, durations] = engine::presented_steps(scratch, *it, engine.reduce_motion());
  conversions += 1;
  return Reconverted{std::move(converted.slide), std::move(converted.map), std::move(steps), std::move(durations)};
}

// Takes effect at the runner's next call, which reads the timeline through the pointer PresentCx
// gives out. A slide without a cue is ignored.
void Session::set_timeline(std::uint64_t slide_id, std::span<const tsr_model::anim::Step> steps,
                           const tsr_deck::SlideMap& record) {
  const auto it = std::ranges::find(cues, slide_id, &Cue::slide);
  if (it != cues.end()) it->timeline = tsr_script::events::Timeline(steps, record);
}

// Tells whether the overlay differs from the one seen at the previous call or is in motion. Each
// call updates that memory, so a change is reported once.
bool Session::neighbours_changed(double now) {
  const auto& overlay = runner.world().overlay;
  if (overlay == shown) {
    // The previous state is kept so that the call on which motion stops still returns true and the
    // resting position gets drawn; the call after that returns false.
    const bool before = moving;
    moving = overlay.moving(now);
    return moving || before;
  }
  shown = overlay;
  moving = overlay.moving(now);
  return true;
}

void Session::apply(std::uint64_t slide_id, deck_model::Slide& slide, const tsr_deck::SlideMap& record,
                    double now) const {
  runner.apply(slide_id, slide, record, now);
}

// An error equal to a warning already held is skipped, so a script failing the same way on every
// tick adds one entry. A slide no longer in the deck gets index 0 but keeps its key.
void Session::record(std::span<const tsr_script::runner::ScriptError> errors, const state::Studio& studio) {
  const auto& slides = studio->deck.slides;
  for (const auto& error : errors) {
    const auto it = std::ranges::find(slides, error.slide, &tsr_model::deck::Slide::key);
    tsr_deck::Warning warning{error.element, error.display(), it == slides.end() ? 0 : it->index, error.slide};
    if (std::ranges::find(warnings, warning) == warnings.end()) warnings.push_back(std::move(warning));
  }
}

std::string Session::describe(std::size_t journal) const {
  const auto position = runner.position();
  std::string running;
  for (const auto& key : runner.running()) {
    if (!running.empty()) running += ", ";
    running += std::to_string(key.script);
  }
  return "script world position " + (position ? position->display() : std::string("-")) + " \u00b7 checkpoints " +
         std::to_string(runner.checkpoint_count()) + " \u00b7 operations " + std::to_string(runner.op_count()) +
         " \u00b7 running [" + running + "] \u00b7 journal " + std::to_string(journal) + " \u00b7 conversions " +
         std::to_string(conversions);
}

// Kinds 0 and 1 are relative moves; any other kind looks for the first cue, in presenting order,
// whose slide index reaches the target, or else the last cue. With indices 0, 2, 5, target 3 gives
// cue 2, and target 9 also gives cue 2.
Navigation navigation(std::uint8_t kind, std::uint64_t target, std::span<const Cue> cues) {
  if (kind == 0) return {1, 0, std::nullopt};
  if (kind == 1) return {0, 1, std::nullopt};
  // Without this, the size minus one at the end would wrap around for an empty list.
  if (cues.empty()) return {};
  for (std::size_t i = 0; i < cues.size(); ++i)
    if (cues[i].index >= target) return {0, 0, i};
  return {0, 0, cues.size() - 1};
}

tsr_script::transaction::DeckInfo deck_info(const engine::DeckFacts& facts) {
  tsr_script::transaction::DeckInfo info;
  info.theme = facts.theme;
  info.slides = facts.titles;
  info.images = facts.pictures;
  info.slide_count = facts.slides;
  info.size = {static_cast<float>(facts.size.first), static_cast<float>(facts.size.second)};
  return info;
}

// Casts a ray from a viewport point onto the placed slide and returns the position in slide
// coordinates, or nothing when the ray misses the plane or lands outside the slide.
std::optional<std::pair<float, float>> slide_point(float fov, const render3d::Mat4& camera,
                                                   const render3d::Mat4& surface, deck_model::Vec2 size, float x,
                                                   float y, float width, float height) {
  const auto matrix = [](const render3d::Mat4& m) {
    deck_model::Mat4 out;
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t r = 0; r < 4; ++r) out.cols[c][r] = m.m[c][r];
    return out;
  };
  // An empty viewport has no usable aspect ratio, so it is turned away before the view is built.
  if (width <= 0.0F || height <= 0.0F) return std::nullopt;
  const auto view = deck_interact::view::CameraView::perspective(matrix(camera), fov, width, height);
  // The product applies right to left: slide coordinates go to the flat plane first, then to where
  // the surface stands in the scene.
  const deck_interact::pick::SlidePlane plane{matrix(surface) * deck_model::coords::slide_to_plane(size.x, size.y),
                                              size};
  const auto hit = plane.hit(view.ray(x, y));
  if (!hit) return std::nullopt;
  const auto p = hit->point;
  // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison, is
  // rejected as well. Points exactly on the edge count as inside.
  if (!(p.x >= 0.0F && p.y >= 0.0F && p.x <= size.x && p.y <= size.y)) return std::nullopt;
  return std::pair{p.x, p.y};
}

}  // namespace tessarine::scripting::host
