// The navigator's slide filter: search text, skipped slides and stepping.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deck_model/hash.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/props/value.hpp"

namespace {

using tessarine::layout::Chrome;
using tessarine::navigator::filter::is_skipped;
using tessarine::navigator::filter::neighbour;
using tessarine::navigator::filter::SlideFilter;
using tessarine::navigator::filter::slide_text;
using tessarine::navigator::filter::visible_slides;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Indices = std::vector<std::size_t>;

// Slides of one block each (a separator id doubles as the slide's key).
struct Deck {
  // Starts from empty props, so a slide has no notes and no skip value until a test calls set.
  // create's result is dereferenced at once and must hold a session.
  tsr_document_session::SessionState session = *tsr_document_session::SessionState::create(tsr_model::props::Props());
  std::vector<tsr_blocks::Block> blocks;

  // The block range is half-open and covers one block: slide 2 gets key 102 and blocks {2, 3}, so
  // its text comes from texts[2] alone.
  explicit Deck(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      blocks.emplace_back(100 + i, tsr_blocks::BlockKind{}, texts[i]);
      tsr_model::deck::Slide slide;
      slide.key = 100 + i;
      slide.index = i;
      slide.blocks = {i, i + 1};
      session.deck.slides.push_back(slide);
    }
  }
  // Takes a slide index and adds 100 to reach the key given in the constructor; the two must
  // change together. A failed ASSERT_TRUE leaves only this helper, so the calling test still runs
  // on.
  void set(std::size_t slide, const char* key, PropValue value) {
    ASSERT_TRUE(session.props.set(Target::slide(100 + slide), key, std::move(value)));
  }
  // The result also depends on session.current, because a skipped slide stays listed while it is
  // current.
  Indices listed(const std::string& search, bool hide_skipped = false) const {
    Chrome chrome;
    chrome.navigator_search = search;
    chrome.hide_skipped = hide_skipped;
    return visible_slides(session, blocks, chrome);
  }
};

SlideFilter filter_of(std::string search, bool hide_skipped = false) {
  Chrome chrome;
  chrome.navigator_search = std::move(search);
  chrome.hide_skipped = hide_skipped;
  return SlideFilter::of(chrome);
}

TEST(NavigatorFilter, TrimsAndLowerCasesTheSearch) {
  struct Case {
    const char* search;
    bool hide;
    const char* query;
    bool searching, active;
  };
  // The second case trims U+3000, so trimming is not limited to ASCII blanks. It also shows that
  // the hide switch alone makes a filter active without making it searching.
  for (const Case& c : {Case{"   ", false, "", false, false}, Case{" \u3000 ", true, "", false, true},
                        Case{"  Intro ", false, "intro", true, true},
                        Case{"\xC3\x89t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9", true, true},
                        // Final sigma takes its word-final form.
                        Case{"\xCE\x9F\xCE\xA3", false, "\xCE\xBF\xCF\x82", true, true}}) {
    const SlideFilter f = filter_of(c.search, c.hide);
    EXPECT_EQ(f.query, c.query) << c.search;
    EXPECT_EQ(f.searching(), c.searching) << c.search;
    EXPECT_EQ(f.active(), c.active) << c.search;
  }
}

TEST(NavigatorFilter, HashFollowsQueryAndSwitch) {
  // The hash is taken after trimming and lower-casing: both searches reduce to "a".
  EXPECT_EQ(filter_of(" a ").hash(), filter_of("A").hash());
  EXPECT_NE(filter_of("a").hash(), filter_of("a", true).hash());
  EXPECT_NE(filter_of("a").hash(), filter_of("b").hash());
  EXPECT_NE(filter_of("").hash(), filter_of("", true).hash());
  // Query bytes, 0xFF, then the switch, under SipHash-1-3 with a zero key.
  deck_model::hash::SipHasher13 expected;
  // 0xFF cannot occur in UTF-8, so it marks where the query ends. The string_view measures the
  // literal up to its first zero byte, which is why the case hashed here has the switch on, giving
  // a last byte of 1.
  expected.write(std::string_view("ab\xFF\x01"));
  EXPECT_EQ(filter_of("AB", true).hash(), expected.finish());
}

