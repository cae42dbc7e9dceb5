// The analog television look: the layer at about half its size in layer
// units, as 8-bit sRGB, through the NTSC and VHS emulation, and laid back
// onto the layer with the layer's own alpha.
#include <algorithm>
#include <cmath>
#include <vector>

#include "deck_effects/fx.hpp"
#include "deck_effects/fx/ntsc.hpp"
#include "ntsc/ntsc.hpp"

namespace deck_effects::fx::ntsc {
namespace {

// The parameter has to hold the numeric value of an enumerator of E. Rounding first lets a float
// such as 1.9999 select 2, where a bare cast would truncate it to 1.
template <typename E>
E choice(const Params& p, std::string_view key) {
  return static_cast<E>(static_cast<int>(std::round(p.get(key))));
}

// Switches arrive as floats, so 0.5 is the dividing line. A NaN fails the comparison and reads as
// off.
bool on(const Params& p, std::string_view key) { return p.get(key) >= 0.5F; }

// Casting a float outside the int32 range is undefined behaviour, hence the clamp before the cast.
// 2147483520 is the largest float below 2^31; 2147483647 would itself round up to 2^31 as a float
// and overflow.
std::int32_t whole(float v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483520.0F, 2147483520.0F));
}

}  // namespace

::ntsc::Settings settings(const Params& p, float s) {
  ::ntsc::Settings o;
  o.random_seed = whole(p.get("randomSeed"));
  o.use_field = choice<::ntsc::UseField>(p, "useField");
  o.filter_type = choice<::ntsc::FilterType>(p, "filterType");
  o.input_luma_filter = choice<::ntsc::LumaLowpass>(p, "inputLumaFilter");
  o.chroma_lowpass_in = choice<::ntsc::ChromaLowpass>(p, "chromaLowpassIn");
  o.chroma_demodulation = choice<::ntsc::ChromaDemodulation>(p, "chromaDemodulation");
  o.luma_smear = p.get("lumaSmear");
  o.composite_sharpening = p.get("compositeSharpening");
  o.video_scanline_phase_shift = choice<::ntsc::PhaseShift>(p, "videoScanlinePhaseShift");
  // The factor s is working pixels per layer unit. Settings that are lengths in the picture are
  // multiplied by it here and below, so the look keeps its proportions when the working size
  // changes; intensities, frequencies and switches pass through unscaled. With s = 0.5 a head
  // switching height of 8 becomes 4 rows.
  o.video_scanline_phase_shift_offset = whole(p.get("videoScanlinePhaseShiftOffset") * s);
  o.head_switching_enabled = on(p, "headSwitchingEnabled");
  o.head_switching_height = whole(p.get("headSwitchingHeight") * s);
  o.head_switching_offset = whole(p.get("headSwitchingOffset") * s);
  // Horizontal shifts stay fractional, while the row counts and vertical offsets around them are
  // rounded to whole lines after scaling.
  o.head_switching_horizontal_shift = p.get("headSwitchingHorizontalShift") * s;
  o.head_switching_mid_line_enabled = on(p, "headSwitchingMidLineEnabled");
  o.head_switching_mid_line_position = p.get("headSwitchingMidLinePosition");
  o.head_switching_mid_line_jitter = p.get("headSwitchingMidLineJitter");
  o.tracking_noise_enabled = on(p, "trackingNoiseEnabled");
  o.tracking_noise_height = whole(p.get("trackingNoiseHeight") * s);
  o.tracking_noise_wave_intensity = p.get("trackingNoiseWaveIntensity");
  o.tracking_noise_snow_intensity = p.get("trackingNoiseSnowIntensity");
  o.tracking_noise_snow_anisotropy = p.get("trackingNoiseSnowAnisotropy");
  o.tracking_noise_noise_intensity = p.get("trackingNoiseNoiseIntensity");
  o.composite_noise_enabled = on(p, "compositeNoiseEnabled");
  o.composite_noise_frequency = p.get("compositeNoiseFrequency");
  o.composite_noise_intensity = p.get("compositeNoiseIntensity");
  o.composite_noise_detail = whole(p.get("compositeNoiseDetail"));
  o.ringing_enabled = on(p, "ringingEnabled");
  o.ringing_frequency = p.get("ringingFrequency");
  o.ringing_power = p.get("ringingPower");
  o.ringing_scale = p.get("ringingScale");
  o.luma_noise_enabled = on(p, "lumaNoiseEnabled");
  o.luma_noise_frequency = p.get("lumaNoiseFrequency");
  o.luma_noise_intensity = p.get("lumaNoiseIntensity");
  o.luma_noise_detail = whole(p.get("lumaNoiseDetail"));
  o.chroma_noise_enabled = on(p, "chromaNoiseEnabled");
  o.chroma_noise_frequency = p.get("chromaNoiseFrequency");
  o.chroma_noise_intensity = p.get("chromaNoiseIntensity");
  o.chroma_noise_detail = whole(p.get("chromaNoiseDetail"));
  o.snow_intensity = p.get("snowIntensity");
  o.snow_anisotropy = p.get("snowAnisotropy");
  o.chroma_phase_noise_intensity = p.get("chromaPhaseNoiseIntensity");
  o.chroma_phase_error = p.get("chromaPhaseError");
  o.chroma_delay_horizontal = p.get("chromaDelayHorizontal") * s;
  o.chroma_delay_vertical = whole(p.get("chromaDelayVertical") * s);
  o.vhs_enabled = on(p, "vhsEnabled");
  o.vhs_tape_speed = choice<::ntsc::VhsTapeSpeed>(p, "vhsTapeSpeed");
  o.vhs_chroma_loss = p.get("vhsChromaLoss");
  o.vhs_sharpen_enabled = on(p, "vhsSharpenEnabled");
  o.vhs_sharpen_intensity = p.get("vhsSharpenIntensity");
  o.vhs_sharpen_frequency = p.get("vhsSharpenFrequency");
  o.vhs_edge_wave_enabled = on(p, "vhsEdgeWaveEnabled");
  o.vhs_edge_wave_intensity = p.get("vhsEdgeWaveIntensity");
  o.vhs_edge_wave_speed = p.get("vhsEdgeWaveSpeed");
  o.vhs_edge_wave_frequency = p.get("vhsEdgeWaveFrequency");
  o.vhs_edge_wave_detail = whole(p.get("vhsEdgeWaveDetail"));
  o.chroma_vert_blend = on(p, "chromaVertBlend");
  o.chroma_lowpass_out = choice<::ntsc::ChromaLowpass>(p, "chromaLowpassOut");
  o.scale_enabled = on(p, "scaleEnabled");
  o.horizontal_scale = p.get("horizontalScale");
  o.vertical_scale = p.get("verticalScale");
  o.scale_with_video_size = on(p, "scaleWithVideoSize");
  return o;
}

