// The studio answering the inspector: its Scripts and Script Library
// sections for the deck, a slide and an element, layer names, and the
// operations that have nothing to answer yet.
#include <gtest/gtest.h>

#include <string>

#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/scripts.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace scripts = tsr_model::scripts;
using tessarine::state::Studio;
using tsr_app_commands::command::Command;
using tsr_model::props::Owner;

// Holds an editor and a studio with no world around them, so no system derives anything here. A
// test that changed the text would have to call rederive itself, handing over this editor, because
// the studio does not keep one.
struct Document {
  tsr_blocks::Editor editor;
  Studio studio;
};

// The rederive call fills the deck from the imported blocks; the tests reach for slides.at(0)
// straight away, and at() throws on an empty list. The import gives one slide with two elements:
// the heading at 0 and the paragraph at 1.
Document open() {
  auto imported = tsr_model::import::tessarine_markdown("# Title\n\nSome text here\n");
  Document doc{std::move(imported.editor), Studio::create(std::move(imported.props)).value()};
  doc.studio.rederive(doc.editor);
  return doc;
}

// Returns a reference into the section it was given, so the section must outlive its use: a
// temporary is good only to the end of the full expression. A first row that is no stack records a
// failure and yields the static empty spec, so the caller still has a valid reference. A section
// without rows throws at at(0).
const spec::StackSpec& stack_of(const spec::SectionSpec& section) {
  const auto* stack = section.rows.at(0).control.if_<spec::Control::Stack>();
  EXPECT_NE(stack, nullptr);
  static const spec::StackSpec none;
  return stack != nullptr ? stack->spec : none;
}

TEST(StudioHost, ScriptSectionsForEachOwner) {
  Document doc = open();
  Studio& studio = doc.studio;
  const auto& deck = studio->deck;
  const Owner slide = Owner::slide(deck.slides.at(0).key);
  const Owner element = Owner::element(deck.slides.at(0).elements.at(0).id);
  const std::string session = studio->id.debug();

  // One row per kind of owner. The deck's noun is "slide", not "deck", because that is the word
  // its caption uses. The owner texts carry the ids of this document's own slide and element.
  const struct {
    Owner owner;
    const char* prefix;
    const char* noun;
    std::string owner_text;
  } owners[] = {
      {Owner::deck(), "dk", "slide", "Deck"},
      {slide, "sl", "slide", "Slide(" + std::to_string(slide.id) + ")"},
      {element, "el", "element", "Element(" + std::to_string(element.id) + ")"},
  };
  // Runs the same expectations for each owner, once with an empty library and once with a filled
  // one. A failing ASSERT leaves only this lambda: the owners after it are skipped, but the test
  // itself goes on.
  const auto check = [&](bool library) {
    for (const auto& o : owners) {
      const std::string p = o.prefix;
      const auto section = studio.script_section(o.owner);
      SCOPED_TRACE(p + (library ? " with a library" : " without a library"));
      EXPECT_EQ(section.key, p + "-scripts");
      EXPECT_EQ(section.title, "Scripts");
      // Fatal, because both rows are indexed below.
      ASSERT_EQ(section.rows.size(), 2U);
      EXPECT_EQ(section.rows[0].key.as_str(), p + ".scripts");
      EXPECT_TRUE(section.rows[0].wide);
      const auto& stack = stack_of(section);
      EXPECT_EQ(stack.empty, "No scripts. The agent can write one.");
      EXPECT_EQ(stack.fold_prefix, p + ".scripts/" + session + "/" + o.owner_text);
      // The library button has two possible places: the section header for an element, the stack
      // for the deck and slides. With a library, "el" expects it on the header and "sl" in the
      // stack, not in both; without one, neither place has it.
      const bool on_header = library && o.owner.kind == Owner::Element;
      const bool in_stack = library && o.owner.kind != Owner::Element;
      EXPECT_EQ(section.add.has_value(), on_header);
      EXPECT_EQ(stack.add.has_value(), in_stack);
      if (on_header) {
        EXPECT_EQ(section.add->label, "Add from Library");
      }
      if (in_stack) {
        EXPECT_EQ(stack.add->label, "Add from Library");
      }

      EXPECT_EQ(section.rows[1].key.as_str(), "ui." + p + "-sc-agent");
      EXPECT_EQ(section.rows[1].caption,
                std::string("The agent writes scripts: say what this ") + o.noun + " should do.");
      const auto* ask = section.rows[1].control.if_<spec::Control::Button>();
      ASSERT_NE(ask, nullptr);
      EXPECT_EQ(ask->label, "Ask Agent\u2026");
      // The expected action is built with this row's owner, so a button that asked on behalf of
      // another owner would fail here.
      EXPECT_EQ(ask->action, tsr_design::action::Action::from(Command::ScriptAskAgent(o.owner)));
    }
  };
  // Has to come before the script is saved below, while the library is still empty.
  check(false);

  // A script saved to the library, then removed from its slide, leaves the
  // slide empty and the library non-empty.
  auto& props = studio->props;
  const auto id = scripts::add(props, slide, {scripts::TriggerSpec(scripts::Trigger::Click), "Shared", "", std::nullopt})
                      .value();
  // Saving names the script by its slide and id, so it comes before the removal.
  ASSERT_TRUE(scripts::save_to_library(props, slide, id, "Lib"));
  scripts::remove(props, slide, id);
  // These two checks establish the state the second pass needs: any library button it finds is due
  // to the library, not to a script still attached to the slide.
  ASSERT_FALSE(scripts::library(props).empty());
  ASSERT_TRUE(scripts::attached(props, slide).empty());
  check(true);

  const auto library = studio.script_library_section();
  EXPECT_EQ(library.key, "dk-scripts");
  EXPECT_EQ(library.title, "Script Library");
  EXPECT_EQ(library.rows.at(0).key.as_str(), "dk.scripts");
  // The library section shares its section key and row key with the deck's own scripts. The fold
  // prefix still differs, since the deck's ends in "/Deck" and this one stops after the session.
  EXPECT_EQ(stack_of(library).fold_prefix, "dk.scripts/" + session);
  EXPECT_FALSE(stack_of(library).add.has_value());
  EXPECT_EQ(stack_of(library).items.size(), 1U);
}

