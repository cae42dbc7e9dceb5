/*
 * Checks parsing, canonical spelling and generation of UUIDs. Several spellings of one id must
 * parse and print as the same lower-case hyphenated text, while is_canonical accepts that spelling
 * alone. Generated ids then go through the same printing and parsing, which ties the three
 * together.
 */
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace common {
namespace {

constexpr std::string_view kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ParsesEveryStandardForm) {
  const std::string_view forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",   "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67e5504410b1426f9247bb680e5fe0c8",
  };
  for (auto text : forms) {
    auto id = Uuid::parse(text);
    // Stops the test on a failed parse, since the next line dereferences the result.
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id->to_string(), kCanonical) << text;
  }
}

TEST(Uuid, RefusesMalformedText) {
  // Length alone cannot decide: the row with misplaced hyphens has the canonical 36 characters,
  // and the last row the 32 of the plain form. The prefix is case-sensitive although the hex
  // digits are not.
  const std::string_view bad[] = {
      "",
      "67e55044-10b1-426f-9247-bb680e5fe0c",    // one digit short
      "67e55044-10b1-426f-9247-bb680e5fe0c8a",  // one too many
      "67e5504410b1-426f-9247-bb680e5fe0c8-",   // hyphens misplaced
      "67e55044-10b1-426f-9247-bb680e5fe0cg",   // not hex
      "{67e55044-10b1-426f-9247-bb680e5fe0c8",  // unclosed brace
      "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "67e5504410b1426f9247bb680e5fe0c+",
  };
  for (auto text : bad) EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, CanonicalIsLowerCaseHyphenated) {
  EXPECT_TRUE(Uuid::is_canonical(kCanonical));
  EXPECT_TRUE(Uuid::is_canonical("00000000-0000-0000-0000-000000000000"));
  EXPECT_FALSE(Uuid::is_canonical("67E55044-10b1-426f-9247-bb680e5fe0c8"));
  EXPECT_FALSE(Uuid::is_canonical("{67e55044-10b1-426f-9247-bb680e5fe0c8}"));
  EXPECT_FALSE(Uuid::is_canonical("67e5504410b1426f9247bb680e5fe0c8"));
  EXPECT_FALSE(Uuid::is_canonical("67e55044_10b1-426f-9247-bb680e5fe0c8"));
}

TEST(Uuid, NewIdsAreVersionFourAndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 200; ++i) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(id.version(), 4);
    // The mask keeps the top two bits of byte 8, which must be 10, so that byte lies between 0x80
    // and 0xBF.
    EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);  // RFC 4122 variant
    const std::string text = id.to_string();
    EXPECT_TRUE(Uuid::is_canonical(text)) << text;
    EXPECT_EQ(Uuid::parse(text), id);
    seen.insert(id);
  }
  // A set drops duplicates, so a single repeated id would leave fewer than 200.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(Uuid{}.is_nil());
}

}  // namespace
}  // namespace common
