/*
 * Tests the edits that build a code walkthrough: stored versions of an element's code, and steps
 * that each show a version or the final code. Each edit writes to a property store, and the tests
 * read the result back with `of` or directly from the store. The final code is not a stored
 * version, so it is passed in with each call that needs it. Step order matters throughout, because
 * code introduced at one step has to be absent from the steps before it.
 */
#include "tsr_model/walkthrough/editing.hpp"

#include <gtest/gtest.h>

#include "tsr_model/walkthrough/read.hpp"

namespace tsr_model::walkthrough {
namespace {

using props::Collection;
using props::PropValue;

constexpr std::uint64_t kEditedElement = 12;

std::vector<VersionRef> refs(const Walkthrough& w) {
  std::vector<VersionRef> out;
  for (const CodeStep& s : w.steps) out.push_back(s.version);
  return out;
}

TEST(EditWalkthrough, Snapshots) {
  props::Props store;
  // The result pairs the new version's id with the id of the step it made, if any. The first
  // snapshot of an empty walkthrough adds a step for the final code, not one for the new version.
  const auto first = snapshot(store, kEditedElement, "a");
  ASSERT_TRUE(first);
  Walkthrough w = of(store, kEditedElement, "a");
  ASSERT_EQ(w.versions.size(), 1u);
  EXPECT_EQ(w.versions[0].name, "Version 1");
  EXPECT_EQ(refs(w), (std::vector<VersionRef>{VersionRef::final_code()}));
  EXPECT_EQ(first->second, w.steps[0].id);

  // From the second snapshot on, the new version gets a step of its own, placed before the final
  // code.
  const auto second = snapshot(store, kEditedElement, "a\nb");
  ASSERT_TRUE(second && second->second);
  w = of(store, kEditedElement, "a\nb");
  EXPECT_EQ(refs(w), (std::vector<VersionRef>{VersionRef::version(second->first), VersionRef::final_code()}));
  EXPECT_EQ(w.versions[1].name, "Version 2");

  // Here a step for the final code exists but no version does, so the snapshot has no step to add.
  props::Props final_only;
  ASSERT_TRUE(insert_step(final_only, kEditedElement, 0, VersionRef::final_code()));
  const auto none = snapshot(final_only, kEditedElement, "x");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->second, std::nullopt);
  EXPECT_EQ(of(final_only, kEditedElement, "x").steps.size(), 1u);
}

TEST(EditWalkthrough, GeneratesFromChunks) {
  props::Props store;
  // Three paragraphs make three versions, each holding the code before one more paragraph appears.
  // The first has none of them, just the two blank lines. The steps begin at the second version
  // and end with the final code, so the first version is merely the starting point.
  const std::string code = "a();\n\nb();\n\nc();\n";
  EXPECT_EQ(generate(store, kEditedElement, code, ChunkMode::Paragraphs), 3u);
  const Walkthrough w = of(store, kEditedElement, code);
  ASSERT_EQ(w.versions.size(), 3u);
  EXPECT_EQ(w.versions[0].text, "\n\n");
  EXPECT_EQ(w.versions[1].text, "a();\n\n\n");
  EXPECT_EQ(w.versions[2].text, "a();\n\nb();\n\n");
  EXPECT_EQ(w.versions[2].name, "Version 3");
  EXPECT_EQ(refs(w), (std::vector<VersionRef>{VersionRef::version(w.versions[1].id), VersionRef::version(w.versions[2].id),
                                              VersionRef::final_code()}));
  // A single paragraph gives nothing to build up, so 0 comes back and the three earlier versions
  // stay.
  EXPECT_EQ(generate(store, kEditedElement, "only\n", ChunkMode::Paragraphs), 0u);
  EXPECT_EQ(of(store, kEditedElement, code).versions.size(), 3u);
  // By lines, one chunk is enough: the first version is now the empty text before that line
  // appears.
  EXPECT_EQ(generate(store, kEditedElement, "only", ChunkMode::Lines), 1u);
  EXPECT_EQ(of(store, kEditedElement, "only").versions[0].text, "");
}

TEST(EditWalkthrough, IntroducesCodeAtAStep) {
  const std::string code = "def f():\n    work()\n    done()\n";
  props::Props store;
  // An empty selection is refused with a message meant for the user.
  EXPECT_EQ(introduce(store, kEditedElement, code, 4, 4, 1, std::nullopt),
            std::unexpected(std::string("Select the code that should appear.")));
  // Whole line with the Python placeholder, on a step past the last.
  const auto done = introduce(store, kEditedElement, code, 9, 20, 0, placeholder("python"));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, "Replaced in the steps before step 1");
  Walkthrough w = of(store, kEditedElement, code);
  ASSERT_EQ(w.versions.size(), 1u);
  EXPECT_EQ(w.versions[0].text, "def f():\n    ...\n    done()\n");
  EXPECT_EQ(refs(w), (std::vector<VersionRef>{VersionRef::final_code()}));

