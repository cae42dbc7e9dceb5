// The seven flat ornament designs over hand-placed frames, and the theme
// art stage of the converter.
#include <gtest/gtest.h>

#include <algorithm>

#include "deck_text/fonts.hpp"
#include "ornament_fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"

namespace tsr_deck {
namespace {

using namespace ornament_test;
using deck_model::Color;
using deck_model::Layer;

std::vector<std::string> slides(std::size_t n, std::string_view text) {
  return std::vector<std::string>(n, std::string(text));
}

// A two-column slide whose body elements start at `top`.
void two_columns(Deck& deck, std::size_t slide, float top) {
  // The art is chosen by these properties while its position comes from the frames, so both are
  // set here. Calling this again for the same slide overwrites the frames, which lets a test move
  // the columns to another `top`.
  deck.on_slide(slide, "master", PropValue::text("regular2"));
  deck.on_slide(slide, "alignment", PropValue::text("two_column"));
  const auto& elements = deck.slide(slide).elements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const bool heading = elements[i].kind.tag == tsr_model::deck::ElementKind::Headline;
    // The side follows from the element's index: index 1 lands at x 1010 and index 2 at x 110. The
    // columns are 800 wide, so x 910 to 1010 stays free, and the middle of that gap is x 960.
    deck.frames[elements[i].id] = heading ? theme_art::Rect{110, 90, 800, 80}
                                          : theme_art::Rect{110.0F + 900.0F * static_cast<float>(i % 2), top, 800, 100};
  }
}

TEST(Datum, SheetNumbersPadToTwoDigits) {
  struct Case {
    std::size_t count, slide;
    std::string want;
  };
  // The slide index counts from zero, so index 2 is sheet 03. Two digits are a minimum and not a
  // limit: 120 and 150 keep their three.
  const Case cases[] = {{12, 2, "SHEET 03 / 12"}, {150, 119, "SHEET 120 / 150"}};
  for (const auto& c : cases) {
    Deck deck(deck_text(slides(c.count, "Text.")));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    EXPECT_EQ(text_of(deck.art(c.slide, "datum"), "Title block sheet"), c.want);
  }
}

TEST(Datum, TitleBlockNameSectionAndHideFooter) {
  Deck deck(deck_text({"# The Deck", "# Part One", "# Details\n\nText.", "# More"}));
  deck.theme("theme.page-numbers", PropValue::boolean(true));
  deck.theme("theme.title-block", PropValue::boolean(true));
  // Three spaces rather than an empty text, so the fallback has to look past whitespace and not
  // just at the length.
  deck.theme("theme.title-block.name", PropValue::text("   "));
  // Element 0 of slide 2 is its heading. The expected rule starts at the 200 given here and lies
  // at y 214, which is 24 below the 190.
  deck.lines[deck.element(2, 0)] = {200, 600, 150, 190, 30};
  {
    const auto layers = deck.art(2, "datum");
    EXPECT_EQ(text_of(layers, "Title block name"), "THE DECK") << "a blank name falls back to the first heading";
    EXPECT_EQ(named(layers, "Title block section"), nullptr) << "no title2 slide before";
    ASSERT_NE(named(layers, "Dimension line"), nullptr);
    EXPECT_EQ(box(*named(layers, "Dimension line")), (std::array<float, 4>{200, 214, 64, 1}));
  }
  // Slide 1 becomes the section that slide 2 lacked a moment ago. No new deck is needed, because
  // the art reads the properties again on each call.
  deck.on_slide(1, "master", PropValue::text("title2"));
  EXPECT_EQ(text_of(deck.art(2, "datum"), "Title block section"), "PART ONE");
  EXPECT_EQ(text_of(deck.art(1, "datum"), "Title block section"), "PART ONE") << "the section slide's own title";

  // This is set on slide 2 alone, so the name, section and sheet texts vanish there, while slide 3
  // still has the title block that the last check reads.
  deck.on_slide(2, "number", PropValue::boolean(true));
  EXPECT_EQ(names(deck.art(2, "datum")), std::vector<std::string>{"Dimension line"}) << "Hide Footer keeps the rules";

  // Eighty letters would measure 800, so the name has to be cut. The limit of 560 includes the
  // "…", which leaves room for at most 56 code points.
  deck.theme("theme.title-block.name", PropValue::text(std::string(80, 'n')));
  const auto long_name = text_of(deck.art(3, "datum"), "Title block name");
  EXPECT_TRUE(long_name.ends_with("…")) << long_name;
  EXPECT_LE(code_points(long_name) * 10, 560U);
}

TEST(Datum, PlainSlidesKeepTheTitleBlockButNotTheRules) {
  Deck deck(deck_text({"# The Deck\n\nText."}));
  deck.theme("theme.page-numbers", PropValue::boolean(true));
  deck.theme("theme.title-block", PropValue::boolean(true));
  // The same metrics produce a dimension line in the test above, so its absence here comes from
  // the plain flag and not from missing metrics.
  deck.lines[deck.element(0, 0)] = {200, 600, 150, 190, 30};
  EXPECT_EQ(names(deck.art(0, "datum", true)), (std::vector<std::string>{"Title block name", "Title block sheet"}));
}

TEST(FolioAndTrace, PageNumbersGiveWayAndGuttersStay) {
  struct Case {
    std::string_view what, ornament, master, footer;
    std::vector<std::string> want;
    std::string number;
  };
  // The rows vary the master and the right footer. A footer text removes the number but leaves the
  // divider or gutter, while the title masters leave nothing. The trace number starts with U on
  // regular1 and with J on regular2. An empty `number` means that the text is not checked.
  const Case cases[] = {
      {"folio, regular1", "folio", "regular1", "", {"Folio"}, "03"},
      {"folio, footer-right", "folio", "regular1", "(c)", {}, ""},
      {"folio, title1", "folio", "title1", "", {}, ""},
      {"folio, regular2", "folio", "regular2", "", {"Column divider", "Folio"}, "03"},
      {"folio, regular2 with footer", "folio", "regular2", "x", {"Column divider"}, ""},
      {"trace, regular1", "trace", "regular1", "", {"Designator"}, "U03"},
      {"trace, regular2", "trace", "regular2", "", {"Gutter line", "Gutter pad", "Designator"}, "J03"},
      {"trace, title2", "trace", "title2", "", {}, ""},
      {"trace, regular2 with footer", "trace", "regular2", "x", {"Gutter line", "Gutter pad"}, ""},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text({"One", "Two", "# Head\n\nLeft.\n\nRight."}));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    // The gutter designs take their top from the body frames, so the two-column rows need frames.
    // The other rows run without any.
    if (c.master == "regular2") two_columns(deck, 2, 300);
    deck.on_slide(2, "master", PropValue::text(std::string(c.master)));
    if (!c.footer.empty()) deck.on_slide(2, "footer-right", PropValue::text(std::string(c.footer)));
    const auto layers = deck.art(2, c.ornament);
    // Compares the whole list, so an extra layer or a changed drawing order fails as well as a
    // missing one.
    EXPECT_EQ(names(layers), c.want) << c.what;
    if (!c.number.empty()) {
      EXPECT_EQ(text_of(layers, c.ornament == "folio" ? "Folio" : "Designator"), c.number) << c.what;
    }
  }
}