TEST(NavigatorFilter, SearchMatchesBlocksAndNotes) {
  Deck d({"INTRODUCTION", "\xC3\x89t\xC3\xA9 plans", "Details", "Thank you"});
  d.set(2, "notes", PropValue::text("remember the Budget"));
  struct Case {
    const char* search;
    Indices listed;
  };
  // A blank search lists every slide. "budget" finds slide 2 through its notes alone, since its
  // block holds only "Details".
  for (const Case& c : {Case{"   ", {0, 1, 2, 3}}, Case{"  Intro ", {0}}, Case{"\xC3\xA9", {1}},
                        Case{"budget", {2}}, Case{"Thank", {3}}, Case{"nothing here", {}},
                        // Blocks are joined by line feeds, so no match spans two.
                        Case{"detailsremember", {}}})
    EXPECT_EQ(d.listed(c.search), c.listed) << c.search;
}

TEST(NavigatorFilter, SkipReadsAsBoolean) {
  Deck d({"a", "b", "c", "d", "e", "f"});
  d.set(1, "skip", PropValue::text("yes"));
  d.set(2, "skip", PropValue::text("true"));
  d.set(3, "skip", PropValue::number(1));
  d.set(4, "skip", PropValue::number(0));
  d.set(5, "skip", PropValue::boolean(true));
  // Text counts only as "true", not "yes", and the number 1 counts while 0 does not. The seventh
  // entry asks about index 6, one past the last slide, and expects false.
  const std::vector<bool> expected = {false, false, true, true, false, true, false};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(is_skipped(d.session, i), expected[i]) << "slide " << i;
  EXPECT_EQ(d.listed("", false), (Indices{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(d.listed("", true), (Indices{0, 1, 4}));
}

TEST(NavigatorFilter, SkippedCurrentSlideStaysListedUnlessTheSearchMisses) {
  Deck d({"alpha", "beta", "gamma"});
  d.set(1, "skip", PropValue::boolean(true));
  d.session.current = 1;
  EXPECT_EQ(d.listed("", true), (Indices{0, 1, 2}));
  // All three texts contain "a", so the current slide stays although it is skipped. "gamma" misses
  // "beta", and being current does not save it.
  EXPECT_EQ(d.listed("a", true), (Indices{0, 1, 2}));
  EXPECT_EQ(d.listed("gamma", true), (Indices{2}));
  d.session.current = 0;
  EXPECT_EQ(d.listed("", true), (Indices{0, 2}));
}

TEST(NavigatorFilter, TextIsAskedOnlyWhileSearchingAndPastTheSkipTest) {
  // Records which slides have their text requested, and in what order.
  std::vector<std::size_t> asked;
  const auto skipped = [](std::size_t i) { return i == 1; };
  const auto text = [&](std::size_t i) {
    asked.push_back(i);
    return std::string("x");
  };
  EXPECT_EQ(filter_of("", true).visible(3, 0, skipped, text), (Indices{0, 2}));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(filter_of("X", true).visible(3, 0, skipped, text), (Indices{0, 2}));
  // Slide 1 is dropped by the skip test first, so its text is never built.
  EXPECT_EQ(asked, (Indices{0, 2}));
}

TEST(NavigatorFilter, PastTheEndAnswersNothing) {
  Deck d({"one"});
  EXPECT_FALSE(is_skipped(d.session, 1));
  EXPECT_EQ(slide_text(d.session, d.blocks, 1), "");
  EXPECT_EQ(slide_text(d.session, d.blocks, 0), "one\n");
  // A slide whose range runs past the blocks contributes only its notes.
  d.session.deck.slides[0].blocks = {0, 5};
  // The range {0, 5} exceeds the single block, so even block 0's "one" is left out. The number 3
  // is read as the text "3", with no line feed after it.
  d.set(0, "notes", PropValue::number(3));
  EXPECT_EQ(slide_text(d.session, d.blocks, 0), "3");
}

TEST(NavigatorFilter, NeighbourStepsToTheAdjacentVisibleSlide) {
  const Indices visible = {1, 4, 7};
  struct Case {
    std::size_t from;
    std::int64_t step;
    std::optional<std::size_t> to;
  };
  // Only the direction of the step matters, not its size: from 5, a step of -3 gives 4 and a step
  // of 9 gives 7. The start need not be visible, a step of 0 looks forward, and there is no
  // wrapping at either end.
  for (const Case& c : {Case{4, 1, 7}, Case{4, -1, 1}, Case{5, -3, 4}, Case{7, 1, std::nullopt},
                        Case{1, -1, std::nullopt}, Case{0, 0, 1}, Case{5, 9, 7}})
    EXPECT_EQ(neighbour(visible, c.from, c.step), c.to) << c.from << " " << c.step;
  EXPECT_EQ(neighbour({}, 3, 1), std::nullopt);
  EXPECT_EQ(neighbour({}, 3, -1), std::nullopt);
}

}  // namespace
