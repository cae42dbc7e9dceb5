// Catalogue rows: every effect with its parameters in index order. The
// order of the parameters is the contract with the kernels.

#include "rows.hpp"

namespace deck_effects::rows {
namespace {

using K = ParamKind;

constexpr ParamSpec bulge_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Number), "scale", 0.5F, -1.0F, 1.0F, false},
};
constexpr ParamSpec pinch_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Number), "amount", 0.5F, 0.0F, 2.0F, false},
};
constexpr ParamSpec twirl_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Angle), "angle", 180.0F, -1080.0F, 1080.0F, false},
};
constexpr ParamSpec hole_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.15F, 0.0F, 1.0F, false},
};
constexpr ParamSpec spherize_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Number), "amount", 0.75F, -1.0F, 1.0F, false},
};
constexpr ParamSpec ripple_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "amplitude", 0.02F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequency", 6.0F, 0.0F, 64.0F, false},
    {K::of(K::Angle), "phase", 0.0F, -360.0F, 360.0F, false},
    {K::of(K::Fraction), "radius", 1.0F, 0.0F, 3.0F, false},
    {K::of(K::Toggle), "directional", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
};
constexpr ParamSpec wave_params[] = {
    {K::of(K::Fraction), "amplitudeX", 0.025F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequencyX", 2.0F, 0.0F, 64.0F, false},
    {K::of(K::Fraction), "amplitudeY", 0.025F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequencyY", 2.0F, 0.0F, 64.0F, false},
    {K::of(K::Angle), "phase", 0.0F, -360.0F, 360.0F, false},
};
constexpr ParamSpec circle_splash_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.3F, 0.0F, 1.0F, false},
    {K::of(K::Number), "amount", 0.65F, -1.0F, 1.0F, false},
};
constexpr ParamSpec light_tunnel_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.3F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "rotation", 180.0F, -720.0F, 720.0F, false},
    {K::of(K::Number), "depth", 0.6F, 0.0F, 3.0F, false},
};
constexpr ParamSpec polar_coordinates_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Angle), "rotation", -90.0F, -180.0F, 180.0F, false},
    {K::of(K::Toggle), "inverse", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec kaleidoscope_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Number), "segments", 8.0F, 2.0F, 32.0F, false},
    {K::of(K::Angle), "rotation", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "zoom", 1.0F, 0.1F, 4.0F, false},
};
constexpr ParamSpec displace_params[] = {
    {K::of(K::Fraction), "amount", 0.035F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequency", 7.0F, 0.0F, 64.0F, false},
    {K::of(K::Number), "detail", 3.0F, 1.0F, 6.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr EffectInfo distort_rows[] = {
    {"bulge", "Bulge", bulge_params, Category::Distort, false},
    {"pinch", "Pinch", pinch_params, Category::Distort, false},
    {"twirl", "Twirl", twirl_params, Category::Distort, false},
    {"hole", "Hole", hole_params, Category::Distort, false},
    {"spherize", "Spherize", spherize_params, Category::Distort, false},
    {"ripple", "Ripple", ripple_params, Category::Distort, false},
    {"wave", "Wave", wave_params, Category::Distort, false},
    {"circle_splash", "Circle Splash", circle_splash_params, Category::Distort, false},
    {"light_tunnel", "Light Tunnel", light_tunnel_params, Category::Distort, false},
    {"polar_coordinates", "Polar Coordinates", polar_coordinates_params, Category::Distort, false},
    {"kaleidoscope", "Kaleidoscope", kaleidoscope_params, Category::Distort, false},
    {"displace", "Displace", displace_params, Category::Distort, false},
};

constexpr ParamSpec vortex_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Angle), "angle", 3240.0F, -7200.0F, 7200.0F, false},
};
constexpr ParamSpec zig_zag_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 0.5F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "amplitude", 0.035F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequency", 12.0F, 0.0F, 64.0F, false},
    {K::of(K::Angle), "phase", 0.0F, -360.0F, 360.0F, false},
};
constexpr ParamSpec glass_params[] = {
    {K::of(K::Fraction), "amount", 0.018F, -0.25F, 0.25F, false},
    {K::of(K::Number), "frequency", 18.0F, 0.0F, 64.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr ParamSpec triangle_kaleidoscope_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "size", 0.3F, 0.01F, 1.0F, false},
    {K::of(K::Angle), "rotation", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "decay", 0.35F, 0.0F, 1.0F, false},
};
constexpr ParamSpec snowflake_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Angle), "rotation", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "scale", 0.45F, 0.02F, 1.0F, false},
};
constexpr ParamSpec tessera_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "tileSize", 0.2F, 0.01F, 1.0F, false},
    {K::of(K::Angle), "rotation", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Toggle), "mirrored", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec pinwheel_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Number), "blades", 8.0F, 2.0F, 64.0F, false},
    {K::of(K::Angle), "rotation", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "twist", 0.8F, -4.0F, 4.0F, false},
};
constexpr ParamSpec shutters_params[] = {
    {K::of(K::Fraction), "slatWidth", 0.1F, 0.005F, 1.0F, false},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "offset", 0.2F, -1.0F, 1.0F, false},
};
constexpr ParamSpec brickwork_params[] = {
    {K::of(K::Fraction), "brickWidth", 0.3F, 0.01F, 1.0F, false},
    {K::of(K::Fraction), "brickHeight", 0.16F, 0.01F, 1.0F, false},
    {K::of(K::Number), "stagger", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "mirrored", 1.0F, 0.0F, 1.0F, false},
};
constexpr std::string_view liquify_mode1_labels[] = {"push", "twirl", "pinch", "bloat"};
constexpr std::string_view liquify_mode2_labels[] = {"push", "twirl", "pinch", "bloat"};
constexpr std::string_view liquify_mode3_labels[] = {"push", "twirl", "pinch", "bloat"};
constexpr std::string_view liquify_mode4_labels[] = {"push", "twirl", "pinch", "bloat"};
constexpr std::string_view liquify_brushMode_labels[] = {"push", "twirl", "pinch", "bloat", "reconstruct"};
constexpr ParamSpec liquify_params[] = {
    {K::choice(liquify_mode1_labels), "mode1", 3.0F, 0.0F, 3.0F, false},
    {K::of(K::Fraction), "fromX1", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "fromY1", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "x1", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "y1", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius1", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Number), "strength1", 0.5F, -1.0F, 1.0F, false},
    {K::choice(liquify_mode2_labels), "mode2", 0.0F, 0.0F, 3.0F, false},
    {K::of(K::Fraction), "fromX2", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "fromY2", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "x2", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "y2", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius2", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Number), "strength2", 0.0F, -1.0F, 1.0F, false},
    {K::choice(liquify_mode3_labels), "mode3", 0.0F, 0.0F, 3.0F, false},
    {K::of(K::Fraction), "fromX3", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "fromY3", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "x3", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "y3", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius3", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Number), "strength3", 0.0F, -1.0F, 1.0F, false},
    {K::choice(liquify_mode4_labels), "mode4", 0.0F, 0.0F, 3.0F, false},
    {K::of(K::Fraction), "fromX4", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "fromY4", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "x4", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "y4", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius4", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Number), "strength4", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Data), "strokes", 0.0F, 0.0F, 0.0F, false},
    {K::choice(liquify_brushMode_labels), "brushMode", 0.0F, 0.0F, 4.0F, false},
    {K::of(K::Fraction), "brushRadius", 0.15F, 0.005F, 1.0F, false},
    {K::of(K::Number), "brushStrength", 0.5F, 0.0F, 1.0F, false},
};
constexpr std::string_view displacement_map_horizontal_labels[] = {"red", "green", "blue", "alpha", "luminance"};
constexpr std::string_view displacement_map_vertical_labels[] = {"red", "green", "blue", "alpha", "luminance"};
constexpr std::string_view displacement_map_fit_labels[] = {"stretch", "tile"};
constexpr ParamSpec displacement_map_params[] = {
    {K::of(K::Image), "map", 0.0F, 0.0F, 0.0F, false},
    {K::of(K::Number), "scale", 20.0F, -200.0F, 200.0F, true},
    {K::choice(displacement_map_horizontal_labels), "horizontal", 0.0F, 0.0F, 4.0F, false},
    {K::choice(displacement_map_vertical_labels), "vertical", 1.0F, 0.0F, 4.0F, false},
    {K::choice(displacement_map_fit_labels), "fit", 0.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo warp_rows[] = {
    {"vortex", "Vortex", vortex_params, Category::Distort, false},
    {"zig_zag", "Zig Zag", zig_zag_params, Category::Distort, false},
    {"glass", "Glass", glass_params, Category::Distort, false},
    {"triangle_kaleidoscope", "Triangle Kaleidoscope", triangle_kaleidoscope_params, Category::TileMirror, false},
    {"snowflake", "Snowflake", snowflake_params, Category::TileMirror, false},
    {"tessera", "Tessera", tessera_params, Category::TileMirror, false},
    {"pinwheel", "Pinwheel", pinwheel_params, Category::TileMirror, false},
    {"shutters", "Shutters", shutters_params, Category::TileMirror, false},
    {"brickwork", "Brickwork", brickwork_params, Category::TileMirror, false},
    {"liquify", "Liquify", liquify_params, Category::Distort, false},
    {"displacement_map", "Displacement Map", displacement_map_params, Category::Distort, false},
};

constexpr ParamSpec pixellate_params[] = {
    {K::of(K::Number), "size", 8.0F, 0.5F, 200.0F, true},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "phaseX", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Fraction), "phaseY", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec hex_pixellate_params[] = {
    {K::of(K::Number), "size", 10.0F, 0.5F, 200.0F, true},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "phaseX", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Fraction), "phaseY", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec crystallize_params[] = {
    {K::of(K::Number), "size", 20.0F, 0.5F, 200.0F, true},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "phaseX", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Fraction), "phaseY", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec pointillize_params[] = {
    {K::of(K::Number), "size", 14.0F, 0.5F, 200.0F, true},
    {K::of(K::Number), "dotSize", 0.9F, 0.0F, 1.5F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "phaseX", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Fraction), "phaseY", 0.0F, -1.0F, 1.0F, false},
};
constexpr ParamSpec edges_params[] = {
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 4.0F, false},
};
constexpr ParamSpec chromatic_aberration_params[] = {
    {K::of(K::Number), "amount", 4.0F, -50.0F, 50.0F, true},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Toggle), "radial", 1.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec diffuse_params[] = {
    {K::of(K::Number), "amount", 3.0F, 0.0F, 100.0F, true},
    {K::of(K::Number), "grain", 1.0F, 0.25F, 16.0F, true},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr std::string_view oil_paint_algorithm_labels[] = {"Kuwahara", "median and posterize"};
constexpr ParamSpec oil_paint_params[] = {
    {K::of(K::Number), "radius", 4.0F, 0.0F, 32.0F, true},
    {K::of(K::Number), "levels", 0.0F, 0.0F, 30.0F, false},
    {K::of(K::Number), "detail", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "intensity", 1.0F, 0.0F, 1.0F, false},
    {K::choice(oil_paint_algorithm_labels), "algorithm", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "brushSize", 5.0F, 0.0F, 32.0F, true},
};
constexpr std::string_view bevel_style_labels[] = {"inner bevel", "emboss"};
constexpr std::string_view bevel_direction_labels[] = {"up", "down"};
constexpr ParamSpec bevel_params[] = {
    {K::of(K::Angle), "angle", 120.0F, -180.0F, 180.0F, false},
    {K::of(K::Angle), "altitude", 30.0F, 0.0F, 90.0F, false},
    {K::of(K::Number), "size", 6.0F, 0.0F, 64.0F, true},
    {K::of(K::Number), "depth", 1.0F, 0.0F, 10.0F, false},
    {K::of(K::Number), "highlight", 0.6F, 0.0F, 1.0F, false},
    {K::of(K::Number), "shadow", 0.5F, 0.0F, 1.0F, false},
    {K::choice(bevel_style_labels), "style", 0.0F, 0.0F, 1.0F, false},
    {K::choice(bevel_direction_labels), "direction", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "soften", 0.0F, 0.0F, 100.0F, true},
    {K::of(K::ColorChannel), "highlightColorRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "highlightColorGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "highlightColorBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "shadowColorRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "shadowColorGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "shadowColorBlue", 0.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo stylize_rows[] = {
    {"pixellate", "Pixellate", pixellate_params, Category::Stylize, false},
    {"hex_pixellate", "Hexagonal Pixellate", hex_pixellate_params, Category::Stylize, false},
    {"crystallize", "Crystallize", crystallize_params, Category::Stylize, false},
    {"pointillize", "Pointillize", pointillize_params, Category::Stylize, false},
    {"edges", "Edges", edges_params, Category::Stylize, false},
    {"chromatic_aberration", "Chromatic Aberration", chromatic_aberration_params, Category::Stylize, false},
    {"diffuse", "Diffuse", diffuse_params, Category::Stylize, false},
    {"oil_paint", "Oil Paint", oil_paint_params, Category::Stylize, false},
    {"bevel", "Bevel", bevel_params, Category::ShadowStroke, false},
};

constexpr std::string_view dither_method_labels[] = {"bayer2", "bayer4", "bayer8", "noise", "none", "simple 2D", "Floyd–Steinberg", "Jarvis", "Stucki", "Atkinson", "Burkes", "Sierra", "Two-Row Sierra", "Sierra Lite"};
constexpr std::string_view dither_palette_labels[] = {"mono", "color8", "color16"};
constexpr std::string_view dither_mask_labels[] = {"none", "black", "white"};
constexpr std::string_view dither_transparentColor_labels[] = {"none", "black", "white"};
constexpr ParamSpec dither_params[] = {
    {K::choice(dither_method_labels), "method", 2.0F, 0.0F, 13.0F, false},
    {K::choice(dither_palette_labels), "palette", 0.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "size", 2.0F, 1.0F, 64.0F, true},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
    {K::choice(dither_mask_labels), "mask", 0.0F, 0.0F, 2.0F, false},
    {K::of(K::Toggle), "ditherAlpha", 0.0F, 0.0F, 1.0F, false},
    {K::choice(dither_transparentColor_labels), "transparentColor", 0.0F, 0.0F, 2.0F, false},
};
constexpr std::string_view ascii_font_labels[] = {"legacy", "Bitocra 13", "Courier", "system"};
constexpr std::string_view ascii_sizing_labels[] = {"font size", "columns"};
constexpr std::string_view ascii_alphabet_labels[] = {"alphabet", "letters", "lowercase", "minimal", "symbols", "uppercase", "fast", "custom"};
constexpr std::string_view ascii_metric_labels[] = {"dot", "Jaccard", "occlusion", "color", "clear", "intensity", "direction + intensity", "direction", "intensity Jaccard"};
constexpr std::string_view ascii_algorithm_labels[] = {"base", "edge", "edge augmented", "two pass"};
constexpr ParamSpec ascii_params[] = {
    {K::of(K::Number), "size", 13.0F, 4.0F, 48.0F, true},
    {K::of(K::Number), "contrast", 1.0F, 0.0F, 4.0F, false},
    {K::of(K::Number), "brightness", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Toggle), "invert", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "inColor", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "inkRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "inkGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "inkBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "opaque", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "paperRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "paperGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "paperBlue", 0.0F, 0.0F, 1.0F, false},
    {K::choice(ascii_font_labels), "font", 0.0F, 0.0F, 3.0F, false},
    {K::text("Menlo"), "systemFont", 0.0F, 0.0F, 0.0F, false},
    {K::of(K::Data), "glyphAtlas", 0.0F, 0.0F, 0.0F, false},
    {K::choice(ascii_sizing_labels), "sizing", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "columns", 54.0F, 1.0F, 240.0F, false},
    {K::of(K::Number), "fontSize", 13.0F, 4.0F, 96.0F, true},
    {K::choice(ascii_alphabet_labels), "alphabet", 0.0F, 0.0F, 7.0F, false},
    {K::text(" !\"#$%&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ['\\']^_`abcdefghijklmnopqrstuvwxyz{|}~"), "customAlphabet", 0.0F, 0.0F, 0.0F, false},
    {K::choice(ascii_metric_labels), "metric", 6.0F, 0.0F, 8.0F, false},
    {K::choice(ascii_algorithm_labels), "algorithm", 2.0F, 0.0F, 3.0F, false},
    {K::of(K::Toggle), "naiveGrayscale", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "edgeBrightnessScale", 1.0F, 0.0F, 8.0F, false},
    {K::of(K::Number), "brightnessOffset", 0.0F, -255.0F, 255.0F, false},
    {K::of(K::Number), "brightnessScale", 0.25F, 0.0F, 4.0F, false},
};
constexpr ParamSpec signal_params[] = {
    {K::of(K::Number), "variation", 0.0F, 0.0F, 240.0F, false},
    {K::of(K::Number), "seed", 27.0F, 0.0F, 10000.0F, false},
    {K::of(K::Number), "smear", 0.65F, 0.0F, 2.0F, false},
    {K::of(K::Number), "colorOffset", 2.0F, -24.0F, 24.0F, false},
    {K::of(K::Number), "colorDrift", 0.04F, -1.0F, 1.0F, false},
    {K::of(K::Number), "static", 0.35F, 0.0F, 1.0F, false},
    {K::of(K::Number), "staticScale", 0.5F, 0.05F, 2.0F, false},
    {K::of(K::Number), "echo", 2.5F, 0.0F, 10.0F, false},
    {K::of(K::Number), "jitter", 0.4F, 0.0F, 2.5F, false},
    {K::of(K::Number), "tear", 28.0F, -160.0F, 160.0F, false},
    {K::of(K::Number), "damage", 0.3F, 0.0F, 1.0F, false},
    {K::of(K::Number), "damageHeight", 64.0F, 0.0F, 240.0F, false},
};
constexpr EffectInfo retro_rows[] = {
    {"dither", "Dither", dither_params, Category::Stylize, false},
    {"ascii", "ASCII Art", ascii_params, Category::Stylize, false},
    {"signal", "Analog Signal", signal_params, Category::Stylize, false},
};

constexpr std::string_view ntsc_preset_labels[] = {"custom", "broadcast clean", "warm VHS", "color bleed", "tape damage", "tracking crash"};
constexpr std::string_view ntsc_useField_labels[] = {"alternating", "upper", "lower", "both", "interleavedUpper", "interleavedLower"};
constexpr std::string_view ntsc_filterType_labels[] = {"constantK", "butterworth"};
constexpr std::string_view ntsc_inputLumaFilter_labels[] = {"none", "box", "notch"};
constexpr std::string_view ntsc_chromaLowpassIn_labels[] = {"none", "light", "full"};
constexpr std::string_view ntsc_chromaDemodulation_labels[] = {"box", "notch", "oneLineComb", "twoLineComb"};
constexpr std::string_view ntsc_videoScanlinePhaseShift_labels[] = {"degrees0", "degrees90", "degrees180", "degrees270"};
constexpr std::string_view ntsc_vhsTapeSpeed_labels[] = {"none", "sp", "lp", "ep"};
constexpr std::string_view ntsc_chromaLowpassOut_labels[] = {"none", "light", "full"};
constexpr ParamSpec ntsc_params[] = {
    {K::choice(ntsc_preset_labels), "preset", 0.0F, 0.0F, 5.0F, false},
    {K::of(K::Number), "frameNumber", -1.0F, -1.0F, 1000000.0F, false},
    {K::of(K::Number), "randomSeed", 0.0F, -2147480000.0F, 2147480000.0F, false},
    {K::choice(ntsc_useField_labels), "useField", 4.0F, 0.0F, 5.0F, false},
    {K::choice(ntsc_filterType_labels), "filterType", 1.0F, 0.0F, 1.0F, false},
    {K::choice(ntsc_inputLumaFilter_labels), "inputLumaFilter", 2.0F, 0.0F, 2.0F, false},
    {K::choice(ntsc_chromaLowpassIn_labels), "chromaLowpassIn", 2.0F, 0.0F, 2.0F, false},
    {K::choice(ntsc_chromaDemodulation_labels), "chromaDemodulation", 1.0F, 0.0F, 3.0F, false},
    {K::of(K::Number), "lumaSmear", 0.5F, 0.0F, 4.0F, false},
    {K::of(K::Number), "compositeSharpening", 1.0F, 0.0F, 4.0F, false},
    {K::choice(ntsc_videoScanlinePhaseShift_labels), "videoScanlinePhaseShift", 2.0F, 0.0F, 3.0F, false},
    {K::of(K::Number), "videoScanlinePhaseShiftOffset", 0.0F, -1000.0F, 1000.0F, true},
    {K::of(K::Toggle), "headSwitchingEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "headSwitchingHeight", 48.0F, 0.0F, 240.0F, true},
    {K::of(K::Number), "headSwitchingOffset", 4.0F, -240.0F, 240.0F, true},
    {K::of(K::Number), "headSwitchingHorizontalShift", 32.0F, -500.0F, 500.0F, true},
    {K::of(K::Toggle), "headSwitchingMidLineEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "headSwitchingMidLinePosition", 0.95F, 0.0F, 1.0F, false},
    {K::of(K::Number), "headSwitchingMidLineJitter", 0.03F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "trackingNoiseEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "trackingNoiseHeight", 64.0F, 0.0F, 240.0F, true},
    {K::of(K::Number), "trackingNoiseWaveIntensity", 22.0F, 0.0F, 100.0F, false},
    {K::of(K::Number), "trackingNoiseSnowIntensity", 0.04F, 0.0F, 1.0F, false},
    {K::of(K::Number), "trackingNoiseSnowAnisotropy", 0.4F, 0.0F, 1.0F, false},
    {K::of(K::Number), "trackingNoiseNoiseIntensity", 0.35F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "compositeNoiseEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "compositeNoiseFrequency", 0.5F, 0.0F, 4.0F, false},
    {K::of(K::Number), "compositeNoiseIntensity", 0.05F, 0.0F, 1.0F, false},
    {K::of(K::Number), "compositeNoiseDetail", 1.0F, 1.0F, 8.0F, false},
    {K::of(K::Toggle), "ringingEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "ringingFrequency", 0.45F, 0.01F, 2.0F, false},
    {K::of(K::Number), "ringingPower", 4.0F, 0.0F, 10.0F, false},
    {K::of(K::Number), "ringingScale", 4.0F, 0.0F, 10.0F, false},
    {K::of(K::Toggle), "lumaNoiseEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "lumaNoiseFrequency", 0.5F, 0.0F, 4.0F, false},
    {K::of(K::Number), "lumaNoiseIntensity", 0.01F, 0.0F, 1.0F, false},
    {K::of(K::Number), "lumaNoiseDetail", 1.0F, 1.0F, 8.0F, false},
    {K::of(K::Toggle), "chromaNoiseEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "chromaNoiseFrequency", 0.05F, 0.0F, 4.0F, false},
    {K::of(K::Number), "chromaNoiseIntensity", 0.1F, 0.0F, 1.0F, false},
    {K::of(K::Number), "chromaNoiseDetail", 2.0F, 1.0F, 8.0F, false},
    {K::of(K::Number), "snowIntensity", 0.00025F, 0.0F, 1.0F, false},
    {K::of(K::Number), "snowAnisotropy", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "chromaPhaseNoiseIntensity", 0.001F, 0.0F, 1.0F, false},
    {K::of(K::Number), "chromaPhaseError", 0.0F, -2.0F, 2.0F, false},
    {K::of(K::Number), "chromaDelayHorizontal", 0.0F, -200.0F, 200.0F, true},
    {K::of(K::Number), "chromaDelayVertical", 0.0F, -200.0F, 200.0F, true},
    {K::of(K::Toggle), "vhsEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::choice(ntsc_vhsTapeSpeed_labels), "vhsTapeSpeed", 2.0F, 0.0F, 3.0F, false},
    {K::of(K::Number), "vhsChromaLoss", 2.5e-05F, 0.0F, 0.01F, false},
    {K::of(K::Toggle), "vhsSharpenEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "vhsSharpenIntensity", 0.25F, 0.0F, 2.0F, false},
    {K::of(K::Number), "vhsSharpenFrequency", 1.0F, 0.0F, 4.0F, false},
    {K::of(K::Toggle), "vhsEdgeWaveEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "vhsEdgeWaveIntensity", 0.5F, 0.0F, 4.0F, false},
    {K::of(K::Number), "vhsEdgeWaveSpeed", 4.0F, 0.0F, 20.0F, false},
    {K::of(K::Number), "vhsEdgeWaveFrequency", 0.05F, 0.0F, 1.0F, false},
    {K::of(K::Number), "vhsEdgeWaveDetail", 2.0F, 1.0F, 8.0F, false},
    {K::of(K::Toggle), "chromaVertBlend", 1.0F, 0.0F, 1.0F, false},
    {K::choice(ntsc_chromaLowpassOut_labels), "chromaLowpassOut", 2.0F, 0.0F, 2.0F, false},
    {K::of(K::Toggle), "scaleEnabled", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "horizontalScale", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Number), "verticalScale", 1.0F, 0.1F, 4.0F, false},
    {K::of(K::Toggle), "scaleWithVideoSize", 1.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo ntsc_rows[] = {
    {"ntsc", "NTSC", ntsc_params, Category::Stylize, true},
};

constexpr ParamSpec dot_screen_params[] = {
    {K::of(K::Number), "size", 8.0F, 1.0F, 100.0F, true},
    {K::of(K::Number), "sharpness", 0.7F, 0.05F, 2.0F, false},
    {K::of(K::Toggle), "inColor", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "clearPaper", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 45.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
};
constexpr ParamSpec line_screen_params[] = {
    {K::of(K::Number), "size", 8.0F, 1.0F, 100.0F, true},
    {K::of(K::Number), "sharpness", 0.7F, 0.05F, 2.0F, false},
    {K::of(K::Toggle), "inColor", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "clearPaper", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 45.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
};
constexpr ParamSpec circular_screen_params[] = {
    {K::of(K::Number), "size", 8.0F, 1.0F, 100.0F, true},
    {K::of(K::Number), "sharpness", 0.7F, 0.05F, 2.0F, false},
    {K::of(K::Toggle), "inColor", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "clearPaper", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
};
constexpr ParamSpec hatched_screen_params[] = {
    {K::of(K::Number), "size", 8.0F, 1.0F, 100.0F, true},
    {K::of(K::Number), "sharpness", 0.7F, 0.05F, 2.0F, false},
    {K::of(K::Toggle), "inColor", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "clearPaper", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 45.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
};
constexpr ParamSpec cmyk_halftone_params[] = {
    {K::of(K::Number), "size", 8.0F, 1.0F, 100.0F, true},
    {K::of(K::Number), "sharpness", 0.7F, 0.05F, 2.0F, false},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "greyRemoval", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Number), "gcr", -1.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "ucr", -1.0F, -1.0F, 1.0F, false},
};
constexpr EffectInfo halftone_rows[] = {
    {"dot_screen", "Dot Screen", dot_screen_params, Category::Halftone, false},
    {"line_screen", "Line Screen", line_screen_params, Category::Halftone, false},
    {"circular_screen", "Circular Screen", circular_screen_params, Category::Halftone, false},
    {"hatched_screen", "Hatched Screen", hatched_screen_params, Category::Halftone, false},
    {"cmyk_halftone", "CMYK Halftone", cmyk_halftone_params, Category::Halftone, false},
};

constexpr std::string_view fill_mode_labels[] = {"over", "inside", "replace"};
constexpr std::string_view fill_fillStyle_labels[] = {"solid", "linear gradient", "radial gradient", "pattern"};
constexpr std::string_view fill_blendMode_labels[] = {"normal", "multiply", "screen", "overlay", "darken", "lighten", "difference", "add"};
constexpr ParamSpec fill_params[] = {
    {K::of(K::ColorChannel), "red", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "green", 0.22F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blue", 0.08F, 0.0F, 1.0F, false},
    {K::of(K::Number), "opacity", 1.0F, 0.0F, 1.0F, false},
    {K::choice(fill_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
    {K::choice(fill_fillStyle_labels), "fillStyle", 0.0F, 0.0F, 3.0F, false},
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
    {K::choice(fill_blendMode_labels), "blendMode", 0.0F, 0.0F, 7.0F, false},
};
constexpr std::string_view linear_gradient_mode_labels[] = {"over", "inside", "replace"};
constexpr ParamSpec linear_gradient_params[] = {
    {K::of(K::ColorChannel), "startRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "startGreen", 0.36F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "startBlue", 0.42F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endRed", 0.27F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endGreen", 0.36F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "endBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 90.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "opacity", 1.0F, 0.0F, 1.0F, false},
    {K::choice(linear_gradient_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
};
constexpr std::string_view radial_gradient_mode_labels[] = {"over", "inside", "replace"};
constexpr ParamSpec radial_gradient_params[] = {
    {K::of(K::ColorChannel), "innerRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "innerGreen", 0.9F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "innerBlue", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "outerRed", 0.85F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "outerGreen", 0.2F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "outerBlue", 0.45F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "radius", 1.0F, 0.0F, 4.0F, false},
    {K::of(K::Number), "opacity", 1.0F, 0.0F, 1.0F, false},
    {K::choice(radial_gradient_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
};
constexpr std::string_view checkerboard_mode_labels[] = {"over", "inside", "replace"};
constexpr ParamSpec checkerboard_params[] = {
    {K::of(K::ColorChannel), "firstRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "firstGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "firstBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondRed", 0.28F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondGreen", 0.28F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondBlue", 0.3F, 0.0F, 1.0F, false},
    {K::of(K::Number), "size", 16.0F, 0.5F, 200.0F, true},
    {K::of(K::Number), "sharpness", 1.0F, 0.05F, 2.0F, false},
    {K::of(K::Number), "opacity", 0.5F, 0.0F, 1.0F, false},
    {K::choice(checkerboard_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Number), "firstAlpha", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "secondAlpha", 1.0F, 0.0F, 1.0F, false},
};
constexpr std::string_view stripes_mode_labels[] = {"over", "inside", "replace"};
constexpr ParamSpec stripes_params[] = {
    {K::of(K::ColorChannel), "firstRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "firstGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "firstBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "secondBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "width", 12.0F, 0.5F, 200.0F, true},
    {K::of(K::Angle), "angle", 45.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "sharpness", 1.0F, 0.05F, 2.0F, false},
    {K::of(K::Number), "opacity", 0.5F, 0.0F, 1.0F, false},
    {K::choice(stripes_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::Fraction), "centerX", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.0F, -1.0F, 2.0F, false},
    {K::of(K::Number), "firstAlpha", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "secondAlpha", 1.0F, 0.0F, 1.0F, false},
};
constexpr std::string_view noise_style_labels[] = {"smooth", "ridged", "turbulent", "cells"};
constexpr std::string_view noise_mode_labels[] = {"over", "inside", "replace"};
constexpr std::string_view noise_mask_labels[] = {"none", "dark", "light"};
constexpr std::string_view noise_kind_labels[] = {"legacy", "Perlin", "Open Simplex", "Simplex", "Super Simplex", "Value", "Worley Distance", "Worley Cells", "Fractal Brownian", "Billow", "Ridged", "Turbulence", "Checkerboard", "Rings"};
constexpr std::string_view noise_inputMode_labels[] = {"ignore", "luminance", "displace", "mask"};
constexpr std::string_view noise_colorMode_labels[] = {"grayscale", "source color", "chromatic", "cool/warm", "fire", "terrain", "custom colors"};
constexpr ParamSpec noise_params[] = {
    {K::of(K::ColorChannel), "darkRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "darkGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "darkBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "lightBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "scale", 32.0F, 0.5F, 500.0F, true},
    {K::of(K::Number), "detail", 4.0F, 1.0F, 8.0F, false},
    {K::of(K::Number), "contrast", 1.0F, 0.0F, 4.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
    {K::choice(noise_style_labels), "style", 0.0F, 0.0F, 3.0F, false},
    {K::of(K::Number), "opacity", 0.5F, 0.0F, 1.0F, false},
    {K::choice(noise_mode_labels), "mode", 1.0F, 0.0F, 2.0F, false},
    {K::choice(noise_mask_labels), "mask", 0.0F, 0.0F, 2.0F, false},
    {K::choice(noise_kind_labels), "kind", 0.0F, 0.0F, 13.0F, false},
    {K::choice(noise_inputMode_labels), "inputMode", 1.0F, 0.0F, 3.0F, false},
    {K::choice(noise_colorMode_labels), "colorMode", 0.0F, 0.0F, 6.0F, false},
    {K::of(K::Number), "noiseScale", 12.0F, 0.1F, 256.0F, false},
    {K::of(K::Number), "strength", 1.0F, 0.0F, 2.0F, false},
    {K::of(K::Number), "brightness", 0.0F, -1.0F, 1.0F, false},
    {K::of(K::Number), "octaves", 5.0F, 1.0F, 12.0F, false},
    {K::of(K::Number), "lacunarity", 2.0F, 1.0F, 4.0F, false},
    {K::of(K::Number), "persistence", 0.5F, 0.05F, 1.0F, false},
    {K::of(K::Number), "warp", 0.0F, 0.0F, 4.0F, false},
    {K::of(K::Number), "inputInfluence", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Toggle), "invert", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec grain_params[] = {
    {K::of(K::Number), "intensity", 0.18F, 0.0F, 1.0F, false},
    {K::of(K::Number), "size", 1.0F, 0.25F, 8.0F, true},
    {K::of(K::Toggle), "monochrome", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr ParamSpec base_field_params[] = {
    {K::of(K::Number), "scale", 3.0F, 0.1F, 64.0F, false},
    {K::of(K::Number), "octaves", 4.0F, 1.0F, 6.0F, false},
    {K::of(K::Number), "morph", 0.12F, 0.0F, 4.0F, false},
    {K::of(K::Number), "driftX", 0.05F, -4.0F, 4.0F, false},
    {K::of(K::Number), "driftY", -0.03F, -4.0F, 4.0F, false},
    {K::of(K::Number), "relief", 1.2F, 0.0F, 4.0F, false},
    {K::of(K::Number), "base", 0.3F, 0.0F, 2.0F, false},
    {K::of(K::Number), "horizon", 1.4F, 0.05F, 8.0F, false},
    {K::of(K::Number), "density", 0.9F, 0.0F, 2.0F, false},
    {K::of(K::ColorChannel), "blackRed", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blackGreen", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "blackBlue", 0.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "blackAlpha", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "whiteRed", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "whiteGreen", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "whiteBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "whiteAlpha", 1.0F, 0.0F, 1.0F, false},
};
constexpr EffectInfo generate_rows[] = {
    {"fill", "Color Fill", fill_params, Category::Generate, false},
    {"linear_gradient", "Linear Gradient", linear_gradient_params, Category::Generate, false},
    {"radial_gradient", "Radial Gradient", radial_gradient_params, Category::Generate, false},
    {"checkerboard", "Checkerboard", checkerboard_params, Category::Generate, false},
    {"stripes", "Stripes", stripes_params, Category::Generate, false},
    {"noise", "Noise", noise_params, Category::Generate, false},
    {"grain", "Film Grain", grain_params, Category::Stylize, false},
    {"base_field", "Base Field", base_field_params, Category::Generate, false},
};

constexpr ParamSpec linear_wipe_params[] = {
    {K::of(K::Number), "completion", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Fraction), "feather", 0.1F, 0.0F, 1.0F, false},
};
constexpr ParamSpec iris_wipe_params[] = {
    {K::of(K::Fraction), "centerX", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Fraction), "centerY", 0.5F, -1.0F, 2.0F, false},
    {K::of(K::Number), "completion", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Fraction), "feather", 0.1F, 0.0F, 1.0F, false},
};
constexpr ParamSpec scatter_params[] = {
    {K::of(K::Number), "amount", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "size", 16.0F, 0.5F, 200.0F, true},
    {K::of(K::Number), "distance", 120.0F, 0.0F, 2000.0F, true},
    {K::of(K::Angle), "angle", 0.0F, -180.0F, 180.0F, false},
    {K::of(K::Number), "spread", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr ParamSpec transporter_params[] = {
    {K::of(K::Number), "amount", 0.5F, 0.0F, 1.0F, false},
    {K::of(K::Number), "size", 6.0F, 0.5F, 100.0F, true},
    {K::of(K::Number), "phase", 0.0F, 0.0F, 10000.0F, false},
    {K::of(K::ColorChannel), "tintRed", 0.6F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintGreen", 0.85F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintBlue", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "seed", 0.0F, 0.0F, 10000.0F, false},
};
constexpr ParamSpec liquid_metal_params[] = {
    {K::of(K::Number), "amount", 1.0F, 0.0F, 1.0F, false},
    {K::of(K::Number), "ripple", 4.0F, 0.0F, 200.0F, true},
    {K::of(K::Number), "scale", 60.0F, 4.0F, 500.0F, true},
    {K::of(K::Number), "flow", 0.0F, 0.0F, 10000.0F, false},
    {K::of(K::ColorChannel), "tintRed", 0.86F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintGreen", 0.89F, 0.0F, 1.0F, false},
    {K::of(K::ColorChannel), "tintBlue", 0.95F, 0.0F, 1.0F, false},
};
constexpr std::string_view round_corners_shape_labels[] = {"rectangle", "ellipse"};
constexpr ParamSpec round_corners_params[] = {
    {K::of(K::Number), "radius", 24.0F, 0.0F, 4000.0F, true},
    {K::choice(round_corners_shape_labels), "shape", 0.0F, 0.0F, 1.0F, false},
};
constexpr ParamSpec radial_wipe_params[] = {
    {K::of(K::Number), "completion", 0.5F, 0.0F, 1.0F, false},
};
constexpr EffectInfo reveal_rows[] = {
    {"linear_wipe", "Linear Wipe", linear_wipe_params, Category::Reveal, false},
    {"iris_wipe", "Iris Wipe", iris_wipe_params, Category::Reveal, false},
    {"scatter", "Scatter", scatter_params, Category::Reveal, false},
    {"transporter", "Transporter", transporter_params, Category::Reveal, false},
    {"liquid_metal", "Liquid Metal", liquid_metal_params, Category::Reveal, false},
    {"round_corners", "Round Corners", round_corners_params, Category::Stylize, false},
    {"radial_wipe", "Radial Wipe", radial_wipe_params, Category::Reveal, false},
};

}  // namespace

const std::span<const EffectInfo> distort{distort_rows};
const std::span<const EffectInfo> warp{warp_rows};
const std::span<const EffectInfo> stylize{stylize_rows};
const std::span<const EffectInfo> retro{retro_rows};
const std::span<const EffectInfo> ntsc{ntsc_rows};
const std::span<const EffectInfo> halftone{halftone_rows};
const std::span<const EffectInfo> generate{generate_rows};
const std::span<const EffectInfo> reveal{reveal_rows};

}  // namespace deck_effects::rows