TEST(FolioAndTrace, GutterGeometry) {
  Deck deck(deck_text({"# Head\n\nLeft.\n\nRight."}));
  two_columns(deck, 0, 300);
  const auto traced = deck.art(0, "trace");
  ASSERT_NE(named(traced, "Gutter line"), nullptr);
  // The line starts at the columns' top and ends at 300 + 652 = 952, exactly where the pad begins.
  // The pad is 6 wide from 957.5, so its centre is 960.5, the middle of the line that is 1 wide at
  // 960.
  EXPECT_EQ(box(*named(traced, "Gutter line")), (std::array<float, 4>{960, 300, 1, 652}));
  EXPECT_EQ(box(*named(traced, "Gutter pad")), (std::array<float, 4>{957.5F, 952, 6, 6}));
  const auto folio = deck.art(0, "folio");
  ASSERT_NE(named(folio, "Column divider"), nullptr);
  // The folio divider has no pad below it and runs on to 300 + 660 = 960.
  EXPECT_EQ(box(*named(folio, "Column divider")), (std::array<float, 4>{960, 300, 1, 660}));
  // The frames and the master are unchanged, so the plain flag alone takes the gutter away.
  const auto plain = deck.art(0, "trace", true);
  EXPECT_EQ(named(plain, "Gutter line"), nullptr) << "plain slides have no gutter";
}

