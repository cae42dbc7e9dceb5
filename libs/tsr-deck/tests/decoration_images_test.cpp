#include "tsr_deck/decoration_images.hpp"

#include <gtest/gtest.h>

#include "paint_theme.hpp"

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
    e.id = 100 + slide.elements.size();
    e.kind.tag = kind;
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
  f.add(ElementKind::Paragraph, {{"fill.image", "a.png"}, {"fill.kind", "gradient"}});
  f.add(ElementKind::Paragraph, {});
  f.add(ElementKind::List, {{"bullet-marker.3", "bullet-image:d.png"},
                            {"bullet-marker", "•"},
                            {"bullet-marker.1", "bullet-image:none"},
                            {"bullet-marker.2", "bullet-image:c.png"},
                            {"bullet-image", "b.png"},
                            {"fill.image", "a.png"},
                            {"fill.kind", "image"}});
  f.add(ElementKind::Paragraph, {{"fill.image", "a.png"}, {"bullet-image", "none"}});
  f.add(ElementKind::Paragraph, {{"fill.image", " "}, {"fill.kind", ""}});
  EXPECT_EQ(f.paths(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "a.png"}));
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
  ASSERT_EQ(paths.size(), 2U);
  EXPECT_EQ(paths[0], theme->artwork_id(&f.props, "leaf"));
  EXPECT_NE(paths[0], "artwork:leaf");
  EXPECT_EQ(paths[1], "themed.png");
}

}  // namespace
}  // namespace tsr_deck
