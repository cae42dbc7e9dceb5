/*
 * Tests the writer and reader of single wire values, apart from any message. Most cases feed the
 * reader raw bytes and look at its error state as well as the value, since a failed read still
 * returns something. The zigzag cases go through both classes.
 */
#include "tsr_sync_protocol/wire.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tsr_sync_protocol {
namespace {

TEST(Wire, VarintsHaveWidthLimits) {
  enum Width { U16, U32, U64 };
  struct Case {
    Width width;
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::uint64_t value;
    std::string_view name;
  };
  // Each width has its largest value and one just beyond it in the last byte. Four bytes for a u16
  // fail even though they would encode 0, because the third still asks for more. The last row
  // works out as 0x16 + (1 << 7) = 150.
  const Case cases[] = {
      {U16, {0xFF, 0xFF, 0x03}, true, 0xFFFF, "u16 max"},
      {U16, {0xFF, 0xFF, 0x04}, false, 0, "u16 third byte 4"},
      {U16, {0x80, 0x80, 0x80, 0x00}, false, 0, "u16 four bytes"},
      {U32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFF, "u32 max"},
      {U32, {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, false, 0, "u32 fifth byte 16"},
      {U64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, ~0ull, "u64 max"},
      {U64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, 0, "u64 tenth byte 2"},
      {U32, {0x80}, false, 0, "cut short"},
      {U32, {0x96, 0x01}, true, 150, "150"},
  };
  for (const auto& c : cases) {
    WireReader r(c.bytes);
    std::uint64_t got = c.width == U16 ? r.u16() : c.width == U32 ? r.u32() : r.u64();
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(got, c.value) << c.name;
      // Nothing left over shows that the read stopped at the right byte.
      EXPECT_EQ(r.remaining(), 0u) << c.name;
    }
  }
}

TEST(Wire, ZigzagAndScalarsRoundTrip) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int literal.
  const std::int32_t values[] = {0, -1, 1, -2, 2147483647, -2147483647 - 1};
  for (auto v : values) {
    WireWriter w;
    w.i32(v);
    // Kept in a variable because the reader only views the bytes.
    auto bytes = w.take();
    WireReader r(bytes);
    EXPECT_EQ(r.i32(), v) << v;
    EXPECT_TRUE(r.ok()) << v;
  }
  WireWriter w;
  w.i32(-1);
  EXPECT_EQ(w.take(), (Bytes{1}));
}

TEST(Wire, MalformedContentNamesItsKind) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    int what;  // 0 boolean, 1 tag, 2 text, 3 uuid, 4 bytes
    CodecError want;
  };
  // In the text case 0xC3 opens a two-byte sequence that 0x28 cannot continue. The bytes case
  // claims five and holds two.
  const Case cases[] = {
      {{2}, 0, CodecError::InvalidBool},
      {{2}, 1, CodecError::InvalidOptionTag},
      {{2, 0xC3, 0x28}, 2, CodecError::InvalidUtf8},
      {{15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3, CodecError::InvalidUuidLength},
      {{5, 1, 2}, 4, CodecError::UnexpectedEnd},
      {{}, 0, CodecError::UnexpectedEnd},
  };
  for (const auto& c : cases) {
    WireReader r(c.bytes);
    switch (c.what) {
      case 0: r.boolean(); break;
      case 1: r.tag(); break;
      case 2: r.text(); break;
      case 3: r.uuid(); break;
      default: r.bytes(); break;
    }
    EXPECT_EQ(r.error(), c.want) << describe(c.want);
  }
}

TEST(Wire, FirstErrorSticks) {
  const std::vector<std::uint8_t> bytes = {7, 1, 1};
  WireReader r(bytes);
  r.boolean();
  EXPECT_EQ(r.error(), CodecError::InvalidBool);
  // The 7 was consumed before it was refused, so two bytes remain. This read gives 0 and not the
  // waiting 1, and does not advance.
  EXPECT_EQ(r.u8(), 0);
  EXPECT_EQ(r.remaining(), 2u);
  EXPECT_EQ(r.error(), CodecError::InvalidBool);
}

}  // namespace
}  // namespace tsr_sync_protocol