  // Deleting whole lines at the end of the text takes the break before them.
  props::Props tail;
  ASSERT_TRUE(introduce(tail, kEditedElement, "a\nb", 2, 3, 1, std::nullopt));
  EXPECT_EQ(of(tail, kEditedElement, "a\nb").versions[0].text, "a");

  // The earlier code lacks the selection: nothing changes.
  props::Props other;
  const auto v = *other.insert_item(props::Owner::element(kEditedElement), Collection::CodeVersions, 0,
                                    {{"text", PropValue::text("unrelated")}});
  ASSERT_TRUE(insert_step(other, kEditedElement, 0, VersionRef::final_code()));
  // Comparing revisions shows that the refused edit wrote nothing at all, which the text check
  // alone couldn't.
  const auto revision = other.revision();
  // Bytes 13 to 19 are `work()`, which the stored version `unrelated` doesn't contain.
  EXPECT_EQ(introduce(other, kEditedElement, code, 13, 19, 1, std::nullopt),
            std::unexpected(std::string("The earlier code differs here; nothing was changed.")));
  EXPECT_EQ(other.revision(), revision);
  EXPECT_EQ(text(other, version_target(kEditedElement, v), "text"), "unrelated");
}

// An edit to one version is merged into the versions after it until one conflicts. The versions
// are stored without names, so the reported names come from their positions.
TEST(EditWalkthrough, CarriesVersionEditsForward) {
  props::Props store;
  const auto owner = props::Owner::element(kEditedElement);
  const auto add = [&](std::string t) {
    return *store.insert_item(owner, Collection::CodeVersions, store.items(owner, Collection::CodeVersions).size(),
                              {{"text", PropValue::text(std::move(t))}});
  };
  const auto v1 = add("let a = 1;\nlet b = 2;\n");
  const auto v2 = add("let a = 1;\nlet b = 2;\nlet c = 3;\n");
  const auto v3 = add("let a = 10;\nlet b = 2;\nlet c = 3;\n");
  // The largest index stands for the end of the list, so the steps follow in the order v2, v3.
  for (const auto v : {v2, v3}) ASSERT_TRUE(insert_step(store, kEditedElement, UINT64_MAX, VersionRef::version(v)));
  const std::string code = "final";
  // Setting the same text again carries nothing forward and meets no conflict.
  EXPECT_EQ(set_version_text(store, kEditedElement, code, v1, "let a = 1;\nlet b = 2;\n"),
            (std::pair<std::vector<std::string>, std::optional<std::string>>{}));
  // v2 still has `let a = 1;`, so it takes the 5 and keeps its own third line. v3 had changed that
  // line to 10, so the merge stops there, names it and leaves its text alone.
  const auto [names, stop] = set_version_text(store, kEditedElement, code, v1, "let a = 5;\nlet b = 2;\n");
  EXPECT_EQ(names, (std::vector<std::string>{"Version 2"}));
  EXPECT_EQ(stop, "Version 3");
  EXPECT_EQ(text(store, version_target(kEditedElement, v2), "text"), "let a = 5;\nlet b = 2;\nlet c = 3;\n");
  EXPECT_EQ(text(store, version_target(kEditedElement, v3), "text"), "let a = 10;\nlet b = 2;\nlet c = 3;\n");
}

TEST(EditWalkthrough, FocusAndPlaceholders) {
  props::Props store;
  // A step that inherits its version is stored with no version key at all.
  const auto step = *insert_step(store, kEditedElement, 0, VersionRef::inherit());
  EXPECT_TRUE(store.keys(target(kEditedElement, step)).empty());
  // The anchor's four parts are stored under four keys, and clearing the focus must remove them
  // together.
  set_focus(store, kEditedElement, step, Anchor{3, "x", 1, AnchorKind::Lines});
  EXPECT_EQ(store.keys(target(kEditedElement, step)).size(), 4u);
  set_focus(store, kEditedElement, step, std::nullopt);
  EXPECT_TRUE(store.keys(target(kEditedElement, step)).empty());
  struct Case { std::string_view language, want; };
  // Language names are matched by case: `Python` gets the bare ellipsis used for an unknown
  // language, while `python` above gives three dots.
  const Case cases[] = {{"cpp", "/* \u2026 */"}, {"rust", "todo!()"}, {"go", "panic(\"todo\")"},
                        {"bash", "# \u2026"},    {"Python", "\u2026"},  {"", "\u2026"}};
  for (const Case& c : cases) EXPECT_EQ(placeholder(c.language), c.want) << c.language;
}

}  // namespace
}  // namespace tsr_model::walkthrough