TEST(Offset, FolioAndPlate) {
  struct Case {
    std::string_view what;
    std::size_t count, slide;
    std::string_view master, footer_left;
    std::string folio, plate;
  };
  // The two numbers pad differently: slide 7 is 007 in the folio and 07 in the plate, and 1234 is
  // written in full in both. On title2 the plate loses its heading and the folio goes. A left
  // footer replaces the plate but leaves the folio.
  const Case cases[] = {
      {"slide 7", 7, 6, "regular1", "", "007", "PLATE 07 — RESULTS"},
      {"slide 1234", 1234, 1233, "regular1", "", "1234", "PLATE 1234 — RESULTS"},
      {"title2", 7, 6, "title2", "", "", "PLATE 07"},
      {"title1", 7, 6, "title1", "", "", ""},
      {"footer-left", 7, 6, "regular1", "notes", "007", ""},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text(slides(c.count, "# Results")));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    deck.on_slide(c.slide, "master", PropValue::text(std::string(c.master)));
    if (!c.footer_left.empty()) deck.on_slide(c.slide, "footer-left", PropValue::text(std::string(c.footer_left)));
    const auto layers = deck.art(c.slide, "offset");
    EXPECT_EQ(text_of(layers, "Folio"), c.folio) << c.what;
    EXPECT_EQ(text_of(layers, "Plate"), c.plate) << c.what;
  }
  // With "PLATE 01 — " in front, this heading would make 311 code points, 3110 wide, which is more
  // than the slide's whole width, so the plate must be shortened.
  Deck deck(deck_text({"# " + std::string(300, 'w')}));
  deck.theme("theme.page-numbers", PropValue::boolean(true));
  const auto layers = deck.art(0, "offset");
  const auto* plate = named(layers, "Plate");
  ASSERT_NE(plate, nullptr);
  EXPECT_TRUE(text_of(layers, "Plate").ends_with("…"));
  // The right edge is x plus width, and the check lets the box reach 2 past 1800.
  EXPECT_LE(box(*plate)[0] + box(*plate)[2] - 2, 1800.0F) << "the plate ends before x 1800";
}

