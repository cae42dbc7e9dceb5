// Fuzzy ranking: normalising, the score tiers and the ranked order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsr_design/rank.hpp"

namespace {

using namespace tsr_design::rank;
using tsr_design::form::spec::Choice;
using tsr_design::form::spec::ChoiceGroup;

// Runs tables of cases through the three steps of ranking: text normalising, scoring one text
// against one query, and ordering groups of choices. Scoring gets the raw text but a query that
// has already been through normalized, whereas ranked takes the query as typed. The ranked result
// is a list of Choice pointers, so values() reads out their value strings and the order can be
// compared by content.
TEST(Rank, Normalises) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Hyphen, underscore and dot vanish but an inner space stays, so "Line-Height" and "line height"
  // normalise differently. The fourth literal is split after \x83 because a hex escape takes in
  // following hex digits, and the F of "Font" is one.
  const Case cases[] = {
      {"Line-Height", "lineheight"}, {"line height", "line height"}, {"tab_width", "tabwidth"}, {"TabWidth", "tabwidth"},
      {"  \xE2\x80\x83" "Font.Size\t", "fontsize"},  // an em space trimmed too
      {"   ", ""},                                  {"\xC4\xB0", "i\xCC\x87"},  // İ lower-cases to two characters
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.text), c.want) << c.text;
}

TEST(Rank, ScoresByTier) {
  struct Case {
    const char* text;
    const char* query;
    bool boost;
    std::optional<std::uint8_t> want;
  };
  // Boosted scores fall from 8 for the whole text to 7 for its start, 4 for the start of a later
  // word, 3 for a run inside the text and 1 for letters merely in order. Without the boost, whole
  // and start give 6 and 5.
  const Case cases[] = {
      {"Font Size", "font", true, 7}, {"Font Size", "font", false, 5}, {"Font Size", "size", true, 4},
      {"Font Size", "nt si", true, 3}, {"Font Size", "fsz", true, 1},  {"Font Size", "zz", true, std::nullopt},
      {"Font Size", "font size", true, 8}, {"Font Size", "font size", false, 6}, {"tab_width", "tabwidth", true, 8},
      {"Font Size", "f s", true, 1},  // spaces of the query are skipped in the loose match
  };
  for (const Case& c : cases)
    EXPECT_EQ(match_score(c.text, normalized(c.query), c.boost), c.want)
        << "\"" << c.text << "\" for \"" << c.query << "\"" << (c.boost ? " boosted" : "");
  EXPECT_EQ(match_score("TabWidth", normalized("tab-width"), true), 8);
}

std::vector<std::string> values(const std::vector<const Choice*>& choices) {
  std::vector<std::string> out;
  for (const Choice* c : choices) out.push_back(c->value);
  return out;
}

TEST(Rank, RanksStablyAndKeepsFirstValues) {
  const std::vector<ChoiceGroup> groups = {
      {"A", {Choice::new_("size", "Size"), Choice::new_("fs", "Font Size"), Choice::new_("x", "Other")}},
      {"B",
       {Choice::new_("fs2", "Font Style"), Choice::new_("fs", "Font"), Choice::new_("sub", "Weight").with_subtitle("font")}},
  };
  // "Font Size" and "Font Style" both score 7 and keep their order, ahead of the subtitle's 6.
  EXPECT_EQ(values(ranked(groups, "font")), (std::vector<std::string>{"fs", "fs2", "sub"}))
      << "\"Font\" reuses the value of \"Font Size\" and is dropped though it scores higher; the subtitle match "
         "scores 6 unboosted";
  EXPECT_EQ(values(ranked(groups, "s")), (std::vector<std::string>{"size", "fs", "fs2"}))
      << "equal scores keep their order across groups";
  const std::vector<ChoiceGroup> blank = {{"", {Choice::new_("a", "Alpha"), Choice::new_("e", ""), Choice::new_("b", "Beta")}}};
  EXPECT_EQ(values(ranked(blank, "   ")), (std::vector<std::string>{"e", "a", "b"}))
      << "spaces only: every label matches, the empty label exactly";
}

}  // namespace