// Both documents come from the same markdown and are asked about the same slide owner, so the
// session id is the only part of the prefix that can tell them apart.
TEST(StudioHost, TwoDocumentsKeyTheirStacksApart) {
  Document a = open();
  Document b = open();
  ASSERT_NE(a.studio->id, b.studio->id);
  const Owner slide = Owner::slide(a.studio->deck.slides.at(0).key);
  EXPECT_NE(stack_of(a.studio.script_section(slide)).fold_prefix, stack_of(b.studio.script_section(slide)).fold_prefix);
  EXPECT_NE(stack_of(a.studio.script_library_section()).fold_prefix,
            stack_of(b.studio.script_library_section()).fold_prefix);
  // The session part is spelled out here rather than taken from debug(), which pins the text
  // itself. With session 3 and slide 7 it would read "sl.scripts/SessionId(3)/Slide(7)".
  EXPECT_EQ(stack_of(a.studio.script_section(slide)).fold_prefix,
            "sl.scripts/SessionId(" + std::to_string(a.studio->id.value) + ")/Slide(" + std::to_string(slide.id) + ")");
}

TEST(StudioHost, OperationsReachTheApplicationsBuilders) {
  Document doc = open();
  Studio& studio = doc.studio;
  // Compares addresses, not values: both calls must give the one session, not equal copies of it.
  EXPECT_EQ(&studio.deref_mut(), &studio.session());
  const auto& element = studio->deck.slides.at(0).elements.at(0);
  // The definitions reach the studio through the inspector's interface.
  const tsr_inspector_ui::InspectorHost& host = studio;
  EXPECT_EQ(&*host, &studio.session());
  // The form values are the dock's, read in the light appearance.
  EXPECT_EQ(host.form_values(spec::Form{}).get("ui.appearance").text(), "light");
  // The form passed in has no rows, so the value comes from the host and not from the form.
  EXPECT_EQ(host.form_values(spec::Form{}).get("ui.look.dof").text(), "Off");
  // The framing builders answer the mask sections; a heading has no fit
  // mode and no image is selected, so it has no media section.
  const auto mask = host.mask_section(element, false);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(mask->key, "el-mask");
  // The flag picks the key's prefix, "el" or "gr". Falling back to an empty spec turns a missing
  // section into a failed comparison.
  EXPECT_EQ(host.mask_section(element, true).value_or(spec::SectionSpec{}).key, "gr-mask");
  EXPECT_EQ(host.media_section(element, element.kind), std::nullopt);
}

// A layer's name: a non-blank "layer-name" of a group or an element, else
// the current slide's element name, else "Group".
TEST(StudioHost, LayerNamesPreferTheStoredNameThenTheElementsOwn) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  Document doc = open();
  Studio& studio = doc.studio;
  // A reference into the deck. It stays good because the test changes properties only and does not
  // derive again.
  const auto& element = studio->deck.slides.at(0).elements.at(1);
  // No element is made a member of this group. Its name is looked up from the id alone, with no
  // need for the group to exist in the deck.
  const std::uint64_t group = tsr_model::groups::kGroupBit | 5;
  EXPECT_EQ(studio.layer_name(element.id), "Some text here");
  EXPECT_EQ(studio.layer_name(group), "Group") << "an unlabelled group";
  EXPECT_EQ(studio.layer_name(424242), "Group") << "no such element";
  // A group's name is stored under an element target too; the group bit in the id is what sets it
  // apart from an element's.
  studio->props.set(Target::element(group), "layer-name", PropValue::text("Cards"));
  EXPECT_EQ(studio.layer_name(group), "Cards");
  studio->props.set(Target::element(element.id), "layer-name", PropValue::text("   "));
  EXPECT_EQ(studio.layer_name(element.id), "Some text here") << "a blank name does not count";
  // Blanks matter only in deciding whether a name counts. The name is then returned with its
  // spaces, not trimmed.
  studio->props.set(Target::element(element.id), "layer-name", PropValue::text(" Intro "));
  EXPECT_EQ(studio.layer_name(element.id), " Intro ") << "kept as stored";
}

// Painting on the stage is offered where the stage's colour picker can pick
// from the element: pictures and videos.
TEST(StudioHost, EffectPaintingFollowsTheStagePicker) {
  using tsr_model::deck::ElementKind;
  Document doc = open();
  // Video and webcam are both made by media_of yet answer differently, so being media is not
  // enough: the media kind decides.
  const struct {
    ElementKind kind;
    bool offered;
  } cases[] = {
      {ElementKind::Image, true},
      {ElementKind::media_of(tsr_blocks::MediaKind::Video), true},
      {ElementKind::media_of(tsr_blocks::MediaKind::Webcam), false},
      {ElementKind::headline(1), false},
      {ElementKind::Paragraph, false},
      {ElementKind::Shape, false},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.studio.supports_effect_painting(c.kind), c.offered) << int(c.kind.tag);
  EXPECT_FALSE(doc.studio.supports_effect_painting(doc.studio->deck.slides.at(0).elements.at(0).kind));
}

}  // namespace
