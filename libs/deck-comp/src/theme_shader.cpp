// Linking theme programs against the compositor's templates: the size cap
// and the check that the theme declares no entry points or resources of its
// own run on the parsed declarations, before the module is validated.
#include "deck_comp/theme_shader.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "deck_comp/compositor.hpp"
#include "theme_link.hpp"

namespace deck_comp::theme_shader {

namespace {

// Placed after the quad module, which has to supply VsOut, q and shader_blended. Colours arrive
// premultiplied and are divided by alpha, with 1e-6 as the floor so that a zero alpha does not
// divide by zero. The theme's answer is straight colour and is premultiplied again here: (1, 0.5,
// 0, 0.5) with q.params.y at 0.5 gives a = 0.25, so (0.25, 0.125, 0, 0.25) goes to shader_blended.
constexpr std::string_view paint_part = R"wgsl(
// Theme paint: the theme's `paint` colours the quad from straight colours.
struct ThemeInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  time: f32,
  seed: f32,
  base: vec4<f32>,
  colors: array<vec4<f32>, 6>,
  params: vec4<f32>,
}

fn theme_straight(c: vec4<f32>) -> vec4<f32> {
  return vec4<f32>(c.rgb / max(c.a, 1e-6), c.a);
}

@fragment
fn fs_theme(in: VsOut) -> @location(0) vec4<f32> {
  var input: ThemeInput;
  input.uv = in.uv;
  input.size = q.rect.zw - q.rect.xy;
  input.time = q.params.z;
  input.seed = q.params.w;
  input.base = theme_straight(q.color);
  for (var i = 0u; i < 6u; i = i + 1u) {
    input.colors[i] = theme_straight(q.stop_col[i]);
  }
  input.params = q.extra;
  let painted = paint(input);
  let a = clamp(painted.a, 0.0, 1.0) * q.params.y;
  let c = vec4<f32>(max(painted.rgb, vec3<f32>(0.0, 0.0, 0.0)) * a, a);
  return shader_blended(c, in.pos);
}
)wgsl";

// The frame comes in q.color as layer pixels, and q.extra.x holds the density that theme_filter
// writes after making the quad. For a 200x100 texture, a frame of (20, 10, 180, 90) and density 2,
// the theme sees size (80, 40) and frame (0.1, 0.1, 0.9, 0.9). The result is returned unclamped,
// so the theme must keep it premultiplied.
constexpr std::string_view filter_part = R"wgsl(
// Theme filter: the theme's `apply_effect` gives the premultiplied colour of
// each texel of the filtered layer.
struct EffectInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  frame: vec4<f32>,
  texel: vec2<f32>,
}

fn sample_layer(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex, samp, uv, 0.0);
}

@fragment
fn fs_theme_filter(in: VsOut) -> @location(0) vec4<f32> {
  let texel = vec2<f32>(1.0, 1.0) / vec2<f32>(textureDimensions(tex, 0));
  var input: EffectInput;
  input.uv = in.uv;
  input.size = (q.color.zw - q.color.xy) / q.extra.x;
  input.frame = q.color * vec4<f32>(texel, texel);
  input.texel = texel;
  return apply_effect(input);
}
)wgsl";

// The uniform fields read here are the ones State::transition_draw packs, so both sides must
// change together. The theme's function runs just for q.params.w strictly between 0 and 1; the
// eased progress in q.params.z is passed on unclamped. All three paths multiply by q.params.y, so
// the group's opacity holds at rest too.
constexpr std::string_view transition_part = R"wgsl(
// Theme transition: the theme's `transition` blends the outgoing slide
// (tex_a) into the incoming one (tex_b); at rest the slides show as they are.
@group(1) @binding(0) var tex_a: texture_2d<f32>;
@group(1) @binding(1) var tex_b: texture_2d<f32>;
@group(1) @binding(2) var samp: sampler;

struct TransitionInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  direction: vec2<f32>,
  progress: f32,
  linear: f32,
  time: f32,
  open: bool,
}

