/*
 * Turns a frame's luma and chroma planes into one composite value a pixel, damages that signal,
 * splits it back into planes and damages those further. A caller picks the field with field_for,
 * builds the frame with from_rgbx, lets apply rewrite it in place and reads it out with
 * write_rgbx. The order of stages in apply matters: what is added before the split leaks into both
 * luma and colour, what is added after it stays in its own plane. The helpers keep no state, since
 * random values are hashed from seed, stream number, frame and position, so a new disturbance
 * needs stream numbers of its own.
 */
#include "ntsc/ntsc.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ntsc {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// An integer hash that relies on unsigned arithmetic wrapping modulo 2^32. The top four bits of
// the state choose a shift of 4 to 19, so the shift count stays below the word size.
std::uint32_t pcg(std::uint32_t v) {
  const std::uint32_t state = v * 747796405U + 2891336453U;
  const std::uint32_t word = ((state >> ((state >> 28U) + 4U)) ^ state) * 277803737U;
  return (word >> 22U) ^ word;
}

// A value in [0, 1) for a stream, a frame and two coordinates.
float rand01(std::uint32_t seed, std::uint32_t stream, std::uint32_t frame, std::int64_t a,
             std::int64_t b) {
  // The inputs are hashed one after another rather than summed, so swapping the two coordinates,
  // or moving one step in frame and back one in stream, gives an unrelated value.
  std::uint32_t h = pcg(seed ^ pcg(stream * 2654435769U ^ pcg(frame)));
  h = pcg(static_cast<std::uint32_t>(a) ^ h);
  h = pcg(static_cast<std::uint32_t>(b) ^ h);
  // Keeping 24 bits lets the float hold the integer exactly. The largest result is 16777215 /
  // 16777216, so 1 is never returned and a test such as "value < 1" always passes.
  return static_cast<float>(h >> 8) / 16777216.0F;
}

// Smooth noise along one line in [-1, 1]: value noise of `octaves`.
float line_noise(std::uint32_t seed, std::uint32_t stream, std::uint32_t frame, std::int64_t line,
                 float x, std::int32_t octaves) {
  // Octave o doubles the frequency and halves the weight, and dividing by the summed weights keeps
  // the range the same for any octave count. With two octaves the weights are 1 and 0.5 and the
  // divisor is 1.5. A count of zero or less still gives one octave.
  float sum = 0;
  float norm = 0;
  float amplitude = 1;
  for (std::int32_t o = 0; o < std::max(octaves, 1); ++o) {
    const float p = x * static_cast<float>(1 << std::min(o, 16));
    const float f = std::floor(p);
    const float t = p - f;
    const auto i = static_cast<std::int64_t>(f);
    // Each octave draws from a stream 97 further on, which keeps it apart from the base streams
    // used below, all of them under 97. Neighbouring cells share the value at their common point,
    // so the curve has no jumps.
    const float a = rand01(seed, stream + static_cast<std::uint32_t>(o) * 97U, frame, line, i);
    const float b = rand01(seed, stream + static_cast<std::uint32_t>(o) * 97U, frame, line, i + 1);
    // The weight is flat at both ends (0 at t = 0, 0.5 at t = 0.5, 1 at t = 1), which hides the
    // corners that plain linear blending would show at the lattice points.
    const float w = t * t * (3 - 2 * t);
    sum += amplitude * (a + (b - a) * w);
    norm += amplitude;
    amplitude *= 0.5F;
  }
  return sum / norm * 2 - 1;
}

