// The scripting catalogue, the argument readers, the example scripts and
// the tool reply with pictures.
#include "tsr_agent/scripting.hpp"

#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_agent/script_args.hpp"
#include "tsr_agent/tool_frames.hpp"
#include "tsr_agent/tools.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_script/check.hpp"
#include "tsr_script/runner.hpp"

namespace {

using json_text::Value;
using namespace tsr_agent::scripting;
using tsr_model::scripts::SwipeDirection;
using tsr_model::scripts::Trigger;
using tsr_model::scripts::TriggerSpec;

// Unwraps the parse result with value(), which throws on malformed text, so a mistyped JSON
// literal stops its test instead of being compared as data.
Value parse_json(std::string_view text) { return json_text::parse(text).value(); }

// Keeps the catalogue's order, so comparing the result also checks positions. Each entry must have
// a function object with a string name, because the lookups are dereferenced unchecked.
std::vector<std::string> names(const std::vector<Value>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.find("function")->find("name")->as_string());
  return out;
}

// The reference points into d, so d must outlive it. The argument must exist: find gives a null
// pointer for an absent key, and it is dereferenced here.
const Value& property(const Value& d, std::string_view arg) {
  return *d.find("function")->find("parameters")->find("properties")->find(arg);
}

TEST(ScriptingCatalogue, ElevenToolsFromTheDesignCatalogue) {
  // The input is the complete design catalogue. The scripting catalogue takes three of its entries
  // from here, read_slides, inspect_design and render_slide, and drops the rest, such as
  // edit_design.
  auto design =
      tsr_agent::tools::definitions(tsr_agent_test::inspect_design(), tsr_agent_test::edit_design(),
                                    tsr_agent_test::kSvgGuidance);
  // Index 12 is the place of render_slide in the design catalogue. A change to that order must be
  // carried over here, or the comparison with list[9] below fails.
  const auto render = design[12];
  // The unqualified name is the scripting version of definitions, found through the using
  // directive. It filters the list built by tools::definitions and adds the scripting tools.
  const auto list = definitions(design);
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"read_slides", "inspect_design", "script_api", "list_scripts",
                                      "read_script", "check_script", "write_script", "edit_script",
                                      "test_script", "render_slide", "finish_scripting"}));
  // The entry is compared as a whole value, so a changed description or schema would fail too, not
  // just a lost strict key.
  EXPECT_EQ(list[1], tsr_agent_test::inspect_design()) << "strict kept";
  EXPECT_EQ(list[9], render);
  // The loop covers the tools that scripting adds itself. Entries 0, 1 and 9 come from the design
  // list, and 1 and 9 have already been compared whole.
  for (std::size_t i = 2; i < list.size(); ++i)
    if (i != 9) {
      // A null pointer from find means the key is absent altogether, which is stricter than strict
      // being false.
      EXPECT_EQ(list[i].find("function")->find("strict"), nullptr) << names(list)[i];
    }
  // The whole property is written out, so an added type key would show in the text. Without one,
  // the schema admits both forms that trigger_arg reads: "swipe left" and
  // {"kind":"swipe","direction":"up"}.
  EXPECT_EQ(json_text::write(property(list[5], "trigger")),
            R"({"description":"enter, leave, build-in, build-out, appear, disappear, click or )"
            R"(swipe; or {kind, target (element ID for appear/disappear), direction (swipe: left, )"
            R"(right, up, down), delay (seconds)}."})")
      << "no type: a name or an object";
  // The order of the enum is part of the check, since the array is compared as written text.
  EXPECT_EQ(json_text::write(*property(list[2], "kind").find("enum")),
            R"(["type","function","event","example","rhai","scene"])");
  EXPECT_TRUE(list[2]
                  .find("function")
                  ->find("description")
                  ->as_string()
                  .ends_with("rhai (the language primer), scene (the 3D scene)."));
  // Written as text, "[]" proves that the required key is present and empty. An absent key would
  // be a null dereference, not an empty list.
  const auto required = [&](std::size_t i) {
    return json_text::write(*list[i].find("function")->find("parameters")->find("required"));
  };
  // The indices follow the name list above: 3 is list_scripts, 6 is write_script, 8 is test_script
  // and 10 is finish_scripting.
  EXPECT_EQ(required(3), "[]");
  EXPECT_EQ(required(6), R"(["target","trigger","description"])");
  EXPECT_EQ(required(8), "[]");
  EXPECT_EQ(required(10), R"(["summary"])");
  EXPECT_EQ(property(list[6], "target").find("description")->as_string(),
            "slide:ID, element:ID or library");

  // With no design entries to pick from, the three borrowed tools are missing and 11 - 3 = 8
  // remain. Their absence is not an error.
  const auto empty = definitions({});
  EXPECT_EQ(empty.size(), 8U);
  EXPECT_EQ(names(empty).front(), "script_api");
  EXPECT_EQ(names(empty).back(), "finish_scripting");
  // Entries without a name are never kept; every render_slide is.
  const auto twice = definitions({render, parse_json(R"({"function":{"name":7}})"), render});
  // The 8 scripting tools plus two copies of render_slide make 10. The middle entry, whose name is
  // the number 7, adds nothing.
  EXPECT_EQ(twice.size(), 10U);
  // Seven scripting tools, script_api to test_script, take indices 0 to 6. Both copies therefore
  // land at 7 and 8, and finish_scripting stays last at 9.
  EXPECT_EQ(names(twice)[7], "render_slide");
  EXPECT_EQ(names(twice)[8], "render_slide");
}

