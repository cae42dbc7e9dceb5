/*
 * Checks typed ids that wrap a 128-bit number. Fixed numbers go in through from_u128 and come back
 * as a number, bytes, display text, debug text and JSON, so one value can be followed through its
 * forms. Ordering and hashing must agree with the number. Ids from new_ are random, so only the
 * shape of their text and their being distinct can be tested.
 */
#include "deck_model/ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_set>

#include "deck_model/hash.hpp"
#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

// The first check rules out an implicit conversion, the second even an explicit construction, so a
// mixed-up id fails to compile.
static_assert(!std::is_convertible_v<SlideId, LayerId>, "kinds of id do not mix");
static_assert(!std::is_constructible_v<CameraId, LightId>, "kinds of id do not mix");

TEST(Ids, RoundTripTheirNumber) {
  __extension__ const u128 n =
      (static_cast<u128>(0x0123456789abcdefULL) << 64) | 0xfedcba9876543210ULL;
  const auto id = LayerId::from_u128(n);
  EXPECT_EQ(id.as_u128(), n);
  EXPECT_EQ(LayerId::from_u128(id.as_u128()), id);
  EXPECT_EQ(id.display(), "01234567-89ab-cdef-fedc-ba9876543210");
  EXPECT_EQ(id.bytes()[0], 0x01);  // big-endian
  EXPECT_EQ(id.bytes()[15], 0x10);
  EXPECT_EQ(id.debug(), "LayerId(01234567-89ab-cdef-fedc-ba9876543210)");
  EXPECT_EQ(AssetId::from_u128(0).debug(), "AssetId(00000000-0000-0000-0000-000000000000)");
  EXPECT_EQ(to_json_text(id), "\"01234567-89ab-cdef-fedc-ba9876543210\"");
}

TEST(Ids, OrderByTheirNumber) {
  __extension__ const u128 high = static_cast<u128>(1) << 127;
  EXPECT_LT(CueId::from_u128(1), CueId::from_u128(2));
  // Comparing from the low byte would get this wrong, since 0xFF there beats 0x00.
  EXPECT_LT(CueId::from_u128(0xFF), CueId::from_u128(0x100));
  // The right-hand number has an empty low half, so comparing the low 64 bits alone would fail
  // here.
  EXPECT_LT(CueId::from_u128(~static_cast<std::uint64_t>(0)), CueId::from_u128(high));
}

TEST(Ids, RandomOnesAreVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = ObjectId::new_();
    const std::string text = id.display();
    // Index 14 opens the third group: 8 digits, a dash, 4 digits, a dash.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos)
        << text;  // variant 10
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64U);
}

TEST(Ids, KeyHashMapsAndPrintTheirDebugText) {
  std::unordered_set<LayerId> ids{LayerId::from_u128(1), LayerId::from_u128(2),
                                  LayerId::from_u128(1)};
  EXPECT_EQ(ids.size(), 2U);
  std::ostringstream out;
  out << EffectId::from_u128(0xab);
  EXPECT_EQ(out.str(), "EffectId(00000000-0000-0000-0000-0000000000ab)");
}

TEST(Ids, StableIdsKeepWhateverBitsTheHashGives) {
  const auto id = SlideId::from_u128(hash::stable_id("abc"));
  EXPECT_EQ(id.display(), "e71fa219-0541-574b-eed5-e9fb661ecdec");  // version digit 5, as hashed
  EXPECT_EQ(SlideId::from_u128(hash::stable_id("abc")), id);
}

}  // namespace