// Reads a pixel with coordinates clamped to the plane, so filters reaching past an edge see the
// edge pixel repeated. The plane must not be empty.
float at(const std::vector<float>& plane, std::uint32_t w, std::int64_t x, std::int64_t y,
         std::uint32_t h) {
  x = std::clamp<std::int64_t>(x, 0, w - 1);
  y = std::clamp<std::int64_t>(y, 0, h - 1);
  return plane[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
}

// A low-pass along each line: a box of 2r + 1 taps, or a one-pole filter
// run both ways (the smoother "Butterworth" response) of similar width.
void lowpass(std::vector<float>& plane, std::uint32_t w, std::uint32_t h, float radius,
             FilterType type) {
  // The negated test also catches NaN, and it makes a radius of 0 mean "no filter", which callers
  // use for their None settings.
  if (!(radius > 0.01F) || w == 0) return;
  std::vector<float> line(w);
  for (std::uint32_t y = 0; y < h; ++y) {
    float* row = plane.data() + std::size_t{y} * w;
    if (type == FilterType::ConstantK) {
      // At least one pixel each side is averaged, so a radius of 0.6 gives 3 taps and 1.5 rounds
      // to 2 and gives 5.
      const auto r = static_cast<std::int64_t>(std::max(std::round(radius), 1.0F));
      for (std::uint32_t x = 0; x < w; ++x) {
        float s = 0;
        for (std::int64_t k = -r; k <= r; ++k) s += row[std::clamp<std::int64_t>(x + k, 0, w - 1)];
        line[x] = s / static_cast<float>(2 * r + 1);
      }
      std::copy(line.begin(), line.end(), row);
    } else {
      // A larger radius makes the filter follow more slowly: radius 1 gives a = 0.5, radius 3.5
      // gives about 0.22. Starting from the end pixel avoids a ramp up from zero.
      const float a = 1 / (1 + radius);
      float v = row[0];
      for (std::uint32_t x = 0; x < w; ++x) row[x] = v += (row[x] - v) * a;
      // The forward pass drags detail to the right; the same pass backwards drags it left again,
      // so edges blur without moving.
      v = row[w - 1];
      for (std::uint32_t x = w; x-- > 0;) row[x] = v += (row[x] - v) * a;
    }
  }
}

// Moves a line right by `shift` pixels, or left when it is negative, blending for fractions and
// repeating the edge pixel in the gap. A shift of 1.5 makes pixel 4 the mean of old pixels 2 and
// 3. The copy in `scratch` is needed because the row is overwritten while it is read.
void shift_line(float* row, std::uint32_t w, float shift, std::vector<float>& scratch) {
  if (shift == 0) return;
  scratch.assign(row, row + w);
  for (std::uint32_t x = 0; x < w; ++x) {
    const float sx = static_cast<float>(x) - shift;
    const float f = std::floor(sx);
    const float t = sx - f;
    const auto i = static_cast<std::int64_t>(f);
    const float a = scratch[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, w - 1))];
    const float b = scratch[static_cast<std::size_t>(std::clamp<std::int64_t>(i + 1, 0, w - 1))];
    row[x] = a + (b - a) * t;
  }
}

// Filter radius in pixels before horizontal scaling; 0 makes lowpass return at once.
float chroma_radius(ChromaLowpass c) {
  switch (c) {
    case ChromaLowpass::None:
      return 0;
    case ChromaLowpass::Light:
      return 1.5F;
    case ChromaLowpass::Full:
      return 3.5F;
  }
  return 0;
}

}  // namespace

Field field_for(UseField use, std::uint32_t frame_number) {
  switch (use) {
    case UseField::Alternating:
      return frame_number % 2 == 0 ? Field::Lower : Field::Upper;
    case UseField::Upper:
      return Field::Upper;
    case UseField::Lower:
      return Field::Lower;
    case UseField::Both:
      return Field::Both;
    case UseField::InterleavedUpper:
      return Field::InterleavedUpper;
    case UseField::InterleavedLower:
      return Field::InterleavedLower;
  }
  // Reached only by a value that matches no enumerator.
  return Field::Both;
}

