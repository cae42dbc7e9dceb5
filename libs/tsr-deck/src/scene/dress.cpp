// The dressing builder: the deck's selected scene parts, its colours and
// stops, the theme scripts' decorations turned into objects, lights, models
// and emitters, then the pieces built in code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "build.hpp"
#include "deck_model/coords.hpp"
#include "deck_model/hash.hpp"
#include "quat.hpp"
#include "text.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::scene {
namespace {

using build::Build;
using layout_script::Decoration;

void report(const std::string& line) { tsr_model::resources::detail::report(line); }

// Alpha is dropped. NaN is turned to 0 first because clamp would let it through to the integer
// conversion. For example 0.5 gives 127.5, rounds to 128 and is written as 80.
std::string hex(const deck_model::Color& c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (const float v : {c.r, c.g, c.b}) {
    const float clamped = std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F);
    const auto byte = static_cast<unsigned>(std::round(clamped * 255.0F));
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

rhai::Dynamic vec(Vec3 v) { return layout_script::point_value(v); }

// Entries that don't parse are skipped; if none is left the theme accent is used, then white. The
// result is never empty, which the modulo in Build::colour relies on.
std::vector<deck_model::Color> palette_of(const tsr_model::props::Props& props) {
  std::vector<deck_model::Color> out;
  if (const auto value = tsr_model::resolve::deck_value(props, "theme.scene.colors")) {
    const std::string written = value->display();
    std::size_t start = 0;
    while (start <= written.size()) {
      // Each comma separates, so a colour in this list can't be written in a form that contains
      // commas.
      const auto comma = written.find(',', start);
      const auto piece = std::string_view(written).substr(
          start, comma == std::string::npos ? std::string::npos : comma - start);
      if (const auto c = look::parse_color(text::trim(piece))) out.push_back(*c);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (out.empty()) {
    out.push_back(look::parse_color(tsr_model::resolve::theme(props, "theme.accent"))
                      .value_or(deck_model::Color::rgba(1.0F, 1.0F, 1.0F, 1.0F)));
  }
  return out;
}

// The scene colours without alpha and the theme's space colour (black
// without one).
field::Palette field_palette(const tsr_model::props::Props& props, std::span<const deck_model::Color> colours) {
  field::Palette p;
  for (const auto& c : colours) p.colors.push_back({c.r, c.g, c.b});
  const std::string space = tsr_model::resolve::theme(props, "look.space");
  if (!text::trim(space).empty()) {
    if (const auto c = look::parse_color(space)) p.space = {c->r, c->g, c->b};
  }
  return p;
}

// A decoration's pose in world space: relative to its plane's slide when it
// has one.
struct Frame {
  Quat rotation;
  Vec3 translation;
  // Rotates before translating, so an offset given in the slide's own axes follows the slide as it
  // turns.
  Vec3 point(Vec3 p) const { return translation + rotation.rotate(p); }
};

// The dressing's part of one decoration number `index` of `part`.
void convert(Build& b, std::span<const deck_model::Slide> slides, const recipe::Part& part,
             std::size_t index, Decoration d, std::optional<std::size_t> plane_key) {
  // A faulty decoration is reported and dropped alone. Its index stays used, so the keys of the
  // ones after it don't shift.
  if (d.error) {
    report(part.recipe_path() + ": " + d.name + ": " + *d.error);
    return;
  }
  // A plane named by the decoration wins over the plane its script was run for. With neither, the
  // pose is taken as world space.
  std::optional<std::int64_t> plane;
  if (d.plane) {
    plane = d.plane;
  } else if (plane_key) {
    plane = static_cast<std::int64_t>(*plane_key);
  }
  deck_model::Transform3d pose = d.pose;
  std::optional<Frame> frame;
  std::optional<Vec3> plane_position;
  if (plane) {
    // Matches the stop's key, not its position in the list. The sign test comes first because a
    // negative number cast to size_t would turn into a huge key.
    const auto stop = std::ranges::find_if(b.stops, [&](const build::Stop& s) {
      return *plane >= 0 && s.key == static_cast<std::size_t>(*plane);
    });
    // A decoration for a plane that has no stop is left out without a report.
    if (stop == b.stops.end()) return;
    const auto& placement = slides[stop->slide].placement;
    frame = Frame{placement.rotation, placement.translation};
    plane_position = placement.translation;
    // Only position and rotation are moved into world space; the scale stays as the script gave
    // it. The clearance test below needs this world position.
    pose.translation = frame->point(d.pose.translation);
    pose.rotation = quat::mul(placement.rotation, d.pose.rotation);
  }
  if (d.clearance) {
    // Tests the sphere against cameras, panes and flight path, with 0.6 extra from the path, and
    // then against pieces already kept. The first to claim a place wins, so the order of
    // decorations and parts affects what appears. Returning here comes before material, mesh or
    // object entries are added, so a rejected piece leaves nothing behind.
    const float c = *d.clearance;
    if (!b.clearance.clear(pose.translation, c, 0.6F) || !b.clearance.apart(pose.translation, c))
      return;
    b.clearance.kept.emplace_back(pose.translation, c);
  }
  // The key is hashed into the object or light id, for example "id:Some(3):0" or "id:None:0". The
  // index restarts with each run of a plane script, so the plane number is part of the key.
  // Changing the format changes the ids.
  const std::string key = part.id() + ":" +
                          (plane ? "Some(" + std::to_string(*plane) + ")" : std::string("None")) +
                          ":" + std::to_string(index);
  // An explicit palette number comes first, then the plane number, then 0. Both wrap round: plane
  // 5 with three colours takes colour 2. A colour set on the decoration overrides the result.
  const std::size_t colour_index =
      d.palette ? static_cast<std::size_t>(*d.palette % b.palette.size())
      : plane   ? static_cast<std::size_t>(static_cast<std::uint64_t>(*plane) % b.palette.size())
                : 0;
  const deck_model::Color colour = d.color.value_or(b.colour(colour_index));
  std::optional<std::uint32_t> material;
  if (d.material) material = b.dressing.material(*d.material);
  if (d.orbit && frame) {
    // The centre is a point and gets the full transform, while the axis is a direction and must
    // only be rotated.
    d.orbit->center = frame->point(d.orbit->center);
    d.orbit->axis = frame->rotation.rotate(d.orbit->axis);
  }

  ObjectLook look;
  look.material = material;
  look.float_ = d.bob;
  look.pulse = d.pulse;
  look.color = colour;
  look.revolve = d.orbit;
  look.motion = d.motion;
  look.emissive = d.emissive;
  look.roughness = 0.6F;
  // Meshes and models also keep this coloured cube as their kind; look.shape then names the mesh
  // or model by index.
  deck_model::ObjectKind kind{deck_model::ObjectKind::Cube{colour}};
  // Pushes an object and its look together, because the two lists are matched by position. Adding
  // to one alone would shift the looks of later objects.
  const auto add = [&](const std::string& object_key, deck_model::ObjectKind k, ObjectLook l) {
    b.dressing.objects.push_back(object(object_key, d.name, std::move(k), pose));
    b.dressing.looks.push_back(std::move(l));
  };

  if (const auto* light = std::get_if<layout_script::Light>(&d.item)) {
    deck_model::Light out;
    out.id = deck_model::LightId::from_u128(deck_model::hash::stable_id("tsr-scene:" + key));
    switch (light->kind) {
      case layout_script::LightKind::Directional:
        out.kind.value = deck_model::LightKind::Directional{};
        break;
      case layout_script::LightKind::Spot:
        out.kind.value =
            deck_model::LightKind::Spot{light->range, light->outer_angle, light->inner_angle};
        break;
      case layout_script::LightKind::Point:
        out.kind.value = deck_model::LightKind::Point{light->range};
        break;
    }
    out.color = colour;
    out.intensity = light->intensity;
    out.transform = pose;
    out.shadows = d.shadows;
    b.dressing.lights.push_back(out);
    // Lights, pulses and light_positions are matched by index too, so a light without a pulse gets
    // one of amount 0, whose factor stays 1.
    b.dressing.pulses.push_back(d.pulse.value_or(Pulse{0.0F, 1.0F, 0.0F}));
    // Empty for a light that belongs to no plane.
    b.dressing.light_positions.push_back(plane_position);
  } else if (const auto* label = std::get_if<layout_script::Label>(&d.item)) {
    deck_model::TextStyle style;
    style.family = b.font;
    style.size = label->size;
    style.weight = 400;
    deck_model::ObjectKind::Text3d text{deck_model::TextBlock::plain(label->text, style),
                                        label->depth, std::nullopt};
    // Text reserves a sphere of 0.7 even if it asked for no clearance itself, so later decorations
    // that do ask keep away from it.
    b.clearance.kept.emplace_back(pose.translation, 0.7F);
    look.metallic = 0.9F;
    add(key, deck_model::ObjectKind{std::move(text)}, std::move(look));
  } else if (const auto* shape = std::get_if<layout_script::Shape>(&d.item)) {
    look.shape.value = ObjectShape::Mesh{b.mesh(shape->geometry)};
    add(key, kind, std::move(look));
  } else if (const auto* many = std::get_if<layout_script::Instances>(&d.item)) {
    // Picks each pose whose number leaves the remainder `which` when divided by `every`; with
    // `every` at 0 it returns them all.
    const auto transforms = [&](std::size_t every, std::size_t which) {
      std::vector<geometry::InstanceTransform> out;
      for (std::size_t i = 0; i < many->poses.size(); ++i) {
        if (every > 0 && i % every != which) continue;
        const auto& p = many->poses[i];
        out.push_back({p.translation, p.rotation, p.scale});
      }
      return out;
    };
    const auto source = geometry::build(many->geometry);
    const std::size_t colours = many->colors.size();
    // With up to 16 colours, each colour becomes its own mesh and object, so its look can carry
    // the colour. Three colours over seven poses give poses 0, 3, 6 to the first, 1, 4 to the
    // second and 2, 5 to the third.
    if (colours >= 1 && colours <= 16) {
      for (std::size_t c = 0; c < colours; ++c) {
        const auto picked = transforms(colours, c);
        // With fewer poses than colours, the last colours have nothing to draw and get no object.
        if (picked.empty()) continue;
        // White vertex colours leave the tint to the object's look.
        const std::array<float, 4> white{1.0F, 1.0F, 1.0F, 1.0F};
        b.dressing.meshes.push_back(geometry::instanced(source, picked, std::span(&white, 1)));
        ObjectLook l = look;
        l.shape.value = ObjectShape::Mesh{static_cast<std::uint32_t>(b.dressing.meshes.size() - 1)};
        l.color = many->colors[c];
        // The suffix gives each colour's object an id of its own, as they come from one
        // decoration.
        add(key + "/" + std::to_string(c),
            deck_model::ObjectKind{deck_model::ObjectKind::Cube{many->colors[c]}}, std::move(l));
      }
    } else {
      // With no colours, or more than 16, one mesh holds all instances, which avoids an object per
      // colour.
      std::vector<std::array<float, 4>> tints;
      for (const auto& c : many->colors) tints.push_back({c.r, c.g, c.b, c.a});
      b.dressing.meshes.push_back(geometry::instanced(source, transforms(0, 0), tints));
      look.shape.value =
          ObjectShape::Mesh{static_cast<std::uint32_t>(b.dressing.meshes.size() - 1)};
      // The colours are now in the mesh, so the look turns white in order not to tint them a
      // second time. With no colours given, the decoration's own colour stays.
      if (!many->colors.empty()) {
        look.color = deck_model::Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
        kind = deck_model::ObjectKind{deck_model::ObjectKind::Cube{look.color}};
      }
      add(key, kind, std::move(look));
    }
  } else if (const auto* model = std::get_if<layout_script::Model>(&d.item)) {
    ModelSpec spec;
    spec.path = model->path;
    if (model->clip)
      spec.animation = ModelAnimation{model->clip->name, model->clip->speed, model->clip->looped};
    // Limits the index before narrowing, so 300 becomes 255 rather than wrapping.
    spec.scene = static_cast<std::uint32_t>(std::min<std::uint64_t>(model->scene_index, 255));
    b.dressing.models.push_back(std::move(spec));
    look.shape.value = ObjectShape::Model{static_cast<std::uint32_t>(b.dressing.models.size() - 1)};
    add(key, kind, std::move(look));
  } else if (const auto* emitter = std::get_if<layout_script::Particles>(&d.item)) {
    // An emitter carries its own centre and rotation, so these are moved into the slide's frame
    // here and the decoration's pose is not used for it. An empty colour list takes the deck
    // palette, and only a positive emissive value replaces the emitter's own.
    particles::Emitter e = emitter->emitter;
    if (frame) {
      e.centre = frame->point(e.centre);
      e.rotation = quat::mul(frame->rotation, e.rotation);
    }
    if (e.colors.empty()) e.colors = b.palette;
    if (d.emissive > 0.0F) e.emissive = d.emissive;
    b.dressing.particles.push_back(std::move(e));
  } else {
    // Other items need no table entry: they go in as the default cube with the shape a new
    // ObjectLook has.
    add(key, kind, std::move(look));
  }
}

// Builds the argument of a build_scene script: one entry per stop, plus colours and density.
// Positions and directions are in world space, so a script can place pieces without knowing the
// slide transforms.
rhai::Map scene_options(const Build& b, std::span<const deck_model::Slide> slides,
                        std::span<const deck_model::CameraSpec> cameras,
                        std::span<const std::string> masters) {
  rhai::Array planes;
  for (const auto& stop : b.stops) {
    const auto& slide = slides[stop.slide];
    const auto size = deck_model::coords::plane_size(slide.size.x, slide.size.y);
    const auto& r = slide.placement.rotation;
    rhai::Map plane;
    // This is the stop's key, the number convert() looks up when a decoration names a plane, not
    // the place in this array.
    plane.emplace("index", static_cast<rhai::INT>(stop.key));
    // Masters and cameras are indexed by slide and may be shorter than the slide list; the gaps
    // get "regular1" and the origin.
    plane.emplace("master",
                  stop.slide < masters.size() ? masters[stop.slide] : std::string("regular1"));
    plane.emplace("width", size.x);
    plane.emplace("height", size.y);
    plane.emplace("position", vec(slide.placement.translation));
    plane.emplace(
        "camera",
        vec(stop.slide < cameras.size() ? cameras[stop.slide].transform.translation : Vec3{}));
    // The slide's own X, Y and Z axes turned into world directions, so the normal is the slide's
    // local +Z.
    plane.emplace("right", vec(r.rotate({1, 0, 0})));
    plane.emplace("up", vec(r.rotate({0, 1, 0})));
    plane.emplace("normal", vec(r.rotate({0, 0, 1})));
    planes.emplace_back(std::move(plane));
  }
  rhai::Array colours;
  for (const auto& c : b.palette) colours.emplace_back(hex(c));
  rhai::Map options;
  options.emplace("planes", std::move(planes));
  options.emplace("colors", std::move(colours));
  options.emplace("density", b.density);
  return options;
}

}  // namespace

std::vector<std::string> part_ids() {
  std::vector<std::string> out;
  for (const auto& p : recipe::catalog()) out.push_back(p.id());
  return out;
}

// Splits names at plus signs, trims them and silently drops empty or unknown ones. Order and
// repeats are kept, so with a and b known, "a + x + b + a" gives a, b, a.
std::vector<std::string> parts_of(std::string_view text) {
  // A deck that names nothing reads no catalogue.
  if (text::trim(text).empty()) return {};
  const auto known = recipe::catalog();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto plus = text.find('+', start);
    const auto piece = text::trim(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (!piece.empty() &&
        std::ranges::any_of(known, [&](const recipe::Part& p) { return p.id() == piece; })) {
      out.emplace_back(piece);
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

std::vector<std::string> parts(const tsr_model::props::Props& props) {
  return parts_of(tsr_model::resolve::theme(props, "theme.scene"));
}

// Builds in a fixed order: stops, sights and clearance, measures of the layout, script
// decorations, then the built-in effects, each working on the same Build. Slides, stop_keys,
// cameras and masters are matched by slide index.
Dressing dressing_with_masters(const tsr_model::props::Props& props,
                               std::span<const deck_model::Slide> slides,
                               std::span<const std::size_t> stop_keys,
                               std::span<const deck_model::CameraSpec> cameras,
                               std::span<const std::string> masters) {
  const auto selected = parts(props);
  // No slides or no known part gives an empty dressing before further settings are read.
  if (slides.empty() || selected.empty()) return {};
  Build b;
  b.dressing.shadows = post::shadows(props);
  b.dressing.reflections = post::atmosphere(props).ssr;
  b.palette = palette_of(props);
  const auto density = tsr_model::resolve::deck_num(props, "theme.scene.density");
  // Written as a percentage: 150 becomes 1.5. The limit is 4, and a deck without the setting gets
  // 1.
  b.density = density ? std::clamp(static_cast<float>(*density / 100.0), 0.0F, 4.0F) : 1.0F;

  std::set<std::size_t> seen;
  for (std::size_t i = 0; i < std::min(stop_keys.size(), slides.size()); ++i) {
    // Slides that share a key form one stop, placed at the first of them: keys 0, 0, 1 give stops
    // at slides 0 and 2. A slide beyond the end of stop_keys makes no stop.
    if (seen.insert(stop_keys[i]).second) b.stops.push_back({stop_keys[i], i});
  }
  std::vector<Sight> sights;
  // A stop without a camera adds no sight, so its pane and position take no part in the clearance
  // tests.
  for (const auto& stop : b.stops) {
    if (stop.slide < cameras.size())
      sights.push_back({cameras[stop.slide], Pane::of(slides[stop.slide])});
  }
  // Uses the deck's own flight settings, so the path kept free is the curve between the stops and
  // not a straight line.
  b.clearance = Clearance::arced(Clearance::new_(std::move(sights)), spatial::flight_arc(props),
                                 spatial::flight_lift(props));
  constexpr float kMax = std::numeric_limits<float>::max();
  // The box starts inside out so that the first point replaces both corners. With no stops it
  // stays that way.
  b.lower = {kMax, kMax, kMax};
  b.upper = {-kMax, -kMax, -kMax};
  Vec3 sum;
  for (const auto& stop : b.stops) {
    const Vec3 p = slides[stop.slide].placement.translation;
    b.points.push_back(p);
    b.lower = {std::min(b.lower.x, p.x), std::min(b.lower.y, p.y), std::min(b.lower.z, p.z)};
    b.upper = {std::max(b.upper.x, p.x), std::max(b.upper.y, p.y), std::max(b.upper.z, p.z)};
    sum = sum + p;
  }
  // Skipped without points, as the division would be by zero; the centroid then keeps its initial
  // value.
  if (!b.points.empty()) b.centroid = sum * (1.0F / static_cast<float>(b.points.size()));
  Vec3 forward;
  for (const auto& s : b.clearance.sights)
    forward = forward + s.camera.transform.rotation.rotate({0, 0, -1});
  // The average direction the cameras look in. Opposite cameras can cancel out to a zero sum, and
  // -Z is used then.
  b.view = build::unit(forward).value_or(Vec3{0, 0, -1});
  // Depth is the farthest a stop lies from the centroid along the view direction, in front or
  // behind.
  for (const Vec3& p : b.points)
    b.depth = std::max(b.depth, std::fabs((p - b.centroid).dot(b.view)));
  // One fifth of the number of stops, held between 0.6 and 4: two stops give 0.6, ten give 2 and
  // twenty or more give 4.
  b.spread = std::min(std::max(static_cast<float>(b.points.size()) / 5.0F, 0.6F), 4.0F);

  // Walks the catalogue rather than the deck's list, so parts run in catalogue order however the
  // deck wrote them, and a part named twice runs once. A part that fails to load is passed over.
  std::vector<std::pair<const recipe::Part*, const recipe::Recipe*>> loaded;
  for (const auto& part : recipe::catalog()) {
    if (std::ranges::find(selected, part.id()) == selected.end()) continue;
    if (const auto* r = part.load()) loaded.emplace_back(&part, r);
  }
  // Must be settled before the scripts run, since convert() copies it into each label's style.
  if (const auto font = tsr_model::resolve::deck_value(props, "theme.scene.font")) {
    b.font = font->display();
  } else {
    b.font = tsr_model::resolve::theme(props, "theme.heading-font");
  }

  for (const auto& [part, r] : loaded) {
    if (const auto* plane = std::get_if<recipe::Plane>(r)) {
      // A plane script runs once per stop with the plane's key and size. A failure on one plane is
      // reported and the next plane is still tried.
      for (const auto& stop : b.stops) {
        const auto& slide = slides[stop.slide];
        const auto size = deck_model::coords::plane_size(slide.size.x, slide.size.y);
        auto list = layout_script::decorations(plane->script, "build_plane",
                                               static_cast<std::int64_t>(stop.key), size.x, size.y);
        if (!list) {
          report(list.error());
          continue;
        }
        for (std::size_t i = 0; i < list->size(); ++i)
          convert(b, slides, *part, i, std::move((*list)[i]), stop.key);
      }
    } else if (const auto* scene = std::get_if<recipe::Scene>(r)) {
      // A scene script runs once for the whole deck. Its decorations are in world space unless
      // they name a plane, hence the nullopt below.
      auto list = layout_script::decorations(scene->script, "build_scene",
                                             scene_options(b, slides, cameras, masters));
      if (!list) {
        report(list.error());
        continue;
      }
      for (std::size_t i = 0; i < list->size(); ++i)
        convert(b, slides, *part, i, std::move((*list)[i]), std::nullopt);
    }
  }

  for (std::size_t i = 1; i < b.points.size(); ++i)
    b.segments.emplace_back(b.points[i - 1], b.points[i]);
  // Returns the first loaded effect of that name, or null when the deck didn't select it.
  const auto effect = [&](std::string_view name) -> const recipe::Effect* {
    for (const auto& [part, r] : loaded) {
      if (const auto* e = std::get_if<recipe::Effect>(r); e && e->effect == name) return e;
    }
    return nullptr;
  };
  // From here on the order is fixed in code and no longer follows the catalogue, apart from the
  // scatter parts among themselves.
  if (const auto* e = effect("gates")) build::gates(b, *e);
  for (const auto& [part, r] : loaded) {
    if (const auto* s = std::get_if<recipe::Scatter>(r)) build::scatter(b, *part, *s);
  }
  if (const auto* e = effect("orbit")) build::orbit(b, *e);
  b.field_palette = field_palette(props, b.palette);
  if (const auto* e = effect("planet")) build::field_planet(b, *e);
  if (const auto* e = effect("stars")) {
    const auto twinkle = tsr_model::resolve::deck_num(props, "theme.scene.twinkle");
    // A percentage like the density, but not limited: 50 gives 0.5, and without the setting there
    // is no twinkle.
    build::stars(b, *e, twinkle ? static_cast<float>(*twinkle / 100.0) : 0.0F);
  }
  build::field(b, props, slides, {effect("sky"), effect("route"), effect("wisps"), effect("dust")});
  // A member of a local isn't moved implicitly on return, so without std::move the whole dressing
  // with its meshes would be copied.
  return std::move(b.dressing);
}

}  // namespace tsr_deck::scene
