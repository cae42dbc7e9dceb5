// The design tool catalogue and the tool target.
#include "tsr_agent/tools.hpp"

#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"
#include "json_text/write.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/session.hpp"

namespace {

using json_text::Value;
using tsr_agent::tools::Target;

// The two fixture definitions are passed in, and the rest of the catalogue comes from the function
// under test. Only the guidance varies between tests.
std::vector<Value> catalogue(std::string_view guidance = tsr_agent_test::kSvgGuidance) {
  return tsr_agent::tools::definitions(tsr_agent_test::inspect_design(),
                                       tsr_agent_test::edit_design(), guidance);
}

// This helper and the two like it below return references into d and dereference find unchecked,
// so they need a well-formed definition that outlives the result.
const Value& function(const Value& d) { return *d.find("function"); }
std::string name(const Value& d) { return function(d).find("name")->as_string(); }
const Value& parameters(const Value& d) { return *function(d).find("parameters"); }
// Expects an array of strings and keeps its order, which lets callers check the order of enums and
// required lists.
std::vector<std::string> strings(const Value& array) {
  std::vector<std::string> out;
  for (const auto& v : array.items()) out.push_back(v.as_string());
  return out;
}
// A tool without a required list would fail on the dereference, so an empty result means the list
// is there and empty.
std::vector<std::string> required(const Value& d) {
  return strings(*parameters(d).find("required"));
}
const Value& property(const Value& d, std::string_view arg) {
  return *parameters(d).find("properties")->find(arg);
}

TEST(DesignCatalogue, FifteenToolsInOrder) {
  const auto list = catalogue();
  std::vector<std::string> names;
  for (const auto& d : list) names.push_back(name(d));
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "read_slides", "inspect_design", "edit_text", "set_text_link", "edit_design",
                "write_slide", "edit_content", "edit_keyframes", "code_walkthrough", "control_view",
                "read_svg", "write_svg", "render_slide", "generate_art", "use_scripting"}));
  // Equality of whole values shows that the builder neither rewrites nor adds keys in the
  // definitions it is given.
  EXPECT_EQ(list[1], tsr_agent_test::inspect_design()) << "handed in unchanged";
  EXPECT_EQ(list[4], tsr_agent_test::edit_design()) << "handed in unchanged";
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Positions 1 and 4 are inspect_design and edit_design. Only those two carry a strict key; the
    // tools built by the catalogue have none.
    const bool handed_in = i == 1 || i == 4;
    EXPECT_EQ(function(list[i]).find("strict") != nullptr, handed_in) << name(list[i]);
    EXPECT_EQ(list[i].find("type")->as_string(), "function");
    EXPECT_EQ(parameters(list[i]).find("type")->as_string(), "object");
    // Each schema is closed, so arguments outside the listed properties are not valid against it.
    EXPECT_EQ(*parameters(list[i]).find("additionalProperties"), Value::boolean(false));
  }
}

TEST(DesignCatalogue, RequiredArguments) {
  const auto list = catalogue();
  // index is a position in the catalogue, as listed in the order test above.
  struct Case {
    std::size_t index;
    std::vector<std::string> want;
  };
  // Positions 1 and 4 are left out because their schemas come from the fixture. The order of the
  // names counts, since whole vectors are compared.
  const Case cases[] = {
      {0, {}},
      {2, {"block_id", "old_text", "new_text"}},
      {3, {"block_id", "text", "url"}},
      {5, {"slide_id", "title", "paragraphs"}},
      {6, {"action"}},
      {7, {"action"}},
      {8, {"action", "element_id"}},
      {9, {"action"}},
      {10, {"block_id"}},
      {11, {"slide_id", "source"}},
      {12, {"slide_id"}},
      {13, {"slide_id", "prompt", "output"}},
      {14, {"reason"}},
  };
  for (const auto& c : cases) EXPECT_EQ(required(list[c.index]), c.want) << name(list[c.index]);
  // Required with null allowed means that a call must always state url, and can pass null
  // explicitly instead of leaving it out.
  EXPECT_EQ(json_text::write(property(list[3], "url")), R"({"type":["string","null"]})")
      << "null is allowed, yet url is required";
  EXPECT_EQ(json_text::write(property(list[0], "slide_id")),
            R"({"description":"Slide ID from read_slides.","type":"integer"})");
}

TEST(DesignCatalogue, WriteSvgDescriptionCarriesTheGuidance) {
  // Position 11 is write_svg. The lambda returns a string of its own, so passing a temporary
  // catalogue is fine.
  const auto description = [](const std::vector<Value>& list) {
    return function(list[11]).find("description")->as_string();
  };
  EXPECT_EQ(description(catalogue()),
            "Insert or replace a static or animated SVG picture. Use standalone, script-free SVG "
            "with a viewBox. For motion, use SMIL <animate> or <animateTransform> with dur and "
            "either from/to or values.");
  // The guidance is appended straight after the fixed sentence, whose trailing space stays when
  // there is nothing to append.
  EXPECT_EQ(description(catalogue("")), "Insert or replace a static or animated SVG picture. ");
}

