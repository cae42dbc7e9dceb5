// The effect catalogue: every visual effect a layer or slide can carry, as one
// static row with its id, display name, category and ordered parameters, and
// the family records that tie runs of rows to their kernels. Built once on
// first use and read-only afterwards, from any thread. This header holds no
// GPU types: the converter and the inspector read the catalogue without a
// device; the GPU half of each family lives in the deck_effects_gpu target.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace deck_effects {

enum class Category : std::uint8_t {
  Blur,
  Sharpen,
  Light,
  ShadowStroke,
  Color,
  Distort,
  TileMirror,
  Stylize,
  Halftone,
  Generate,
  Reveal,
};

// "Blur", "Sharpen", "Light", "Shadow & Stroke", "Color", "Distort",
// "Tile & Mirror", "Stylize", "Halftone", "Generate", "Reveal".
std::string_view label(Category category);

// The kind of one parameter; choices carry their labels, texts their default.
struct ParamKind {
  enum Tag : std::uint8_t { Number, Toggle, Angle, Fraction, ColorChannel, Choice, Image, Text, Data };

  Tag tag = Number;
  std::span<const std::string_view> choices{};
  std::string_view default_text{};

  static constexpr ParamKind of(Tag tag) { return ParamKind{tag, {}, {}}; }
  static constexpr ParamKind choice(std::span<const std::string_view> labels) { return ParamKind{Choice, labels, {}}; }
  static constexpr ParamKind text(std::string_view fallback) { return ParamKind{Text, {}, fallback}; }
};

struct ParamSpec {
  ParamKind kind{};
  std::string_view name{};  // camelCase key of authored values
  float default_value = 0;  // min <= default_value <= max
  float min = 0;
  float max = 0;
  bool length = false;  // in layer units ("pt"); kernels multiply by the density

  // For the red channel of a colour: the key without "Red" or "red", or
  // "color" when nothing remains. None for every other spec.
  std::optional<std::string_view> color_key() const;
};

struct EffectInfo {
  std::string_view id{};    // snake_case, unique
  std::string_view name{};  // display name
  std::span<const ParamSpec> params{};
  Category category = Category::Blur;
  bool desktop_only = false;  // drawn only where the CPU read-back path exists
};

struct Params;
namespace cpu {
struct Image;
}
namespace gpu {
struct EffectCtx;
}

// One WGSL module of a family; each entry point becomes one compute kernel.
struct ShaderModuleSpec {
  std::string_view label{};
  std::string_view source{};
  std::span<const std::string_view> entry_points{};
};

using LayerSize = std::array<float, 2>;
using PaddingOp = float (*)(const Params& params, LayerSize size);
using CpuOp = cpu::Image (*)(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                             std::span<const std::optional<cpu::Image>> images);

// The static record of one effect family. Its GPU operation is attached by
// the GPU target (deck_effects::gpu::family_gpu), so this record stays free
// of GPU types.
struct Family {
  std::string_view name{};
  std::span<const EffectInfo> effects{};
  std::span<const ShaderModuleSpec> modules{};
  PaddingOp padding = nullptr;
  CpuOp cpu = nullptr;
};

// All 110 rows: the four built-ins, then each family's run in family order.
std::span<const EffectInfo> registry();
// The 14 families in catalogue order.
std::span<const Family* const> families();

// The first row whose id equals `id` byte for byte.
const EffectInfo* find(std::string_view id);
// The family whose rows hold `id`; none for the built-ins and unknown ids.
const Family* family(std::string_view id);

// The row's image specs, in spec order: the list image inputs are indexed by.
std::vector<const ParamSpec*> image_params(const EffectInfo& info);

}  // namespace deck_effects