TEST(Nocturne, RulesFollowTheLayout) {
  {
    Deck deck(deck_text({"Intro text.\n\n# Heading"}));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    // The heading is the second element and starts at y 200, below the intro at 100, so it does
    // not open the slide.
    deck.frames[deck.element(0, 0)] = {110, 100, 800, 60};
    deck.frames[deck.element(0, 1)] = {110, 200, 800, 60};
    deck.lines[deck.element(0, 1)] = {110, 500, 250, 250, 30};
    EXPECT_EQ(names(deck.art(0, "nocturne")),
              (std::vector<std::string>{"Page number", "Page number dash left", "Page number dash right"}))
        << "a heading below another element gets no chapter rule";
    // With the intro moved down to 300, the heading becomes the topmost element although it is
    // still second in the text. What counts is the position and not the element order.
    deck.frames[deck.element(0, 0)] = {110, 300, 800, 60};
    const auto layers = deck.art(0, "nocturne");
    ASSERT_NE(named(layers, "Chapter rule"), nullptr);
    // The rule starts at the heading frame's left edge, 110, and lies 20 above its top, 200.
    EXPECT_EQ(box(*named(layers, "Chapter rule")), (std::array<float, 4>{110, 180, 72, 1}));
    EXPECT_EQ(text_of(layers, "Page number"), "1");
  }
  {
    Deck deck(deck_text({"# A title\n\nA line under it."}));
    deck.on_slide(0, "master", PropValue::text("title1"));
    // The title ends at 400 + 120 = 520 and the next element starts at 560, so the rule lies
    // halfway, at 540. Its 96 units are centred on the title's middle, 500 + 450 = 950, and so
    // start at 902.
    deck.frames[deck.element(0, 0)] = {500, 400, 900, 120};
    deck.frames[deck.element(0, 1)] = {500, 560, 900, 60};
    const auto layers = deck.art(0, "nocturne");
    ASSERT_EQ(names(layers), std::vector<std::string>{"Title rule"});
    EXPECT_EQ(box(layers[0]), (std::array<float, 4>{902, 540, 96, 1})) << "centred between title and next element";
    // The next element now starts at 500, above the title's lower edge at 520, so there is no gap
    // to put a rule in.
    deck.frames[deck.element(0, 1)] = {500, 500, 900, 60};
    EXPECT_TRUE(deck.art(0, "nocturne").empty()) << "the next element overlaps the title";
  }
  {
    Deck deck(deck_text({"# Head\n\nLeft.\n\nRight."}));
    // Page numbers are off so that the gutter is the one layer left to compare.
    deck.theme("theme.page-numbers", PropValue::boolean(false));
    two_columns(deck, 0, 300);
    const auto layers = deck.art(0, "nocturne");
    ASSERT_EQ(names(layers), std::vector<std::string>{"Gutter"});
    // The gutter runs from the columns' top to 300 + 640 = 940. That is why columns starting at
    // 940, as set next, leave it no height.
    EXPECT_EQ(box(layers[0]), (std::array<float, 4>{960, 300, 1, 640}));
    two_columns(deck, 0, 940);
    EXPECT_TRUE(deck.art(0, "nocturne").empty()) << "a gutter starting at 940 draws nothing";
  }
  {
    Deck deck(deck_text({"# Only a title"}));
    deck.on_slide(0, "master", PropValue::text("title1"));
    // The title has a frame here, so what is missing is the next element that the rule would be
    // centred against.
    deck.frames[deck.element(0, 0)] = {500, 400, 900, 120};
    EXPECT_TRUE(deck.art(0, "nocturne").empty()) << "a title that is the only element gets nothing";
  }
}

TEST(Selvedge, StitchesAndLabel) {
  {
    Deck deck(deck_text({"# Head\n\nLeft.\n\nRight."}));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    // Columns that start this low leave room for a single stitch, 10 high.
    two_columns(deck, 0, 950);
    const auto layers = deck.art(0, "selvedge");
    ASSERT_NE(named(layers, "Stitch 1"), nullptr);
    EXPECT_EQ(named(layers, "Stitch 2"), nullptr);
    EXPECT_EQ(box(*named(layers, "Stitch 1"))[3], 10.0F);
    // The exact count also catches a stray stitch or label layer that the lookups by name would
    // miss.
    EXPECT_EQ(names(layers).size(), 1U + 8U) << "one stitch and the label's eight layers";
  }
  struct Case {
    std::string_view what;
    std::size_t count, slide;
    std::string_view key;
    std::string want;
  };
  // An empty key leaves the slide's own properties alone. The other two keys each remove the
  // label, the first by filling the right footer and the second by hiding it.
  const Case cases[] = {{"slide 7", 7, 6, "", "07"},
                        {"slide 123", 123, 122, "", "123"},
                        {"footer-right", 7, 6, "footer-right", ""},
                        {"Hide Footer", 7, 6, "number", ""}};
  for (const auto& c : cases) {
    Deck deck(deck_text(slides(c.count, "Text.")));
    deck.theme("theme.page-numbers", PropValue::boolean(true));
    if (c.key == "footer-right") deck.on_slide(c.slide, c.key, PropValue::text("x"));
    if (c.key == "number") deck.on_slide(c.slide, c.key, PropValue::boolean(true));
    const auto layers = deck.art(c.slide, "selvedge");
    EXPECT_EQ(text_of(layers, "Label number"), c.want) << c.what;
    // An empty number text could also come from a label drawn without its number, so the label
    // layer itself must be gone too.
    EXPECT_EQ(named(layers, "Label") != nullptr, !c.want.empty()) << c.what;
  }
}