fn outgoing(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_a, samp, uv, 0.0);
}

fn incoming(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_b, samp, uv, 0.0);
}

@fragment
fn fs_theme_transition(in: VsOut) -> @location(0) vec4<f32> {
  if (q.params.w <= 0.0) {
    return outgoing(in.uv) * q.params.y;
  }
  if (q.params.w >= 1.0) {
    return incoming(in.uv) * q.params.y;
  }
  var input: TransitionInput;
  input.uv = in.uv;
  input.size = q.color.xy;
  input.direction = q.grad.xy;
  input.progress = q.params.z;
  input.linear = q.params.w;
  input.time = q.color.w;
  input.open = q.grad.z > 0.0;
  return transition(input) * q.params.y;
}
)wgsl";

// The included file has to expand to a string literal, as it is the whole initializer.
constexpr std::string_view vertex_source =
#include "quad_vertex.wgsl.inc"
    ;

// Built on the first call and kept until the program exits, so views of the text stay valid
// between calls.
const std::string& template_text(Kind kind) {
  // Indexed by the value of Kind, so the order must stay paint, transition, filter. The two arrays
  // below that are indexed by kind rely on the same three values.
  static const std::array<std::string, 3> texts{
      std::string(compositor::quad_wgsl()) + std::string(paint_part),
      std::string(vertex_source) + std::string(transition_part),
      std::string(compositor::quad_wgsl()) + std::string(filter_part),
  };
  return texts[static_cast<std::size_t>(kind)];
}

// Holds failures as well as linked programs, so a bad program is not parsed again on each request.
// The transparent comparator lets a string_view be looked up without building a string first.
struct Cache {
  std::mutex mutex;
  std::map<std::string, std::expected<std::shared_ptr<const detail::Linked>, std::string>,
           std::less<>>
      entries;
};

Cache& cache_of(Kind kind) {
  // One cache per kind, since the same theme text links to a different module, or a different
  // error, under another template.
  static std::array<Cache, 3> caches;
  return caches[static_cast<std::size_t>(kind)];
}

constexpr std::string_view resources_message =
    "theme shaders can define functions and constants; compositor entry points and resources are "
    "built in";

// Does the uncached work for `linked`: joins, parses, compares declarations, then validates. Each
// failure comes back as text that can be shown as it is.
std::expected<std::shared_ptr<const detail::Linked>, std::string> link(Kind kind,
                                                                       std::string_view program) {
  // The cap counts the theme's own bytes without the template; a program of exactly
  // max_program_bytes passes.
  if (program.size() > max_program_bytes) return std::unexpected("the theme shader exceeds 64 KiB");
  std::string source;
  source.reserve(program.size() + 1 + template_text(kind).size());
  // With the program first, a position in the theme's text is the same in the joined source. The
  // newline keeps a trailing line comment in the theme from swallowing the template's first line.
  source.append(program).append("\n").append(template_text(kind));
  auto parsed = wgsl::parse(std::move(source));
  if (!parsed) return std::unexpected(parsed.error().rendered);
  // The template alone gives the entry points and resources the theme may
  // not add to.
  static const std::array<wgsl::Reflection, 3> expected_declarations = [] {
    std::array<wgsl::Reflection, 3> out;
    for (const Kind k : {Kind::Paint, Kind::Transition, Kind::Filter}) {
      // The template parses on its own: it only calls the theme's function.
      if (auto own = wgsl::parse(template_text(k)))
        out[static_cast<std::size_t>(k)] = own->declarations();
    }
    return out;
  }();
  const auto& own = expected_declarations[static_cast<std::size_t>(kind)];
  const auto& got = parsed->declarations();
  // Sorted so that two lists compare equal whatever order the declarations come in, and so that
  // the binary search below is valid.
  const auto names = [](const auto& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.name);
    std::ranges::sort(out);
    return out;
  };
  const auto allowed = names(own.globals);
  const bool globals_ok = std::ranges::all_of(got.globals, [&](const wgsl::GlobalVariable& g) {
    return std::ranges::binary_search(allowed, g.name);
  });
  // Entry points must match the template's exactly, and overrides are refused outright. The name
  // test alone would pass a second global under an allowed name; comparing the counts catches
  // that.
  if (names(got.entry_points) != names(own.entry_points) || !got.overrides.empty() || !globals_ok ||
      got.globals.size() != own.globals.size())
    return std::unexpected(std::string(resources_message));
  // Runs after the declaration check, so a theme with its own resources gets the short message
  // instead of the validator's text.
  auto validated = parsed->validate();
  if (!validated) return std::unexpected(validated.error().rendered);
  auto linked = std::make_shared<detail::Linked>();
  // Copied before the next line moves the validated module away.
  linked->source = validated->source();
  linked->program = std::make_shared<const wgsl::Program>(std::move(*validated));
  return linked;
}

}  // namespace

