#include "flexgrid/layout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace flexgrid;

TEST(Tree, DefaultStyle) {
  const Style s;
  EXPECT_EQ(s.display, Display::Flex);
  EXPECT_EQ(s.flex_direction, FlexDirection::Row);
  EXPECT_EQ(s.flex_shrink, 1);
}

}  // namespace
