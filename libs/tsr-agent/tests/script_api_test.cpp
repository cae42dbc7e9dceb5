// The script API search over the reference, the examples, the primer and
// the event guide.
#include "tsr_agent/script_api.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_script/api/registry.hpp"

namespace {

using json_text::Value;
using tsr_agent::scripting::script_api;

// Runs one search and returns the parsed answer. Writing the parsed value again must give the same
// text, which holds only if the answer has no extra spaces and its keys are in the writer's order,
// so every search in these tests checks the format too.
Value search(std::string_view args) {
  const auto text = script_api(json_text::parse(args).value());
  auto value = json_text::parse(text).value();
  EXPECT_EQ(json_text::write(value), text) << "compact, keys in order";
  return value;
}

// Works for results that describe reference entries. Primer points are plain strings and examples
// are keyed by "example", so those answers are read directly instead.
std::vector<std::string> paths(const Value& answer) {
  std::vector<std::string> out;
  for (const auto& r : answer.find("results")->items()) out.push_back(r.find("path")->as_string());
  return out;
}

// The answer must carry the "more" key; a primer search that falls back to all its points comes
// without it and cannot be passed here.
bool more(const Value& answer) { return answer.find("more")->as_bool(); }

// Every page of a search, concatenated.
std::vector<std::string> all_pages(const std::string& args) {
  std::vector<std::string> out;
  for (int page = 0;; ++page) {
    // The closing brace is cut off and a page member added, so {"kind":"function"} becomes
    // {"kind":"function","page":0}. The arguments must therefore end in a brace and already hold
    // at least one member, or the comma would make them invalid.
    const auto answer =
        search(args.substr(0, args.size() - 1) + R"(,"page":)" + std::to_string(page) + "}");
    const auto got = paths(answer);
    out.insert(out.end(), got.begin(), got.end());
    if (!more(answer)) break;
  }
  return out;
}

TEST(ScriptApi, TypesAndFunctions) {
  const auto reference = tsr_script::api::reference();
  std::vector<std::string> slide, globals, scene;
  for (const auto& d : reference) {
    if (d.type_name() == "Slide") slide.push_back(d.name);
    if (d.type_name() == "Globals") globals.push_back(d.name);
    std::string lower = d.name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. Lower case lets "Ctx.scene" and the "Scene" members both count.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("scene") != std::string::npos) scene.push_back(d.name);
  }
  // More than eight of each guarantees a second page, and makes taking the first eight globals
  // below valid.
  ASSERT_GT(slide.size(), 8U);
  ASSERT_GT(globals.size(), 8U);

  auto slide_members = all_pages(R"({"kind":"type","query":"slide"})");
  EXPECT_EQ(slide_members.size(), slide.size());
  for (const auto& p : slide_members) EXPECT_TRUE(p.starts_with("Slide.")) << p;
  // Both lists are sorted because this check is about which members are found, not how they are
  // ranked.
  std::sort(slide_members.begin(), slide_members.end());
  std::sort(slide.begin(), slide.end());
  EXPECT_EQ(slide_members, slide);
  // A type search needs a word to name the type, so an empty query finds nothing, unlike a
  // function search, where it lists all the globals.
  EXPECT_TRUE(paths(search(R"({"kind":"type","query":""})")).empty());
  EXPECT_TRUE(paths(search(R"({"kind":"type","query":"?!"})")).empty()) << "no words";

  const auto first = search(R"({"kind":"function","query":""})");
  EXPECT_EQ(paths(first), std::vector<std::string>(globals.begin(), globals.begin() + 8));
  EXPECT_TRUE(more(first));
  EXPECT_EQ(all_pages(R"({"kind":"function"})"), globals) << "reference order";

  // For scenes the query ranks but does not filter: "camera" moves its member to the front, and a
  // word that matches nothing still gives a full page.
  const auto scene_members = all_pages(R"({"kind":"scene","query":"camera"})");
  EXPECT_EQ(scene_members.size(), scene.size()) << "all of them, matching or not";
  EXPECT_EQ(scene_members.front(), "Scene.camera");
  for (const auto& p : scene_members) EXPECT_TRUE(p.starts_with("Scene") || p == "Ctx.scene") << p;
  EXPECT_EQ(search(R"({"kind":"scene","query":"zebra"})").find("results")->items().size(), 8U);
}

