/*
 * Checks the effect catalogue's fixed data, and the lookups, parameter resolution and CPU drawing
 * that rest on it. Rows come from registry() or by id through checked_row; Params::defaults or
 * Params::resolve then turns a row into values that are read back by key or handed to calls such
 * as needs_readback and apply_inputs. Many expectations are literal counts, positions and labels,
 * so adding, moving or renaming a row, parameter or choice means updating them here as well.
 */
#include "deck_effects/catalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/desktop.hpp"
#include "deck_effects/fx.hpp"
#include "deck_effects/params.hpp"
#include "deck_effects/transition.hpp"

namespace {

using deck_effects::Category;
using deck_effects::EffectInfo;
using deck_effects::ParamKind;
using deck_effects::Params;

const EffectInfo& checked_row(std::string_view id) {
  const EffectInfo* info = deck_effects::find(id);
  EXPECT_NE(info, nullptr) << id;
  return *info;
}

// The first four rows stand outside the family runs; the rest must follow family by family, in the
// order of families(). The run lengths add up to 106, and 4 + 106 gives the 110 rows.
TEST(Catalogue, HoldsTheRowsInFamilyRuns) {
  const auto rows = deck_effects::registry();
  ASSERT_EQ(rows.size(), 110U);
  EXPECT_EQ(rows.front().id, "gaussian_blur");
  EXPECT_EQ(rows.back().id, "radial_wipe");
  std::set<std::string_view> ids;
  // insert reports false for an id already in the set, so a duplicate fails under its own name.
  for (const auto& r : rows) EXPECT_TRUE(ids.insert(r.id).second) << "duplicate " << r.id;

  const std::vector<std::size_t> runs{12, 9, 3, 17, 6, 3, 12, 11, 9, 3, 1, 5, 8, 7};
  const auto families = deck_effects::families();
  // This has to stop the test: the loop indexes families by the positions of runs, and a shorter
  // list would be read past its end.
  ASSERT_EQ(families.size(), runs.size());
  std::size_t at = 4;
  for (std::size_t f = 0; f < runs.size(); ++f) {
    EXPECT_EQ(families[f]->effects.size(), runs[f]) << families[f]->name;
    for (const auto& r : families[f]->effects) {
      // A family with too many effects pushes at towards the end of the registry, so the bound is
      // checked before rows[at] is read.
      ASSERT_LT(at, rows.size());
      EXPECT_EQ(rows[at].id, r.id) << families[f]->name;
      // Pointers are compared: family() has to return the very object that families() lists, not
      // an equal copy.
      EXPECT_EQ(deck_effects::family(r.id), families[f]) << r.id;
      ++at;
    }
  }
  EXPECT_EQ(at, 110U);
}

TEST(Catalogue, SpecsKeepTheirInvariants) {
  for (const auto& r : deck_effects::registry()) {
    // The set starts empty for each row, so a key must be unique within its effect but may recur
    // in another.
    std::set<std::string_view> keys;
    for (const auto& s : r.params) {
      EXPECT_TRUE(keys.insert(s.name).second) << r.id << "." << s.name;
      EXPECT_LE(s.min, s.default_value) << r.id << "." << s.name;
      EXPECT_LE(s.default_value, s.max) << r.id << "." << s.name;
      const bool payload = s.kind.tag == ParamKind::Image || s.kind.tag == ParamKind::Text ||
                           s.kind.tag == ParamKind::Data;
      if (payload) {
        // These kinds carry no number, so their range and default must all be zero.
        EXPECT_TRUE(s.min == 0 && s.max == 0 && s.default_value == 0) << r.id << "." << s.name;
      }
      if (s.kind.tag == ParamKind::Choice) {
        // A choice's value is an index into choices, so nine labels need a max of 8. For an empty
        // list the unsigned subtraction wraps to a huge number, which no ordinary max matches.
        EXPECT_EQ(s.max, static_cast<float>(s.kind.choices.size() - 1)) << r.id << "." << s.name;
      }
    }
  }
}

TEST(Catalogue, NamedRowsAsListed) {
  for (auto id : {"average", "comic", "mask_to_alpha"}) EXPECT_TRUE(checked_row(id).params.empty()) << id;
  std::vector<std::string_view> desktop;
  for (const auto& r : deck_effects::registry())
    if (r.desktop_only) desktop.push_back(r.id);
  EXPECT_EQ(desktop, std::vector<std::string_view>{"ntsc"});
  EXPECT_EQ(checked_row("ntsc").params.size(), 64U);
  EXPECT_EQ(checked_row("levels").params.size(), 20U);
  EXPECT_EQ(checked_row("liquify").params.size(), 32U);

  const auto curves = Params::defaults(checked_row("curves"));
  // values follows the order of the row's specs, so this list pins that order as well as the
  // defaults.
  const std::vector<float> identity{0, 0.25F, 0.5F, 0.75F, 1, 0.25F, 0.5F, 0.75F, 0.25F, 0.5F, 0.75F,
                                    0.25F, 0.5F, 0.75F, 0};
  EXPECT_EQ(curves.values, identity);

  EXPECT_EQ(Params::defaults(checked_row("frequency_separation")).get("outputMode"), 2.0F);
  EXPECT_EQ(Params::defaults(checked_row("dither")).get("method"), 2.0F);
  // Parameters hold the index and not the label, so moving a label changes what an existing number
  // selects.
  EXPECT_EQ(checked_row("dither").params[0].kind.choices[6], "Floyd–Steinberg");
  EXPECT_EQ(checked_row("noise").params[14].name, "kind");
  EXPECT_EQ(checked_row("noise").params[14].kind.choices[8], "Fractal Brownian");
  EXPECT_EQ(checked_row("inner_shadow").name, "Inner Shadow");
  EXPECT_EQ(checked_row("round_corners").category, Category::Stylize);
  EXPECT_EQ(checked_row("bevel").category, Category::ShadowStroke);
  const auto alphabet = Params::defaults(checked_row("ascii")).text("customAlphabet");
  EXPECT_EQ(alphabet.size(), 95U);
  EXPECT_EQ(alphabet.find('<'), std::string::npos);
  // Once C++ has unescaped the literal, the text sought is five characters long, with a single
  // backslash between the quotes.
  EXPECT_NE(alphabet.find("['\\']"), std::string::npos);
  EXPECT_EQ(deck_effects::label(Category::Reveal), "Reveal");
  EXPECT_EQ(deck_effects::label(Category::ShadowStroke), "Shadow & Stroke");
}

TEST(Catalogue, LookupsMatchIdsExactly) {
  EXPECT_EQ(deck_effects::find("gaussian_blur"), &deck_effects::registry()[0]);
  // Neither the display name, another letter case nor a trailing space may match, and an empty id
  // finds nothing.
  for (auto id : {"Gaussian Blur", "", "GAUSSIAN_BLUR", "gaussian_blur "})
    EXPECT_EQ(deck_effects::find(id), nullptr) << '"' << id << '"';
  EXPECT_EQ(deck_effects::family("bloom"), &deck_effects::fx::blur::FAMILY);
  EXPECT_EQ(deck_effects::family("ntsc"), &deck_effects::fx::ntsc::FAMILY);
  // The first four ids are real rows, the ones ahead of the family runs. family() gives null for
  // them just as for an unknown id, so a null here does not mean that the effect is missing.
  for (auto id : {"glow", "drop_shadow", "gaussian_blur", "hue_saturation", "nothing"})
    EXPECT_EQ(deck_effects::family(id), nullptr) << id;
}

TEST(Params, ResolveClampsSkipsAndLetsLaterPairsWin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<Params::Pair> pairs;
    float sigma;
  };
  // Finite values are clamped to the spec's range, but NaN and infinity are skipped: infinity
  // leaves the default of 8 and does not become the maximum of 500. Pairs apply in order, so 2
  // followed by 30 ends as 30.
  const Case cases[] = {
      {"above max", {{"sigma", 900}}, 500},
      {"below min", {{"sigma", -3}}, 0},
      {"NaN", {{"sigma", nan}}, 8},
      {"infinity", {{"sigma", inf}}, 8},
      {"unknown key", {{"nonexistent", 3}}, 8},
      {"later wins", {{"sigma", 2}, {"sigma", 30}}, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(Params::resolve(checked_row("gaussian_blur"), c.pairs).get("sigma"), c.sigma) << c.name;
  EXPECT_EQ(Params::resolve(checked_row("hue_saturation"), {{"hue", 30}, {"hue", -45}}).get("hue"), -45);
  const auto p = Params::defaults(checked_row("gaussian_blur"));
  EXPECT_EQ(p.get("radius"), 0);
  EXPECT_EQ(p.at(0), 8);
}

TEST(Params, TextAndDataComeFromTheExtraMapFirst) {
  auto p = Params::defaults(checked_row("ascii"));
  EXPECT_EQ(p.text("systemFont"), "Menlo");
  EXPECT_EQ(p.text("font"), "");  // a choice, not a text spec
  EXPECT_EQ(p.text("nothing"), "");
  // A data parameter has no default to fall back on, so the result is null until extra holds a
  // value.
  EXPECT_EQ(p.data("glyphAtlas"), nullptr);
  p.extra.insert_or_assign("systemFont", deck_model::ParamValue::text("Helvetica"));
  EXPECT_EQ(p.text("systemFont"), "Helvetica");
  // The stored value's type counts too: text under a data key still reads as no data.
  p.extra.insert_or_assign("glyphAtlas", deck_model::ParamValue::text("not data"));
  EXPECT_EQ(p.data("glyphAtlas"), nullptr);
}

TEST(ParamSpec, ColorKeysOnlyAtTheRedChannel) {
  const auto key = [](std::string_view id, std::string_view name) -> std::optional<std::string_view> {
    for (const auto& s : checked_row(id).params)
      if (s.name == name) return s.color_key();
    // Without this failure a misspelt name would return nullopt and pass as one of the cases that
    // expect no colour key.
    ADD_FAILURE() << id << "." << name << " missing";
    return std::nullopt;
  };
  struct Case {
    std::string_view id, name;
    std::optional<std::string_view> want;
  };
  // The key is the name without its Red suffix, so endRed gives end, while a bare red gives color.
  // Green and blue channels give none, which leaves one key for each colour.
  const Case cases[] = {
      {"bevel", "shadowColorRed", "shadowColor"},
      {"fill", "endRed", "end"},
      {"fill", "red", "color"},
      {"black_white", "tintRed", "tint"},
      {"delta_keyer", "keyRed", "key"},
      {"fill", "green", std::nullopt},
      {"fill", "endBlue", std::nullopt},
      {"fill", "opacity", std::nullopt},
      {"color_balance", "shadowsRed", std::nullopt},  // a number, not a channel
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.id, c.name), c.want) << c.id << "." << c.name;
}

TEST(Transitions, NamesAndEffectIds) {
  using namespace deck_effects::transition;
  ASSERT_EQ(table().size(), 24U);
  ASSERT_NE(find("page-curl"), nullptr);
  EXPECT_EQ(find("page-curl")->index, 13U);
  // Names are matched exactly, hyphens and case included, and without the effect prefix.
  for (auto name : {"page_curl", "pagecurl", "Fade", "transition:fade", ""}) EXPECT_EQ(find(name), nullptr) << name;
  ASSERT_NE(from_effect("transition:dissolve"), nullptr);
  EXPECT_EQ(from_effect("transition:dissolve")->index, 23U);
  for (auto id : {"dissolve", "transition:", "transition:Dissolve"}) EXPECT_EQ(from_effect(id), nullptr) << id;
  // effect_name only adds the prefix and does not check the name; from_effect is where an unknown
  // one is turned away.
  EXPECT_EQ(effect_name("nope"), "transition:nope");
  EXPECT_EQ(from_effect(effect_name("nope")), nullptr);
  EXPECT_EQ(find("back")->title, "Fall Back");
  EXPECT_EQ(find("pinned")->title, "Pinned Swing");
  EXPECT_EQ(find("clock")->title, "Clock Wipe");
}

TEST(NtscPresets, StandInForDefaultsBeforeAuthoredValues) {
  using deck_effects::fx::ntsc::preset;
  EXPECT_TRUE(preset(0).empty());
  EXPECT_TRUE(preset(6).empty());
  const auto& ntsc = checked_row("ntsc");
  for (std::uint32_t n = 1; n <= 5; ++n)
    for (const auto& [key, v] : preset(n)) EXPECT_TRUE(Params::defaults(ntsc).has(key)) << n << " " << key;
  const auto resolve = [&](std::uint32_t n, std::vector<Params::Pair> authored) {
    // Preset pairs go in first because later pairs win: preset 2 sets randomSeed to 27, and an
    // authored 5 after it gives 5. The other way round, presets would overwrite authored values.
    std::vector<Params::Pair> pairs(preset(n).begin(), preset(n).end());
    pairs.insert(pairs.end(), authored.begin(), authored.end());
    return Params::resolve(ntsc, pairs);
  };
  EXPECT_EQ(resolve(2, {}).get("lumaSmear"), 0.75F);
  EXPECT_EQ(resolve(2, {}).get("randomSeed"), 27);
  EXPECT_EQ(resolve(2, {{"randomSeed", 5}}).get("randomSeed"), 5);
  EXPECT_EQ(resolve(0, {}).values, Params::defaults(ntsc).values);
  EXPECT_EQ(resolve(5, {}).get("headSwitchingHorizontalShift"), -130);
}

TEST(Readback, NeedsReadbackTable) {
  struct Case {
    const char* name;
    std::string_view id;
    std::vector<Params::Pair> pairs;
    bool want;
  };
  // The fractions probe where a number switches a feature: dashEnabled at 0.4 still counts as off,
  // method 4.5 already differs from 4, and font 0.5 already differs from 0. Dashes also need a gap
  // above 0 before they ask for a readback.
  const Case cases[] = {
      {"stroke dashes gap 0", "stroke", {{"dashEnabled", 1}, {"dashGap", 0}}, false},
      {"stroke dashes gap 0.5", "stroke", {{"dashEnabled", 1}, {"dashGap", 0.5F}}, true},
      {"stroke dashes 0.4", "stroke", {{"dashEnabled", 0.4F}, {"dashGap", 0.5F}}, false},
      {"dither 4", "dither", {{"method", 4}}, false},
      {"dither 4.5", "dither", {{"method", 4.5F}}, true},
      {"dither 13", "dither", {{"method", 13}}, true},
      {"ascii font 0", "ascii", {{"font", 0}}, false},
      {"ascii font 0.5", "ascii", {{"font", 0.5F}}, true},
      {"ntsc", "ntsc", {}, true},
      {"gaussian_blur", "gaussian_blur", {}, false},
  };
  for (const auto& c : cases) {
    const auto p = Params::resolve(checked_row(c.id), c.pairs);
    EXPECT_EQ(deck_effects::gpu::needs_readback(p), c.want) << c.name;
  }
  auto atlas = Params::defaults(checked_row("ascii"));
  // A default-constructed EffectData is enough: the presence of atlas data decides, without any
  // authored font value.
  atlas.extra.insert_or_assign("glyphAtlas", deck_model::ParamValue::data(deck_model::effect_data::EffectData{}));
  EXPECT_TRUE(deck_effects::gpu::requires_desktop(atlas));
  EXPECT_TRUE(deck_effects::gpu::needs_readback(atlas));
}

// report_not_drawn remembers the names it has reported from one call to the next. The first call
// returns true and logs; the repeat returns false and adds nothing, so the captured text holds a
// single line.
TEST(NotDrawnYet, LogsOncePerName) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(deck_effects::fx::report_not_drawn("some feature"));
  EXPECT_FALSE(deck_effects::fx::report_not_drawn("some feature"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "some feature is not drawn yet\n");
}

TEST(NotDrawnYet, EveryFamilyDraws) {
  // Each family's CPU operation changes a plain picture with its defaults
  // for at least one of its effects: none hands the input back unchanged.
  deck_effects::cpu::Image image(24, 24);
  // Red rises from 0 to 1 across and green from 0 to 1 downwards, so effects that move, blur or
  // recolour texels have something to change. A flat picture would hide many of them.
  for (std::uint32_t y = 0; y < 24; ++y)
    for (std::uint32_t x = 0; x < 24; ++x)
      image.set(x, y, {static_cast<float>(x) / 23, static_cast<float>(y) / 23, 0.4F, 1});
  const auto ctx = deck_effects::gpu::EffectCtx::full(24, 24, 1);
  // Capture runs over the whole loop, so that the check at the end sees a message from any effect
  // applied in it.
  testing::internal::CaptureStderr();
  for (const deck_effects::Family* f : deck_effects::families()) {
    if (f->name == "generate" || f->name == "reveal") continue;  // need authored inputs or time
    bool changed = false;
    for (const auto& info : f->effects) {
      // Effects with image parameters are passed over, since the call below supplies no inputs.
      if (!deck_effects::image_params(info).empty()) continue;
      if (deck_effects::cpu::apply_inputs(image, Params::defaults(info), ctx, {}) != image) changed = true;
    }
    EXPECT_TRUE(changed) << f->name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("is not drawn yet"), std::string::npos);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the suffix matters.
TEST(CatalogueDeathTest, NoCpuReferenceStopsTheProgram) {
  const auto p = Params::defaults(checked_row("drop_shadow"));
  const deck_effects::cpu::Image image(1, 1);
  // The statement runs in a child process, and the text is matched against what that process
  // writes to stderr. The parameters and image are built beforehand, so only the drawing call can
  // be what ends it.
  EXPECT_DEATH(deck_effects::cpu::apply_inputs(image, p, deck_effects::gpu::EffectCtx::full(1, 1, 1), {}),
               "no CPU reference for drop_shadow");
}

}  // namespace