TEST(DesignCatalogue, ActionEnumsKeepTheirOrder) {
  const auto list = catalogue();
  // Works only for tools whose action has an enum; code_walkthrough at 8 has none and is checked
  // separately below.
  const auto actions = [&](std::size_t i) {
    return strings(*property(list[i], "action").find("enum"));
  };
  EXPECT_EQ(actions(6), (std::vector<std::string>{
                            "read_assets", "insert", "delete", "duplicate", "copy", "cut", "paste",
                            "copy_style", "paste_style", "move_block", "move_element",
                            "delete_slide", "duplicate_slide", "move_slide", "format_block",
                            "format_inline", "indent_block", "undo", "redo"}));
  EXPECT_EQ(actions(7),
            (std::vector<std::string>{"read", "set_key", "add_sampled_key", "move_key",
                                      "delete_key", "delete_track", "set_track",
                                      "set_interpolation", "set_handle", "set_handle_mode"}));
  // For control_view the count and three positions are pinned, not the full list. Inserting an
  // action before preview_video shifts it from index 10 and fails the test.
  EXPECT_EQ(actions(9).size(), 20U);
  EXPECT_EQ(actions(9).front(), "status");
  EXPECT_EQ(actions(9)[10], "preview_video");
  EXPECT_EQ(actions(9).back(), "keyframe_view");
  EXPECT_EQ(property(list[8], "action").find("enum"), nullptr) << "free text";
  EXPECT_EQ(strings(*property(list[9], "phase").find("enum")),
            (std::vector<std::string>{"in", "emphasis", "out"}));
  // Elements are named by integer or string, so the items take both types, while element_id of
  // control_view takes integers only.
  EXPECT_EQ(json_text::write(*property(list[6], "element_ids").find("items")),
            R"({"description":"Element ID or group ID string.","type":["integer","string"]})");
  EXPECT_EQ(json_text::write(property(list[9], "element_id")), R"({"type":"integer"})");
  EXPECT_EQ(json_text::write(*property(list[7], "value").find("type")),
            R"(["number","boolean","string","object","null"])");
}

TEST(DesignCatalogue, TypographicCharactersAndBytes) {
  const auto list = catalogue();
  // The apostrophe is the typographic U+2019, so replacing it with a plain one would break this
  // match.
  EXPECT_EQ(property(list[6], "destination_slide_id").find("description")->as_string(),
            "Move the slide to this slide\u2019s current position.");
  EXPECT_NE(
      property(list[6], "kind").find("description")->as_string().find("heading1\u2013heading6"),
      std::string::npos);
  // Writing the description as JSON puts a backslash before each quotation mark. The raw literal
  // contains those backslashes because it searches the written text, not the description itself.
  EXPECT_NE(json_text::write(property(list[7], "value")).find(R"(such as {\"linear\":{}},)"),
            std::string::npos)
      << "the quotation marks are written escaped";
  // A second, separate build of the same input, used below to show that the output does not vary
  // between builds.
  const auto again = catalogue();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto text = json_text::write(list[i]);
    // Keys are written in sorted order, so function comes first and type last in every definition.
    EXPECT_TRUE(text.starts_with(R"({"function":{)")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with(R"(,"type":"function"})")) << name(list[i]);
    EXPECT_EQ(text, json_text::write(again[i])) << "two builds give equal bytes";
  }
  // One complete definition pinned as text, which fixes key order, spacing and the empty required
  // list together.
  EXPECT_EQ(json_text::write(list[0]),
            R"({"function":{"description":"Read the current outline or the blocks of one slide.",)"
            R"("name":"read_slides","parameters":{"additionalProperties":false,"properties":)"
            R"({"slide_id":{"description":"Slide ID from read_slides.","type":"integer"}},)"
            R"("required":[],"type":"object"}},"type":"function"})");
}

TEST(ToolTarget, ResolvesSlidesOfItsOwnSession) {
  using tsr_blocks::Block;
  using tsr_blocks::BlockKind;
  // The paragraph "---" separates two slides. The block IDs 2, 3 and 4 differ from the slide
  // indices, so the checks below can't pass by confusing the two.
  auto editor = tsr_blocks::Editor::create({Block(2, BlockKind::heading(1), "One"),
                                            Block(3, BlockKind::Paragraph, "---"),
                                            Block(4, BlockKind::heading(1), "Two")});
  // Two sessions made from equal, empty properties, which must still count as different decks.
  auto session = tsr_document_session::SessionState::create(tsr_model::props::Props{}).value();
  auto other = tsr_document_session::SessionState::create(tsr_model::props::Props{}).value();
  // The deck has to be derived from the editor's blocks before capture, which finds the slide's ID
  // in it.
  session.deck = tsr_model::deck::derive(editor.blocks());
  ASSERT_EQ(session.deck.slides.size(), 2U);
  // current counts from zero, so 1 selects the second slide.
  session.current = 1;
  // The target keeps the session ID and the slide's ID rather than its index, so later changes of
  // current do not move it.
  const auto target = Target::capture(session);
  EXPECT_EQ(target.session, session.id.value);
  EXPECT_EQ(target.slide, 3U) << "the separator's id";
  // The slide is looked up in the editor's blocks by the captured ID 3, and its title comes from
  // the heading after the separator.
  EXPECT_EQ(target.slide_in(session, editor).value().title(), "Two");

  // The deck has two slides, so 5 is past the end. Capture does not fail: it records slide 0, and
  // the error appears only when the target is resolved.
  session.current = 5;
  const auto none = Target::capture(session);
  EXPECT_EQ(none.slide, 0U);
  EXPECT_EQ(none.slide_in(session, editor).error(), "The target slide was removed");
  // The same editor is passed, which still contains slide 3, so the refusal comes from the session
  // ID alone.
  EXPECT_EQ(target.slide_in(other, editor).error(), "The target belongs to another deck");

  // The separator deleted: its slide merged into the one before.
  auto merged = tsr_blocks::Editor::create(
      {Block(2, BlockKind::heading(1), "One"), Block(4, BlockKind::heading(1), "Two")});
  // No block has ID 3 any more. The heading "Two" still exists, but a target follows its ID and
  // does not move to another slide.
  EXPECT_EQ(target.slide_in(session, merged).error(), "The target slide was removed");
}

}  // namespace
