// An analog television look: a frame is split into luma and chroma (YIQ),
// modulated onto a composite signal, disturbed (noise, ringing, snow, head
// switching, tracking noise, VHS tape loss and edge wave) and demodulated
// again. Everything random is a pure function of the seed, the frame number
// and the pixel, so the same settings and frame give the same picture.
// Knows nothing of effects: callers fill the settings record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ntsc {

enum class UseField { Alternating, Upper, Lower, Both, InterleavedUpper, InterleavedLower };
enum class FilterType { ConstantK, Butterworth };
enum class LumaLowpass { None, Box, Notch };
enum class ChromaLowpass { None, Light, Full };
enum class ChromaDemodulation { Box, Notch, OneLineComb, TwoLineComb };
enum class PhaseShift { Degrees0, Degrees90, Degrees180, Degrees270 };
enum class VhsTapeSpeed { None, SP, LP, EP };

// Lengths are in pixels of the frame; intensities 0 to 1 unless noted.
struct Settings {
  std::int32_t random_seed = 0;
  UseField use_field = UseField::InterleavedUpper;
  FilterType filter_type = FilterType::Butterworth;
  LumaLowpass input_luma_filter = LumaLowpass::Notch;
  ChromaLowpass chroma_lowpass_in = ChromaLowpass::Full;
  ChromaDemodulation chroma_demodulation = ChromaDemodulation::Notch;
  float luma_smear = 0.5F;
  float composite_sharpening = 1;
  PhaseShift video_scanline_phase_shift = PhaseShift::Degrees180;
  std::int32_t video_scanline_phase_shift_offset = 0;

  bool head_switching_enabled = true;
  std::int32_t head_switching_height = 48;
  std::int32_t head_switching_offset = 4;
  float head_switching_horizontal_shift = 32;
  bool head_switching_mid_line_enabled = true;
  float head_switching_mid_line_position = 0.95F;
  float head_switching_mid_line_jitter = 0.03F;

  bool tracking_noise_enabled = true;
  std::int32_t tracking_noise_height = 64;
  float tracking_noise_wave_intensity = 22;
  float tracking_noise_snow_intensity = 0.04F;
  float tracking_noise_snow_anisotropy = 0.4F;
  float tracking_noise_noise_intensity = 0.35F;

  bool composite_noise_enabled = true;
  float composite_noise_frequency = 0.5F;
  float composite_noise_intensity = 0.05F;
  std::int32_t composite_noise_detail = 1;

  bool ringing_enabled = true;
  float ringing_frequency = 0.45F;
  float ringing_power = 4;
  float ringing_scale = 4;

  bool luma_noise_enabled = true;
  float luma_noise_frequency = 0.5F;
  float luma_noise_intensity = 0.01F;
  std::int32_t luma_noise_detail = 1;

  bool chroma_noise_enabled = true;
  float chroma_noise_frequency = 0.05F;
  float chroma_noise_intensity = 0.1F;
  std::int32_t chroma_noise_detail = 2;

  float snow_intensity = 0.00025F;
  float snow_anisotropy = 0.5F;
  float chroma_phase_noise_intensity = 0.001F;
  float chroma_phase_error = 0;
  float chroma_delay_horizontal = 0;
  std::int32_t chroma_delay_vertical = 0;

  bool vhs_enabled = true;
  VhsTapeSpeed vhs_tape_speed = VhsTapeSpeed::LP;
  float vhs_chroma_loss = 0.000025F;
  bool vhs_sharpen_enabled = true;
  float vhs_sharpen_intensity = 0.25F;
  float vhs_sharpen_frequency = 1;
  bool vhs_edge_wave_enabled = true;
  float vhs_edge_wave_intensity = 0.5F;
  float vhs_edge_wave_speed = 4;
  float vhs_edge_wave_frequency = 0.05F;
  std::int32_t vhs_edge_wave_detail = 2;

  bool chroma_vert_blend = true;
  ChromaLowpass chroma_lowpass_out = ChromaLowpass::Full;
  bool scale_enabled = true;
  float horizontal_scale = 1;
  float vertical_scale = 1;
  bool scale_with_video_size = true;
};

// Which lines of the frame carry the picture.
enum class Field { Upper, Lower, Both, InterleavedUpper, InterleavedLower };

// Luma and chroma planes of one frame, row-major.
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Field field = Field::Both;
  std::vector<float> y, i, q;

  // From 4 bytes a pixel (R, G, B, ignored), rows of 4 x width bytes.
  static Frame from_rgbx(std::span<const std::uint8_t> rgbx, std::uint32_t width,
                         std::uint32_t height, Field field);
  // Back into the same layout, the fourth byte 255.
  void write_rgbx(std::span<std::uint8_t> rgbx) const;
};

// The field a frame number reads for a choice: "alternating" takes the
// lower field on even frames and the upper one on odd frames.
Field field_for(UseField use, std::uint32_t frame_number);

// Runs the simulation on `frame` for one frame number; `scale` stretches
// the effect's lengths horizontally and vertically.
void apply(Frame& frame, const Settings& settings, std::uint32_t frame_number,
           std::array<float, 2> scale);

}  // namespace ntsc
