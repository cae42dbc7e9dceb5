// Catalogue rows: every effect with its parameters in index order. The
// order of the parameters is the contract with the kernels.

#include "rows.hpp"

namespace deck_effects::rows {
namespace {

using K = ParamKind;

constexpr ParamSpec gaussian_blur_params[] = {
    {K::of(K::Number), "sigma", 8.0F, 0.0F, 500.0F, true},
};
constexpr ParamSpec hue_saturation_params[] = {
    {K::of(K::Angle), "hue", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "saturation", 0.0F, -100.0F, 100.0F, false},
    {K::of(K::Number), "lightness", 0.0F, -100.0F, 100.0F, false},
    {K::of(K::Toggle), "colorize", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "colorizeHue", 0.0F, 0.0F, 360.0F, false},
    {K::of(K::Number), "colorizeSaturation", 25.0F, 0.0F, 100.0F, false},
    {K::of(K::Number), "colorizeLightness", 0.0F, -100.0F, 100.0F, false},
};
constexpr ParamSpec glow_params[] = {
    {K::of(K::Number), "threshold", 60.0F, 0.0F, 100.0F, false},
    {K::of(K::Number), "radius", 10.0F, 0.0F, 500.0F, true},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 10.0F, false},
    {K::of(K::Toggle), "basedOnAlpha", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec drop_shadow_params[] = {
    {K::of(K::Number), "offsetX", 0.0F, -2000.0F, 2000.0F, true},
    {K::of(K::Number), "offsetY", 8.0F, -2000.0F, 2000.0F, true},
    {K::of(K::Number), "blur", 16.0F, 0.0F, 500.0F, true},
    {K::of(K::ColorChannel), "red", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "green", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "opacity", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "spread", 0.0F, -500.0F, 500.0F, true},
};
constexpr EffectInfo builtin_rows[] = {
    {"gaussian_blur", "Gaussian Blur", gaussian_blur_params, Category::Blur, false},
    {"hue_saturation", "Hue/Saturation", hue_saturation_params, Category::Color, false},
    {"glow", "Glow", glow_params, Category::Light, false},
    {"drop_shadow", "Drop Shadow", drop_shadow_params, Category::ShadowStroke, false},
};

constexpr ParamSpec box_blur_params[] = {
    {K::of(K::Number), "radius", 8.0F, 0.0F, 250.0F, true},
};
constexpr ParamSpec motion_blur_params[] = {
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "distance", 24.0F, 0.0F, 200.0F, true},
};
constexpr ParamSpec zoom_blur_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Number), "amount", 0.15F, 0.0F, 1.0F, false},
};
constexpr ParamSpec spin_blur_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Angle), "angle", 15.0F, -90.0F, 90.0F, false},
    {K::of(K::Number), "sampleCount", 0.0F, 0.0F, 41.0F, false},
};
constexpr ParamSpec tilt_shift_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "focusWidth", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "falloff", 0.3F, 0.0F, 2.0F, false},
    {K::of(K::Number), "blur", 16.0F, 0.0F, 200.0F, true},
};
constexpr ParamSpec focus_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radiusX", 0.3F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "radiusY", 0.3F, 0.0F, 2.0F, false},
    {K::of(K::Number), "falloff", 0.6F, 0.0F, 4.0F, false},
    {K::of(K::Number), "blur", 16.0F, 0.0F, 200.0F, true},
};
constexpr ParamSpec lens_blur_params[] = {
    {K::of(K::Number), "radius", 8.0F, 0.0F, 64.0F, true},
    {K::of(K::Number), "highlights", 0.8F, 0.0F, 2.0F, false},
};
constexpr ParamSpec disc_blur_params[] = {
    {K::of(K::Number), "radius", 8.0F, 0.0F, 64.0F, true},
};
constexpr ParamSpec unsharp_mask_params[] = {
    {K::of(K::Number), "radius", 2.5F, 0.0F, 100.0F, true},
    {K::of(K::Number), "amount", 0.8F, 0.0F, 4.0F, false},
};
constexpr ParamSpec high_pass_params[] = {
    {K::of(K::Number), "radius", 4.0F, 0.0F, 100.0F, true},
    {K::of(K::Number), "amount", 1.0F, 0.0F, 4.0F, false},
};
constexpr ParamSpec bloom_params[] = {
    {K::of(K::Number), "radius", 10.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "intensity", 0.5F, 0.0F, 2.0F, false},
};
constexpr ParamSpec gloom_params[] = {
    {K::of(K::Number), "radius", 10.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "intensity", 0.5F, 0.0F, 1.0F, false},
};
constexpr EffectInfo blur_rows[] = {
    {"box_blur", "Box Blur", box_blur_params, Category::Blur, false},
    {"motion_blur", "Motion Blur", motion_blur_params, Category::Blur, false},
    {"zoom_blur", "Zoom Blur", zoom_blur_params, Category::Blur, false},
    {"spin_blur", "Spin Blur", spin_blur_params, Category::Blur, false},
    {"tilt_shift", "Tilt-Shift", tilt_shift_params, Category::Blur, false},
    {"focus", "Focus", focus_params, Category::Blur, false},
    {"lens_blur", "Lens Blur", lens_blur_params, Category::Blur, false},
    {"disc_blur", "Disc Blur", disc_blur_params, Category::Blur, false},
    {"unsharp_mask", "Unsharp Mask", unsharp_mask_params, Category::Sharpen, false},
    {"high_pass", "High Pass", high_pass_params, Category::Sharpen, false},
    {"bloom", "Bloom", bloom_params, Category::Light, false},
    {"gloom", "Gloom", gloom_params, Category::Light, false},
};

