/*
 * Checks the simulation through its public calls: the colour conversion alone, the choice of
 * field, a nearly undisturbed pass through the composite signal, and repeatability of the random
 * effects. Expected pictures are computed from the input or from a second run, so no stored images
 * are needed.
 */
#include "ntsc/ntsc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Red alternates between 20 and 230 every ten pixels while green rises down the frame, giving both
// sharp edges and slow change. The fourth byte is 0 so that a written 255 is noticeable.
std::vector<std::uint8_t> bars(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = (std::size_t{y} * w + x) * 4;
      out[p] = static_cast<std::uint8_t>((x / 10) % 2 ? 230 : 20);
      out[p + 1] = static_cast<std::uint8_t>(y * 255 / h);
      out[p + 2] = 128;
      out[p + 3] = 0;
    }
  return out;
}

// Turns off the disturbances but keeps the input filters, modulation, demodulation and output
// chroma filter.
ntsc::Settings quiet() {
  ntsc::Settings s;
  s.head_switching_enabled = s.tracking_noise_enabled = s.composite_noise_enabled =
      s.ringing_enabled = false;
  s.luma_noise_enabled = s.chroma_noise_enabled = s.vhs_enabled = false;
  s.snow_intensity = s.chroma_phase_noise_intensity = 0;
  s.luma_smear = 0;
  s.composite_sharpening = 1;
  s.chroma_vert_blend = false;
  // apply reads the field from the frame, so this matters only where a test passes it through
  // field_for.
  s.use_field = ntsc::UseField::Both;
  return s;
}

TEST(Ntsc, RgbxRoundTripsThroughYiq) {
  const auto in = bars(40, 20);
  const auto frame = ntsc::Frame::from_rgbx(in, 40, 20, ntsc::Field::Both);
  std::vector<std::uint8_t> out(in.size());
  frame.write_rgbx(out);
  for (std::size_t p = 0; p < in.size(); p += 4) {
    // The two conversion matrices hold rounded coefficients and the output is rounded to bytes, so
    // an exact match cannot be expected.
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[p + c], in[p + c], 2) << p;
    ASSERT_EQ(out[p + 3], 255);
  }
}

TEST(Ntsc, FieldChoices) {
  struct Case {
    ntsc::UseField use;
    std::uint32_t frame;
    ntsc::Field want;
  };
  const Case cases[] = {{ntsc::UseField::Alternating, 0, ntsc::Field::Lower},
                        {ntsc::UseField::Alternating, 7, ntsc::Field::Upper},
                        {ntsc::UseField::Upper, 0, ntsc::Field::Upper},
                        {ntsc::UseField::Both, 3, ntsc::Field::Both},
                        {ntsc::UseField::InterleavedLower, 2, ntsc::Field::InterleavedLower}};
  for (const auto& c : cases)
    EXPECT_EQ(ntsc::field_for(c.use, c.frame), c.want) << static_cast<int>(c.use);
}

TEST(Ntsc, QuietSettingsKeepAFlatColour) {
  std::vector<std::uint8_t> flat(60 * 30 * 4, 0);
  for (std::size_t p = 0; p < flat.size(); p += 4) {
    flat[p] = 200;
    flat[p + 1] = 90;
    flat[p + 2] = 40;
  }
  auto frame = ntsc::Frame::from_rgbx(flat, 60, 30, ntsc::Field::Both);
  // At 30 lines the scale is 30 / 480 = 0.0625, so the filters are narrow and the averaging
  // windows cause most of the error at the line ends.
  ntsc::apply(frame, quiet(), 0, {1, 1});
  std::vector<std::uint8_t> out(flat.size());
  frame.write_rgbx(out);
  // Away from the line ends the composite round trip keeps the colour.
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 10; x < 50; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(out[(y * 60 + x) * 4 + c], flat[(y * 60 + x) * 4 + c], 3) << x << ", " << y;
}

TEST(Ntsc, DisturbancesAreDeterministic) {
  const auto in = bars(80, 60);
  const auto run = [&](const ntsc::Settings& s, std::uint32_t frame_number) {
    auto frame = ntsc::Frame::from_rgbx(in, 80, 60, ntsc::field_for(s.use_field, frame_number));
    ntsc::apply(frame, s, frame_number, {1, 1});
    std::vector<std::uint8_t> out(in.size());
    frame.write_rgbx(out);
    return out;
  };
  ntsc::Settings s;
  s.snow_intensity = 0.01F;
  EXPECT_EQ(run(s, 3), run(s, 3));
  // The default field does not depend on the frame number, so the difference comes from the noise.
  EXPECT_NE(run(s, 3), run(s, 4));
  auto other = s;
  other.random_seed = 9;
  EXPECT_NE(run(s, 3), run(other, 3));
  // Head switching moves only the lines it covers.
  auto base = quiet();
  auto switched = base;
  switched.head_switching_enabled = true;
  switched.head_switching_height = 10;
  switched.head_switching_offset = 2;
  switched.head_switching_horizontal_shift = 12;
  const auto a = run(base, 0);
  const auto b = run(switched, 0);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 48 * 80 * 4, b.begin()));
  EXPECT_FALSE(
      std::equal(a.begin() + 48 * 80 * 4, a.begin() + 58 * 80 * 4, b.begin() + 48 * 80 * 4));
  EXPECT_TRUE(std::equal(a.begin() + 58 * 80 * 4, a.end(), b.begin() + 58 * 80 * 4));
}

}  // namespace