// Serves as the GPU object label and as the name in theme_draw's error messages.
std::string_view label(Kind kind) {
  switch (kind) {
    case Kind::Paint:
      return "deck-comp theme paint";
    case Kind::Transition:
      return "deck-comp theme transition";
    case Kind::Filter:
      return "deck-comp theme filter";
  }
  // Reached just for a value outside the enumerators; without it the function would end with no
  // return value.
  return "deck-comp theme paint";
}

// These names must match the @fragment functions in the template parts above, because
// fragment_spirv picks the entry by name.
std::string_view entry_point(Kind kind) {
  switch (kind) {
    case Kind::Paint:
      return "fs_theme";
    case Kind::Transition:
      return "fs_theme_transition";
    case Kind::Filter:
      return "fs_theme_filter";
  }
  return "fs_theme";
}

std::string_view template_source(Kind kind) { return template_text(kind); }

namespace detail {

// The lock is held while linking, so threads asking for the same new program link it once, and
// other requests of that kind wait meanwhile.
std::expected<std::shared_ptr<const Linked>, std::string> linked(Kind kind,
                                                                 std::string_view program) {
  Cache& cache = cache_of(kind);
  const std::lock_guard lock(cache.mutex);
  if (const auto found = cache.entries.find(program); found != cache.entries.end())
    return found->second;
  // A new program that finds 128 entries empties the cache and becomes its sole entry. Modules
  // already handed out live on through their shared pointers.
  if (cache.entries.size() > 127) cache.entries.clear();
  auto result = link(kind, program);
  cache.entries.emplace(std::string(program), result);
  return result;
}

// Compiles on each call, as just the linked module is cached; theme_pipeline keeps the shader
// module it makes from the words.
std::expected<std::vector<std::uint32_t>, std::string> fragment_spirv(const Linked& linked,
                                                                      Kind kind) {
  // The GPU layer keeps WebGPU's clip space, as for the quad module.
  wgsl::GlslOptions options;
  options.flip_vertex_y = false;
  return linked.program->spirv(entry_point(kind), options);
}

}  // namespace detail

// Gives a copy of the linked source, so the caller does not depend on the cache entry.
std::expected<std::string, std::string> cached(Kind kind, std::string_view program) {
  auto result = detail::linked(kind, program);
  if (!result) return std::unexpected(result.error());
  return (*result)->source;
}

std::expected<std::string, std::string> linked_source(std::string_view program) {
  return cached(Kind::Paint, program);
}

std::expected<std::string, std::string> linked_filter(std::string_view program) {
  return cached(Kind::Filter, program);
}

std::expected<std::string, std::string> linked_transition(std::string_view program) {
  return cached(Kind::Transition, program);
}

// The result is inverted against the functions above: nullopt means the program links as a paint,
// and a string is the error. A program written for another kind fails here unless it also defines
// `paint`.
std::optional<std::string> validate_theme_shader(std::string_view program) {
  auto result = cached(Kind::Paint, program);
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace deck_comp::theme_shader