constexpr ParamSpec smart_blur_params[] = {
    {K::of(K::Number), "radius", 6.0F, 0.0F, 24.0F, true},
    {K::of(K::Number), "threshold", 0.15F, 0.0F, 1.0F, false},
    {K::of(K::Number), "sharpness", 0.4F, 0.0F, 2.0F, false},
};
constexpr ParamSpec surface_blur_params[] = {
    {K::of(K::Number), "radius", 10.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "threshold", 0.2F, 0.0F, 1.0F, false},
    {K::of(K::Number), "edgeSoftness", 1.5F, 0.0F, 32.0F, true},
};
constexpr ParamSpec sharpen_params[] = {
    {K::of(K::Number), "sharpness", 0.4F, 0.0F, 2.0F, false},
    {K::of(K::Number), "radius", 1.69F, 0.0F, 32.0F, true},
};
constexpr std::string_view frequency_separation_outputMode_labels[] = {"low frequency", "detail", "recombined"};
constexpr ParamSpec frequency_separation_params[] = {
    {K::of(K::Number), "radius", 8.0F, 0.0F, 100.0F, true},
    {K::choice(frequency_separation_outputMode_labels), "outputMode", 2.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "detailAmount", 1.0F, 0.0F, 4.0F, false},
};
constexpr ParamSpec noise_reduction_params[] = {
    {K::of(K::Number), "noiseLevel", 0.02F, 0.0F, 1.0F, false},
    {K::of(K::Number), "sharpness", 0.4F, 0.0F, 2.0F, false},
};
constexpr ParamSpec deband_params[] = {
    {K::of(K::Number), "intensity", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec edge_work_params[] = {
    {K::of(K::Number), "radius", 3.0F, 0.0F, 50.0F, true},
};
constexpr EffectInfo restore_rows[] = {
    {"average", "Average", {}, Category::Blur, false},
    {"smart_blur", "Smart Blur", smart_blur_params, Category::Blur, false},
    {"surface_blur", "Surface Blur", surface_blur_params, Category::Blur, false},
    {"sharpen", "Sharpen", sharpen_params, Category::Sharpen, false},
    {"frequency_separation", "Frequency Separation", frequency_separation_params, Category::Sharpen, false},
    {"noise_reduction", "Noise Reduction", noise_reduction_params, Category::Blur, false},
    {"deband", "Deband", deband_params, Category::Blur, false},
    {"comic", "Comic", {}, Category::Stylize, false},
    {"edge_work", "Edge Work", edge_work_params, Category::Stylize, false},
};

constexpr ParamSpec inner_shadow_params[] = {
    {K::of(K::ColorChannel), "red", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "green", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "offsetX", 0.0F, -500.0F, 500.0F, true},
    {K::of(K::Number), "offsetY", 6.0F, -500.0F, 500.0F, true},
    {K::of(K::Number), "blur", 12.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "opacity", 0.6F, 0.0F, 1.0F, false},
    {K::of(K::Number), "spread", 0.0F, 0.0F, 250.0F, true},
};
constexpr std::string_view stroke_position_labels[] = {"outside", "center", "inside"};
constexpr std::string_view stroke_fillStyle_labels[] = {"solid", "linear gradient", "radial gradient", "pattern"};
constexpr ParamSpec stroke_params[] = {
    {K::of(K::ColorChannel), "red", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "green", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "size", 4.0F, 0.0F, 64.0F, true},
    {K::choice(stroke_position_labels), "position", 0.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "opacity", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "dashEnabled", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "dashLength", 12.0F, 0.1F, 200.0F, true},
    {K::of(K::Number), "dashGap", 8.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "dashPhase", 0.0F, -1000.0F, 1000.0F, true},
    {K::choice(stroke_fillStyle_labels), "fillStyle", 0.0F, 0.0F, 3.0F, false},
    {K::of(K::Number), "colorAlpha", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "endAlpha", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "startX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "startY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "endX", 1.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "endY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "gradientRadius", 0.5F, 0.01F, 4.0F, false},
    {K::of(K::Data), "gradientStops", 0.0F, 0.0F, 0.0F, false},
    {K::of(K::Image), "fillImage", 0.0F, 0.0F, 0.0F, false},
    {K::of(K::Number), "patternScale", 1.0F, 0.05F, 32.0F, false},
};
constexpr ParamSpec outline_fire_params[] = {
    {K::of(K::Number), "amount", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "time", 0.0F, 0.0F, 4096.0F, false},
    {K::of(K::Toggle), "flameOnly", 0.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo shadow_rows[] = {
    {"inner_shadow", "Inner Shadow", inner_shadow_params, Category::ShadowStroke, false},
    {"stroke", "Stroke", stroke_params, Category::ShadowStroke, false},
    {"outline_fire", "Outline Fire", outline_fire_params, Category::Stylize, false},
};

constexpr ParamSpec invert_params[] = {
    {K::of(K::Number), "amount", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec sepia_params[] = {
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec exposure_params[] = {
    {K::of(K::Number), "stops", 0.5F, -4.0F, 4.0F, false},
};
constexpr ParamSpec gamma_params[] = {
    {K::of(K::Number), "power", 0.8F, 0.2F, 3.0F, false},
};
constexpr ParamSpec color_controls_params[] = {
    {K::of(K::Number), "brightness", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "contrast", 1.2F, 0.0F, 3.0F, false},
    {K::of(K::Number), "saturation", 1.2F, 0.0F, 3.0F, false},
};
constexpr ParamSpec vibrance_params[] = {
    {K::of(K::Number), "amount", 0.5F, -1.0F, 1.0F, false},
};
constexpr ParamSpec white_balance_params[] = {
    {K::of(K::Number), "temperature", 5000.0F, 2000.0F, 12000.0F, false},
    {K::of(K::Number), "tint", 0.0F, -100.0F, 100.0F, false},
};
constexpr ParamSpec levels_params[] = {
    {K::of(K::Number), "inputBlack", 0.05F, 0.0F, 1.0F, false},
    {K::of(K::Number), "inputWhite", 0.95F, 0.0F, 1.0F, false},
    {K::of(K::Number), "gamma", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Number), "outputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "outputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redInputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redInputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redGamma", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Number), "redOutputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redOutputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenInputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenInputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenGamma", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Number), "greenOutputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenOutputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueInputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueInputWhite", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueGamma", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Number), "blueOutputBlack", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueOutputWhite", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec threshold_params[] = {
    {K::of(K::Number), "cutoff", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "softness", 0.02F, 0.0F, 0.5F, false},
    {K::of(K::Toggle), "perChannel", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "respectsTransparency", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "perceptualCutoff", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec black_white_params[] = {
    {K::of(K::Number), "redWeight", 0.2126F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenWeight", 0.7152F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueWeight", 0.0722F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintRed", 0.78F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintGreen", 0.56F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintBlue", 0.35F, 0.0F, 1.0F, false},
    {K::of(K::Number), "tintStrength", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec duotone_params[] = {
    {K::of(K::ColorChannel), "darkRed", 0.08F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "darkGreen", 0.1F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "darkBlue", 0.22F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightGreen", 0.74F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightBlue", 0.22F, 0.0F, 1.0F, false},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec color_balance_params[] = {
    {K::of(K::Number), "shadowsRed", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "shadowsGreen", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "shadowsBlue", 0.2F, -1.0F, 1.0F, false},
    {K::of(K::Number), "midtonesRed", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "midtonesGreen", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "midtonesBlue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "highlightsRed", 0.2F, -1.0F, 1.0F, false},
    {K::of(K::Number), "highlightsGreen", 0.1F, -1.0F, 1.0F, false},
    {K::of(K::Number), "highlightsBlue", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec posterize_params[] = {
    {K::of(K::Number), "levels", 6.0F, 2.0F, 30.0F, false},
};
constexpr ParamSpec solarize_params[] = {
    {K::of(K::Number), "threshold", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "softness", 0.04F, 0.0F, 1.0F, false},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec vignette_params[] = {
    {K::of(K::Number), "intensity", 0.8F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "radius", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "softness", 0.6F, 0.0F, 2.0F, false},
};
constexpr ParamSpec chroma_key_params[] = {
    {K::of(K::ColorChannel), "keyRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "keyGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "keyBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "tolerance", 0.3F, 0.0F, 1.0F, false},
    {K::of(K::Number), "softness", 0.1F, 0.0F, 1.0F, false},
};
constexpr ParamSpec delta_keyer_params[] = {
    {K::of(K::ColorChannel), "keyRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "keyGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "keyBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "balance", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "clipBlack", 0.01F, 0.0F, 0.99F, false},
    {K::of(K::Number), "clipWhite", 1.0F, 0.01F, 1.0F, false},
    {K::of(K::Number), "despill", 1.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo color_rows[] = {
    {"invert", "Invert", invert_params, Category::Color, false},
    {"sepia", "Sepia", sepia_params, Category::Color, false},
    {"exposure", "Exposure", exposure_params, Category::Color, false},
    {"gamma", "Gamma", gamma_params, Category::Color, false},
    {"color_controls", "Brightness / Contrast", color_controls_params, Category::Color, false},
    {"vibrance", "Vibrance", vibrance_params, Category::Color, false},
    {"white_balance", "White Balance", white_balance_params, Category::Color, false},
    {"levels", "Levels", levels_params, Category::Color, false},
    {"threshold", "Threshold", threshold_params, Category::Color, false},
    {"black_white", "Black & White", black_white_params, Category::Color, false},
    {"duotone", "Duotone", duotone_params, Category::Color, false},
    {"color_balance", "Color Balance", color_balance_params, Category::Color, false},
    {"posterize", "Posterize", posterize_params, Category::Stylize, false},
    {"solarize", "Solarize", solarize_params, Category::Stylize, false},
    {"vignette", "Vignette", vignette_params, Category::Light, false},
    {"chroma_key", "Chroma Key", chroma_key_params, Category::Color, false},
    {"delta_keyer", "Delta Keyer", delta_keyer_params, Category::Color, false},
};

constexpr ParamSpec basic_params[] = {
    {K::of(K::Number), "exposure", 0.0F, -8.0F, 8.0F, false},
    {K::of(K::Number), "highlights", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "shadows", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "brightness", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "contrast", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "blackPoint", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "texture", 0.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "clarity", 0.0F, 0.0F, 2.0F, false},
};
constexpr ParamSpec selective_color_params[] = {
    {K::of(K::Number), "redHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "redSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "redLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "orangeHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "orangeSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "orangeLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "yellowHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "yellowSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "yellowLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "greenHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "greenSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "greenLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "aquaHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "aquaSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "aquaLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "blueHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "blueSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "blueLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "purpleHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "purpleSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "purpleLuminance", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "magentaHue", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "magentaSaturation", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "magentaLuminance", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec shadow_recovery_params[] = {
    {K::of(K::Number), "amount", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec highlight_recovery_params[] = {
    {K::of(K::Number), "amount", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec replace_color_params[] = {
    {K::of(K::ColorChannel), "sourceRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "sourceGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "sourceBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "targetRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "targetGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "targetBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "tolerance", 0.2F, 0.0F, 1.0F, false},
    {K::of(K::Number), "softness", 0.2F, 0.0F, 1.0F, false},
};
constexpr EffectInfo adjustments_rows[] = {
    {"basic", "Basic", basic_params, Category::Color, false},
    {"selective_color", "Selective Color", selective_color_params, Category::Color, false},
    {"shadow_recovery", "Shadow Recovery", shadow_recovery_params, Category::Color, false},
    {"highlight_recovery", "Highlight Recovery", highlight_recovery_params, Category::Color, false},
    {"mask_to_alpha", "Mask to Alpha", {}, Category::Color, false},
    {"replace_color", "Replace Color", replace_color_params, Category::Color, false},
};

constexpr ParamSpec curves_params[] = {
    {K::of(K::Number), "black", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "shadows", 0.25F, 0.0F, 1.0F, false},
    {K::of(K::Number), "midtones", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "highlights", 0.75F, 0.0F, 1.0F, false},
    {K::of(K::Number), "white", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redShadows", 0.25F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redMidtones", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "redHighlights", 0.75F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenShadows", 0.25F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenMidtones", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "greenHighlights", 0.75F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueShadows", 0.25F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueMidtones", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blueHighlights", 0.75F, 0.0F, 1.0F, false},
    {K::of(K::Data), "controlPoints", 0.0F, 0.0F, 0.0F, false},
};
constexpr std::string_view gradient_map_stops_labels[] = {"2", "3", "4"};
constexpr ParamSpec gradient_map_params[] = {
    {K::choice(gradient_map_stops_labels), "stops", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::ColorChannel), "stop1Red", 0.06F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop1Green", 0.04F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop1Blue", 0.16F, 0.0F, 1.0F, false},
    {K::of(K::Number), "location1", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop2Red", 0.82F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop2Green", 0.18F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop2Blue", 0.26F, 0.0F, 1.0F, false},
    {K::of(K::Number), "location2", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop3Red", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop3Green", 0.85F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop3Blue", 0.36F, 0.0F, 1.0F, false},
    {K::of(K::Number), "location3", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop4Red", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop4Green", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "stop4Blue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "location4", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Data), "gradientStops", 0.0F, 0.0F, 0.0F, false},
};
constexpr ParamSpec lut_params[] = {
    {K::of(K::Image), "table", 0.0F, 0.0F, 0.0F, false},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo grade_rows[] = {
    {"curves", "Curves", curves_params, Category::Color, false},
    {"gradient_map", "Gradient Map", gradient_map_params, Category::Color, false},
    {"lut", "LUT", lut_params, Category::Color, false},
};

}  // namespace

const std::span<const EffectInfo> builtin{builtin_rows};
const std::span<const EffectInfo> blur{blur_rows};
const std::span<const EffectInfo> restore{restore_rows};
const std::span<const EffectInfo> shadow{shadow_rows};
const std::span<const EffectInfo> color{color_rows};
const std::span<const EffectInfo> adjustments{adjustments_rows};
const std::span<const EffectInfo> grade{grade_rows};

}  // namespace deck_effects::rows
