/*
 * Describes where a layer's picture comes from, and blends procedural pictures for transitions.
 * Video ranges are resolved against a clip duration that may be unknown. Blending starts in
 * Procedural::lerp, which asks the generator variant to blend itself, and that picks an overload
 * by type; a pair that cannot be mixed yields nullopt, which travels back to the caller. Where a
 * setting cannot be mixed as a number, the result keeps the first value and carries the target
 * with the blend factor in toward, or switches at the halfway point.
 */
#include "deck_model/source.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/json.hpp"

namespace deck_model {

std::string_view json_name(VideoPlayback v) {
  switch (v) {
    case VideoPlayback::Loop:
      return "loop";
    case VideoPlayback::Once:
      return "once";
  }
  return "loop";
}

// Turns stored values into a usable range. A duration that is missing, zero, negative or not
// finite counts as unknown. For a 10 second clip, start 12 and end 15 become 0 and 10.
VideoRange VideoRange::resolved(std::optional<double> duration) const {
  const bool known = duration && std::isfinite(*duration) && *duration > 0.0;
  VideoRange out;
  // A start at or past a known duration goes back to 0 instead of leaving an empty range.
  out.start = std::isfinite(start) && start >= 0.0 && (!known || start < *duration) ? start : 0.0;
  // An end that is not after the start is ignored: start 4 and end 3 in a 10 second clip give 4 to
  // 10. With no known duration, the end stays unset.
  if (end && std::isfinite(*end) && *end > out.start) {
    out.end = known ? std::min(*end, *duration) : *end;
  } else if (known) {
    out.end = *duration;
  }
  return out;
}

// Empty when neither a usable end nor a duration is known. Otherwise it is above zero, because
// resolved keeps the end after the start.
std::optional<double> VideoRange::length(std::optional<double> duration) const {
  const VideoRange r = resolved(duration);
  if (!r.end) return std::nullopt;
  return *r.end - r.start;
}

// Writes the stored values, not the resolved ones, so nothing tied to one clip's duration is
// saved.
void VideoRange::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("start", start);
  w.field_if_present("end", end);
  w.end_object();
}

// Playback, range and the poster-only flag are written only when they differ from looping, the
// full clip and false.
void SourceRef::Video::write_fields(JsonWriter& w) const {
  w.field("asset", asset);
  w.field("muted", muted);
  w.field_if_present("poster", poster);
  if (!is_default(playback)) w.field("playback", playback);
  if (!range.is_full()) w.field("range", range);
  if (poster_only) w.field("posterOnly", true);
}

void SourceRef::Window::write_fields(JsonWriter& w) const {
  w.field("title", title);
  if (snapshot) w.field("snapshot", snapshot);
}
void SourceRef::Screen::write_fields(JsonWriter& w) const { w.field("index", index); }
void SourceRef::Website::write_fields(JsonWriter& w) const { w.field("url", url); }
void SourceRef::Camera::write_fields(JsonWriter& w) const { w.field("index", index); }

void SourceRef::Model::write_fields(JsonWriter& w) const {
  w.field("asset", asset);
  w.field("view", view);
}

void SourceRef::TestPattern::write_fields(JsonWriter& w) const {
  w.field("width", width);
  w.field("height", height);
  w.field("fps", fps);
}

// The usual clip: muted, looping, full range, without a poster. The members are set by position,
// so their order in Video matters.
SourceRef SourceRef::video(AssetId asset) {
  return {Video{asset, true, std::nullopt, VideoPlayback::Loop, VideoRange{}, false}};
}

void SourceRef::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

void Generator::Shader::write_fields(JsonWriter& w) const {
  w.field("source", source);
  w.field("params", params);
}

void Generator::Stipple::write_fields(JsonWriter& w) const {
  w.field("shape", shape);
  w.field("cell", cell);
  w.field("opacity", opacity);
  w.field("invert", invert);
  w.field("flow", flow);
  w.field_if_present("toward", toward);
}

void Generator::Glow::write_fields(JsonWriter& w) const {
  w.field("intensity", intensity);
  w.field("radius", radius);
}

void Generator::SineGrid::write_fields(JsonWriter& w) const {
  w.field("cells", cells);
  w.field("amplitude", amplitude);
  w.field("frequency", frequency);
  w.field("line", line);
  w.field("opacity", opacity);
  w.field("scroll", scroll);
}

void Generator::Shapes::write_fields(JsonWriter& w) const {
  w.field("count", count);
  w.field("line", line);
  w.field("dash", dash);
  w.field("fill", fill);
  w.field("opacity", opacity);
  w.field_if_present("toward", toward);
}

void Generator::Cubes::write_fields(JsonWriter& w) const {
  w.field("count", count);
  w.field("size", size);
  w.field("opacity", opacity);
  w.field("pan", pan);
}

void Generator::LightCurtain::write_fields(JsonWriter& w) const {
  w.field("center", center);
  w.field("width", width);
  w.field("intensity", intensity);
}

void Generator::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