TEST(ScriptArgs, Owners) {
  using tsr_model::props::Owner;
  // want holds either the parsed owner or the exact error text, so one comparison covers success
  // and failure.
  struct Case {
    std::string_view text;
    std::expected<Owner, std::string> want;
  };
  // Outer white space is trimmed, including the wide space U+3000, and case matters. Text without
  // a colon must be deck or library, which mean the same owner. With a colon the number is checked
  // before the kind: "page:x" complains about the ID, while "library:3" has a good number and
  // fails on its kind. The largest ID is 18446744073709551615, the top of 64 unsigned bits; one
  // more overflows and counts as not numeric.
  const Case cases[] = {
      {" slide:12 ", Owner::slide(12)},
      {"element: +7", Owner::element(7)},
      {"deck", Owner::deck()},
      {"\u3000library\t", Owner::deck()},
      {"slide:18446744073709551615", Owner::slide(18446744073709551615ULL)},
      {"Slide:12", std::unexpected(R"(Name a target as slide:ID or element:ID, not "Slide:12")")},
      {"library:3", std::unexpected(R"(Name a target as slide:ID or element:ID, not "library:3")")},
      {"slide", std::unexpected(R"(Name a target as slide:ID or element:ID, not "slide")")},
      {"page:x", std::unexpected(R"("page:x" has no numeric ID)")},
      {"slide:-7", std::unexpected(R"("slide:-7" has no numeric ID)")},
      {"slide:", std::unexpected(R"("slide:" has no numeric ID)")},
      {"slide:18446744073709551616",
       std::unexpected(R"("slide:18446744073709551616" has no numeric ID)")},
  };
  // The input text is streamed into the message because the loop gives every case the same source
  // line.
  for (const auto& c : cases) EXPECT_EQ(parse_owner(c.text), c.want) << c.text;
  // An absent argument and one of the wrong type, here the number 3, give the same message.
  EXPECT_EQ(owner_arg(parse_json("{}"), "target").error(), "Missing target");
  EXPECT_EQ(owner_arg(parse_json(R"({"target":3})"), "target").error(), "Missing target");
  // Reading accepts both deck and library, but writing gives only library, so deck does not
  // survive a round trip as text.
  EXPECT_EQ(owner_name(Owner::deck()), "library");
  // The form is owner, slash, script ID. script_arg reads it back, as its element:14/3 case shows.
  EXPECT_EQ(script_name(Owner::element(14), 3), "element:14/3");
  // The label drops the script ID after the slash and also works on a bare owner. Text that names
  // no owner yields an empty string instead of an error.
  EXPECT_EQ(owner_label("element:14/3"), "Element 14");
  EXPECT_EQ(owner_label("library/2"), "Library");
  EXPECT_EQ(owner_label("slide:4"), "Slide 4");
  EXPECT_EQ(owner_label("nothing"), "");
}

