// Theme programs inside a compositor: each linked program is compiled into
// a module once, and its pipelines are built per target format and blend.
// A program that fails says so once on standard error and is not tried
// again until the cache of its kind is emptied.
#include <cstdio>

#include "state.hpp"
#include "theme_link.hpp"

namespace deck_comp::compositor {

using deck_effects::gpu::EffectCtx;
using deck_effects::gpu::PoolTex;

namespace {

// "Could not load {label} shader: {message}" or "Could not build {label}
// pipeline: {message}".
void say(bool load, theme_shader::Kind kind, std::string_view message) {
  const auto label = theme_shader::label(kind);
  std::fprintf(stderr, "Could not %s %.*s %s: %.*s\n", load ? "load" : "build",
               static_cast<int>(label.size()), label.data(), load ? "shader" : "pipeline",
               static_cast<int>(message.size()), message.data());
}

}  // namespace

std::optional<gpu::RenderPipeline> Compositor::State::theme_pipeline(const std::string& program,
                                                                     gpu::TextureFormat format,
                                                                     BlendVariant variant,
                                                                     theme_shader::Kind kind) {
  auto& shaders = theme_shaders[static_cast<std::size_t>(kind)];
  auto found = shaders.find(program);
  if (found == shaders.end()) {
    std::optional<ThemeShader> made;
    auto linked = theme_shader::detail::linked(kind, program);
    if (!linked) {
      say(true, kind, linked.error());
    } else if (auto words = theme_shader::detail::fragment_spirv(**linked, kind); !words) {
      say(true, kind, words.error());
    } else if (
        auto module = captured(
            device,
            [&] {
              return device.create_shader_module({std::string(theme_shader::label(kind)), *words});
            });
        !module) {
      say(true, kind, module.error());
    } else {
      made = ThemeShader{*module, {}};
    }
    found = shaders.emplace(program, std::move(made)).first;
  }
  if (!found->second) return std::nullopt;
  // Shader-side blends and the backdrop filter write the result as it is.
  if (variant == BlendVariant::ShaderBlend || variant == BlendVariant::BackdropFilter)
    variant = BlendVariant::Replace;
  ThemeShader& shader = *found->second;
  const auto key = std::pair{format, variant};
  if (const auto pipe = shader.pipelines.find(key); pipe != shader.pipelines.end())
    return pipe->second;
  const bool transition = kind == theme_shader::Kind::Transition;
  gpu::RenderPipelineDescriptor d;
  d.label = std::string(theme_shader::label(kind));
  d.layout = transition ? transition_layout : pipeline_layout;
  // The template's vertex stage is the compositor's own, word for word.
  d.vertex = {transition ? transition_vertex : vertex_module, "main", {}};
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.primitive.cull_mode = gpu::CullMode::None;
  d.fragment = gpu::FragmentState{
      shader.module, "main", {{format, blend_state(variant), gpu::ColorWrite::All}}};
  auto made = captured(device, [&] { return device.create_render_pipeline(d); });
  if (!made) {
    say(false, kind, made.error());
    found->second.reset();
    return std::nullopt;
  }
  shader.pipelines.emplace(key, *made);
  return *made;
}

PoolTex Compositor::State::theme_filter(const deck_model::SharedText& program, const EffectCtx& ctx,
                                        PoolTex input) {
  if (encoder == nullptr) return input;
  if (!theme_pipeline(program.str(), deck_effects::gpu::work_format, BlendVariant::Replace,
                      theme_shader::Kind::Filter))
    return input;
  auto work = pool.acquire(device, input.width, input.height);
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    return input;
  }
  const float w = static_cast<float>(input.width);
  const float h = static_cast<float>(input.height);
  const auto& f = ctx.rect;
  std::vector<Draw> draws;
  draws.push_back(
      {quad_px(Affine2{}, {0, 0, w, h}, {0, 0, 1, 1}, 2, {f[0], f[1], f[2], f[3]}, 1.0F),
       input.view,
       false,
       BlendVariant::Replace,
       0,
       std::nullopt,
       {}});
  uniforms[draws[0].slot].extra[0] = ctx.density;
  draws[0].program = program;
  draws[0].program_kind = theme_shader::Kind::Filter;
  draws[0].owned.push_back(std::move(input));
  const Target target{work->view, deck_effects::gpu::work_format, work->width, work->height};
  if (auto done = render_pass(*encoder, target, draws, gpu::Color{}); !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    // A pass that did not run leaves the input with the draw: it stays the
    // result.
    if (!draws[0].owned.empty()) {
      pool.release(std::move(*work));
      return std::move(draws[0].owned.front());
    }
  }
  return std::move(*work);
}

bool Compositor::prepare_theme_pipeline(const gpu::Device& device, const std::string& program,
                                        gpu::TextureFormat format, BlendVariant variant,
                                        std::uint8_t index, theme_shader::Kind kind) {
  (void)device;  // every GPU object comes from the compositor's own device
  (void)index;   // shader-side blends share one pipeline
  return state_->theme_pipeline(program, format, variant, kind).has_value();
}

}  // namespace deck_comp::compositor