namespace {

// std::clamp would let a NaN through, since comparisons with it are false; it becomes 0, which
// keeps the first value.
float clamp_factor(float t) {
  if (std::isnan(t)) return 0.0F;
  return std::clamp(t, 0.0F, 1.0F);
}

// Exact at t = 0; at t = 1 rounding can leave the result slightly off b.
float mix(float a, float b, float t) { return a + (b - a) * t; }

// Mixes the stored components directly, without the linear premultiplied conversion that gradients
// use.
Color mix(const Color& a, const Color& b, float t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}

using G = Generator;

std::optional<G> blend(const G::Shader& a, const G::Shader& b, float t) {
  // Parameters have meaning only for their own source, so different shaders cannot be mixed.
  if (a.source != b.source) return std::nullopt;
  G::Shader out = a;  // shares a's source text
  for (std::size_t i = 0; i < out.params.size(); ++i)
    out.params[i] = mix(a.params[i], b.params[i], t);
  return G{out};
}

std::optional<G> blend(const G::Stipple& a, const G::Stipple& b, float t) {
  // Cell and invert are taken whole from the nearer side, changing at t = 0.5.
  const G::Stipple& near = t < 0.5F ? a : b;
  G::Stipple out{
      a.shape,     near.cell, mix(a.opacity, b.opacity, t), near.invert, mix(a.flow, b.flow, t),
      std::nullopt};
  // The shape stays a's for the whole blend, even at t = 1; the target shape and the progress are
  // passed along here. Equal shapes leave it empty.
  if (a.shape != b.shape) out.toward = std::pair(b.shape, t);
  return G{out};
}

std::optional<G> blend(const G::Glow& a, const G::Glow& b, float t) {
  return G{G::Glow{mix(a.intensity, b.intensity, t), mix(a.radius, b.radius, t)}};
}

std::optional<G> blend(const G::SineGrid& a, const G::SineGrid& b, float t) {
  return G{G::SineGrid{mix(a.cells, b.cells, t), mix(a.amplitude, b.amplitude, t),
                       mix(a.frequency, b.frequency, t), mix(a.line, b.line, t),
                       mix(a.opacity, b.opacity, t), mix(a.scroll, b.scroll, t)}};
}

std::optional<G> blend(const G::Shapes& a, const G::Shapes& b, float t) {
  // Uses the larger count for the whole blend: 3 and 8 give 8 even at t = 0. Toward stays empty
  // because the seeds belong to Procedural, whose lerp fills it in.
  return G{G::Shapes{std::max(a.count, b.count), mix(a.line, b.line, t), mix(a.dash, b.dash, t),
                     mix(a.fill, b.fill, t), mix(a.opacity, b.opacity, t), std::nullopt}};
}

std::optional<G> blend(const G::Cubes& a, const G::Cubes& b, float t) {
  // The count jumps at the halfway point and is not interpolated, unlike the other three values.
  return G{G::Cubes{t < 0.5F ? a.count : b.count, mix(a.size, b.size, t),
                    mix(a.opacity, b.opacity, t), mix(a.pan, b.pan, t)}};
}

std::optional<G> blend(const G::LightCurtain& a, const G::LightCurtain& b, float t) {
  return G{G::LightCurtain{mix(a.center, b.center, t), mix(a.width, b.width, t),
                           mix(a.intensity, b.intensity, t)}};
}

// Colour i of a palette that repeats its last colour; an empty one is white.
Color palette_at(const std::vector<Color>& colors, std::size_t i) {
  if (colors.empty()) return Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  // The empty case has returned already, so size() - 1 cannot wrap around.
  return colors[std::min(i, colors.size() - 1)];
}

}  // namespace

// Visits both variants together, so the lambda is instantiated for each pair of types. Different
// generators give nullopt and the caller has to handle the change in another way.
std::optional<Generator> Generator::lerp(const Generator& other, float factor) const {
  const float t = clamp_factor(factor);
  return std::visit(
      [&](const auto& a, const auto& b) -> std::optional<Generator> {
        using A = std::remove_cvref_t<decltype(a)>;
        using B = std::remove_cvref_t<decltype(b)>;
        // This has to be if constexpr: there is no blend overload for two different types, so a
        // plain if would not compile.
        if constexpr (std::is_same_v<A, B>) {
          return blend(a, b, t);
        } else {
          return std::nullopt;
        }
      },
      value, other.value);
}

std::optional<Procedural> Procedural::lerp(const Procedural& other, float factor) const {
  const float t = clamp_factor(factor);
  auto generator_blend = generator.lerp(other.generator, t);
  if (!generator_blend) return std::nullopt;
  Procedural out;
  out.generator = std::move(*generator_blend);
  if (auto* shapes = std::get_if<Generator::Shapes>(&out.generator.value)) {
    // The result keeps this seed, so the other one travels in toward with the factor. Equal seeds
    // need no transition.
    if (seed != other.seed) shapes->toward = std::pair(other.seed, t);
  }
  // The longer palette sets the length. Going from 2 colors to 4, the third and fourth are mixed
  // from the second color of the shorter one.
  const std::size_t n = std::max(colors.size(), other.colors.size());
  out.colors.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.colors.push_back(mix(palette_at(colors, i), palette_at(other.colors, i), t));
  out.base = mix(base, other.base, t);
  out.pace = mix(pace, other.pace, t);
  // Time is taken from the target at any factor, while the seed below stays with the source.
  out.time = other.time;
  out.seed = seed;
  return out;
}

void Procedural::write_fields(JsonWriter& w) const {
  w.field("generator", generator);
  w.field("time", time);
  w.field("pace", pace);
  w.field("base", base);
  w.field("colors", colors);
  w.field("seed", seed);
}

void Procedural::write_json(JsonWriter& w) const {
  w.begin_object();
  write_fields(w);
  w.end_object();
}

}  // namespace deck_model