TEST(ScriptArgs, Scripts) {
  using tsr_model::props::Owner;
  struct Case {
    std::string_view args;
    std::expected<ScriptRef, std::string> want;
  };
  // The split is at the last slash. "slide:5/3/2" becomes owner "slide:5/3" and script 2, so the
  // error quotes only the owner part, whereas a bad script ID such as "slide:5/x" is quoted in
  // full. An argument value that is not an object, like [1], is treated as having no script.
  const Case cases[] = {
      {R"({"script":"element:14/3"})", ScriptRef{Owner::element(14), 3}},
      {R"({"script":"library/7"})", ScriptRef{Owner::deck(), 7}},
      {R"({"script":"deck/7"})", ScriptRef{Owner::deck(), 7}},
      {R"({"script":"slide:5"})",
       std::unexpected(R"(Name a script as list_scripts does (element:14/3), not "slide:5")")},
      {R"({"script":"slide:5/3/2"})", std::unexpected(R"("slide:5/3" has no numeric ID)")},
      {R"({"script":"slide:5/x"})", std::unexpected(R"("slide:5/x" has no numeric script ID)")},
      {R"({"script":4})", std::unexpected("Missing script")},
      {R"([1])", std::unexpected("Missing script")},
  };
  for (const auto& c : cases) EXPECT_EQ(script_arg(parse_json(c.args)), c.want) << c.args;
}

TEST(ScriptArgs, Params) {
  using Want = std::expected<std::optional<std::string>, std::string>;
  // want has two layers: the outer one tells success from error, the inner one tells given
  // parameters from none.
  struct Case {
    std::string_view args;
    Want want;
  };
  // Null counts as not given. An object is written anew with sorted keys and no spaces, so {"b":1,
  // "a":[true]} becomes {"a":[true],"b":1}. A string must parse as a JSON object but is then kept
  // byte for byte, outer spaces included. Other values, arrays among them, are errors.
  const Case cases[] = {
      {R"({})", std::optional<std::string>{}},
      {R"({"params":null})", std::optional<std::string>{}},
      {R"({"params":{"b":1, "a":[true]}})", std::optional<std::string>(R"({"a":[true],"b":1})")},
      {R"({"params":" {\"a\": 1} "})", std::optional<std::string>(R"( {"a": 1} )")},
      {R"({"params":"[1]"})", std::unexpected("params must be a JSON object")},
      {R"({"params":"not json"})", std::unexpected("params must be a JSON object")},
      {R"({"params":3})", std::unexpected("params must be a JSON object")},
      {R"({"params":[1]})", std::unexpected("params must be a JSON object")},
  };
  for (const auto& c : cases) EXPECT_EQ(params_arg(parse_json(c.args)), c.want) << c.args;
}