// An explicit frame number of zero or more wins. A negative or NaN one falls through to the clock,
// counted at 30 frames a second, so 2.5 seconds gives frame 75.
std::uint32_t frame_number(const Params& p) {
  const float f = p.get("frameNumber");
  if (f >= 0) return static_cast<std::uint32_t>(std::round(f));
  // A time that is not finite counts as 0, and the clamp below turns negative times into frame 0,
  // because casting a negative or huge float to an unsigned integer is undefined.
  const float t = std::isfinite(p.time) ? p.time : 0.0F;
  return static_cast<std::uint32_t>(std::clamp(std::round(t * 30), 0.0F, 1000000.0F));
}

// Picks the size of the emulated picture and the two scales that tie it to the layer: am and al
// are layer units per working pixel across and down, and the last value is the mean of their
// inverses, floored at 0.01. A 400 by 200 layer with enough texels gives 200 by 100, am = al = 2
// and s = 0.5.
WorkingSize working_size(const cpu::Image& image, const gpu::EffectCtx& ctx) {
  const cpu::Vec2 layer = ctx.layer_size();
  const auto side = [](float l, std::uint32_t texels) {
    // The upper bound stops the picture from having more pixels than the image has texels. It is
    // itself at least 2, since std::clamp needs its low bound not to exceed its high one.
    const float hi = static_cast<float>(std::max(texels, 2U));
    return static_cast<std::uint32_t>(std::clamp(std::round(l * 0.5F), 2.0F, hi));
  };
  const std::uint32_t w = side(layer[0], image.width);
  const std::uint32_t h = side(layer[1], image.height);
  // Divides by the rounded size, not by a fixed 2, so the working picture spans the layer exactly:
  // a side of 301 becomes 151 pixels of about 1.993 units.
  const float am = layer[0] / static_cast<float>(w);
  const float al = layer[1] / static_cast<float>(h);
  return {w, h, am, al, std::max(0.5F / am + 0.5F / al, 0.01F)};
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const cpu::Vec2 layer = ctx.layer_size();
  // Written as a negated comparison so that a NaN size also returns the image untouched, before
  // working_size divides by anything.
  if (image.pixels.empty() || !(layer[0] > 0) || !(layer[1] > 0)) return image;
  const WorkingSize ws = working_size(image, ctx);
  const ::ntsc::Settings set = settings(params, ws.s);
  const std::uint32_t frame = frame_number(params);
  // Widening to size_t before multiplying keeps the byte count from wrapping in 32 bits.
  std::vector<std::uint8_t> buffer(std::size_t{ws.width} * ws.height * 4);
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(
        std::min(std::round(std::clamp(cpu::k::linear_to_srgb1(v), 0.0F, 1.0F) * 255), 255.0F));
  };
  for (std::uint32_t y = 0; y < ws.height; ++y)
    for (std::uint32_t x = 0; x < ws.width; ++x) {
      // Samples at the centre of each working pixel, converted to layer units: with am = 2, pixel
      // 0 reads at 1.0. The colour is unpremultiplied because the emulated frame carries no alpha,
      // and partly transparent texels would otherwise enter it darkened.
      const auto c = cpu::k::unpremul(cpu::k::sample_layer(
          ctx, image,
          {(static_cast<float>(x) + 0.5F) * ws.am, (static_cast<float>(y) + 0.5F) * ws.al}));
      const std::size_t p = (std::size_t{y} * ws.width + x) * 4;
      buffer[p] = byte(c[0]);
      buffer[p + 1] = byte(c[1]);
      buffer[p + 2] = byte(c[2]);
      buffer[p + 3] = 255;
    }
  ::ntsc::Frame f = ::ntsc::Frame::from_rgbx(buffer, ws.width, ws.height,
                                             ::ntsc::field_for(set.use_field, frame));
  ::ntsc::apply(f, set, frame, {1, 1});
  // The result overwrites the same buffer the frame was built from; the source pixels are no
  // longer needed, because the final pass reads alpha from the image.
  f.write_rgbx(buffer);
  cpu::Image work(ws.width, ws.height);
  for (std::size_t p = 0; p < work.pixels.size(); ++p)
    work.pixels[p] = {cpu::k::srgb_to_linear1(buffer[p * 4] / 255.0F),
                      cpu::k::srgb_to_linear1(buffer[p * 4 + 1] / 255.0F),
                      cpu::k::srgb_to_linear1(buffer[p * 4 + 2] / 255.0F), 1};
  const float wf = static_cast<float>(ws.width);
  const float hf = static_cast<float>(ws.height);
  // Walks the full-size image, not the working picture, so the output keeps the input's dimensions
  // and alpha.
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    // Texels outside the layer rectangle, such as padding, keep their input value. The far edges
    // are exclusive, and a NaN position also takes this exit.
    if (!(l[0] >= 0 && l[1] >= 0 && l[0] < layer[0] && l[1] < layer[1])) return s;
    // Dividing by am and al turns the layer position into working pixels. The clamp holds it
    // between the first and last pixel centres, so the border is not blended with anything beyond
    // the picture.
    const cpu::Texel c = cpu::k::sample(work, {std::clamp(l[0] / ws.am, 0.5F, wf - 0.5F),
                                               std::clamp(l[1] / ws.al, 0.5F, hf - 0.5F)});
    // The working picture is opaque, so multiplying by the source alpha restores premultiplied
    // colour and the original silhouette.
    return {c[0] * s[3], c[1] * s[3], c[2] * s[3], s[3]};
  });
}

}  // namespace deck_effects::fx::ntsc