TEST(Gouache, PigmentsAndCorners) {
  struct Case {
    std::string_view what;
    std::optional<std::string> colours;
    bool rotate;
    std::size_t slide;
    Color want;
    float y;
  };
  // The unreadable entry is dropped before the colour is picked, which leaves two: index 3 takes 3
  // mod 2 = 1, the second, and index 2 takes the first. With rotation the odd indices sit at y 796
  // = 1080 - 284, the bottom corner, and index 2 at the top. Without it, index 3 stays at the top
  // too. A list with nothing readable falls back to the default colours.
  const Case cases[] = {
      {"two pigments, slide index 3", "#111111, nonsense , #222222", true, 3, Color::hex(0x222222), 796},
      {"two pigments, slide index 2", "#111111, nonsense , #222222", true, 2, Color::hex(0x111111), 0},
      {"unparsable only", "nonsense", true, 1, Color::hex(0xC8502F), 796},
      {"defaults without rotation", std::nullopt, false, 3, Color::hex(0x2B4C9B), 0},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text(slides(5, "Text.")));
    // Without colours the property stays unset, which is a different case from a text that cannot
    // be parsed.
    if (c.colours) deck.theme("theme.ornament-colors", PropValue::text(*c.colours));
    deck.theme("theme.rotate-colors", PropValue::boolean(c.rotate));
    const auto layers = deck.art(c.slide, "gouache");
    ASSERT_EQ(names(layers), std::vector<std::string>{"Quarter-disc"}) << c.what;
    const auto& shape = std::get<deck_model::LayerKind::Shape>(layers[0].kind.value).shape;
    EXPECT_EQ(shape.fill, c.want) << c.what;
    // The disc touches the right edge of a slide 1920 wide: 1636 + 284 = 1920.
    EXPECT_EQ(box(layers[0]), (std::array<float, 4>{1636, c.y, 284, 284})) << c.what;
    // Must be an ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(layers[0].entrance_3d) << c.what;
    EXPECT_EQ(layers[0].entrance_3d->opacity_offset, -1.0F);
  }
  Deck deck(deck_text({"Text.", "Text."}));
  deck.on_slide(1, "master", PropValue::text("title1"));
  EXPECT_TRUE(deck.art(0, "gouache", true).empty()) << "a plain slide";
  EXPECT_TRUE(deck.art(1, "gouache").empty()) << "another master";
  deck.still = true;
  // The call to at(0) throws if there is no disc, so this also requires that a still slide keeps
  // the art and loses just its entrance.
  EXPECT_FALSE(deck.art(0, "gouache").at(0).entrance_3d) << "still slides have no entrance";
}

// Through the converter: the art lands on top of the slide, plain slides
// are told apart, and the slide numbers give way to numbering designs.
struct Converted {
  tsr_model::import::Imported imported;
  // System fonts are disabled so that the layout does not depend on the fonts installed on the
  // machine. `context` is built from this member, so it must stay declared before it.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The image lookup finds nothing for any name, so the tests need no picture files.
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); }, false, false};
  explicit Converted(std::string_view text) : imported(tsr_model::import::tessarine_markdown(text)) {}
  // The qualified name picks the library's result type; a bare Converted would mean this struct.
  // The slides are derived again on each run.
  tsr_deck::Converted run() {
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  }
  // Derives the slides separately from run(), so a property set under this key reaches the slide
  // only while the blocks stay unchanged between the two calls.
  std::uint64_t slide_key(std::size_t i) {
    return tsr_model::deck::derive(imported.editor.blocks()).slides.at(i).key;
  }
};

