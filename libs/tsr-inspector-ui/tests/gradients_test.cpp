// Gradients: reading parts, rebuilding texts after an edit, the gradient
// rows, and the slide background gradient over a session.
#include <gtest/gtest.h>

#include <cmath>

#include "appearance_support.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_model/import.hpp"

namespace {

using namespace appearance_test;
namespace ap = tsr_inspector_ui::appearance;
using tsr_design::form::spec::SectionSpec;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;

// Exercises gradients that are stored as one text but edited part by part. A text is parsed into a
// Gradient, gradient_value reads one named part of it, and edit_gradient changes one part and
// returns the whole new text, or nothing when the part or the value is refused. The row tests
// check which parts a kind offers and under which keys. The last two tests send such edits through
// a document's state, where every step starts from what the previous one stored, so their order
// matters. The two-stop text below is the usual starting point.
constexpr const char* kTwo = "linear-gradient(90deg, #000000 0%, #ffffff 100%)";

// A failed parse is reported but does not stop the test, because gtest's ASSERT macros need a
// function that returns void. The caller then goes on with an empty gradient.
deck_model::Gradient parsed(std::string_view text) {
  auto g = tsr_deck::gradient::parse(text);
  EXPECT_TRUE(g) << text;
  return g.value_or(deck_model::Gradient{});
}

// Expected texts are complete, so a row also proves that the other parts survive. Rebuilding
// spells colours with eight digits: a count of 2 on two stops changes no stop, yet #000000 comes
// back as #000000ff.
TEST(Gradients, EditsRebuildTheText) {
  const struct {
    const char* text;
    const char* part;
    PropValue value;
    // No value means the edit is refused, as for an unknown kind, a wrong value type or a stop
    // index past the end. A known part the kind does not use, such as cx on a linear gradient, is
    // accepted and just rebuilds the text. Counts are cut to whole numbers (3.9 gives 3) and
    // raised to at least 2. New stops are spread evenly: the third one lands at 50% with the mix
    // of black and white, 127.5 rounded to 128, hex 80.
    std::optional<std::string> want;
  } cases[] = {
      {kTwo, "count", n(3), "linear-gradient(90deg, #000000ff 0%, #808080ff 50%, #ffffffff 100%)"},
      {kTwo, "count", n(2), "linear-gradient(90deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "count", n(1), "linear-gradient(90deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "count", n(3.9), "linear-gradient(90deg, #000000ff 0%, #808080ff 50%, #ffffffff 100%)"},
      {kTwo, "count", t("wide"), std::nullopt},
      {"linear-gradient(90deg, #000000 0%, #808080 50%, #ffffff 100%)", "count", n(2),
       "linear-gradient(90deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "kind", t("radial"), "radial-gradient(at 50% 50%, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "kind", t("conic"), "conic-gradient(from 90deg at 50% 50%, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "kind", t("diagonal"), std::nullopt},
      {kTwo, "kind", n(1), std::nullopt},
      {kTwo, "repeat", b(true), "repeating-linear-gradient(90deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "angle", n(-90), "linear-gradient(-90deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "angle", n(12.5), "linear-gradient(12.5deg, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "color1", t("#ff0000"), "linear-gradient(90deg, #000000ff 0%, #ff0000ff 100%)"},
      {kTwo, "color1", t("nope"), std::nullopt},
      {"linear-gradient(90deg, #000 0%, #888 50%, #fff 100%)", "color7", t("#ff0000"), std::nullopt},
      {kTwo, "colorx", t("#ff0000"), std::nullopt},
      {kTwo, "position0", n(25), "linear-gradient(90deg, #000000ff 25%, #ffffffff 100%)"},
      {kTwo, "position2", n(25), std::nullopt},
      {kTwo, "cx", n(20), "linear-gradient(90deg, #000000ff 0%, #ffffffff 100%)"},
      {"radial-gradient(at 20% 75%, #000000 0%, #ffffff 100%)", "cx", n(12.5),
       "radial-gradient(at 12.5% 75%, #000000ff 0%, #ffffffff 100%)"},
      {kTwo, "spin", n(1), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ap::edit_gradient(parsed(c.text), c.part, c.value), c.want) << c.text << " " << c.part;
  }
  // Counts never exceed six stops.
  const auto six = ap::edit_gradient(parsed(kTwo), "count", n(9));
  // Stops the test here on failure, since the next line dereferences the optional.
  ASSERT_TRUE(six);
  EXPECT_EQ(parsed(*six).stops.size(), 6U);
  // Whatever the count edit, it reads back.
  for (const double count : {2.0, 3.0, 4.0, 5.0, 6.0}) {
    const auto text = ap::edit_gradient(parsed(kTwo), "count", n(count));
    ASSERT_TRUE(text);
    EXPECT_EQ(parsed(*text).stops.size(), static_cast<std::size_t>(count));
  }
}

// The stop lists here are shorter than the two stops a count edit leaves, so they are made by
// cutting a parsed gradient.
TEST(Gradients, CountEditsNeverIndexOutsideTheStops) {
  deck_model::Gradient one = parsed(kTwo);
  one.stops.resize(1);
  // With a single stop there is nothing to blend, so both new stops copy it, position included:
  // black at 0% twice.
  EXPECT_EQ(ap::edit_gradient(one, "count", n(2)), "linear-gradient(90deg, #000000ff 0%, #000000ff 0%)");
  deck_model::Gradient none = parsed(kTwo);
  none.stops.clear();
  // An empty list gives no colour to start from, so the edit is refused instead of inventing
  // stops.
  EXPECT_EQ(ap::edit_gradient(none, "count", n(3)), std::nullopt);
  EXPECT_EQ(ap::gradient_value(none, "color0"), std::nullopt);
}

// Repetition is a part of its own: a repeating linear gradient still reads as kind "linear", with
// repeat true.
TEST(Gradients, ReadsParts) {
  const auto lin = parsed(kTwo);
  // The edited text is parsed again, so the parts below are read from what would be stored and not
  // from a changed struct.
  const auto rep = parsed(*ap::edit_gradient(lin, "repeat", b(true)));
  const auto conic = parsed("conic-gradient(from 45deg at 25% 75%, #ff0000 0%, #0000ff 100%)");
  const auto turned = parsed(*ap::edit_gradient(lin, "angle", n(-90)));
  const struct {
    const deck_model::Gradient* g;
    const char* part;
    // No value marks parts that cannot be read: color2 is past the last of two stops, "color" has
    // no index, and "kind2" is no part at all.
    std::optional<Value> want;
  } cases[] = {
      {&lin, "kind", Value::Text("linear")},
      {&lin, "repeat", Value::Bool(false)},
      {&rep, "kind", Value::Text("linear")},
      {&rep, "repeat", Value::Bool(true)},
      {&lin, "count", Value::Num(2)},
      {&lin, "color0", Value::Text("#000000ff")},
      {&lin, "color1", Value::Text("#ffffffff")},
      {&lin, "color2", std::nullopt},
      {&lin, "color", std::nullopt},
      {&lin, "position1", Value::Num(100)},
      {&conic, "kind", Value::Text("conic")},
      {&conic, "cx", Value::Num(25)},
      {&conic, "cy", Value::Num(75)},
      {&lin, "kind2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ap::gradient_value(*c.g, c.part), c.want) << c.part;
  // Angles are compared within 0.001, so a small rounding error does not fail the test. A missing
  // or non-numeric angle counts as a mismatch.
  const auto near = [](const deck_model::Gradient& g, double want) {
    const auto v = ap::gradient_value(g, "angle");
    return v && v->if_num() && std::abs(*v->if_num() - want) < 1e-3;
  };
  EXPECT_TRUE(near(lin, 90));
  EXPECT_TRUE(near(turned, 270)) << "an angle of -90 reads back as 270";
  EXPECT_TRUE(near(conic, 45)) << "a conic angle is its start angle";
}

// Channels are held to 0..1, scaled by 255 and rounded: 0.5 gives 127.5, so 80, and 0.25 gives
// 63.75, so 40. Out-of-range values go to the nearest end, and NaN becomes 00.
TEST(Gradients, ColourTexts) {
  const struct {
    deck_model::Color color;
    const char* want;
  } cases[] = {
      {{0, 0, 0, 1}, "#000000ff"},
      {{1, 1, 1, 1}, "#ffffffff"},
      {{-0.5F, 2.0F, 0.5F, 0.25F}, "#00ff8040"},
      {{NAN, 0.1F, 0.2F, 0.3F}, "#001a334d"},
  };
  for (const auto& c : cases) EXPECT_EQ(ap::color_string(c.color), c.want) << c.want;
}

TEST(Gradients, RowsFollowTheKind) {
  using V = std::vector<std::string>;
  // Joins label and key, so one comparison covers the rows' order, wording and field. Labels count
  // stops from 1 while keys count from 0: "Stop 1" edits color0.
  const auto labels = [](deck_model::GradientKind kind, std::size_t count) {
    const auto s = ap::gradient_details(SectionSpec::new_("x", "X"), tsr_inspector_ui::bindings::Scope::Slide,
                                        "background-gradient", count, kind);
    V out;
    for (const auto& r : s.rows) {
      out.push_back(r.label + "=" + std::string(r.key.as_str()));
      EXPECT_FALSE(r.themed) << r.label;
    }
    return out;
  };
  EXPECT_EQ(labels(deck_model::GradientKind::RepeatingLinear, 2),
            (V{"Repeating=sl.background-gradient.repeat", "Angle=sl.background-gradient.angle",
               "Stops=sl.background-gradient.count", "Stop 1=sl.background-gradient.color0",
               "Position=sl.background-gradient.position0", "Stop 2=sl.background-gradient.color1",
               "Position=sl.background-gradient.position1"}));
  // A radial gradient has a centre and no angle. A count of 0 leaves out the stop rows but keeps
  // the count row itself.
  EXPECT_EQ(labels(deck_model::GradientKind::Radial, 0),
            (V{"Repeating=sl.background-gradient.repeat", "Center X=sl.background-gradient.cx",
               "Center Y=sl.background-gradient.cy", "Stops=sl.background-gradient.count"}));
  // Repeating, angle, the two centre rows and the count make five.
  EXPECT_EQ(labels(deck_model::GradientKind::Conic, 0).size(), 5U) << "angle and centre";
}

// The slide's gradient row and edits, over a deck read from Markdown.
struct SlideDoc {
  tsr_model::import::Imported imported = tsr_model::import::tessarine_markdown("# One\n\nText\n");
  Doc doc;
  std::uint64_t slide = 0;
  SlideDoc() {
    doc.state.props = imported.props;
    doc.state.deck = tsr_model::deck::derive(imported.editor.blocks());
    // The slide's key is what property targets are built from. at() throws if the Markdown gave no
    // slide, so a bad setup fails at once.
    slide = doc.state.deck.slides.at(0).key;
  }
  // Reads the slide's own value without falling back to the deck, so it can be empty while a deck
  // gradient applies.
  std::optional<PropValue> stored() const {
    return doc.state.props.get(Target::slide(slide), "background-gradient");
  }
};

TEST(Gradients, SlideGradient) {
  SlideDoc s;
  // This refers into the deck's slide list, so the list must not be rebuilt while the test still
  // uses it.
  const auto& slide = s.doc.state.deck.slides.at(0);
  auto section = ap::slide_gradient_section(SectionSpec::new_("sl-background", "Background"), s.doc.state, slide);
  ASSERT_EQ(section.rows.size(), 1U);
  EXPECT_EQ(section.rows[0].label, "Gradient");
  EXPECT_TRUE(section.rows[0].advanced);
  // With nothing set on slide or deck, the kind reads as an inherited "none", and the other parts
  // have nothing to show.
  EXPECT_EQ(ap::slide_gradient_shown(s.doc.state.props, s.slide, std::nullopt, "kind"),
            Shown::of_inherited(Value::Text("none")));
  EXPECT_EQ(ap::slide_gradient_shown(s.doc.state.props, s.slide, std::nullopt, "count"), std::nullopt);

  // No gradient: only the kind does anything.
  ap::edit_slide_gradient(s.doc.state, s.slide, "count", n(3));
  EXPECT_EQ(s.stored(), std::nullopt);
  ap::edit_slide_gradient(s.doc.state, s.slide, "kind", t("none"));
  EXPECT_EQ(s.stored(), std::nullopt);
  ap::edit_slide_gradient(s.doc.state, s.slide, "kind", t("radial"));
  // Choosing a kind where there was no gradient starts from two default colours at 0% and 100%,
  // here with the centre in the middle.
  EXPECT_EQ(s.stored(), t("radial-gradient(at 50% 50%, #4466ccff 0%, #bb66aaff 100%)"));

  section = ap::slide_gradient_section(SectionSpec::new_("sl-background", "Background"), s.doc.state, slide);
  EXPECT_FALSE(section.rows[0].advanced);
  EXPECT_GT(section.rows.size(), 4U) << "the gradient rows follow";
  ap::edit_slide_gradient(s.doc.state, s.slide, "cx", n(20));
  EXPECT_EQ(s.stored(), t("radial-gradient(at 20% 50%, #4466ccff 0%, #bb66aaff 100%)"));
  // A missing value is a reset: it deletes the property, which differs from storing "none".
  ap::edit_slide_gradient(s.doc.state, s.slide, "kind", std::nullopt);
  EXPECT_EQ(s.stored(), std::nullopt) << "a reset removes the slide's own value";

  // A gradient from the deck: "None" writes "none" on the slide.
  s.doc.state.props.set(Target::deck(), "theme.background-gradient", t(kTwo));
  ap::edit_slide_gradient(s.doc.state, s.slide, "kind", t("linear"));
  EXPECT_EQ(s.stored(), std::nullopt) << "the same kind changes nothing: " << s.stored().value_or(t("")).display();
  // Deleting the slide's value would let the deck's gradient show through, so "none" has to be
  // stored. Earlier, with no deck gradient, the same edit stored nothing.
  ap::edit_slide_gradient(s.doc.state, s.slide, "kind", t("none"));
  EXPECT_EQ(s.stored(), t("none"));
  EXPECT_EQ(ap::slide_gradient_part("background-gradient.color1"), "color1");
  // The prefix must match up to its dot, so a longer property name is not taken for this one.
  EXPECT_EQ(ap::slide_gradient_part("background-gradients.color1"), std::nullopt);
}

TEST(Gradients, BorderGradientThroughTheGroups) {
  Doc doc;
  const auto id = doc.add(ElementKind::Paragraph);
  // Colours can be shown before a border gradient exists; they come from the default one.
  EXPECT_EQ(ap::shown(doc.state, id, "border-gradient.color0"), Shown::of_inherited(Value::Text("#4466ccff")));
  EXPECT_TRUE(ap::edit(doc.state, id, "border-gradient.enabled", b(true)));
  // Switching on stores the default in its short form. The first part edit then rewrites it with
  // eight-digit colours and explicit positions.
  EXPECT_EQ(doc.get(id, "border-gradient"), t("linear-gradient(90deg, #4466cc, #bb66aa)"));
  EXPECT_TRUE(ap::edit(doc.state, id, "border-gradient.color1", t("#ff0000")));
  EXPECT_EQ(doc.get(id, "border-gradient"), t("linear-gradient(90deg, #4466ccff 0%, #ff0000ff 100%)"));
  // True says the key was handled, not that something changed: the unknown kind leaves the stored
  // text as it was.
  EXPECT_TRUE(ap::edit(doc.state, id, "border-gradient.kind", t("spiral")));
  EXPECT_EQ(doc.get(id, "border-gradient"), t("linear-gradient(90deg, #4466ccff 0%, #ff0000ff 100%)"));
  EXPECT_EQ(ap::shown(doc.state, id, "border-gradient.count"), Shown::own(Value::Num(2)));
}

}  // namespace
