// Field ids: decoding id texts, writing them back, and resolving bindings
// in a real session's selection.
#include <gtest/gtest.h>

#include <string>

#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"

namespace {

using tsr_document_session::Selection;
using tsr_document_session::SessionState;
using tsr_inspector_ui::bindings::Binding;
using tsr_inspector_ui::bindings::Scope;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::Target;
using B = Binding;

// The table tests both directions in one pass: a text is decoded and compared, and where that
// succeeds the binding is written back and decoded again. The rows under the inner comment are
// texts the decoder must refuse.
TEST(Bindings, DecodesIdTextsAndWritesThemBack) {
  // A background colour counts from one in the text and from zero in the binding:
  // "slbg.shapes.colors.1" gives index 0, so "slbg.shapes.colors.0" is refused. Malformed numbers
  // differ by family: "el.mark.five.type" falls back to a plain element property, while
  // "el.step.x.y" is refused. An empty key is accepted after "el.step.3." but not after
  // "el.mark.5." or "el.emphasis.3.".
  const struct {
    const char* text;
    // A known scope prefix is not enough for a binding: "el.sc-add" decodes, but "gr.sc-add" and
    // "dk.sc-add" must give nullopt.
    std::optional<Binding> binding;
    // Needed where two spellings share a binding. "el.focus.3.type" decodes to the same
    // walkthrough step as "el.step.3.type", and writing it gives the "step" form.
    const char* written;  // what `field` writes; null: the text itself
  } cases[] = {
      {"el.step.3.type", B::Walkthrough{3, "type"}, nullptr},
      {"el.focus.3.type", B::Walkthrough{3, "type"}, "el.step.3.type"},
      {"el.step.3.", B::Walkthrough{3, ""}, nullptr},
      {"el.step.count", B::Property{Scope::Element, "step.count"}, nullptr},
      {"el.mark.five.type", B::Property{Scope::Element, "mark.five.type"}, nullptr},
      {"el.mark.2.label", B::CodeMark{2, "label"}, nullptr},
      {"el.version.4.code", B::CodeVersion{4, "code"}, nullptr},
      {"el.emphasis.4.type", B::Emphasis{4, "type"}, nullptr},
      {"el.emphasis-add", B::AddEmphasis{}, nullptr},
      {"el.mark-add", B::AddCodeMark{}, nullptr},
      {"el.font-size", B::Property{Scope::Element, "font-size"}, nullptr},
      {"gr.opacity", B::Property{Scope::Group, "opacity"}, nullptr},
      {"sl.transition", B::Property{Scope::Slide, "transition"}, nullptr},
      {"dk.theme.name", B::Property{Scope::Deck, "theme.name"}, nullptr},
      {"el.fx-add", B::AddEffect{Scope::Element}, nullptr},
      {"elfx.12.type", B::Effect{Scope::Element, 12, "type"}, nullptr},
      {"dkfx.2.type", B::Effect{Scope::Deck, 2, "type"}, nullptr},
      {"dkpre.7.name", B::Preset{7, "name"}, nullptr},
      {"slbg.sine-grid.density", B::Background{"sine-grid", "density", std::nullopt}, nullptr},
      {"slbg.shapes.colors", B::Background{"shapes", "colors", std::nullopt}, nullptr},
      {"slbg.shapes.colors.1", B::Background{"shapes", "colors", 0}, nullptr},
      {"slbg.add", B::BackgroundAdd{}, nullptr},
      {"slsc.9.on", B::Script{Scope::Slide, 9, "on"}, nullptr},
      {"el.sc-add", B::AddScript{Scope::Element}, nullptr},
      {"sc.intro", B::ScriptModal{"intro"}, nullptr},
      {"ui.pane", B::Ui{tsr_inspector_ui::bindings::UiField::Pane}, nullptr},
      {"ui.kf-transition", B::Ui{tsr_inspector_ui::bindings::UiField::TransitionSide}, nullptr},
      {"ex.format", B::Export{tsr_inspector_ui::export_field::ExField::Format}, nullptr},
      {"ex.markdown-dividers", B::Export{tsr_inspector_ui::export_field::ExField::MarkdownDividers},
       nullptr},
      {"dk.presets", B::Property{Scope::Deck, "presets"}, nullptr},
      // Texts that are no field id.
      {"el.step.x.y", std::nullopt, nullptr},
      {"el.mark.5.", std::nullopt, nullptr},
      {"el.", std::nullopt, nullptr},
      {"el", std::nullopt, nullptr},
      {"zz.font-size", std::nullopt, nullptr},
      {"ui.vimx", std::nullopt, nullptr},
      {"dkfx.2", std::nullopt, nullptr},
      {"gr.sc-add", std::nullopt, nullptr},
      {"dk.sc-add", std::nullopt, nullptr},
      {"grsc.1.on", std::nullopt, nullptr},
      {"slbg.shapes.colors.0", std::nullopt, nullptr},
      {"slbg.shapes", std::nullopt, nullptr},
      {"slbg.shapes.colors.1.2", std::nullopt, nullptr},
      {"dkscene.no-such-part", std::nullopt, nullptr},
      {"el.emphasis.3.", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto decoded = Binding::decode(c.text);
    EXPECT_EQ(decoded, c.binding) << c.text;
    // A refused text must also be refused by external_field. The loop then moves on, because there
    // is no binding to write and dereferencing the empty optional would be undefined.
    if (!decoded) {
      EXPECT_EQ(Binding::external_field(c.text), std::nullopt) << c.text;
      continue;
    }
    const auto field = decoded->field();
    EXPECT_EQ(field.as_str(), c.written ? c.written : c.text) << c.text;
    // The field carries its binding, and what it writes decodes back.
    EXPECT_EQ(Binding::from_field(field), decoded) << c.text;
    // This decode sees the bare text, so it proves that the written form is complete without the
    // binding the field carries.
    EXPECT_EQ(Binding::decode(field.as_str()), decoded) << c.text;
  }
}

// "el.font-size" would decode to a property, yet a FieldId made directly from that text yields no
// binding. from_field reads what the field carries and does not parse the text, so code that
// starts from a string has to go through decode or external_field.
TEST(Bindings, AFieldWithoutABindingCarriesNone) {
  EXPECT_EQ(Binding::from_field(tsr_design::form::field::FieldId("el.font-size")), std::nullopt);
  // The helper composes the text and attaches the binding in one step, which is why from_field can
  // return it below.
  const auto bound = tsr_inspector_ui::bindings::property(Scope::Slide, "transition");
  EXPECT_EQ(bound.as_str(), "sl.transition");
  EXPECT_EQ(Binding::from_field(bound), Binding(B::Property{Scope::Slide, "transition"}));
  EXPECT_EQ(tsr_inspector_ui::bindings::effect(Scope::Group, 5, "radius").as_str(),
            "grfx.5.radius");
  EXPECT_EQ(tsr_inspector_ui::bindings::add_effect(Scope::Deck).as_str(), "dk.fx-add");
}

TEST(Bindings, SharedPropertyIsAPlainElementKey) {
  const auto shared = [](const char* text) {
    // The optional is dereferenced unchecked, so a text passed to this helper must be one that
    // external_field accepts.
    return tsr_inspector_ui::shared_property(*Binding::external_field(text));
  };
  EXPECT_EQ(shared("el.font-size"), "font-size");
  EXPECT_EQ(shared("el.make-3d.depth"), std::nullopt);
  EXPECT_EQ(shared("sl.font-size"), std::nullopt);
  EXPECT_EQ(shared("elfx.1.type"), std::nullopt);
  // Same text as in the first check, but this field was built without a binding. The answer
  // therefore depends on the carried binding, not on the spelling.
  EXPECT_EQ(tsr_inspector_ui::shared_property(tsr_design::form::field::FieldId("el.font-size")),
            std::nullopt);
}

// A session with the ids that the tests select. An id left at 0 means that the import produced no
// element of that kind.
struct World {
  SessionState state;
  std::uint64_t slide = 0;
  std::uint64_t heading = 0;
  std::uint64_t list = 0;
};

// Builds the session from a small Markdown text whose heading and bullets become the headline and
// list elements looked up below.
World open() {
  auto imported = tsr_model::import::tessarine_markdown("# Title\n\n- one\n- two\n");
  // Only the props are moved out of the import result; its editor is still needed on the next line
  // to derive the deck.
  auto state = SessionState::create(std::move(imported.props)).value();
  state.deck = tsr_model::deck::derive(imported.editor.blocks());
  World w{std::move(state)};
  // Taken after the state has moved into the world, so the reference points at the deck that the
  // loop should read. at(0) throws if the import gave no slide.
  const auto& slide = w.state.deck.slides.at(0);
  w.slide = slide.key;
  for (const auto& e : slide.elements) {
    if (e.kind.tag == tsr_model::deck::ElementKind::List) w.list = e.id;
    if (e.kind.tag == tsr_model::deck::ElementKind::Headline) w.heading = e.id;
  }
  return w;
}

TEST(Bindings, ResolveInTheSelection) {
  World w = open();
  // Stops the test when no list was found, since the selections below would otherwise carry the id
  // 0.
  ASSERT_NE(w.list, 0U);
  const Selection none{};
  const Selection on_list{w.slide, w.list, std::nullopt};
  const Selection on_heading{w.slide, w.heading, std::nullopt};
  // The world is captured by reference, so a later call sees the group that is made further down.
  // The decode result is not checked, so the text must be a valid id.
  const auto resolve = [&](const char* text, const Selection& s) {
    return Binding::decode(text)->resolve(w.state, s);
  };

  // A slide property resolves without a slide, to slide 0; an element one does not.
  EXPECT_EQ(resolve("sl.transition", none),
            (tsr_inspector_ui::bindings::Resolved{Target::slide(0), "transition", "slide"}));
  EXPECT_EQ(resolve("el.font-size", none), std::nullopt);
  EXPECT_EQ(resolve("dk.theme.name", none),
            (tsr_inspector_ui::bindings::Resolved{Target::deck(), "theme.name", "deck"}));
  // A list's own catalog key reads under the list scope; other keys and other kinds under
  // "element".
  EXPECT_EQ(resolve("el.type", on_list)->scope, "list");
  EXPECT_EQ(resolve("el.type", on_list)->target, Target::element(w.list));
  EXPECT_EQ(resolve("el.font-size", on_list)->scope, "element");
  EXPECT_EQ(resolve("el.type", on_heading)->scope, "element");
  // The dock's own bindings never resolve.
  EXPECT_EQ(resolve("ui.pane", on_list), std::nullopt);
  EXPECT_EQ(resolve("el.fx-add", on_list), std::nullopt);
  // A group that is not on the selected slide has no owner.
  EXPECT_EQ(resolve("gr.opacity", Selection{w.slide, w.list, 0x4000000000000001ULL}), std::nullopt);
  // A group made on the slide is its own: the slide's member ids are its
  // elements, the group one node above them.
  const auto made = tsr_model::groups::group(w.state.props, w.state.slide_elements(),
                                             std::vector<std::uint64_t>{w.heading, w.list});
  // The result has two layers, and both must hold a value before **made can read the group id.
  ASSERT_TRUE(made && *made);
  // The group is addressed as an element target with its own id and reads under the "element"
  // scope, although the binding's scope is Group.
  EXPECT_EQ(resolve("gr.opacity", Selection{w.slide, w.list, **made}),
            (tsr_inspector_ui::bindings::Resolved{Target::element(**made), "opacity", "element"}));
}

// A binding that names an item resolves only if that id is present on the owner given by the
// selection.
TEST(Bindings, ItemsResolveOnlyWhenTheyExist) {
  World w = open();
  const Selection on_list{w.slide, w.list, std::nullopt};
  // Script 9 belongs to the slide, effect 4 and step 3 to the list. The ids differ, so a lookup in
  // the wrong collection would not succeed by chance.
  w.state.props.set_items(Owner::slide(w.slide), Collection::Scripts, {9});
  w.state.props.set_items(Owner::element(w.list), Collection::Effects, {4});
  w.state.props.set_items(Owner::element(w.list), Collection::Walkthrough, {3});
  const auto resolve = [&](const char* text) {
    return Binding::decode(text)->resolve(w.state, on_list);
  };

  // Script 9 exists, yet its "on" key does not resolve, while "name" does just below. An empty
  // result here does not mean that the item is missing.
  EXPECT_EQ(resolve("slsc.9.on"), std::nullopt);
  EXPECT_EQ(resolve("slsc.9.name")->target,
            Target::item_of(Owner::slide(w.slide), Collection::Scripts, 9));
  EXPECT_EQ(resolve("slsc.8.name"), std::nullopt);
  EXPECT_EQ(
      resolve("elfx.4.radius"),
      (tsr_inspector_ui::bindings::Resolved{
          Target::item_of(Owner::element(w.list), Collection::Effects, 4), "radius", "item"}));
  // The list holds effect 4 only, so the well-formed id with 5 decodes but finds no target.
  EXPECT_EQ(resolve("elfx.5.radius"), std::nullopt);
  EXPECT_EQ(resolve("el.step.3.type")->scope, "item");
  EXPECT_EQ(resolve("el.step.2.type"), std::nullopt);
  // An emphasis exists once its item has a type.
  EXPECT_EQ(resolve("el.emphasis.6.duration"), std::nullopt);
  // No item list is set for the emphasis: storing "type" on its target is enough to make
  // "el.emphasis.6.duration" resolve.
  w.state.props.set(tsr_model::anim::emphasis_target(w.list, 6), "type",
                    tsr_model::props::PropValue::text("pulse"));
  EXPECT_EQ(resolve("el.emphasis.6.duration")->key, "duration");
  // The effect reference does not ask whether the item exists.
  const auto ref = Binding::decode("elfx.5.radius")->effect(w.state, on_list);
  // "elfx.5.radius" failed to resolve above, but effect still returns the list as owner and 5 as
  // item. A caller that needs an existing effect has to check for it separately.
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ref->owner, Owner::element(w.list));
  EXPECT_EQ(ref->item, 5U);
}

TEST(Bindings, ScopeOfAnOwner) {
  using tsr_inspector_ui::bindings::for_owner;
  EXPECT_EQ(for_owner(Owner::deck()), Scope::Deck);
  EXPECT_EQ(for_owner(Owner::slide(4)), Scope::Slide);
  EXPECT_EQ(for_owner(Owner::element(4)), Scope::Element);
  // Built with Owner::element like the line above and also ending in 4. The id differs only in bit
  // 62, and that alone turns the scope from Element into Group.
  EXPECT_EQ(for_owner(Owner::element(0x4000000000000004ULL)), Scope::Group);
}

}  // namespace
