// The variants in declaration order, the classification queries, equality
// and the payload store.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "tsr_app_commands/command.hpp"

namespace {

using tsr_app_commands::command::Command;
using tsr_app_commands::command::Payload;
using K = Command::Kind;

// The position in this array is the numeric value of the kind: index 0 is None and index 6 is
// Undo, so static_cast<K>(6) must be named "Undo". Inserting or moving a variant shifts the ones
// after it, and this list has to change in the same place.
constexpr std::string_view kDeclared[] = {
    "None",
    "Issues",
    "InsertMenu",
    "OpenPalette",
    "ToggleNotes",
    "InsertSlide",
    "Undo",
    "Redo",
    "UndoAgent",
    "Bold",
    "Italic",
    "Underline",
    "Strikethrough",
    "InlineCode",
    "InlineLink",
    "LineBreak",
    "H1",
    "H2",
    "H3",
    "H4",
    "H5",
    "H6",
    "Text",
    "List",
    "Quote",
    "Code",
    "NewSlide",
    "Comment",
    "Vim",
    "Find",
    "ToggleEditorCables",
    "FindReplace",
    "FindNext",
    "FindPrevious",
    "ToggleSpelling",
    "ToggleGrammar",
    "ToggleAutocomplete",
    "ToggleNav",
    "Keyframes",
    "ToggleNavigatorAlignment",
    "ToggleInspector",
    "InspectorSearch",
    "ToggleStatusBar",
    "ToggleNotesBar",
    "CancelProjectSettings",
    "ToggleLayers",
    "TogglePreview",
    "ToggleHideSkipped",
    "ProjectSettings",
    "LightTable",
    "Settings",
    "Theme",
    "Play",
    "RefreshVideoPoster",
    "PreviewVideo",
    "PlaySlide",
    "Present",
    "PlayCurrent",
    "PlayStart",
    "PresentFullscreen",
    "PlayWindowed",
    "PlayConfigured",
    "TogglePresenter",
    "TogglePresentationCamera",
    "SetPresentationFramerate",
    "PresentNext",
    "PresentPrevious",
    "PresentOverview",
    "PresentHud",
    "PresentStep",
    "BuildPrev",
    "ToggleBuilds",
    "Reset",
    "ZoomIn",
    "ZoomOut",
    "ZoomFit",
    "Zoom100",
    "PrevSlide",
    "NextSlide",
    "PreviewTransition",
    "PreviewNextTransition",
    "ToggleBackgroundAnimation",
    "TogglePresentationView",
    "ToggleProject3d",
    "ToggleProjectBackground",
    "ClearOverrides",
    "ClearPaneOverrides",
    "Save",
    "Load",
    "BrowseDocuments",
    "OpenBrowserCopy",
    "ImportMarkdown",
    "Export",
    "ExportSheet",
    "Print",
    "ExportMarkdownSheet",
    "CopyMarkdown",
    "Publish",
    "Collaborate",
    "OpenShared",
    "OpenOfflineCopy",
    "RefreshShared",
    "VersionHistory",
    "SaveVersion",
    "CopyShareLink",
    "StopSharing",
    "ExportRun",
    "ExportCancel",
    "SaveAs",
    "ExportCopy",
    "RevealInFinder",
    "OpenRecent",
    "ClearRecents",
    "ChooseImage",
    "ReplaceMedia",
    "ImportChartData",
    "ConfirmSave",
    "ConfirmDiscard",
    "ConfirmCancel",
    "Group",
    "Ungroup",
    "Duplicate",
    "NewDocument",
    "Quit",
    "CloseWindow",
    "CloseFocusedWindow",
    "CloseTabbedWindow",
    "FocusWindow",
    "WindowTab",
    "ToggleFullScreen",
    "MainMenu",
    "ShortcutsHelp",
    "UserGuide",
    "AddEffect",
    "Cut",
    "Copy",
    "Paste",
    "SelectAll",
    "DeleteElement",
    "DuplicateSlide",
    "DeleteSlide",
    "SkipSlide",
    "SetAppearance",
    "ShowPane",
    "Align",
    "AlignElements",
    "Distribute",
    "Order",
    "Lock",
    "Hide",
    "SelectElement",
    "CopyStyle",
    "PasteStyle",
    "EditMedia",
    "Crop",
    "CropApply",
    "CropCancel",
    "ResetCrop",
    "EditMask",
    "PickMatte",
    "PickKeyColor",
    "MaskApply",
    "MaskKey",
    "MaskCancel",
    "RemoveMask",
    "ToggleRulers",
    "ToggleGuides",
    "ToggleSnap",
    "ClearGuides",
    "Insert",
    "Grid",
    "GridAt",
    "TableMergeAt",
    "Effect",
    "SaveEffectStack",
    "Walkthrough",
    "CodeAnimations",
    "CloseCodeAnimations",
    "RemoveEmphasis",
    "BuildStep",
    "MoveSlide",
    "GoTo",
    "Preview",
    "ReorderBuild",
    "DeletePreset",
    "PresentJump",
    "Script",
    "ScriptAdd",
    "ScriptAskAgent",
    "Unknown",
};

// Names of the variants for which needs_flush() must be true; a variant missing here must answer
// false. The two classifications are independent: Save is listed here alone, Bold only in
// kContent, and InsertSlide in both.
const std::set<std::string_view> kFlush = {"InsertSlide",
                                           "NewSlide",
                                           "RefreshVideoPoster",
                                           "PreviewVideo",
                                           "Present",
                                           "PlayCurrent",
                                           "PlayStart",
                                           "PresentFullscreen",
                                           "PlayWindowed",
                                           "PlayConfigured",
                                           "PrevSlide",
                                           "NextSlide",
                                           "Save",
                                           "Load",
                                           "ImportMarkdown",
                                           "Export",
                                           "Print",
                                           "Publish",
                                           "ExportRun",
                                           "SaveAs",
                                           "ExportCopy",
                                           "OpenRecent",
                                           "ImportChartData",
                                           "ConfirmSave",
                                           "NewDocument",
                                           "Quit",
                                           "CloseWindow",
                                           "CloseFocusedWindow",
                                           "CloseTabbedWindow",
                                           "DeleteElement",
                                           "DuplicateSlide",
                                           "DeleteSlide",
                                           "SkipSlide",
                                           "EditMedia",
                                           "Grid",
                                           "GridAt",
                                           "TableMergeAt",
                                           "Walkthrough",
                                           "CodeAnimations",
                                           "CloseCodeAnimations",
                                           "RemoveEmphasis",
                                           "MoveSlide",
                                           "GoTo",
                                           "Script",
                                           "ScriptAdd"};

// Names for which edits_content() must be true. Commands that only read the selection stay out:
// Cut, Paste and PasteStyle are listed, Copy and CopyStyle are not.
const std::set<std::string_view> kContent = {"InsertMenu",
                                             "ToggleNotes",
                                             "InsertSlide",
                                             "Bold",
                                             "Italic",
                                             "Underline",
                                             "Strikethrough",
                                             "InlineCode",
                                             "InlineLink",
                                             "LineBreak",
                                             "H1",
                                             "H2",
                                             "H3",
                                             "H4",
                                             "H5",
                                             "H6",
                                             "Text",
                                             "List",
                                             "Quote",
                                             "Code",
                                             "NewSlide",
                                             "Comment",
                                             "Find",
                                             "FindReplace",
                                             "FindNext",
                                             "FindPrevious",
                                             "RefreshVideoPoster",
                                             "PreviewVideo",
                                             "ClearPaneOverrides",
                                             "ChooseImage",
                                             "ReplaceMedia",
                                             "ImportChartData",
                                             "Group",
                                             "Ungroup",
                                             "Duplicate",
                                             "AddEffect",
                                             "Cut",
                                             "Paste",
                                             "DeleteElement",
                                             "DuplicateSlide",
                                             "DeleteSlide",
                                             "SkipSlide",
                                             "Align",
                                             "AlignElements",
                                             "Distribute",
                                             "Order",
                                             "Lock",
                                             "Hide",
                                             "SelectElement",
                                             "PasteStyle",
                                             "EditMedia",
                                             "Crop",
                                             "CropApply",
                                             "CropCancel",
                                             "ResetCrop",
                                             "EditMask",
                                             "PickMatte",
                                             "PickKeyColor",
                                             "MaskApply",
                                             "MaskKey",
                                             "MaskCancel",
                                             "RemoveMask",
                                             "ClearGuides",
                                             "Insert",
                                             "Grid",
                                             "GridAt",
                                             "TableMergeAt",
                                             "Effect",
                                             "SaveEffectStack",
                                             "Walkthrough",
                                             "RemoveEmphasis",
                                             "MoveSlide",
                                             "Preview",
                                             "ReorderBuild"};

// One command for each kind, built from the kind alone, so variants that can carry a payload
// appear here with their zero payload. Tests that need real payload values must build those
// commands themselves.
std::vector<Command> all_variants() {
  std::vector<Command> all;
  // The cast relies on the kinds being numbered from 0 to kCount - 1 without gaps.
  for (std::size_t i = 0; i < Command::kCount; ++i) all.emplace_back(static_cast<K>(i));
  return all;
}

TEST(Command, VariantsInDeclarationOrder) {
  // Commands can be copied as raw bytes, which a std::string member would prevent. Free text
  // therefore travels as a Payload, a numeric key into a store, and not inside the command.
  static_assert(std::is_trivially_copyable_v<Command>);
  // Both sizes are asserted before the loop, because it runs to kCount while indexing kDeclared.
  // With 191 kinds and 190 names it would otherwise read past the end of the array.
  ASSERT_EQ(std::size(kDeclared), 190u);
  ASSERT_EQ(Command::kCount, 190u);
  for (std::size_t i = 0; i < Command::kCount; ++i)
    EXPECT_EQ(tsr_app_commands::command::name(static_cast<K>(i)), kDeclared[i]) << "variant " << i;
}

// Runs each variant against both lists in both directions: a listed name must answer true and an
// unlisted one false. A new variant that is left out of the lists is thus expected to need no
// flush and to edit no content.
TEST(Command, ClassificationMatchesTheLists) {
  // A std::set drops repeated names without a word, so a name typed twice in a list shows up here
  // as a size that is one too small.
  EXPECT_EQ(kFlush.size(), 45u);
  EXPECT_EQ(kContent.size(), 74u);
  std::size_t flush = 0, content = 0;
  for (const Command& c : all_variants()) {
    const std::string_view n = tsr_app_commands::command::name(c.kind());
    EXPECT_EQ(c.needs_flush(), kFlush.contains(n)) << n;
    EXPECT_EQ(c.edits_content(), kContent.contains(n)) << n;
    // A bool adds 0 or 1, so these sums count the variants that answered true.
    flush += c.needs_flush();
    content += c.edits_content();
  }
  // The loop looks up variant names in the lists but never the reverse, so an extra, misspelt list
  // entry would match nothing there. Totals equal to the list sizes show that the entries belong
  // to real variants.
  EXPECT_EQ(flush, 45u);
  EXPECT_EQ(content, 74u);
  // Spelt out apart from the list: adding one of these names to kContent together with a matching
  // change in the command would satisfy the loop above, but still fails here.
  for (const K k : {K::Undo, K::Redo, K::UndoAgent})
    EXPECT_FALSE(Command(k).edits_content()) << tsr_app_commands::command::name(k);
  EXPECT_FALSE(Command(K::Undo).needs_flush());
}

TEST(Command, ArrangesSlidesWithAndWithoutPayloads) {
  // Exactly these six of the 190 kinds may answer true, so the loop below also checks that the
  // other 184 answer false. SelectElement and GoTo, for instance, deal with position or selection
  // but do not count as arranging.
  const std::set<K> arranging = {K::InsertSlide, K::NewSlide,  K::DuplicateSlide,
                                 K::DeleteSlide, K::SkipSlide, K::MoveSlide};
  for (const Command& c : all_variants())
    EXPECT_EQ(c.arranges_slides(), arranging.contains(c.kind())) << c.debug();
  // The answer must depend on the kind alone. DeleteSlide is tried with and without an index, and
  // SkipSlide with index 0, which is a real slide number and must not be taken for an absent one.
  const Command with_payloads[] = {Command::DuplicateSlide(2), Command::DeleteSlide(std::nullopt),
                                   Command::DeleteSlide(4), Command::SkipSlide(0),
                                   Command::MoveSlide(1, 2)};
  for (const Command& c : with_payloads) EXPECT_TRUE(c.arranges_slides()) << c.debug();
}

TEST(Command, InlineStyles) {
  using S = tsr_blocks::Style;
  // An empty style means that the command has no inline style, which is a valid answer and not an
  // error.
  struct Case {
    K kind;
    std::optional<S::Tag> style;
  };
  // InlineCode gives the Code style, though there is also a separate Code command. InlineLink sits
  // next to the styles in the declaration but gives none, and neither does H1.
  const Case cases[] = {{K::Bold, S::Bold},           {K::Italic, S::Italic},
                        {K::Underline, S::Underline}, {K::Strikethrough, S::Strikethrough},
                        {K::InlineCode, S::Code},     {K::InlineLink, std::nullopt},
                        {K::H1, std::nullopt},        {K::Undo, std::nullopt}};
  for (const auto& c : cases) {
    const auto got = Command(c.kind).inline_style();
    // Presence is asserted first, so that when got holds a value, c.style holds one too and can be
    // dereferenced below. Without it, a style returned for InlineLink would lead to reading an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.style.has_value()) << tsr_app_commands::command::name(c.kind);
    if (got) {
      // Only the tag is compared; other parts of the returned style are not checked here.
      EXPECT_EQ(got->tag, *c.style) << tsr_app_commands::command::name(c.kind);
    }
  }
}

TEST(Command, EqualityComparesEveryPayloadField) {
  // An absent element differs from a present one, even though the slide is 3 in both.
  EXPECT_NE(Command::GoTo(3, std::nullopt), Command::GoTo(3, 5));
  EXPECT_EQ(Command::GoTo(3, 5), Command::GoTo(3, 5));
  // Equality has to look at the kind before the payload, as both commands here hold just the
  // number 3.
  EXPECT_NE(Command::BuildStep(3), Command::PresentJump(3)) << "same payload, different variants";
  // The decode tests lean on this rule: they compare the result of "lock" with Command(K::Lock) in
  // one place and with Command::Lock(std::nullopt) in another, and both must hold.
  EXPECT_EQ(Command(K::Lock), Command::Lock(std::nullopt))
      << "a plain variant carries its zero payload";
  tsr_app_commands::presentation::PresentationOptions a, b;
  // One nanosecond in a nested field is the smallest possible difference. A comparison that
  // rounded the duration to milliseconds, or stopped at the outer fields, would call a and b
  // equal.
  b.autoplay.slide = a.autoplay.slide + std::chrono::nanoseconds(1);
  const tsr_document_session::SessionId session{7};
  EXPECT_NE(Command::PlayConfigured(session, a), Command::PlayConfigured(session, b));
  EXPECT_EQ(Command::PlayConfigured(session, a), Command::PlayConfigured(session, a));
  // The options are the same on both sides, so only the session, 7 against 8, can make these
  // differ.
  EXPECT_NE(Command::PlayConfigured(session, a), Command::PlayConfigured({8}, a));
}

// Pins the text form: a bare name without a payload, parentheses around a single value, and braces
// with field names for several. Optionals print as None or Some(...), and nested payloads follow
// the same pattern. The text is compared exactly, so a renamed field or a changed space breaks
// these tests.
TEST(Command, DebugNamesTheVariantAndPayload) {
  EXPECT_EQ(Command(K::Undo).debug(), "Undo");
  EXPECT_EQ(Command::BuildStep(3).debug(), "BuildStep(3)");
  // The slide of a GoTo is signed, so a negative value must print as it is and not wrap to a large
  // number.
  EXPECT_EQ(Command::GoTo(-1, std::nullopt).debug(), "GoTo { slide: -1, element: None }");
  EXPECT_EQ(Command::GoTo(3, 5).debug(), "GoTo { slide: 3, element: Some(5) }");
  // Text inside a payload is printed in quotes, while numbers and nested ids are not.
  EXPECT_EQ(Command::ChooseImage(tsr_app_commands::command::ImageFor::surface({2}, 9, "fill.image")).debug(),
            "ChooseImage(Surface { session: SessionId(2), owner: 9, key: \"fill.image\" })");
  EXPECT_EQ(Command::Script(tsr_app_commands::command::ScriptOp::Detach, tsr_model::props::Owner::slide(4), 1).debug(),
            "Script { op: Detach, owner: Slide(4), item: 1 }");
  EXPECT_EQ(Command::Walkthrough(tsr_app_commands::walkthrough::CodeCommand::StepDuration(3, 50)).debug(),
            "Walkthrough(StepDuration { step: 3, ms: 50 })");
}

// The store holds 64 texts and makes room by dropping the oldest. A caller that puts texts in and
// waits too long to take them can therefore lose them, and must handle an empty result.
TEST(PayloadStore, TheSixtyFifthEvictsTheFirst) {
  std::vector<Payload> keys;
  // No text is taken during this loop, so all 65 compete for room: number 64, the last, pushes out
  // number 0.
  for (int i = 0; i < 65; ++i) keys.push_back(Payload::new_("text " + std::to_string(i)));
  // Strictly rising keys also rule out reuse, so the key of an evicted text cannot lead to a newer
  // one.
  for (std::size_t i = 1; i < keys.size(); ++i)
    EXPECT_GT(keys[i].key, keys[i - 1].key) << "keys increase";
  EXPECT_EQ(Payload::take(keys[0]), std::nullopt) << "the first was evicted";
  // The second oldest text is still there, which shows that one insertion over the limit costs
  // exactly one text and does not clear the store.
  EXPECT_EQ(Payload::take(keys[1]), "text 1");
  EXPECT_EQ(Payload::take(keys[64]), "text 64");
}

TEST(PayloadStore, ATextIsTakenOnce) {
  // The handle is const and keeps its key after the text has gone. Taking changes the store, so a
  // copy of the handle gives no second chance at the text.
  const Payload p = Payload::new_("{\"a\":1}");
  EXPECT_EQ(p.take(), "{\"a\":1}");
  EXPECT_EQ(p.take(), std::nullopt);
  // A zeroed handle thus finds nothing and cannot pick up a text that belongs to some other
  // command.
  EXPECT_EQ(Payload::take(Payload{0}), std::nullopt) << "key 0 is never handed out";
}

TEST(PayloadStore, ThreadsGetUniqueKeysAndTheirOwnTexts) {
  // Fewer live texts than the store holds, so nothing is evicted.
  constexpr int kThreads = 4, kRounds = 500;
  // Both vectors get their full size before a thread starts, and each thread writes only to its
  // own index t. That is why they need no lock; growing the outer vectors from inside a thread
  // would break it.
  std::vector<std::vector<std::uint64_t>> keys(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The
    // vectors are captured by reference, as the results must be visible after the join.
    threads.emplace_back([t, &keys, &mismatches] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        // Each round takes its text back before the next one stores another, so a thread has at
        // most one text waiting. That makes four at a time for the four threads, far below the 64
        // that the store holds.
        const Payload p = Payload::new_(text);
        keys[t].push_back(p.key);
        // An empty result also differs from the text, so a lost text counts as a mismatch just
        // like one that belongs to another thread.
        if (p.take() != text) ++mismatches[t];
      }
    });
  }
  // The joins must come before the results are read, otherwise the reads would race with the
  // writers. A std::thread destroyed while still joinable would also end the program.
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // The set merges equal keys, so a key given out twice, within one thread or across two, makes
    // the total smaller.
    all.insert(keys[t].begin(), keys[t].end());
  }
  // Four threads with 500 rounds each must leave 2000 distinct keys.
  EXPECT_EQ(all.size(), std::size_t{kThreads * kRounds}) << "every key is handed out once";
}

}  // namespace