TEST(ThemeArtStage, PlainSlidesAndSlideNumbers) {
  struct Case {
    std::string_view what, key;
    std::optional<PropValue> value;
    bool art;
  };
  // What decides is whether the slide brings a background of its own: an image name or a colour
  // does, while the text "none" counts as having no image and keeps the art.
  const Case cases[] = {
      {"no background of its own", "", std::nullopt, true},
      {"background image none", "background_image", PropValue::text("none"), true},
      {"a background image", "background_image", PropValue::text("picture.png"), false},
      {"its own background", "background", PropValue::text("#102030"), false},
  };
  for (const auto& c : cases) {
    Converted doc(deck_text({"# Hello\n\nText."}));
    doc.imported.props.set(Target::deck(), "theme.ornament", PropValue::text("gouache"));
    if (c.value) doc.imported.props.set(Target::slide(doc.slide_key(0)), c.key, *c.value);
    const auto out = doc.run();
    const auto& layers = out.deck.slides.at(0).layers;
    EXPECT_EQ(named(layers, "Quarter-disc") != nullptr, c.art) << c.what;
    if (c.art) {
      EXPECT_EQ(layers.back().name, "Quarter-disc") << c.what << ": theme art is drawn last";
    }
    // The art being present is not enough; the converter must also not report it as undrawn.
    for (const auto& w : out.warnings) EXPECT_NE(w.message, "theme art is not drawn yet") << c.what;
  }
  for (const std::string_view ornament : {"folio", "gouache"}) {
    Converted doc(deck_text({"# Hello\n\nText."}));
    doc.imported.props.set(Target::deck(), "theme.ornament", PropValue::text(std::string(ornament)));
    doc.imported.props.set(Target::deck(), "theme.slide-numbers", PropValue::boolean(true));
    doc.imported.props.set(Target::deck(), "theme.page-numbers", PropValue::boolean(true));
    const auto out = doc.run();
    const auto& layers = out.deck.slides.at(0).layers;
    // Compares two truths, so it checks both directions: folio brings its own number and the
    // ordinary slide number must be missing, while gouache has none and the slide number must be
    // there.
    EXPECT_EQ(named(layers, "slide-number") == nullptr, ornament == "folio") << ornament;
  }
}

TEST(ThemeArtStage, LineMetricsComeFromTheLaidOutText) {
  Converted doc(deck_text({"# Hello\n\nText."}));
  doc.imported.props.set(Target::deck(), "theme.ornament", PropValue::text("datum"));
  const auto out = doc.run();
  const auto& layers = out.deck.slides.at(0).layers;
  const auto* rule = named(layers, "Dimension line");
  ASSERT_NE(rule, nullptr);
  const auto& map = out.maps.at(0);
  // The heading is the slide's first element. Its frame comes from the same conversion as the
  // rule, so the checks compare the two and need no fixed pixel positions.
  const auto heading = map.elements.at(0).frame;
  const auto [x, y, w, h] = box(*rule);
  // The frame is placed by its centre, hence the half width. The tolerance of 2 allows for the
  // rule following the text's edge rather than the frame's.
  EXPECT_NEAR(x, heading.position.x - heading.size.x / 2, 2.0F) << "starts at the heading's left edge";
  EXPECT_GT(y, heading.position.y - heading.size.y / 2) << "below the heading's top";
  EXPECT_LT(y, heading.position.y + heading.size.y / 2 + 40) << "just under its last baseline";
}

}  // namespace
}  // namespace tsr_deck