TEST(ScriptArgs, Triggers) {
  using tsr_model::props::Owner;
  // Builds the expected spec from defaults (any direction, no delay, no target), so each case
  // below spells out only what should differ.
  const auto spec = [](Trigger t, SwipeDirection d = SwipeDirection::Any, float delay = 0,
                       std::optional<std::uint64_t> target = std::nullopt) {
    TriggerSpec s(t);
    s.direction = d;
    s.delay = delay;
    s.target = target;
    return s;
  };
  // trigger is JSON text, which is why the plain string cases carry their own quotation marks
  // inside the raw literal.
  struct Case {
    std::string_view trigger;
    Owner owner;
    std::expected<TriggerSpec, std::string> want;
  };
  // A second word is read as a swipe direction even after click, hence the error for "click now".
  // In an object, name is used only when kind is absent: a kind of 7 reads as empty text and does
  // not fall back. Optional fields are lenient. A delay is clamped to 0 to 600, so -3 gives 0 and
  // 1000 gives 600, and a wrongly typed direction or delay is ignored. A target must be a
  // non-negative integer; 14.0 is dropped like 14.5.
  const Case cases[] = {
      {R"("swipe left")", Owner::slide(1), spec(Trigger::Swipe, SwipeDirection::Left)},
      {R"("  swipe ")", Owner::slide(1), spec(Trigger::Swipe)},
      {R"("click now")", Owner::slide(1), std::unexpected(R"(Unknown swipe direction "now")")},
      {R"("")", Owner::slide(1),
       std::unexpected(R"(Unknown trigger "": use enter, leave, build-in, build-out, appear, )"
                       R"(disappear, click or swipe)")},
      {R"("enter")", Owner::element(3),
       std::unexpected("A element script cannot use the trigger enter")},
      {R"("build-in")", Owner::slide(3),
       std::unexpected("A slide script cannot use the trigger build-in")},
      {R"("build-in")", Owner::deck(), spec(Trigger::BuildIn)},
      {R"("enter")", Owner::deck(), spec(Trigger::Enter)},
      {R"({"kind":7,"name":"click"})", Owner::slide(1),
       std::unexpected(R"(Unknown trigger "": use enter, leave, build-in, build-out, appear, )"
                       R"(disappear, click or swipe)")},
      {R"({"name":"click"})", Owner::slide(1), spec(Trigger::Click)},
      {R"({"kind":" click "})", Owner::slide(1), spec(Trigger::Click)},
      {R"({"kind":" clack "})", Owner::slide(1),
       std::unexpected(R"(Unknown trigger " clack ": use enter, leave, build-in, build-out, )"
                       R"(appear, disappear, click or swipe)")},
      {R"({"kind":"swipe","direction":"up","delay":0.5,"target":14})", Owner::slide(1),
       spec(Trigger::Swipe, SwipeDirection::Up, 0.5F, 14)},
      {R"({"kind":"click","direction":5})", Owner::slide(1), spec(Trigger::Click)},
      {R"({"kind":"click","delay":-3})", Owner::slide(1), spec(Trigger::Click)},
      {R"({"kind":"click","delay":1000})", Owner::slide(1), spec(Trigger::Click, {}, 600)},
      {R"({"kind":"click","delay":"2"})", Owner::slide(1), spec(Trigger::Click)},
      {R"({"kind":"appear","target":14.0})", Owner::slide(1), spec(Trigger::Appear)},
      {R"({"kind":"appear","target":14.5})", Owner::slide(1), spec(Trigger::Appear)},
      {R"({"kind":"appear","target":-1})", Owner::slide(1), spec(Trigger::Appear)},
      {R"(7)", Owner::slide(1), std::unexpected("Missing trigger")},
      {R"(null)", Owner::slide(1), std::unexpected("Missing trigger")},
  };
  // The owner is passed along because it limits the triggers: an element may not use enter, a
  // slide may not use build-in, and the deck accepts both.
  for (const auto& c : cases)
    EXPECT_EQ(trigger_arg(parse_json(c.trigger), c.owner), c.want) << c.trigger;
}

