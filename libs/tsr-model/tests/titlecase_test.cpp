/*
 * Table test for `titlecase`, which splits a name at hyphens and underscores, capitalises each
 * piece and joins the pieces with spaces.
 */
#include "tsr_model/titlecase.hpp"

#include <gtest/gtest.h>

namespace tsr_model {
namespace {

TEST(Titlecase, SplitsAtHyphensAndUnderscores) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Repeated separators leave no empty words, letters after the first keep their case, and `ß`
  // grows to `SS`.
  const Case cases[] = {
      {"drop_shadow", "Drop Shadow"},
      {"animate-in", "Animate In"},
      {"--animate__in-", "Animate In"},
      {"-_-", ""},
      {"", ""},
      {"HTML-export", "HTML Export"},
      {"mIxed_cASE", "MIxed CASE"},
      {"3d-depth", "3d Depth"},
      {"\xC3\x9F" "e-\xC3\xA9t\xC3\xA9", "SSe \xC3\x89t\xC3\xA9"},  // ße-été
      {"position.x", "Position.x"},
      {"two words", "Two words"},
      {"\xFF" "ab-cd", "\xFF" "ab Cd"},  // a leading byte that is not UTF-8 stays
  };
  for (const auto& c : cases) EXPECT_EQ(titlecase(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tsr_model
