// Painting in the render world. Extraction turns every drawn node, in stack
// order, into instances of the "ui node" module (shadows, background, image,
// border, outline) per camera; preparation groups them into batches that
// share a texture and a kind of shape; drawing uploads them and renders each
// camera's batches into its target, cameras on one target in ascending
// order, the first clearing it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "window/window.hpp"

namespace ui::detail {
class GlyphAtlas;
}

namespace ui::detail {

std::span<const std::uint32_t> ui_vs_spirv();
std::span<const std::uint32_t> ui_fs_fill_spirv();
std::span<const std::uint32_t> ui_fs_ring_spirv();
std::span<const std::uint32_t> ui_fs_shadow_spirv();
std::span<const std::uint32_t> ui_fs_image_spirv();
std::span<const std::uint32_t> ui_fs_image_srgb_spirv();
std::span<const std::uint32_t> ui_fs_gradient_spirv();

// The module's fragment entry points, a pipeline each: which one paints an
// instance follows from its kind (and, for an image, whether its texture
// is sRGB).
enum class Paint : std::uint8_t { Fill, Ring, Shadow, Image, ImageSrgb, Gradient };
inline constexpr std::size_t kPaints = static_cast<std::size_t>(Paint::Gradient) + 1;

// One shape; the layout of the module's vertex attributes, 9 x vec4.
struct Instance {
  float affine[4];       // a, b, c, d of the node's transform
  float offset_half[4];  // translation, half size of the shape
  float radii[4];        // top left, top right, bottom right, bottom left
  float widths[4];       // ring widths: left, top, right, bottom
  float color[4];        // sRGB, straight alpha
  float params[4];       // kind, side (or image is sRGB), shadow sigma, transform scale
  float clip[4];         // target-space clip bounds
  float extra[4];        // image uv rectangle, or the shadow's own box (centre, half size)
  float extra_radii[4];  // the shadow's own box radii
};
static_assert(sizeof(Instance) == 144);

// A node drawn by a material: its name and uniform.
struct MaterialDraw {
  std::string name;
  std::array<float, 4> uniform{};
};

struct View {
  ecs::Entity camera{};
  std::int32_t order = 0;
  window::ClearColorConfig clear{};
  window::CameraTargetInfo target{};
  std::vector<Instance> instances;
  std::vector<gpu::Texture> textures;  // per instance; empty handles for shapes
  std::vector<std::int32_t> materials;  // per instance: index into `material_draws`, or -1
  std::vector<MaterialDraw> material_draws;
  // Some node lays out on this camera, shown or not. A camera no node uses
  // that renders into a texture gets no pass: the texture belongs to
  // whatever else draws into it (a 3D camera rendering into a texture the
  // interface shows), and a clear here would wipe that picture.
  bool has_nodes = false;
};

struct Batch {
  gpu::Texture texture{};  // empty: the white placeholder
  std::uint32_t first = 0, count = 0;
  std::int32_t material = -1;  // a material node's draw, alone in its batch
  Paint paint = Paint::Fill;
};

struct ExtractedUi {
  static constexpr const char* ecs_type_name = "ui::ExtractedUi";
  std::vector<View> views;
  std::vector<std::vector<Batch>> batches;  // per view, after prepare
  // The materials' fragment shaders, copied from the main world.
  std::map<std::string, std::shared_ptr<const std::vector<std::uint32_t>>, std::less<>> material_shaders;
};

// Reads the main world (after PostUpdate) into `out`; text is drawn only
// with an atlas to rasterise its glyphs into.
void extract(ecs::World& main, ExtractedUi& out, GlyphAtlas* atlas = nullptr);
// Groups each view's instances into batches.
void prepare(ExtractedUi& ui);

void add_render(ecs::App& app);

}  // namespace ui::detail