TEST(ToolFrames, TextThenPictures) {
  // Even without pictures the content is a list holding one text part, not a bare string.
  EXPECT_EQ(json_text::write(tool_frames("call_1", "done", {})),
            R"({"content":[{"text":"done","type":"text"}],"role":"tool","tool_call_id":"call_1"})");
  // The three pictures are raw bytes, of lengths 1, 2 and 1, so that the encoded text needs two,
  // one and two padding signs.
  const auto message = tool_frames("c", "t", {{137}, {1, 2}, {3}});
  // The reference points into message, which must stay alive while content is used.
  const auto& content = message.find("content")->items();
  // An assertion that ends the test, because the checks below index up to content[3].
  ASSERT_EQ(content.size(), 4U);
  EXPECT_EQ(content[0].find("type")->as_string(), "text");
  const auto url = [&](std::size_t i) {
    return content[i].find("image_url")->find("url")->as_string();
  };
  // The byte 137 is 10001001 in binary. Its first six bits are 34, which is i, and the other two
  // padded with zeros are 16, which is Q, giving iQ==.
  EXPECT_EQ(url(1), "data:image/png;base64,iQ==");
  EXPECT_EQ(url(2), "data:image/png;base64,AQI=");
  EXPECT_EQ(url(3), "data:image/png;base64,Aw==");
  EXPECT_EQ(content[3].find("type")->as_string(), "image_url");
}

// Two slides: the first holds a text element (1) and a shape (2).
tsr_script::runner::StaticHost two_slides() {
  // Built by value on each call, so a caller gets a host that shares nothing with an earlier one.
  tsr_script::runner::StaticHost host;
  deck_model::Slide slide = deck_model::Slide::new_("s");
  // The wording matters: the toggle-on-click example looks for "Answer" by default, and this layer
  // contains it.
  auto text = deck_model::Layer::new_(
      "text", deck_model::LayerKind::text(deck_model::TextBlock::plain("Answer: 42", {})),
      deck_model::Transform2d::rect(760, 440, 400, 200));
  deck_model::Shape shape;
  shape.geometry = deck_model::ShapeGeometry::rect(0);
  shape.fill = deck_model::Color::rgba(0, 0, 1, 1);
  auto box = deck_model::Layer::new_("box", deck_model::LayerKind::shape(shape),
                                     deck_model::Transform2d::rect(100, 100, 200, 200));
  // The order sets the element IDs, because the loop below numbers the layers from 1.
  slide.layers = {text, box};
  tsr_deck::SlideMap map;
  // The example test names this ID in Owner::slide(100), so the two must change together.
  map.slide = 100;
  // Each element gets exactly one part, tied to its layer by the layer's ID and sharing its frame.
  for (std::size_t i = 0; i < slide.layers.size(); ++i) {
    tsr_deck::ElementMap e;
    e.id = i + 1;
    e.frame = slide.layers[i].transform;
    e.parts.push_back({{slide.layers[i].id}, 0, e.frame, false});
    map.elements.push_back(e);
  }
  host.slides.emplace_back(0, "First", slide, map, std::span<const tsr_model::anim::Step>{});
  // Keyed by element ID, so the pairs must agree with the numbering above: 1 is the text and 2 the
  // shape.
  host.slides.back().kinds = {{1, "text"}, {2, "shape"}};
  // The second slide has no elements, but it gives the first one a successor, which the example
  // that prepares the next slide on leaving is about.
  tsr_deck::SlideMap next_map;
  next_map.slide = 200;
  host.slides.emplace_back(1, "Second", deck_model::Slide::new_("t"), next_map,
                           std::span<const tsr_model::anim::Step>{});
  return host;
}