Frame Frame::from_rgbx(std::span<const std::uint8_t> rgbx, std::uint32_t width,
                       std::uint32_t height, Field field) {
  Frame f;
  f.width = width;
  f.height = height;
  f.field = field;
  const std::size_t n = std::size_t{width} * height;
  f.y.resize(n);
  f.i.resize(n);
  f.q.resize(n);
  // A buffer too short for the frame leaves the remaining pixels at zero, which is black.
  for (std::size_t p = 0; p < n && p * 4 + 2 < rgbx.size(); ++p) {
    const float r = rgbx[p * 4] / 255.0F;
    const float g = rgbx[p * 4 + 1] / 255.0F;
    const float b = rgbx[p * 4 + 2] / 255.0F;
    f.y[p] = 0.299F * r + 0.587F * g + 0.114F * b;
    // The weights of this row and of the next each sum to zero, so a grey pixel carries no chroma.
    f.i[p] = 0.5959F * r - 0.2746F * g - 0.3213F * b;
    f.q[p] = 0.2115F * r - 0.5227F * g + 0.3112F * b;
  }
  return f;
}

void Frame::write_rgbx(std::span<std::uint8_t> rgbx) const {
  const std::size_t n = std::size_t{width} * height;
  // The simulation can push values outside 0 to 1, and converting an out-of-range float to a byte
  // is undefined, so the clamp comes first: 1.2 becomes 255.
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::min(std::round(std::clamp(v, 0.0F, 1.0F) * 255), 255.0F));
  };
  for (std::size_t p = 0; p < n && p * 4 + 3 < rgbx.size(); ++p) {
    const float yy = y[p];
    rgbx[p * 4] = byte(yy + 0.956F * i[p] + 0.619F * q[p]);
    rgbx[p * 4 + 1] = byte(yy - 0.272F * i[p] - 0.647F * q[p]);
    rgbx[p * 4 + 2] = byte(yy - 1.106F * i[p] + 1.703F * q[p]);
    rgbx[p * 4 + 3] = 255;
  }
}

