// Catalogue rows: every effect with its parameters in index order. The
// order of the parameters is the contract with the kernels.

#include "row_table.hpp"
#include "rows.hpp"

namespace deck_effects::rows {
namespace {

constexpr Line builtin_table[] = {
    effect("gaussian_blur", "Gaussian Blur", Category::Blur),
    length("sigma", 8, 0, 500),

    effect("hue_saturation", "Hue/Saturation", Category::Color),
    angle("hue", 0, -180, 180),
    number("saturation", 0, -100, 100),
    number("lightness", 0, -100, 100),
    toggle("colorize"),
    angle("colorizeHue", 0, 0, 360),
    number("colorizeSaturation", 25, 0, 100),
    number("colorizeLightness", 0, -100, 100),

    effect("glow", "Glow", Category::Light),
    number("threshold", 60, 0, 100),
    length("radius", 10, 0, 500),
    number("intensity", 1, 0, 10),
    toggle("basedOnAlpha"),

    effect("drop_shadow", "Drop Shadow", Category::ShadowStroke),
    length("offsetX", 0, -2000, 2000),
    length("offsetY", 8, -2000, 2000),
    length("blur", 16, 0, 500),
    channel("red", 0),
    channel("green", 0),
    channel("blue", 0),
    number("opacity", 0.5F, 0, 1),
    length("spread", 0, -500, 500),
};

constexpr Line blur_table[] = {
    effect("box_blur", "Box Blur", Category::Blur),
    length("radius", 8, 0, 250),

    effect("motion_blur", "Motion Blur", Category::Blur),
    angle("angle", 0, -180, 180),
    length("distance", 24, 0, 200),

    effect("zoom_blur", "Zoom Blur", Category::Blur),
    fraction("centerX", 0.5F, -1, 2),
    fraction("centerY", 0.5F, -1, 2),
    number("amount", 0.15F, 0, 1),

    effect("spin_blur", "Spin Blur", Category::Blur),
    fraction("centerX", 0.5F, -1, 2),
    fraction("centerY", 0.5F, -1, 2),
    angle("angle", 15, -90, 90),
    number("sampleCount", 0, 0, 41),

    effect("tilt_shift", "Tilt-Shift", Category::Blur),
    fraction("centerX", 0.5F, -1, 2),
    fraction("centerY", 0.5F, -1, 2),
    angle("angle", 0, -180, 180),
    fraction("focusWidth", 0.25F, 0, 2),
    fraction("falloff", 0.3F, 0, 2),
    length("blur", 16, 0, 200),

    effect("focus", "Focus", Category::Blur),
    fraction("centerX", 0.5F, -1, 2),
    fraction("centerY", 0.5F, -1, 2),
    fraction("radiusX", 0.3F, 0, 2),
    fraction("radiusY", 0.3F, 0, 2),
    number("falloff", 0.6F, 0, 4),
    length("blur", 16, 0, 200),

    effect("lens_blur", "Lens Blur", Category::Blur),
    length("radius", 8, 0, 64),
    number("highlights", 0.8F, 0, 2),

    effect("disc_blur", "Disc Blur", Category::Blur),
    length("radius", 8, 0, 64),

    effect("unsharp_mask", "Unsharp Mask", Category::Sharpen),
    length("radius", 2.5F, 0, 100),
    number("amount", 0.8F, 0, 4),

    effect("high_pass", "High Pass", Category::Sharpen),
    length("radius", 4, 0, 100),
    number("amount", 1, 0, 4),

    effect("bloom", "Bloom", Category::Light),
    length("radius", 10, 0, 200),
    number("intensity", 0.5F, 0, 2),

    effect("gloom", "Gloom", Category::Light),
    length("radius", 10, 0, 200),
    number("intensity", 0.5F, 0, 1),
};

constexpr std::string_view frequency_separation_outputMode_labels[] = {"low frequency", "detail",
                                                                       "recombined"};
constexpr Line restore_table[] = {
    effect("average", "Average", Category::Blur),

    effect("smart_blur", "Smart Blur", Category::Blur),
    length("radius", 6, 0, 24),
    number("threshold", 0.15F, 0, 1),
    number("sharpness", 0.4F, 0, 2),

    effect("surface_blur", "Surface Blur", Category::Blur),
    length("radius", 10, 0, 200),
    number("threshold", 0.2F, 0, 1),
    length("edgeSoftness", 1.5F, 0, 32),

    effect("sharpen", "Sharpen", Category::Sharpen),
    number("sharpness", 0.4F, 0, 2),
    length("radius", 1.69F, 0, 32),

    effect("frequency_separation", "Frequency Separation", Category::Sharpen),
    length("radius", 8, 0, 100),
    choice("outputMode", frequency_separation_outputMode_labels, 2),
    number("detailAmount", 1, 0, 4),

    effect("noise_reduction", "Noise Reduction", Category::Blur),
    number("noiseLevel", 0.02F, 0, 1),
    number("sharpness", 0.4F, 0, 2),

    effect("deband", "Deband", Category::Blur),
    number("intensity", 0, 0, 1),

    effect("comic", "Comic", Category::Stylize),

    effect("edge_work", "Edge Work", Category::Stylize),
    length("radius", 3, 0, 50),
};

constexpr std::string_view stroke_position_labels[] = {"outside", "center", "inside"};
constexpr std::string_view fill_style_labels[] = {"solid", "linear gradient", "radial gradient",
                                                  "pattern"};
constexpr Line shadow_table[] = {
    effect("inner_shadow", "Inner Shadow", Category::ShadowStroke),
    channel("red", 0),
    channel("green", 0),
    channel("blue", 0),
    length("offsetX", 0, -500, 500),
    length("offsetY", 6, -500, 500),
    length("blur", 12, 0, 200),
    number("opacity", 0.6F, 0, 1),
    length("spread", 0, 0, 250),

    effect("stroke", "Stroke", Category::ShadowStroke),
    channel("red", 1),
    channel("green", 1),
    channel("blue", 1),
    length("size", 4, 0, 64),
    choice("position", stroke_position_labels, 0),
    number("opacity", 1, 0, 1),
    toggle("dashEnabled"),
    length("dashLength", 12, 0.1F, 200),
    length("dashGap", 8, 0, 200),
    length("dashPhase", 0, -1000, 1000),
    choice("fillStyle", fill_style_labels, 0),
    number("colorAlpha", 1, 0, 1),
    channel("endRed", 0),
    channel("endGreen", 0),
    channel("endBlue", 0),
    number("endAlpha", 1, 0, 1),
    fraction("startX", 0, -1, 2),
    fraction("startY", 0.5F, -1, 2),
    fraction("endX", 1, -1, 2),
    fraction("endY", 0.5F, -1, 2),
    fraction("gradientRadius", 0.5F, 0.01F, 4),
    data("gradientStops"),
    image("fillImage"),
    number("patternScale", 1, 0.05F, 32),

    effect("outline_fire", "Outline Fire", Category::Stylize),
    number("amount", 1, 0, 2),
    number("time", 0, 0, 4096),
    toggle("flameOnly"),
};

constexpr Line color_table[] = {
    effect("invert", "Invert", Category::Color),
    number("amount", 1, 0, 1),

    effect("sepia", "Sepia", Category::Color),
    number("intensity", 1, 0, 1),

    effect("exposure", "Exposure", Category::Color),
    number("stops", 0.5F, -4, 4),

    effect("gamma", "Gamma", Category::Color),
    number("power", 0.8F, 0.2F, 3),

    effect("color_controls", "Brightness / Contrast", Category::Color),
    number("brightness", 0, -1, 1),
    number("contrast", 1.2F, 0, 3),
    number("saturation", 1.2F, 0, 3),

    effect("vibrance", "Vibrance", Category::Color),
    number("amount", 0.5F, -1, 1),

    effect("white_balance", "White Balance", Category::Color),
    number("temperature", 5000, 2000, 12000),
    number("tint", 0, -100, 100),

    effect("levels", "Levels", Category::Color),
    number("inputBlack", 0.05F, 0, 1),
    number("inputWhite", 0.95F, 0, 1),
    number("gamma", 1, 0.1F, 4),
    number("outputBlack", 0, 0, 1),
    number("outputWhite", 1, 0, 1),
    number("redInputBlack", 0, 0, 1),
    number("redInputWhite", 1, 0, 1),
    number("redGamma", 1, 0.1F, 4),
    number("redOutputBlack", 0, 0, 1),
    number("redOutputWhite", 1, 0, 1),
    number("greenInputBlack", 0, 0, 1),
    number("greenInputWhite", 1, 0, 1),
    number("greenGamma", 1, 0.1F, 4),
    number("greenOutputBlack", 0, 0, 1),
    number("greenOutputWhite", 1, 0, 1),
    number("blueInputBlack", 0, 0, 1),
    number("blueInputWhite", 1, 0, 1),
    number("blueGamma", 1, 0.1F, 4),
    number("blueOutputBlack", 0, 0, 1),
    number("blueOutputWhite", 1, 0, 1),

    effect("threshold", "Threshold", Category::Color),
    number("cutoff", 0.5F, 0, 1),
    number("softness", 0.02F, 0, 0.5F),
    toggle("perChannel"),
    toggle("respectsTransparency"),
    toggle("perceptualCutoff"),

    effect("black_white", "Black & White", Category::Color),
    number("redWeight", 0.2126F, 0, 1),
    number("greenWeight", 0.7152F, 0, 1),
    number("blueWeight", 0.0722F, 0, 1),
    channel("tintRed", 0.78F),
    channel("tintGreen", 0.56F),
    channel("tintBlue", 0.35F),
    number("tintStrength", 0, 0, 1),

    effect("duotone", "Duotone", Category::Color),
    channel("darkRed", 0.08F),
    channel("darkGreen", 0.1F),
    channel("darkBlue", 0.22F),
    channel("lightRed", 1),
    channel("lightGreen", 0.74F),
    channel("lightBlue", 0.22F),
    number("intensity", 1, 0, 1),

    effect("color_balance", "Color Balance", Category::Color),
    number("shadowsRed", 0, -1, 1),
    number("shadowsGreen", 0, -1, 1),
    number("shadowsBlue", 0.2F, -1, 1),
    number("midtonesRed", 0, -1, 1),
    number("midtonesGreen", 0, -1, 1),
    number("midtonesBlue", 0, -1, 1),
    number("highlightsRed", 0.2F, -1, 1),
    number("highlightsGreen", 0.1F, -1, 1),
    number("highlightsBlue", 0, -1, 1),

    effect("posterize", "Posterize", Category::Stylize),
    number("levels", 6, 2, 30),

    effect("solarize", "Solarize", Category::Stylize),
    number("threshold", 0.5F, 0, 1),
    number("softness", 0.04F, 0, 1),
    number("intensity", 1, 0, 1),

    effect("vignette", "Vignette", Category::Light),
    number("intensity", 0.8F, 0, 1),
    fraction("radius", 1, 0, 2),
    fraction("softness", 0.6F, 0, 2),

    effect("chroma_key", "Chroma Key", Category::Color),
    channel("keyRed", 0),
    channel("keyGreen", 1),
    channel("keyBlue", 0),
    number("tolerance", 0.3F, 0, 1),
    number("softness", 0.1F, 0, 1),

    effect("delta_keyer", "Delta Keyer", Category::Color),
    channel("keyRed", 0),
    channel("keyGreen", 1),
    channel("keyBlue", 0),
    number("balance", 0.5F, 0, 1),
    number("clipBlack", 0.01F, 0, 0.99F),
    number("clipWhite", 1, 0.01F, 1),
    number("despill", 1, 0, 1),
};

constexpr Line adjustments_table[] = {
    effect("basic", "Basic", Category::Color),
    number("exposure", 0, -8, 8),
    number("highlights", 0, -1, 1),
    number("shadows", 0, -1, 1),
    number("brightness", 0, -1, 1),
    number("contrast", 0, -1, 1),
    number("blackPoint", 0, 0, 1),
    number("texture", 0, 0, 2),
    number("clarity", 0, 0, 2),

    effect("selective_color", "Selective Color", Category::Color),
    number("redHue", 0, -1, 1),
    number("redSaturation", 0, -1, 1),
    number("redLuminance", 0, -1, 1),
    number("orangeHue", 0, -1, 1),
    number("orangeSaturation", 0, -1, 1),
    number("orangeLuminance", 0, -1, 1),
    number("yellowHue", 0, -1, 1),
    number("yellowSaturation", 0, -1, 1),
    number("yellowLuminance", 0, -1, 1),
    number("greenHue", 0, -1, 1),
    number("greenSaturation", 0, -1, 1),
    number("greenLuminance", 0, -1, 1),
    number("aquaHue", 0, -1, 1),
    number("aquaSaturation", 0, -1, 1),
    number("aquaLuminance", 0, -1, 1),
    number("blueHue", 0, -1, 1),
    number("blueSaturation", 0, -1, 1),
    number("blueLuminance", 0, -1, 1),
    number("purpleHue", 0, -1, 1),
    number("purpleSaturation", 0, -1, 1),
    number("purpleLuminance", 0, -1, 1),
    number("magentaHue", 0, -1, 1),
    number("magentaSaturation", 0, -1, 1),
    number("magentaLuminance", 0, -1, 1),

    effect("shadow_recovery", "Shadow Recovery", Category::Color),
    number("amount", 0, 0, 1),

    effect("highlight_recovery", "Highlight Recovery", Category::Color),
    number("amount", 0, 0, 1),

    effect("mask_to_alpha", "Mask to Alpha", Category::Color),

    effect("replace_color", "Replace Color", Category::Color),
    channel("sourceRed", 1),
    channel("sourceGreen", 0),
    channel("sourceBlue", 0),
    channel("targetRed", 1),
    channel("targetGreen", 0),
    channel("targetBlue", 0),
    number("tolerance", 0.2F, 0, 1),
    number("softness", 0.2F, 0, 1),
};

constexpr std::string_view gradient_map_stops_labels[] = {"2", "3", "4"};
constexpr Line grade_table[] = {
    effect("curves", "Curves", Category::Color),
    number("black", 0, 0, 1),
    number("shadows", 0.25F, 0, 1),
    number("midtones", 0.5F, 0, 1),
    number("highlights", 0.75F, 0, 1),
    number("white", 1, 0, 1),
    number("redShadows", 0.25F, 0, 1),
    number("redMidtones", 0.5F, 0, 1),
    number("redHighlights", 0.75F, 0, 1),
    number("greenShadows", 0.25F, 0, 1),
    number("greenMidtones", 0.5F, 0, 1),
    number("greenHighlights", 0.75F, 0, 1),
    number("blueShadows", 0.25F, 0, 1),
    number("blueMidtones", 0.5F, 0, 1),
    number("blueHighlights", 0.75F, 0, 1),
    data("controlPoints"),

    effect("gradient_map", "Gradient Map", Category::Color),
    choice("stops", gradient_map_stops_labels, 1),
    channel("stop1Red", 0.06F),
    channel("stop1Green", 0.04F),
    channel("stop1Blue", 0.16F),
    number("location1", 0, 0, 1),
    channel("stop2Red", 0.82F),
    channel("stop2Green", 0.18F),
    channel("stop2Blue", 0.26F),
    number("location2", 0.5F, 0, 1),
    channel("stop3Red", 1),
    channel("stop3Green", 0.85F),
    channel("stop3Blue", 0.36F),
    number("location3", 1, 0, 1),
    channel("stop4Red", 1),
    channel("stop4Green", 1),
    channel("stop4Blue", 1),
    number("location4", 1, 0, 1),
    number("intensity", 1, 0, 1),
    data("gradientStops"),

    effect("lut", "LUT", Category::Color),
    image("table"),
    number("intensity", 1, 0, 1),
};

}  // namespace

const std::span<const EffectInfo> builtin{Rows<builtin_table>::effects};
const std::span<const EffectInfo> blur{Rows<blur_table>::effects};
const std::span<const EffectInfo> restore{Rows<restore_table>::effects};
const std::span<const EffectInfo> shadow{Rows<shadow_table>::effects};
const std::span<const EffectInfo> color{Rows<color_table>::effects};
const std::span<const EffectInfo> adjustments{Rows<adjustments_table>::effects};
const std::span<const EffectInfo> grade{Rows<grade_table>::effects};

}  // namespace deck_effects::rows