TEST(ScriptApi, RankingAndPaging) {
  const auto find = search(R"({"query":"find"})");
  ASSERT_FALSE(paths(find).empty());
  EXPECT_EQ(paths(find).front(), "Slide.find") << "the exact member first";
  EXPECT_EQ(
      json_text::write(find.find("results")->items().front()),
      R"({"example":"let total = ctx.slide.find(\"Total\");\nif total != () { total.color = )"
      R"~(\"#ffcc00\"; }","path":"Slide.find","signature":"find(text: string) -> Element | ()",)~"
      R"~("summary":"The first element (in drawing order) whose text contains the given text; )~"
      R"~(() when none does."})~");
  EXPECT_TRUE(paths(search(R"({"query":"zebra"})")).empty()) << "nothing matches";
  // The type, the dot and the brackets are typed as in code; the punctuation must not keep the
  // member from ranking first.
  const auto dotted = search(R"~({"query":"Slide.find(x)"})~");
  EXPECT_EQ(paths(dotted).front(), "Slide.find");

  // Without words every entry stays, in reference order: 8 a page.
  const auto reference = tsr_script::api::reference();
  const std::size_t n = reference.size();
  // Rounds up: 17 entries would give (17 + 7) / 8 = 3 pages, numbered 0 to 2. The loop goes one
  // page further on purpose, to check that a page past the end is empty.
  const std::size_t pages = (n + 7) / 8;
  for (std::size_t page = 0; page <= pages; ++page) {
    // "(!)" holds no words and "other" is not a known kind, so neither narrows the search.
    const auto answer =
        search(R"~({"query":"(!)","kind":"other","page":)~" + std::to_string(page) + "}");
    const auto got = paths(answer);
    // Both bounds are clamped to n. With 17 entries page 2 covers 16 to 17, and page 3 gives 17 to
    // 17, an empty range.
    const std::size_t from = std::min(n, page * 8);
    const std::size_t to = std::min(n, from + 8);
    std::vector<std::string> want;
    for (std::size_t i = from; i < to; ++i) want.push_back(reference[i].name);
    EXPECT_EQ(got, want) << "page " << page;
    // With 17 entries page 1 has more to come, as 16 < 17, while page 2 has not, as 24 is past the
    // end.
    EXPECT_EQ(more(answer), (page + 1) * 8 < n) << "page " << page;
    EXPECT_EQ(answer.find("page")->as_unsigned(), page);
  }
  EXPECT_EQ(search(R"({"page":-1})").find("page")->as_unsigned(), 0U) << "a bad page is 0";
  // Arguments of the wrong type do not make the search fail, and a fractional page is read as page
  // 0.
  EXPECT_EQ(search(R"({"page":1.5,"kind":3,"query":7})").find("page")->as_unsigned(), 0U);
}

TEST(ScriptApi, PrimerEventsAndExamples) {
  // A word found in the primer narrows the answer to the points that contain it, here a single
  // one.
  const auto closure = search(R"({"kind":"rhai","query":"closure"})");
  ASSERT_EQ(closure.find("results")->items().size(), 1U);
  EXPECT_EQ(closure.find("results")->items()[0].as_string(),
            "3. Anonymous functions exist but capture nothing (no closures).");
  // No point matches, so all 15 come back at once and the requested page is ignored; a reader who
  // guessed a wrong word still gets the whole primer.
  const auto zebra = search(R"({"kind":"rhai","query":"zebra","page":2})");
  EXPECT_EQ(zebra.members().size(), 1U) << "results alone, without page and more";
  const auto& points = zebra.find("results")->items();
  ASSERT_EQ(points.size(), 15U);
  EXPECT_TRUE(points[13].as_string().starts_with("14. Loops are loop, while and do \u2026 while"));
  EXPECT_TRUE(points[13].as_string().ends_with("a budget of 200 000 operations."));
  // Without a query the 15 points are paged like other results: eight, then seven, so page 1 opens
  // with point 9.
  const auto page0 = search(R"({"kind":"rhai"})");
  EXPECT_EQ(page0.find("results")->items().size(), 8U);
  EXPECT_TRUE(more(page0));
  const auto page1 = search(R"({"kind":"rhai","page":1})");
  EXPECT_EQ(page1.find("results")->items().size(), 7U);
  EXPECT_TRUE(page1.find("results")->items()[0].as_string().starts_with("9. "));
  EXPECT_FALSE(more(page1));
  EXPECT_TRUE(
      tsr_agent::scripting::rhai_primer().starts_with("# Rhai for JavaScript and Rust writers\n"));

  // The event guide is one fixed answer. The query and the page make no difference, which the
  // comparison of the two texts shows.
  const auto events = script_api(json_text::parse(R"({"kind":"event"})").value());
  EXPECT_EQ(script_api(json_text::parse(R"({"kind":"event","query":"click","page":4})").value()),
            events);
  const auto guide = json_text::parse(events).value();
  EXPECT_EQ(json_text::write(*guide.find("triggers")),
            R"(["enter","leave","build-in","build-out","appear","disappear","click","swipe"])");
  EXPECT_EQ(json_text::write(*guide.find("slide_only")), R"(["enter","leave"])");
  EXPECT_EQ(json_text::write(*guide.find("element_only")), R"(["build-in","build-out"])");
  EXPECT_TRUE(
      guide.find("ctx_event")->as_string().starts_with("ctx.event is #{ kind, x, y, direction }"));

  const auto clicks = search(R"({"kind":"example","query":"click"})");
  std::vector<std::string> keys;
  for (const auto& r : clicks.find("results")->items())
    keys.push_back(r.find("example")->as_string());
  // Asserted first, because the comparison below takes the first three keys.
  ASSERT_GE(keys.size(), 3U);
  EXPECT_EQ(
      std::vector<std::string>(keys.begin(), keys.begin() + 3),
      (std::vector<std::string>{"wiggle-on-click", "toggle-on-click", "follow-click-highlight"}));
  const auto swipe = search(R"({"kind":"example","query":"swipe-to-reveal"})");
  const auto& hit = swipe.find("results")->items().front();
  EXPECT_EQ(hit.find("title")->as_string(), "Swipe to reveal");
  EXPECT_EQ(hit.find("when")->as_string(), "element swipe");
  EXPECT_TRUE(hit.find("params")->is_null());
  // Ties the answer to the seventh example, so reordering the examples has to be matched here.
  EXPECT_EQ(hit.find("source")->as_string(), tsr_agent::scripting::examples()[6].source);
  // Ten examples at eight a page leave two on page 1, the second of them being the last example.
  const auto every = search(R"({"kind":"example","page":1})");
  ASSERT_EQ(every.find("results")->items().size(), 2U) << "ten examples, eight a page";
  EXPECT_EQ(every.find("results")->items()[1].find("example")->as_string(),
            "prepare-next-on-leave");
}

}  // namespace