TEST(ExampleScripts, PassTheCheckerOnASlideWithAnElement) {
  const auto list = examples();
  ASSERT_EQ(list.size(), 10U);
  // The checker wants a refresh callback; this one does nothing.
  const tsr_script::check::Refresh refresh = [](const auto&, auto&) {};
  for (const auto& e : list) {
    // The when header names the owner kind and then the trigger, as in "element build-in". The
    // assertion guards the dereferences that follow.
    const auto when = header(e.source, "when");
    ASSERT_TRUE(when) << e.key;
    const auto space = when->find(' ');
    // Scripts for a slide get slide 100, and the others get element 1, the text layer of
    // two_slides.
    const auto owner = when->substr(0, space) == "slide" ? tsr_model::props::Owner::slide(100)
                                                         : tsr_model::props::Owner::element(1);
    // The rest of the header goes through trigger_arg as a JSON string. This also proves that the
    // trigger suits the kind of owner the example states.
    const auto trigger = trigger_arg(Value::string(when->substr(space + 1)), owner);
    ASSERT_TRUE(trigger) << e.key << ": " << trigger.error();
    // A new host is made for each example, so no script can depend on changes made by the one
    // before.
    const auto report =
        tsr_script::check::check_with_host(e.source, owner, *trigger, e.key, two_slides(), refresh);
    // Joined only to make a failure readable; the test itself is that the list is empty.
    std::string problems;
    for (const auto& d : report.diagnostics) problems += d.display() + "\n";
    EXPECT_TRUE(report.diagnostics.empty()) << e.key << ":\n" << problems;
    // Clean diagnostics alone would not do: the report must carry a trace as well.
    EXPECT_FALSE(report.trace.empty()) << e.key;
  }
}

TEST(ExampleScripts, HeadersAndLayout) {
  // params is optional because an example may have no params line; swipe-to-reveal is the one
  // here.
  struct Case {
    std::string_view key, title, when;
    std::optional<std::string> params;
  };
  // The rows stand in the order examples() returns them, and the params are compared as text, so
  // even the spaces after the colons count.
  const Case cases[] = {
      {"count-up", "Count up", "element build-in", R"({"from": 0, "to": 100, "seconds": 2})"},
      {"typewriter", "Typewriter", "element build-in", R"({"chars_per_second": 30})"},
      {"wiggle-on-click", "Wiggle on click", "element click", R"({"degrees": 6, "seconds": 0.6})"},
      {"toggle-on-click", "Toggle visibility on click", "slide click", R"({"find": "Answer"})"},
      {"stagger-circle", "Stagger clones in a circle", "element appear",
       R"({"count": 8, "radius": 320})"},
      {"follow-click-highlight", "Highlight that follows the pointer's clicks", "slide click",
       R"({"color": "#ffcc00", "size": 180})"},
      {"swipe-to-reveal", "Swipe to reveal", "element swipe", std::nullopt},
      {"colour-cycle", "Colour cycle", "element appear",
       R"({"colors": ["#ff3366", "#ffcc00", "#33ccff"], "seconds": 3})"},
      {"camera-nudge-on-enter", "Camera nudge on enter", "slide enter",
       R"({"zoom": 0.04, "seconds": 1.2})"},
      {"prepare-next-on-leave", "Prepare the next slide on leave", "slide leave",
       R"({"background": "#101820"})"},
  };
  const auto list = examples();
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& c = cases[i];
    const auto& e = list[i];
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(header(e.source, "title"), std::string(c.title)) << c.key;
    EXPECT_EQ(header(e.source, "when"), std::string(c.when)) << c.key;
    EXPECT_EQ(header(e.source, "params"), c.params) << c.key;
    // Every source ends with a closing brace and one line feed, with no blank line after it.
    EXPECT_TRUE(e.source.ends_with("}\n")) << c.key;
    // A blank line must precede the run function, and its body starts with an indent of four
    // spaces.
    EXPECT_NE(e.source.find("\n\nfn run(ctx) {\n    "), std::string_view::npos) << c.key;
  }
  // Only comment lines at the very start count, so the blank line ends the search before title is
  // reached.
  EXPECT_EQ(header("\n// title: x", "title"), std::nullopt) << "a blank first line";
  // The key must match in case and touch its colon, which rules out the first two lines. Extra
  // spaces before the key and around the value are dropped, leaving "z".
  EXPECT_EQ(header("// Title: x\n// title : y\n//  title:  z  \n", "title"), "z");
  EXPECT_EQ(header("// a: 1\n  // title: x\n", "title"), std::nullopt) << "an indented comment";
  // A key with nothing after it gives an empty string, which differs from nullopt for a missing
  // key.
  EXPECT_EQ(header("// title:\n", "title"), "");
}

}  // namespace
