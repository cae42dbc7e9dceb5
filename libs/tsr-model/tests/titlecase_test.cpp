#include "tsr_model/titlecase.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Titlecase, IdentifiersBecomeWords) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"drop_shadow", "Drop Shadow"},
      {"animate-in", "Animate In"},
      {"film_burn", "Film Burn"},
      {"_a--b_", "A B"},
      {"--__", ""},
      {"", ""},
      {"NTSC_look", "NTSC Look"},
      {"mixedCase", "MixedCase"},
      {"3d-text", "3d Text"},
      {"\u00dfig", "SSig"},  // the upper case of ß is two letters
      {"\u00e9t\u00e9", "\u00c9t\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(tsr_model::titlecase(c.text), c.want) << c.text;
}

}  // namespace
