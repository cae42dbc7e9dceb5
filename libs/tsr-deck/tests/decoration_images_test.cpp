/*
 * Checks which picture names decoration_images finds on a slide and in what order it gives them.
 * The fixture pairs one property store with one slide: add() writes an element's properties under
 * its id, and paths() runs the function over both and copies the names into strings that compare
 * with a literal list. Names follow the order of the elements, with group containers last, and a
 * picture used by two elements is named twice. The last test needs a theme catalog and is skipped
 * without one.
 */
#include "tsr_deck/decoration_images.hpp"

#include <gtest/gtest.h>

#include "paint_theme.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck {
namespace {

using tsr_model::deck::ElementKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }

struct Fixture {
  Props props;
  tsr_model::deck::Slide slide;
  std::uint64_t add(ElementKind::Tag kind,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    tsr_model::deck::Element e;
    // The size is read before the push, so ids run 100, 101, 102 in the order of adding. They stay
    // unique as long as elements are only appended.
    e.id = 100 + slide.elements.size();
    e.kind.tag = kind;
    // Properties live in the store under the element's id, not in the element, so the id has to be
    // set first.
    for (const auto& [k, v] : values) props.set(Target::element(e.id), k, t(v));
    slide.elements.push_back(std::move(e));
    return slide.elements.back().id;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& p : decoration_images(props, slide)) out.push_back(p);
    return out;
  }
};

TEST(DecorationImages, KeysInOrderWithRepeats) {
  Fixture f;
  f.slide.key = 7;
  EXPECT_TRUE(f.paths().empty()) << "no elements, no pictures";
  // A gradient fill hides the image stored beside it, so the first a.png in the result comes from
  // the list further down.
  f.add(ElementKind::Paragraph, {{"fill.image", "a.png"}, {"fill.kind", "gradient"}});
  f.add(ElementKind::Paragraph, {});
  // The markers are written out of order on purpose: the result still gives the fill, then
  // bullet-image, then levels 2 and 3. The plain "•" and the "none" marker name no picture.
  f.add(ElementKind::List, {{"bullet-marker.3", "bullet-image:d.png"},
                            {"bullet-marker", "•"},
                            {"bullet-marker.1", "bullet-image:none"},
                            {"bullet-marker.2", "bullet-image:c.png"},
                            {"bullet-image", "b.png"},
                            {"fill.image", "a.png"},
                            {"fill.kind", "image"}});
  f.add(ElementKind::Paragraph, {{"fill.image", "a.png"}, {"bullet-image", "none"}});
  // A blank image name counts as no picture.
  f.add(ElementKind::Paragraph, {{"fill.image", " "}, {"fill.kind", ""}});
  EXPECT_EQ(f.paths(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "a.png"}));
}

// Group containers follow the elements: only a laid-out group's image fill
// names a picture, and each group is listed once however many members it has.
TEST(DecorationImages, GroupContainerFillsFollowTheElements) {
  constexpr std::uint64_t kPictured = tsr_model::groups::kGroupBit | 1;
  constexpr std::uint64_t kTinted = tsr_model::groups::kGroupBit | 2;
  constexpr std::uint64_t kLoose = tsr_model::groups::kGroupBit | 3;
  Fixture f;
  const auto a = f.add(ElementKind::Paragraph, {{"fill.image", "a.png"}});
  const auto b = f.add(ElementKind::Paragraph, {});
  const auto c = f.add(ElementKind::Paragraph, {});
  const auto d = f.add(ElementKind::Paragraph, {});
  tsr_model::groups::set_parent(f.props, a, kPictured);
  tsr_model::groups::set_parent(f.props, b, kPictured);
  tsr_model::groups::set_parent(f.props, c, kTinted);
  tsr_model::groups::set_parent(f.props, d, kLoose);
  for (const auto group : {kPictured, kTinted}) f.props.set(Target::element(group), "layout", t("row"));
  f.props.set(Target::element(kPictured), "fill.image", t("g.png"));
  f.props.set(Target::element(kTinted), "fill.image", t("hidden.png"));
  // The gradient kind hides hidden.png here just as it does on an element.
  f.props.set(Target::element(kTinted), "fill.kind", t("gradient"));
  f.props.set(Target::element(kLoose), "fill.image", t("no-layout.png"));  // not a container
  EXPECT_EQ(f.paths(), (std::vector<std::string>{"a.png", "g.png"}));
}

TEST(DecorationImages, ThemeDefaultsAndArtwork) {
  const auto* theme = test_theme::paint_theme();
  if (theme == nullptr) GTEST_SKIP() << "no theme catalog";
  Fixture f;
  ASSERT_TRUE(tsr_model::themes::choose(f.props, theme->id()));
  f.add(ElementKind::Paragraph, {{"fill.image", "artwork:leaf"}});
  // The theme's value for the kind stands in for the element's own.
  f.props.set(Target::deck(), "theme.paragraph.bullet-image", t("themed.png"));
  const auto paths = f.paths();
  // The paragraph sets no bullet-image itself, so the second name can only come from the deck-wide
  // theme key.
  ASSERT_EQ(paths.size(), 2U);
  // An artwork name is looked up in the chosen theme, so the result carries the theme's id for it
  // and not the stored text.
  EXPECT_EQ(paths[0], theme->artwork_id(&f.props, "leaf"));
  EXPECT_NE(paths[0], "artwork:leaf");
  EXPECT_EQ(paths[1], "themed.png");
}

}  // namespace
}  // namespace tsr_deck