void apply(Frame& f, const Settings& s, std::uint32_t frame_number, std::array<float, 2> scale) {
  const std::uint32_t w = f.width;
  const std::uint32_t h = f.height;
  // An empty frame has to leave here, because the unsigned w - 1 and h - 1 used below would wrap
  // to 4294967295.
  if (w == 0 || h == 0) return;
  const std::size_t n = std::size_t{w} * h;
  const auto seed = static_cast<std::uint32_t>(s.random_seed);
  const std::uint32_t fr = frame_number;
  float hs = scale[0];
  float vs = scale[1];
  if (s.scale_enabled) {
    hs *= s.horizontal_scale;
    vs *= s.vertical_scale;
    // Both factors use the height, so the look keeps its proportions on wide frames: at 1080 lines
    // each is multiplied by 2.25.
    if (s.scale_with_video_size) {
      hs *= static_cast<float>(h) / 480.0F;
      vs *= static_cast<float>(h) / 480.0F;
    }
  }
  // Noise coordinates are divided by these factors, so they must stay above zero.
  hs = std::max(hs, 0.05F);
  vs = std::max(vs, 0.05F);

  // Fields: a single field doubles its lines; interleaved ones drop every
  // other line of the alternate field.
  if (f.field == Field::Upper || f.field == Field::Lower) {
    const std::uint32_t keep = f.field == Field::Upper ? 0 : 1;
    for (std::uint32_t y = 0; y < h; ++y) {
      if (y % 2 == keep) continue;
      const std::uint32_t from = y == 0 ? std::min<std::uint32_t>(1, h - 1) : y - 1;
      for (auto* plane : {&f.y, &f.i, &f.q})
        std::copy_n(plane->begin() + static_cast<std::ptrdiff_t>(std::size_t{from} * w), w,
                    plane->begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * w));
    }
  }

  // Input filters.
  if (s.input_luma_filter == LumaLowpass::Box) lowpass(f.y, w, h, 1, FilterType::ConstantK);
  if (s.input_luma_filter == LumaLowpass::Notch) lowpass(f.y, w, h, 0.6F * hs, s.filter_type);
  // Chroma is softened before modulation because the demodulator can separate it from luma only
  // where it is nearly steady over a carrier period.
  lowpass(f.i, w, h, chroma_radius(s.chroma_lowpass_in) * hs, s.filter_type);
  lowpass(f.q, w, h, chroma_radius(s.chroma_lowpass_in) * hs, s.filter_type);

  // Modulate onto the composite signal: the subcarrier turns a quarter
  // turn a pixel and the line's phase shift a line.
  const std::int64_t phase_step = static_cast<std::int64_t>(s.video_scanline_phase_shift);
  const auto phase_of = [&](std::uint32_t x, std::uint32_t y) {
    const std::int64_t k = static_cast<std::int64_t>(x) +
                           (static_cast<std::int64_t>(y) * phase_step) +
                           s.video_scanline_phase_shift_offset;
    return static_cast<float>(((k % 4) + 4) % 4) * pi / 2;
  };
  std::vector<float> comp(n);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      const float ph = phase_of(x, y);
      comp[p] = f.y[p] + f.i[p] * std::cos(ph) + f.q[p] * std::sin(ph);
    }

  // Composite noise, ringing and snow disturb the signal itself.
  if (s.composite_noise_enabled && s.composite_noise_intensity > 0)
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        comp[std::size_t{y} * w + x] +=
            line_noise(seed, 1, fr, y, static_cast<float>(x) * s.composite_noise_frequency / hs,
                       s.composite_noise_detail) *
            s.composite_noise_intensity;
  if (s.ringing_enabled && s.ringing_scale > 0) {
    // The ring is computed from an untouched copy, otherwise each pixel's ring would feed the next
    // one.
    std::vector<float> src = comp;
    // More power means slower decay: a power of 4 gives 0.2, so tap t is weighted by exp(-0.4 t),
    // down to about 0.04 at the eighth.
    const float decay = 1 / (1 + s.ringing_power);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 1; x < w; ++x) {
        float ring = 0;
        for (int t = 1; t <= 8; ++t) {
          const float d = at(src, w, x - t, y, h) - at(src, w, x - t - 1, y, h);
          ring += d * std::cos(2 * pi * s.ringing_frequency * static_cast<float>(t) / hs) *
                  std::exp(-static_cast<float>(t) * decay * 2);
        }
        comp[std::size_t{y} * w + x] += ring * s.ringing_scale * 0.04F;
      }
  }
  std::vector<float> scratch;
  // Each pixel of lines y0 to y1 - 1 starts a speck with probability `intensity`, using three
  // consecutive streams for hit, brightness and length. With anisotropy 0.5 and hs = 1 a speck is
  // 1 to 6 pixels long; one of 4 fades as 1, 0.75, 0.5, 0.25 and is cut at the line end.
  const auto snow = [&](float intensity, float anisotropy, std::uint32_t stream, std::uint32_t y0,
                        std::uint32_t y1) {
    if (!(intensity > 0)) return;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (rand01(seed, stream, fr, y, x) < intensity) {
          const float amount = rand01(seed, stream + 1, fr, y, x) * 1.2F;
          const int length =
              1 + static_cast<int>(anisotropy * 12 * hs * rand01(seed, stream + 2, fr, y, x));
          for (int k = 0; k < length && x + static_cast<std::uint32_t>(k) < w; ++k)
            comp[std::size_t{y} * w + x + static_cast<std::uint32_t>(k)] +=
                amount * (1 - static_cast<float>(k) / static_cast<float>(length));
        }
  };
  snow(s.snow_intensity, s.snow_anisotropy, 10, 0, h);

  // Tracking noise: a band at the bottom that waves, snows and hisses.
  if (s.tracking_noise_enabled && s.tracking_noise_height > 0) {
    // Limiting the band to the frame height keeps h - band from wrapping.
    const auto band =
        static_cast<std::uint32_t>(std::min<std::int64_t>(s.tracking_noise_height, h));
    const std::uint32_t top = h - band;
    for (std::uint32_t y = top; y < h; ++y) {
      const float depth = static_cast<float>(y - top) / static_cast<float>(std::max(band, 1U));
      // The noise is sampled along y on one fixed noise line, so neighbouring lines shift by
      // similar amounts and the band bends instead of tearing. Depth grows from 0, so it joins the
      // picture above without a step.
      const float wave = line_noise(seed, 20, fr, 0, static_cast<float>(y) * 0.1F / vs, 2) *
                         s.tracking_noise_wave_intensity * hs * depth;
      shift_line(comp.data() + std::size_t{y} * w, w, wave, scratch);
      for (std::uint32_t x = 0; x < w; ++x)
        comp[std::size_t{y} * w + x] +=
            line_noise(seed, 21, fr, y, static_cast<float>(x) * 0.25F / hs, 2) *
            s.tracking_noise_noise_intensity * depth;
    }
    snow(s.tracking_noise_snow_intensity, s.tracking_noise_snow_anisotropy, 30, top, h);
  }

  // Demodulate: luma is the signal averaged over a subcarrier period,
  // chroma what the period average removes, multiplied back by the carrier.
  std::vector<float> luma(n);
  std::vector<float> ci(n);
  std::vector<float> cq(n);
  // Either window spans whole carrier periods of four pixels, so steady chroma sums to zero and
  // drops out of the luma. Another length would leave the carrier in the picture.
  const int taps = s.chroma_demodulation == ChromaDemodulation::Box ? 4 : 8;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      float sum = 0;
      for (int t = 0; t < taps; ++t)
        sum += at(comp, w, static_cast<std::int64_t>(x) + t - taps / 2, y, h);
      luma[std::size_t{y} * w + x] = sum / static_cast<float>(taps);
    }
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      const float c = comp[p] - luma[p];
      const float ph = phase_of(x, y);
      // On flat colour, 2 * c * cos gives 2I, 0, 2I, 0 over four pixels. The four-pixel mean that
      // follows turns this into I, and the sine does the same for Q.
      ci[p] = 2 * c * std::cos(ph);
      cq[p] = 2 * c * std::sin(ph);
    }
  // A whole carrier period (four pixels) cancels the doubled carrier.
  for (auto* plane : {&ci, &cq}) {
    const std::vector<float> o = *plane;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        float sum = 0;
        for (int t = -2; t < 2; ++t) sum += at(o, w, static_cast<std::int64_t>(x) + t, y, h);
        (*plane)[std::size_t{y} * w + x] = sum / 4;
      }
  }
  if (s.chroma_demodulation == ChromaDemodulation::OneLineComb ||
      s.chroma_demodulation == ChromaDemodulation::TwoLineComb) {
    // Averages each line's chroma with one or two lines above it. The copies keep already averaged
    // lines out of the sum, and the top line stands in for lines above the frame.
    const int lines = s.chroma_demodulation == ChromaDemodulation::OneLineComb ? 1 : 2;
    const std::vector<float> oi = ci;
    const std::vector<float> oq = cq;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        float si = 0;
        float sq = 0;
        for (int k = 0; k <= lines; ++k) {
          si += at(oi, w, x, static_cast<std::int64_t>(y) - k, h);
          sq += at(oq, w, x, static_cast<std::int64_t>(y) - k, h);
        }
        ci[std::size_t{y} * w + x] = si / static_cast<float>(lines + 1);
        cq[std::size_t{y} * w + x] = sq / static_cast<float>(lines + 1);
      }
  }

  // Luma smear and sharpening.
  if (s.luma_smear > 0) lowpass(luma, w, h, s.luma_smear * hs, FilterType::Butterworth);
  // Unsharp masking around a neutral value of 1: 2 adds the difference from the blurred copy once,
  // and 0 leaves just the blurred copy.
  if (s.composite_sharpening != 1) {
    std::vector<float> soft = luma;
    lowpass(soft, w, h, 1.5F * hs, FilterType::ConstantK);
    for (std::size_t p = 0; p < n; ++p)
      luma[p] += (luma[p] - soft[p]) * (s.composite_sharpening - 1);
  }

  // Noise on the demodulated planes, and the chroma phase.
  for (std::uint32_t y = 0; y < h; ++y) {
    // One angle a line turns hue without changing saturation. An error of 1 is a quarter turn, and
    // the default noise of 0.001 adds at most about 0.025 radians either way.
    const float phase = s.chroma_phase_error * pi / 2 + (rand01(seed, 40, fr, y, 0) - 0.5F) * 2 *
                                                            s.chroma_phase_noise_intensity * pi * 8;
    const float cs = std::cos(phase);
    const float sn = std::sin(phase);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      if (s.luma_noise_enabled)
        luma[p] += line_noise(seed, 41, fr, y, static_cast<float>(x) * s.luma_noise_frequency / hs,
                              s.luma_noise_detail) *
                   s.luma_noise_intensity;
      float a = ci[p];
      float b = cq[p];
      if (s.chroma_noise_enabled) {
        a += line_noise(seed, 42, fr, y, static_cast<float>(x) * s.chroma_noise_frequency / hs,
                        s.chroma_noise_detail) *
             s.chroma_noise_intensity;
        b += line_noise(seed, 43, fr, y, static_cast<float>(x) * s.chroma_noise_frequency / hs,
                        s.chroma_noise_detail) *
             s.chroma_noise_intensity;
      }
      ci[p] = a * cs - b * sn;
      cq[p] = a * sn + b * cs;
    }
  }

  // The VHS tape: bandwidth by tape speed, chroma loss, sharpening and the
  // wavy edge.
  if (s.vhs_enabled) {
    // Indexed by the numeric value of the tape speed, so both tables must follow the order of the
    // enumerators. The first entry is 0 and skips the filter.
    const float luma_cut[] = {0, 1, 1.8F, 2.8F};
    const float chroma_cut[] = {0, 3, 5, 8};
    const auto speed = static_cast<std::size_t>(s.vhs_tape_speed);
    lowpass(luma, w, h, luma_cut[speed] * hs, FilterType::Butterworth);
    lowpass(ci, w, h, chroma_cut[speed] * hs, FilterType::Butterworth);
    lowpass(cq, w, h, chroma_cut[speed] * hs, FilterType::Butterworth);
    for (std::uint32_t y = 0; y < h; ++y)
      if (rand01(seed, 50, fr, y, 1) < s.vhs_chroma_loss * 100)
        for (std::uint32_t x = 0; x < w; ++x)
          ci[std::size_t{y} * w + x] = cq[std::size_t{y} * w + x] = 0;
    // Comes after the bandwidth cut, so it steepens the edges that survive. A higher frequency
    // narrows the blur and limits the boost to finer detail.
    if (s.vhs_sharpen_enabled && s.vhs_sharpen_intensity > 0) {
      std::vector<float> soft = luma;
      lowpass(soft, w, h, 2 * hs / std::max(s.vhs_sharpen_frequency, 0.05F),
              FilterType::Butterworth);
      for (std::size_t p = 0; p < n; ++p)
        luma[p] += (luma[p] - soft[p]) * s.vhs_sharpen_intensity * 2;
    }
    if (s.vhs_edge_wave_enabled && s.vhs_edge_wave_intensity > 0)
      for (std::uint32_t y = 0; y < h; ++y) {
        // The frame number moves the sampling point instead of seeding the noise, so the wave
        // travels rather than flickers. With the defaults and vs = 1 it advances 0.2 a frame and
        // 0.05 a line, so the pattern climbs 4 lines a frame.
        const float t = static_cast<float>(y) * s.vhs_edge_wave_frequency / vs +
                        static_cast<float>(fr) * s.vhs_edge_wave_speed * 0.05F;
        const float shift =
            line_noise(seed, 51, 0, 0, t, s.vhs_edge_wave_detail) * s.vhs_edge_wave_intensity * hs;
        for (auto* plane : {&luma, &ci, &cq})
          shift_line(plane->data() + std::size_t{y} * w, w, shift, scratch);
      }
  }

  // Head switching: the last lines of the frame slide sideways, from a
  // jittered point of the first one.
  if (s.head_switching_enabled && s.head_switching_height > 0) {
    const std::int64_t bottom = static_cast<std::int64_t>(h) - s.head_switching_offset;
    const std::int64_t top = bottom - s.head_switching_height;
    for (std::int64_t y = std::max<std::int64_t>(top, 0); y < std::min<std::int64_t>(bottom, h);
         ++y) {
      const float depth =
          1 - static_cast<float>(y - top) / static_cast<float>(s.head_switching_height);
      const float shift = s.head_switching_horizontal_shift * depth * depth;
      std::uint32_t from = 0;
      // When the band starts above the frame, no visible line equals `top`, so the part-line start
      // is left out.
      if (y == top && s.head_switching_mid_line_enabled) {
        const float mid = s.head_switching_mid_line_position + (rand01(seed, 60, fr, 0, 0) - 0.5F) *
                                                                   2 *
                                                                   s.head_switching_mid_line_jitter;
        from = static_cast<std::uint32_t>(std::clamp(mid, 0.0F, 1.0F) * static_cast<float>(w));
      }
      for (auto* plane : {&luma, &ci, &cq}) {
        float* row = plane->data() + static_cast<std::size_t>(y) * w;
        // At a position of 1, `from` equals w and the shift covers no pixels.
        shift_line(row + from, w - from, shift, scratch);
      }
    }
  }

  // Chroma delay and vertical blend, then the output low-pass.
  for (auto* plane : {&ci, &cq}) {
    for (std::uint32_t y = 0; y < h; ++y)
      shift_line(plane->data() + std::size_t{y} * w, w, s.chroma_delay_horizontal, scratch);
    // A positive delay moves colour down, with the top line repeated in the gap.
    if (s.chroma_delay_vertical != 0) {
      const std::vector<float> o = *plane;
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
          (*plane)[std::size_t{y} * w + x] =
              at(o, w, x, static_cast<std::int64_t>(y) - s.chroma_delay_vertical, h);
    }
    if (s.chroma_vert_blend) {
      // Without the copy, each line would blend with an already blended one and colour would run
      // down the frame.
      const std::vector<float> o = *plane;
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
          (*plane)[std::size_t{y} * w + x] =
              0.5F * (o[std::size_t{y} * w + x] + at(o, w, x, std::int64_t{y} - 1, h));
    }
    lowpass(*plane, w, h, chroma_radius(s.chroma_lowpass_out) * hs, s.filter_type);
  }

  // Interleaved fields show the other field's lines a line later.
  if (f.field == Field::InterleavedUpper || f.field == Field::InterleavedLower) {
    const std::uint32_t odd = f.field == Field::InterleavedUpper ? 1 : 0;
    for (auto* plane : {&luma, &ci, &cq}) {
      const std::vector<float> o = *plane;
      for (std::uint32_t y = 0; y < h; ++y)
        if (y % 2 == odd)
          for (std::uint32_t x = 0; x < w; ++x)
            (*plane)[std::size_t{y} * w + x] =
                0.5F * (o[std::size_t{y} * w + x] + at(o, w, x, std::int64_t{y} - 1, h));
    }
  }
  f.y = std::move(luma);
  f.i = std::move(ci);
  f.q = std::move(cq);
}

}  // namespace ntsc
