/*
 * Pins down how animation tracks are saved, read back, checked and queried, and how colours are
 * parsed and printed. The payload tests turn a track into JSON text and back, or feed hand-written
 * JSON to the reader and compare either the resulting track or the exact error text. Small
 * builders make number tracks, and one helper folds a read into a single string, so that accepted
 * and refused payloads can share a table. The validation tests build tracks directly, which lets
 * them hold states that the reader would refuse. Expected texts are compared whole, so a change to
 * member order, number format or wording shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes {
namespace {

using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using I = KeyframeInterpolation;
using modifiers::Blend;
using modifiers::Modifier;
using modifiers::ModifierEffect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The payload text does not carry the address. A reader has to supply it, and a round trip
// compares equal only when the same address is passed back in.
const Address kOpacity = Address::property("opacity");

// Fills in frame, value and interpolation and leaves the remaining members at their defaults. A
// test that needs inherit or handle_mode sets it on the returned key.
NumKey num_key(std::uint32_t frame, double value, KeyframeInterpolation interpolation = linear()) {
  NumKey k;
  k.frame = frame;
  k.value = value;
  k.interpolation = interpolation;
  return k;
}

// Does no validation, so it can also build tracks with no keys, unordered frames or NaN values for
// the validation tests.
Track number_track(std::vector<NumKey> keys, Limits limits = {}, std::vector<Modifier> mods = {},
                   Repeat repeat = Repeat::Hold) {
  return Track{Body{NumberTrack{limits, std::move(keys), std::move(mods)}}, kOpacity, repeat};
}

// Reduces a read to one string: "(read)" on success, otherwise the displayed error. Decoding
// errors start with "malformed keyframe track: ", while version and validation errors come through
// with their own texts.
std::string read_error(std::string_view payload, const Address& address = kOpacity) {
  auto got = Track::from_payload(address, payload);
  if (got) return "(read)";
  return got.error().display();
}

// The members come out in alphabetical order, so "version" is last. Whole doubles keep a ".0" (100
// becomes 100.0), whereas frames are written as plain integers. Empty limits are still written as
// {}, but absent modifiers and a Hold repeat leave no member behind.
TEST(Payload, WritesTheExampleExactly) {
  const Track track = number_track({num_key(0, 0), num_key(30, 100)});
  const std::string text = track.to_payload();
  EXPECT_EQ(text,
            R"({"keys":[{"frame":0,"interpolation":{"linear":{}},"value":0.0},)"
            R"({"frame":30,"interpolation":{"linear":{}},"value":100.0}],"limits":{},"type":"number","version":1})");
  EXPECT_EQ(Track::from_payload(kOpacity, text), track);
}

// The version written depends on what the track uses: 1 for plain keys, 2 once there are
// modifiers, 3 once it repeats. That way an older reader is turned away only by content it would
// not know.
TEST(Payload, WritesTheLowestVersionAndOptionalMembers) {
  // The effect is left untouched, so the expected text also fixes the default: an enabled sine
  // function with amplitude 1, frequency 1, phase 0 and offset 0.
  Modifier wave;
  wave.id = 7;
  wave.blend = Blend::Multiply;
  auto with_modifier = number_track({num_key(0, 1)}, Limits{std::nullopt, 2.5, true}, {wave}, Repeat::Cycle);
  EXPECT_EQ(with_modifier.to_payload(),
            R"({"keys":[{"frame":0,"interpolation":{"linear":{}},"value":1.0}],"limits":{"integer":true,"max":2.5},)"
            R"("modifiers":[{"blend":"multiply","effect":{"amplitude":1.0,"frequency":1.0,"offset":0.0,"phase":0.0,)"
            R"("type":"function","waveform":"sine"},"enabled":true,"id":7}],"repeat":"cycle","type":"number",)"
            R"("version":3})");
  // Dropping the repeat while keeping the modifier takes the version from 3 to 2.
  with_modifier.repeat = Repeat::Hold;
  EXPECT_NE(with_modifier.to_payload().find(R"("version":2)"), std::string::npos);

  // Sets the key members that are normally left out, and uses a value large enough to be written
  // with an exponent: 1e16, not a long run of digits. These additions still need no more than
  // version 1.
  NumKey rich = num_key(3, 1e16, I::ease(EasingFunction::Back, EasingMode::EaseOut));
  rich.inherit = true;
  rich.handle_mode = CurveHandleMode::Automatic;
  EXPECT_EQ(number_track({rich}).to_payload(),
            R"({"keys":[{"frame":3,"handleMode":"automatic","inherit":true,)"
            R"("interpolation":{"ease":{"function":"back","mode":"easeOut"}},"value":1e16}],"limits":{},)"
            R"("type":"number","version":1})");

  // Colour components are floats widened to double when written, so 0.1f appears as
  // 0.10000000149011612 while 0.5f stays 0.5. The second key has no colour and its "color" member
  // is left out, not written as null.
  const Track colour{Body{ColorTrack{{ColorKey{0, Rgba(0.1f, 1, 0, 0.5f), linear()}, ColorKey{10, std::nullopt, I::hold()}}}},
                     Address::property("fill"), Repeat::PingPong};
  EXPECT_EQ(colour.to_payload(),
            R"({"keys":[{"color":{"a":0.5,"b":0.0,"g":1.0,"r":0.10000000149011612},"frame":0,)"
            R"("interpolation":{"linear":{}}},{"frame":10,"interpolation":{"hold":{}}}],"repeat":"pingPong",)"
            R"("type":"color","version":3})");

  // Held values are tagged by kind ("num", "text", "bool"), but inherit is the bare string
  // "inherit". The quote inside the text value checks escaping, and 1e-7 checks the small end of
  // exponent notation.
  const Track held{Body{HeldTrack{{HeldKey{0, Held::num(1e-7)}, HeldKey{5, Held::text("a\"b")},
                                   HeldKey{6, Held::boolean(false)}, HeldKey{9, Held::inherit()}},
                                  true}},
                   Address::property("mask.element"), Repeat::Hold};
  EXPECT_EQ(held.to_payload(),
            R"({"elements":true,"keys":[{"frame":0,"value":{"num":1e-7}},{"frame":5,"value":{"text":"a\"b"}},)"
            R"({"frame":6,"value":{"bool":false}},{"frame":9,"value":"inherit"}],"type":"held","version":1})");

  // The list type is spelled out because with_modifier is not const while the other two are, so
  // the pointer types differ and could not be deduced as one. By this point with_modifier holds
  // Repeat::Hold, so its round trip covers the version 2 form.
  for (const Track* t : std::initializer_list<const Track*>{&with_modifier, &colour, &held}) {
    EXPECT_EQ(Track::from_payload(t->address, t->to_payload()), *t) << t->to_payload();
  }
}

TEST(Payload, VersionsAndRepeat) {
  const std::string body = R"("type":"number","keys":[{"frame":0,"value":1}])";
  // The extra text is pasted straight after the keys, so it has to bring its own leading comma. An
  // empty string yields a payload with no version at all.
  const auto payload = [&](std::string_view extra) { return "{" + body + std::string(extra) + "}"; };
  const std::string no_version = "malformed keyframe track: no payload version";
  struct Case {
    std::string text;
    std::string want;
  };
  // A version must be a non-negative JSON integer: "1", 1.5, -1 and even 1.0 count as having none,
  // while 0 is accepted. A number too big for 32 bits is reported as 4294967295, so 99999999999 is
  // still refused as newer and cannot wrap round to a small, readable version.
  const Case cases[] = {
      {payload(R"(,"version":0)"), "(read)"},
      {payload(R"(,"version":3)"), "(read)"},
      {payload(R"(,"version":4)"), "keyframe track of a newer Tessarine (payload version 4; this one reads up to 3)"},
      {payload(R"(,"version":99999999999)"),
       "keyframe track of a newer Tessarine (payload version 4294967295; this one reads up to 3)"},
      {payload(R"(,"version":"1")"), no_version},
      {payload(R"(,"version":1.5)"), no_version},
      {payload(R"(,"version":1.0)"), no_version},
      {payload(R"(,"version":-1)"), no_version},
      {payload(""), no_version},
      {payload(R"(,"version":9,"version":1)"), "(read)"},  // the last one counts
      {"[1,2]", "malformed keyframe track: not an object"},
      {"{", "malformed keyframe track: EOF while parsing an object at line 1 column 1"},
      {payload(R"(,"version":1,"repeat":"bounce")"),
       "malformed keyframe track: unknown variant `bounce`, expected one of `hold`, `cycle`, `pingPong`"},
      {payload(R"(,"version":1,"repeat":null)"),
       "malformed keyframe track: invalid type: null, expected string or map"},
      // A newer version is refused before the repeat mode is looked at.
      {payload(R"(,"version":5,"repeat":"bounce")"),
       "keyframe track of a newer Tessarine (payload version 5; this one reads up to 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.want) << c.text;

  // Version 1 still reads "repeat" and "modifiers": the number gates only newer payloads.
  auto old = Track::from_payload(
      kOpacity, payload(R"(,"version":1,"repeat":"pingPong","modifiers":[{"id":1,"enabled":false,"blend":"add",)"
                        R"("effect":{"type":"noise","algorithm":"white","strength":2,"frequency":0,"offset":1,"seed":9}}])"));
  // A fatal check, because the lines below dereference the result. The modifier inside is disabled
  // and has frequency 0, and both are valid.
  ASSERT_TRUE(old) << old.error().display();
  EXPECT_EQ(old->repeat, Repeat::PingPong);
  ASSERT_EQ(std::get<NumberTrack>(old->body.value).modifiers.size(), 1u);
  // "hold" written out is left out again, and the version drops to match.
  auto held = Track::from_payload(kOpacity, payload(R"(,"version":3,"repeat":"hold")"));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->repeat, Repeat::Hold);
  EXPECT_EQ(held->to_payload(),
            R"({"keys":[{"frame":0,"interpolation":{"linear":{}},"value":1.0}],"limits":{},"type":"number","version":1})");
}

TEST(Payload, ReadsBodiesAndRecords) {
  const auto wrap = [](std::string_view type, std::string_view members) {
    return R"({"version":1,"type":")" + std::string(type) + "\"," + std::string(members) + "}";
  };
  // The expectation is not fatal, so the lambda still needs something to return after a failed
  // read: an empty number track at the same address. The error text is evaluated only when the
  // check fails, which matters because a successful result holds no error.
  const auto read = [](const std::string& text, const Address& address = kOpacity) {
    auto got = Track::from_payload(address, text);
    EXPECT_TRUE(got) << text << ": " << got.error().display();
    return got ? *got : Track{Body{NumberTrack{}}, address, Repeat::Hold};
  };

  // The smallest numeric key: defaults everywhere, unknown members ignored.
  const Track plain = read(wrap("number", R"("keys":[{"frame":0,"value":1,"note":"x"}],"extra":{"a":1})"));
  EXPECT_EQ(plain, number_track({num_key(0, 1)}));

  // Array forms below the top level, trailing members defaulted.
  EXPECT_EQ(read(wrap("number", R"("keys":[[0,1],[4,2,true,{"hold":{}},"free"]],"limits":[null,9])")),
            [] {
              NumKey second = num_key(4, 2, I::hold());
              second.inherit = true;
              second.handle_mode = CurveHandleMode::Free;
              return number_track({num_key(0, 1), second}, Limits{std::nullopt, 9, false});
            }());
  // Null stands for "absent" in members that are optional values, such as handleMode and min.
  // Members that merely have a default, such as inherit or interpolation, refuse null, as the
  // malformed cases show.
  const Track limits = read(wrap("number", R"("keys":[{"frame":0,"value":1,"handleMode":null}],"limits":{"integer":true,"min":null})"));
  EXPECT_EQ(std::get<NumberTrack>(limits.body.value).limits, (Limits{std::nullopt, std::nullopt, true}));

  // A missing colour and a null colour both read as a key without one. When a colour is given,
  // unknown members such as "x" are skipped.
  const Track colours = read(
      wrap("color", R"("keys":[{"frame":0},{"frame":1,"color":null},{"frame":2,"color":{"r":1,"g":0.5,"b":0,"a":1,"x":0}}])"),
      Address::property("fill"));
  const auto& ck = std::get<ColorTrack>(colours.body.value).keys;
  ASSERT_EQ(ck.size(), 3u);
  EXPECT_EQ(ck[0].color, std::nullopt);
  EXPECT_EQ(ck[1].color, std::nullopt);
  EXPECT_EQ(ck[2].color, Rgba(1, 0.5f, 0, 1));

  // The bare string "inherit" is the inherit marker, whereas {"text":"inherit"} is ordinary text
  // that happens to spell the same word. {"inherit":null} is accepted as a second spelling of the
  // marker.
  const Track held = read(wrap("held", R"("keys":[{"frame":0,"value":"inherit"},{"frame":1,"value":{"text":"inherit"}},)"
                                       R"({"frame":2,"value":{"inherit":null}},{"frame":3,"value":{"bool":true}}])"));
  const auto& hk = std::get<HeldTrack>(held.body.value).keys;
  ASSERT_EQ(hk.size(), 4u);
  EXPECT_EQ(hk[0].value, Held::inherit());
  EXPECT_EQ(hk[1].value, Held::text("inherit"));
  EXPECT_EQ(hk[2].value, Held::inherit());
  EXPECT_EQ(hk[3].value, Held::boolean(true));
  EXPECT_FALSE(std::get<HeldTrack>(held.body.value).elements);

  // Effects may be chosen by index as well as by name: 0 is function and 1 is noise. In the array
  // form the index comes first and the settings follow in order, so [1,"gradient",1,2,3,4] is
  // gradient noise with strength 1, frequency 2, offset 3 and seed 4.
  const Track by_index = read(wrap("number", R"("keys":[{"frame":0,"value":1}],"modifiers":[)"
                                             R"({"id":1,"enabled":true,"blend":"add","effect":[1,"gradient",1,2,3,4]},)"
                                             R"({"id":2,"enabled":true,"blend":"add","effect":{"type":0,"waveform":"square",)"
                                             R"("amplitude":-2,"frequency":1,"phase":90,"offset":0}}])"));
  const auto& mods = std::get<NumberTrack>(by_index.body.value).modifiers;
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].effect, ModifierEffect(ModifierEffect::Noise{modifiers::NoiseAlgorithm::Gradient, 1, 2, 3, 4}));
  EXPECT_EQ(mods[1].effect, ModifierEffect(ModifierEffect::Function{modifiers::Waveform::Square, -2, 1, 90, 0}));
}

TEST(Payload, RefusesMalformedBodies) {
  const auto wrap = [](std::string_view members) { return R"({"version":1,)" + std::string(members) + "}"; };
  const std::string m = "malformed keyframe track: ";
  const std::string key = R"({"frame":0,"value":1})";
  // Closes the modifier object and the array itself, so the argument holds only the modifier's
  // members. The surrounding track is valid, which leaves the modifier as the sole cause of an
  // error.
  const auto modifier = [](std::string_view rest) {
    return R"("type":"number","keys":[{"frame":0,"value":1}],"modifiers":[{)" + std::string(rest) + "}]";
  };
  struct Case {
    std::string members;
    std::string want;
  };
  // Decoding finishes before validation starts. Number with an empty key list decodes and then
  // fails with the unprefixed "a track needs at least one key", while held with "elements":null
  // and an empty list stops at the null. The "mix" case also has an incomplete effect, yet the
  // unknown blend is what gets reported.
  const Case cases[] = {
      {R"("keys":[])", m + "missing field `type`"},
      {R"("type":"colour","keys":[])", m + "unknown variant `colour`, expected one of `number`, `color`, `held`"},
      {R"("type":0,"keys":[])", m + "invalid type: integer `0`, expected variant identifier"},
      {R"("type":"number")", m + "missing field `keys`"},
      {R"("type":"number","keys":[])", "a track needs at least one key"},
      {R"("type":"number","keys":[{"frame":0,"value":1,"interpolation":null}])",
       m + "invalid type: null, expected struct InterpolationRepr"},
      {R"("type":"number","keys":[{"frame":0,"value":1,"interpolation":{}}])",
       m + "Keyframe interpolation must contain exactly one selector"},
      {R"("type":"number","keys":[{"frame":0,"value":1,"inherit":null}])", m + "invalid type: null, expected a boolean"},
      {R"("type":"number","keys":[{"frame":-1,"value":1}])", m + "invalid value: integer `-1`, expected u32"},
      {R"("type":"number","keys":[{"frame":0}])", m + "missing field `value`"},
      {R"("type":"number","limits":null,"keys":[)" + key + "]", m + "invalid type: null, expected struct Limits"},
      {R"("type":"number","modifiers":null,"keys":[)" + key + "]", m + "invalid type: null, expected a sequence"},
      {R"("type":"color","keys":[{"frame":0,"color":{"r":1,"g":1,"b":1}}])", m + "missing field `a`"},
      {R"("type":"held","keys":[{"frame":0,"value":{"num":"1"}}])",
       m + "invalid type: string \"1\", expected f64"},
      {R"("type":"held","elements":null,"keys":[])", m + "invalid type: null, expected a boolean"},
      {modifier(R"("id":1,"blend":"add")"), m + "missing field `enabled`"},
      {modifier(R"("id":1,"enabled":true,"blend":"add","effect":{"type":2})"),
       m + "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {modifier(R"("id":1,"enabled":true,"blend":"add","effect":{"waveform":"sine"})"), m + "missing field `type`"},
      {modifier(R"("id":1,"enabled":true,"blend":"add","effect":{"type":"function","waveform":"sine",)"
                R"("amplitude":1,"frequency":1,"offset":0})"),
       m + "missing field `phase`"},
      {modifier(R"("id":1,"enabled":true,"blend":"add","effect":{"type":"noise","algorithm":"white",)"
                R"("strength":1,"frequency":1,"offset":0,"seed":1.5})"),
       m + "invalid type: floating point `1.5`, expected u32"},
      {modifier(R"("id":1,"enabled":true,"blend":"mix","effect":{"type":0})"),
       m + "unknown variant `mix`, expected one of `replace`, `add`, `subtract`, `multiply`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(wrap(c.members)), c.want) << c.members;
}

// Several cases break two rules at once, and the text they expect shows which check comes first.
// Reordering the checks in validate() would change the message a user sees for such tracks.
TEST(Validation, ChecksRunInOrder) {
  const auto with_keys = [](std::vector<NumKey> keys, Limits limits = {}, std::vector<Modifier> mods = {}) {
    return number_track(std::move(keys), limits, std::move(mods));
  };
  const auto noise = [](std::uint32_t id, double strength, bool enabled = true) {
    Modifier m;
    m.id = id;
    m.enabled = enabled;
    m.effect = ModifierEffect(ModifierEffect::Noise{modifiers::NoiseAlgorithm::White, strength, 1, 0, 0});
    return m;
  };
  const auto wave = [](std::uint32_t id, double amplitude, double frequency) {
    Modifier m;
    m.id = id;
    m.effect = ModifierEffect(ModifierEffect::Function{modifiers::Waveform::Sine, amplitude, frequency, 0, 0});
    return m;
  };
  // The component under test goes into red; the others stay in range, so they cannot cause the
  // error.
  const auto colour = [](float component, KeyframeInterpolation interpolation = linear()) {
    return Track{Body{ColorTrack{{ColorKey{0, Rgba(component, 0, 0, 1), interpolation}}}}, kOpacity, Repeat::Hold};
  };
  const auto held_num = [](double n) {
    return Track{Body{HeldTrack{{HeldKey{0, Held::num(n)}}, false}}, kOpacity, Repeat::Hold};
  };
  // An item in the Keyframes collection is itself part of a track, so this address would have one
  // track animate another. The second track shares the address and also has no keys, which proves
  // that the address is checked first.
  Track on_track = with_keys({num_key(0, 1)});
  on_track.address = Address::item(props::Collection::Keyframes, 1, "opacity");
  Track track_past_and_empty = with_keys({});
  track_past_and_empty.address = on_track.address;

  // Stands for "no error" in the table, so that passing and failing tracks can be compared the
  // same way.
  const std::string ok;
  struct Case {
    const char* name;
    Track track;
    std::string want;
  };
  // Frames run from 0 to 18000 inclusive. With keys at 18001 and 5 the range error wins over the
  // order error, and with bounds 5 to 1 and a NaN value the bounds error wins. Modifier ids must
  // differ even if one of the pair is disabled. In colour tracks a bad curve is reported with the
  // component text. The ellipsis and the "1" are separate literals because a hex escape would
  // otherwise swallow the digit.
  const Case cases[] = {
      {"animates a track, before anything else", track_past_and_empty, "a track cannot animate another track"},
      {"animates a track", on_track, "a track cannot animate another track"},
      {"no keys", with_keys({}), "a track needs at least one key"},
      {"frame 18000", with_keys({num_key(18000, 1)}), ok},
      {"frame 18001, before order", with_keys({num_key(18001, 1), num_key(5, 1)}), "a key is past frame 18000"},
      {"two keys at one frame", with_keys({num_key(10, 1), num_key(10, 2)}), "key times must be unique and ascending"},
      {"descending", with_keys({num_key(10, 1), num_key(5, 2)}), "key times must be unique and ascending"},
      {"bounds unordered, before values", with_keys({num_key(0, kNaN)}, Limits::bounded(5, 1)),
       "a track's bounds must be finite and ordered"},
      {"bounds equal", with_keys({num_key(0, 1)}, Limits::bounded(3, 3)), ok},
      {"a min alone", with_keys({num_key(0, 1)}, Limits{2.0, std::nullopt, false}), ok},
      {"an infinite max", with_keys({num_key(0, 1)}, Limits{std::nullopt, kInf, false}),
       "a track's bounds must be finite and ordered"},
      {"NaN value", with_keys({num_key(0, kNaN)}), "key values and curve handles must be finite"},
      {"inheriting keys are checked too", [&] {
         // An inheriting key still stores a value of its own, and that value must be finite as
         // well.
         NumKey k = num_key(0, kInf);
         k.inherit = true;
         return with_keys({k});
       }(),
       "key values and curve handles must be finite"},
      {"bad curve", with_keys({num_key(0, 1, I::steps(0))}), "key values and curve handles must be finite"},
      {"duplicate ids, one disabled", with_keys({num_key(0, 1)}, {}, {noise(7, 1), noise(7, 1, false)}),
       "a curve's modifiers must have valid settings and unique IDs"},
      {"negative strength", with_keys({num_key(0, 1)}, {}, {noise(1, -0.5)}),
       "a curve's modifiers must have valid settings and unique IDs"},
      {"negative frequency", with_keys({num_key(0, 1)}, {}, {wave(1, 1, -1)}),
       "a curve's modifiers must have valid settings and unique IDs"},
      {"negative amplitude", with_keys({num_key(0, 1)}, {}, {wave(1, -2, 1)}), ok},
      {"colour -0", colour(-0.0f), ok},
      {"colour above 1", colour(1.0000001f), "colour components must lie in 0\xE2\x80\xA6" "1"},
      {"colour NaN", colour(NAN), "colour components must lie in 0\xE2\x80\xA6" "1"},
      {"colour bad curve", colour(0.5f, I::spring(0, 0)), "colour components must lie in 0\xE2\x80\xA6" "1"},
      {"held NaN", held_num(kNaN), "held numbers must be finite"},
      {"held number", held_num(3), ok},
  };
  for (const auto& c : cases) {
    const auto got = c.track.validate();
    EXPECT_EQ(got ? ok : got.error().display(), c.want) << c.name;
  }
  // Callers can also tell errors apart by kind: the address rule yields Message, while a track
  // without keys yields Invalid.
  EXPECT_EQ(on_track.validate().error().kind(), TrackError::Kind::Message);
  EXPECT_EQ(with_keys({}).validate().error().kind(), TrackError::Kind::Invalid);

  // Reading validates: a payload past the last frame is refused with the same text.
  EXPECT_EQ(read_error(R"({"version":1,"type":"number","keys":[{"frame":18001,"value":1}]})"),
            "a key is past frame 18000");
}

TEST(Track, Queries) {
  // repeats() needs both a repeat mode other than Hold and more than one key: the same three keys
  // switch from false to true with Cycle, but a single key with Cycle stays false.
  Track t = number_track({num_key(0, 1), num_key(5, 2), num_key(9, 3)});
  EXPECT_EQ(t.frames(), (std::vector<std::uint32_t>{0, 5, 9}));
  EXPECT_TRUE(t.has_key(5));
  EXPECT_FALSE(t.has_key(6));
  EXPECT_EQ(t.last_frame(), 9u);
  EXPECT_EQ(t.kind(), (Kind{Kind::Number, {}}));
  EXPECT_FALSE(t.repeats());
  t.repeat = Repeat::Cycle;
  EXPECT_TRUE(t.repeats());
  const Track single = number_track({num_key(0, 1)}, {}, {}, Repeat::Cycle);
  EXPECT_FALSE(single.repeats());
  // Queries must cope with a track that validate() would refuse. Without keys there is no last
  // frame, yet the kind is still known from the body type.
  const Track empty{Body{ColorTrack{}}, kOpacity, Repeat::Hold};
  EXPECT_TRUE(empty.body.is_empty());
  EXPECT_EQ(empty.last_frame(), std::nullopt);
  EXPECT_EQ(empty.kind().tag, Kind::Color);

  EXPECT_EQ(Held::from_prop(props::PropValue::boolean(true)), Held::boolean(true));
  EXPECT_EQ(Held::from_prop(props::PropValue::number(2.5)), Held::num(2.5));
  EXPECT_EQ(Held::from_prop(props::PropValue::text("a")), Held::text("a"));
  // Conversion from a property does not filter numbers, so infinity passes through unchanged.
  // Finiteness is left to validate().
  EXPECT_EQ(Held::from_prop(props::PropValue::number(-kInf)), Held::num(-kInf));
  EXPECT_EQ(Limits::bounded(1, 2), (Limits{1.0, 2.0, false}));
}

TEST(Rgba, ParsesColourTexts) {
  struct Case {
    std::string_view text;
    std::optional<Rgba> want;
  };
  // Builds the wanted colour from byte values, since hex 80 is 128/255, about 0.502, and not
  // exactly 0.5.
  const auto bytes = [](int r, int g, int b, int a = 255) {
    return Rgba(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  };
  // Surrounding whitespace is trimmed, including Unicode spaces such as the em space, and names
  // and hex digits ignore case. After a single # come 3, 6 or 8 digits; five are refused, as is a
  // trailing non-ASCII character that is not a space. "gray" is a known name but "grey" is not.
  const Case cases[] = {
      {" #fff ", Rgba(1, 1, 1, 1)},
      {"RED", bytes(0xff, 0x3b, 0x30)},
      {"Gray", bytes(0x8e, 0x8e, 0x93)},
      {"#FF000080", bytes(255, 0, 0, 128)},
      {"#0a0B0c", bytes(10, 11, 12)},
      {"\xE2\x80\x83#000\n", Rgba(0, 0, 0, 1)},  // an em space before
      {"#fffff", std::nullopt},
      {"##fff", std::nullopt},
      {"#ggg", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"fff", std::nullopt},
      {"grey", std::nullopt},
      {"#fff\xC2\xAA", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rgba::parse(c.text), c.want) << c.text;
  // Fixes the size of the name table, so adding or removing a name means updating this number.
  EXPECT_EQ(named_colors().size(), 15u);
}

TEST(Rgba, WritesHex) {
  struct Case {
    Rgba color;
    std::string_view want;
  };
  // Components are clamped to 0 to 1, with NaN becoming 0, then scaled by 255 and rounded: 0.5
  // gives 127.5 and so 80, and 0.002 gives 0.51 and so 01. Alpha is left out when it is close
  // enough to 1, judged before rounding: 0.999 is dropped, while 0.9989 is written even though it
  // rounds to FF.
  const Case cases[] = {
      {Rgba(1, 0.5f, 0, 1), "#FF8000"},
      {Rgba(1, 0.5f, 0, 0.5f), "#FF800080"},
      {Rgba(0, 0, 0, 0.9989f), "#000000FF"},
      {Rgba(0, 0, 0, 0.999f), "#000000"},
      {Rgba(2, -1, NAN, NAN), "#FF000000"},
      {Rgba(1.0f / 255, 0.002f, 0, 1), "#010100"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.color.to_hex(), c.want);
}

}  // namespace
}  // namespace tsr_model::keyframes
