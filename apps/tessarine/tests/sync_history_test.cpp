// Version history in a headless world: the "version" steps over the
// in-process room, the version records and frontier tokens, the preview
// and its restore, the write guard (also for a history kept by a window in
// the background), the queries and dump line, the open commands on an
// unshared or signed-out document, and the panel's texts and layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crdt/doc.hpp"
#include "sync_world.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/history_ui.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace history = tessarine::sync::history;
namespace steps = tessarine::sync::history::script::steps;
using history::History;
using history::Version;
using sync_test::SyncWorld;
using tsr_app_commands::command::Command;
using tsr_model::props::WriteAccess;

// World for the history tests: a headless document with the history plugin added and, by default,
// an in-process room to save versions into. Tests drive it by three routes: script steps through
// version(), panel actions through act(), and direct edits of the resource through hist(). The
// first two go through the code under test; the third only sets up a state.
class HistoryWorld : public SyncWorld {
 public:
  // With serve false the document keeps its mirror but has no room, which is the starting point
  // for the tests on missing rooms, unshared documents and signed-out users. The closing step()
  // lets the plugin's systems run once before a test looks at anything.
  explicit HistoryWorld(bool serve = true) {
    app.add_plugins(history::HistoryPlugin{});
    world().insert_resource(tessarine::settings::Settings{});
    if (serve) {
      EXPECT_TRUE(run(tessarine::sync::local::steps::Serve{}));
    }
    step();
  }
  template <class S>
  std::expected<void, std::string> version(S s) {
    // Runs the step at once on the world, with no frame before or after it. A failure comes back
    // as the error text, so tests compare messages directly, and they call step() themselves where
    // systems have to react.
    return history::script::Step{std::move(s)}.run(world());
  }
  History& hist() { return world().resource_mut<History>()->get(); }
  const History& seen() { return *world().get_resource<History>(); }
  tsr_document_session::SessionId session() { return studio()->id; }
  // Sends an action the way the panel does and runs one frame, so both the changed history and the
  // rebuilt panel can be read as soon as this returns.
  void act(history::Action action) {
    world().write_message(std::move(action));
    step();
  }
  // The panel's root (the one node at the panel's z-index), or none.
  std::optional<ecs::Entity> panel() {
    std::vector<ecs::Entity> found;
    for (const auto& [e, z] : world().query<ecs::Entity, const ::ui::GlobalZIndex>())
      if (z.value == 945) found.push_back(e);
    // Two roots would mean that an old panel stayed behind after a rebuild, and every text check
    // would then read an arbitrary one of them.
    EXPECT_LE(found.size(), 1u);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  // Every text under the node, depth first.
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    if (const auto* t = world().get<::ui::Text>(e); t && !t->text.empty()) out.push_back(t->text);
    for (const ecs::Entity c : world().children(e)) {
      auto more = texts(c);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }
  // Gives an empty list when no panel is shown. A check that some text is absent therefore passes
  // without a panel too, so such checks need a text that must be present beside them.
  std::vector<std::string> panel_texts() {
    const auto root = panel();
    return root ? texts(*root) : std::vector<std::string>{};
  }
};

// Compares whole texts, not parts: "Slide 1 of 3" does not count as a match for "Slide 1".
// Expected strings must carry the full label, separators included.
bool has(const std::vector<std::string>& texts, std::string_view text) {
  return std::ranges::find(texts, text) != texts.end();
}

// --- Steps

TEST(VersionSteps, SaveBrowseRestoreAndConverge) {
  // One full round: save, edit the live document, browse the saved state, restore it, and compare
  // with the room at the end.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_EQ(w.seen().versions.size(), 1u);
  const Version& first = w.seen().versions.front();
  common::Uuid one;
  // Only the last of the sixteen bytes is set, so the expected id reads
  // 00000000-0000-0000-0000-000000000001. The local room numbers its versions from one, which lets
  // tests name ids exactly.
  one.bytes[15] = 1;
  EXPECT_EQ(first.id, one) << first.id.to_string();
  EXPECT_EQ(first.name, "v1");
  EXPECT_EQ(first.kind, "named");
  // A locally saved version has no author id, only the display name. Code that compares authors
  // has to cope with the missing id.
  EXPECT_EQ(first.created_by, std::nullopt);
  EXPECT_EQ(first.created_by_name, "You");
  EXPECT_EQ(first.created_at, "2000-01-01T00:00:00Z");
  // Nothing was edited since the save, so the recorded token must equal the live document's
  // frontier. Typing first would make the two differ.
  EXPECT_EQ(first.frontiers, history::frontier_token(w.state().mirror.document().frontiers()));
  // Saving also opens the history and ties it to this session; the queries below take the session
  // id and answer for that document only.
  EXPECT_TRUE(w.seen().open);
  EXPECT_EQ(w.seen().target, w.session());
  const std::uint64_t after_save = w.seen().revision;

  // Offset 11 is the end of "Two columns", so the live text becomes "Two columns!" while the saved
  // version keeps the shorter one. That difference is what the browse and restore checks rely on.
  w.type_at("Two columns", 11, "!");
  w.step();
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  // Exactly one more than after the save: the typing and the frame in between raised nothing, and
  // browsing raises the revision once.
  EXPECT_EQ(w.seen().revision, after_save + 1);
  ASSERT_TRUE(w.seen().browsing(w.session()));
  const auto* shown = w.seen().preview_editor(w.session());
  ASSERT_NE(shown, nullptr);
  // The preview has an editor of its own, filled from the archived state. Finding the text without
  // "!" shows that it does not read the live blocks.
  EXPECT_TRUE(std::ranges::any_of(shown->blocks(), [](const auto& b) { return b.text == "Two columns"; }));
  EXPECT_TRUE(shown->is_read_only());
  // No panel engine converted the slide in this world: nothing is rendered.
  w.step();
  EXPECT_EQ(w.version(steps::ExpectDisplayed{}).error(), "The archived stage hasn't rendered");

  ASSERT_TRUE(w.version(steps::Restore{}));
  // The block is found by the same lookup before and after the edit, so it is the text comparison
  // that proves the "!" is gone from the live document.
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns");
  EXPECT_FALSE(w.seen().open);
  EXPECT_FALSE(w.seen().preview);
  // The restore consumed the preview, so a second one has nothing to work from and must report
  // that instead of repeating the first.
  EXPECT_EQ(w.version(steps::Restore{}).error(), "Browse a version before restoring it.");
  w.step();
  EXPECT_TRUE(w.version(steps::ExpectConverged{}));
}

TEST(VersionSteps, TwoSavesOfOneLabelBrowseTheSecond) {
  // Labels need not be unique. Both versions stay in the list, and the label leads to the newer
  // one.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"same"}));
  w.type_at("Two columns", 11, "!");
  // No frame runs between the typing and this save, yet the second version must hold "Two
  // columns!", as the preview check below shows. Saving therefore has to pick up edits that are
  // still only in the editor.
  ASSERT_TRUE(w.version(steps::Save{"same"}));
  ASSERT_EQ(w.seen().versions.size(), 2u);
  EXPECT_EQ(w.seen().versions.front().id.bytes[15], 2) << "newest first";
  ASSERT_TRUE(w.version(steps::Browse{"same"}));
  // Id 2 belongs to the second save. Checking the text as well rules out the right record being
  // shown with the wrong content.
  EXPECT_EQ(w.seen().preview->version.id.bytes[15], 2);
  EXPECT_TRUE(std::ranges::any_of(w.seen().preview->editor.blocks(),
                                  [](const auto& b) { return b.text == "Two columns!"; }));
  EXPECT_EQ(w.version(steps::Browse{"Same"}).error(), "No matching local version.") << "labels match exactly";
  EXPECT_EQ(w.version(steps::Browse{"other"}).error(), "No matching local version.");
  EXPECT_EQ(w.seen().preview->version.id.bytes[15], 2) << "a failed step leaves the preview";
}

TEST(VersionSteps, WithoutARoomOrAMirrorTheStepsSaySo) {
  // Covers the two things a step needs, a room and a mirror, by taking them away one after the
  // other.
  HistoryWorld w(false);
  ASSERT_TRUE(w.studio().sync) << "the document has its mirror";
  const std::uint64_t before = w.seen().revision;
  EXPECT_EQ(w.version(steps::Save{"v1"}).error(), "The version script needs a running local room.");
  EXPECT_EQ(w.version(steps::ExpectConverged{}).error(), "The version script needs a running local room.");
  // Now both are missing, and the message changes to the one about the mirror. So the mirror is
  // checked before the room.
  w.studio().sync.reset();
  EXPECT_EQ(w.version(steps::Save{"v1"}).error(), "Initialize the local sync room first.");
  // The panel and these tests read the revision as a sign of change, so a step that did nothing
  // must leave it alone.
  EXPECT_EQ(w.seen().revision, before) << "failed steps raise no revision";
  EXPECT_FALSE(w.seen().open);
}

// --- Records and tokens

TEST(VersionRecords, TitlesTimesAndMissingMedia) {
  struct Case {
    std::string name, kind, title;
  };
  // A given name wins over the kind. Without one, only the exact kind "publish" gets its own
  // title; "Publish" with a capital falls to the automatic title, and so does an unnamed version
  // of kind "named".
  for (const Case& c : {Case{"", "publish", "Published version"}, Case{"", "named", "Automatic version"},
                        Case{"", "auto", "Automatic version"}, Case{"", "Publish", "Automatic version"},
                        Case{"Draft", "publish", "Draft"}}) {
    Version v;
    v.name = c.name;
    v.kind = c.kind;
    EXPECT_EQ(v.title(), c.title) << c.name << "/" << c.kind;
  }
  Version v;
  // The time is cut to the minute, so stamps with and without fractions of a second both read
  // 10:20; the seconds are dropped, not rounded, though 30 of them have passed.
  v.created_at = "2025-03-04T10:20:30.123Z";
  EXPECT_EQ(v.time(), "2025-03-04 10:20 UTC");
  v.created_at = "2025-03-04T10:20:30Z";
  EXPECT_EQ(v.time(), "2025-03-04 10:20 UTC");
  EXPECT_EQ(v.missing(), "");
  // The note starts with its own space and dot so that it can be appended to a line as it is. With
  // no missing media it is empty and leaves no stray separator.
  v.missing_assets = {"a.png", "b.mp4"};
  EXPECT_EQ(v.missing(), " \u00b7 2 media missing");
}

TEST(VersionRecords, FrontierTokens) {
  // An empty frontier is still one byte, the count 0. In unpadded base64 eight zero bits take two
  // characters, hence "AA" and not an empty string.
  EXPECT_EQ(history::frontier_token(crdt::Frontiers{}), "AA");
  EXPECT_EQ(history::token_bytes("AA").value(), std::vector<std::uint8_t>{0});
  auto empty = history::decode_token("AA");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->ids.empty());
  // One id still counts as a list of one; the counter is zigzagged and
  // the ids come out sorted by peer.
  crdt::Frontiers one;
  one.ids.push_back({300, 5});
  const auto bytes = history::token_bytes(history::frontier_token(one)).value();
  // Read in order: count 1, then peer 300 in seven-bit groups, low group first (300 = 2 * 128 +
  // 44, so 44 with the high bit set is 0xAC, then 0x02), then counter 5 zigzagged to 10.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0xAC, 0x02, 10}));
  crdt::Frontiers two;
  // Pushed with the larger peer first, to show that encoding sorts. Counter 70 zigzags to 140,
  // which no longer fits in seven bits, so the round trip also covers a counter of two bytes.
  two.ids.push_back({9, 1});
  two.ids.push_back({2, 70});
  const auto back = history::decode_token(history::frontier_token(two));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->ids.size(), 2u);
  EXPECT_EQ(back->ids[0].peer, 2u);
  EXPECT_EQ(back->ids[1].peer, 9u);
  EXPECT_EQ(back->ids[0].counter, 70);
  // The token is URL-safe: no '+', '/' or padding, and those are refused.
  const std::string token = history::frontier_token(two);
  EXPECT_EQ(token.find_first_of("+/="), std::string::npos) << token;
  EXPECT_FALSE(history::decode_token("AA=="));
  EXPECT_FALSE(history::decode_token("A+"));
}

TEST(VersionRecords, AListWithoutARequiredKeyIsUnreadable) {
  // A list that must be accepted: the author is null, the list of missing assets is left out, and
  // there is an unknown key. Only the optional parts are absent, and keys the reader does not know
  // are passed over.
  const std::string good =
      R"({"versions":[{"id":"11111111-2222-4333-8444-555555555555","name":"Draft","kind":"named",)"
      R"("created_by":null,"created_by_name":"Ada","created_at":"2025-03-04T10:20:30Z","frontiers":"AA",)"
      R"("extra":1}]})";
  const auto list = history::read_versions(good);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().created_by, std::nullopt);
  EXPECT_TRUE(list->front().missing_assets.empty());
  // Four ways to be unreadable: an entry without its frontiers, an id that is no UUID, an object
  // without "versions", and text that is not JSON. Each gives the same message, and one bad entry
  // fails the whole list instead of being skipped.
  for (const std::string& bad :
       {std::string(R"({"versions":[{"id":"11111111-2222-4333-8444-555555555555","name":"Draft","kind":"named",)"
                    R"("created_by_name":"Ada","created_at":"2025-03-04T10:20:30Z"}]})"),
        std::string(R"({"versions":[{"id":"not a uuid","name":"","kind":"named","created_by_name":"Ada",)"
                    R"("created_at":"x","frontiers":"AA"}]})"),
        std::string(R"({"list":[]})"), std::string("not json")})
    EXPECT_EQ(history::read_versions(bad).error(), "Could not read the Vandrel response") << bad;
}

// --- Preview, restore and the guard

TEST(VersionPreview, AnotherFrontierIsRefusedAndTheSameDeckMatches) {
  // A preview is built from a record and a downloaded snapshot, and the two have to agree. Here
  // the snapshot is taken after a further edit, so it is newer than the record of v1.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  const Version v1 = w.seen().versions.front();
  w.type_at("Two columns", 11, "!");
  w.step();
  // Writes the editor's state into the mirror, so that the snapshot taken next includes the "!"
  // and its frontier is past the one recorded in v1.
  ASSERT_TRUE(w.state().flush(w.editor(), w.studio()->props));
  auto later = w.state().mirror.shallow_snapshot();
  ASSERT_TRUE(later);
  auto mirror = tsr_sync::Mirror::from_snapshot(*later, std::nullopt);
  ASSERT_TRUE(mirror);
  // The mirror is moved in and is gone afterwards even though the call fails. That is why the
  // second preview below builds a new mirror from the same snapshot bytes.
  const auto refused = history::Preview::create(v1, *later, std::move(*mirror), {}, w.studio());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The downloaded version has a different history frontier.");
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!") << "the live document is untouched";

  // A preview of the current state restores nothing.
  Version now = v1;
  // The same record with its token replaced by the current frontier, so this time record and
  // snapshot agree and the preview is made.
  now.frontiers = history::frontier_token(w.state().mirror.document().frontiers());
  auto again = tsr_sync::Mirror::from_snapshot(*later, std::nullopt);
  ASSERT_TRUE(again);
  auto same = history::Preview::create(now, *later, std::move(*again), {}, w.studio());
  ASSERT_TRUE(same) << same.error();
  const std::uint64_t commits = w.state().commits;
  // The result has two layers: an error when restoring is refused, otherwise a flag telling
  // whether anything changed. False here is a success with nothing to do, and the commit count
  // must then stay as it was.
  const auto restored = same->restore(w.studio(), w.editor());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_FALSE(*restored);
  EXPECT_EQ(w.state().commits, commits);
  // A commenter may not restore.
  w.state().binding.role = "commenter";
  // The same call succeeded a moment ago as a restore without changes. That it now fails shows
  // that permission is checked first, against the role held at the time of the restore and not
  // when the preview was made.
  EXPECT_EQ(same->restore(w.studio(), w.editor()).error(), "Editing permission is required to restore a version.");
}

TEST(VersionPreview, ABrowsedDocumentIsReadOnlyUntilBackRestoresItsRole) {
  // The guard covers two places, the editor's read-only flag and the write access of the document
  // properties. Both have to change together, or one path to the document would stay open while a
  // version is shown.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  w.step();
  EXPECT_TRUE(w.editor().is_read_only());
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::None);
  // A remote role change does not lift it while the version is browsed.
  w.state().binding.apply_role(w.editor(), w.studio()->props);
  w.step();
  EXPECT_TRUE(w.editor().is_read_only());
  w.act(history::Action{history::action::Back{}});
  EXPECT_FALSE(w.seen().preview);
  EXPECT_TRUE(w.seen().open) << "back to the list";
  EXPECT_FALSE(w.editor().is_read_only());
  // Full access comes back because the binding's role allows it. Back works from the role, as the
  // commenter's case below shows.
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::All);

  // A commenter gets comments back, not editing.
  w.state().binding.role = "commenter";
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  w.step();
  // None is stricter than what a commenter normally has: while a version is browsed, not even
  // comments can be written.
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::None);
  w.act(history::Action{history::action::Back{}});
  // The editor stays read-only here since the role does not allow editing; only the property
  // access rises, to comments.
  EXPECT_TRUE(w.editor().is_read_only());
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::CommentsOnly);
}

TEST(VersionPreview, AHistoryKeptByABackgroundWindowKeepsItsDocumentReadOnly) {
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  // The window goes to the background with its history; the one in front
  // has a history of its own.
  tessarine::windows::state::WindowState kept;
  // The history is moved out, so the resource is left in a moved-from state and must be given a
  // new History before the next frame reads it.
  kept.put(std::move(w.hist()));
  w.hist() = History{};
  const ecs::Entity background = w.world().spawn(std::move(kept));
  w.step();
  // The history in front knows of no preview, yet the document stays locked. The guard therefore
  // has to look at the histories stored with windows as well as at the resource.
  EXPECT_FALSE(w.seen().browsing(w.session()));
  EXPECT_TRUE(w.editor().is_read_only());
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::None);
  // Back in that window's history: its preview ends, the role returns.
  auto state = w.world().get_mut<tessarine::windows::state::WindowState>(background);
  // take() removes the history from the window's state, so it has to be put back after the change.
  // Only the preview is dropped; the stored history itself remains.
  auto taken = state->get().take<History>();
  ASSERT_TRUE(taken);
  taken->preview.reset();
  state->get().put(std::move(*taken));
  w.step();
  EXPECT_FALSE(w.editor().is_read_only());
  EXPECT_EQ(w.studio()->props.write_access(), WriteAccess::All);
}

TEST(VersionQueries, DisplayedClampsAndTheDumpNamesTheLatest) {
  HistoryWorld w;
  const auto session = w.session();
  // No value means that the history belongs to no document or to another one. That differs from an
  // empty list, which gives a line with "versions 0".
  EXPECT_EQ(w.seen().dump(session), std::nullopt) << "no history for this document yet";
  // The save is needed to tie the history to this session; the list is then cleared by hand to get
  // an open history without versions.
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  History& h = w.hist();
  h.versions.clear();
  EXPECT_EQ(h.dump(session), "versions 0 \u00b7 latest none \u00b7 browsing none");
  Version draft;
  draft.name = "Draft";
  draft.created_by_name = "You";
  draft.created_at = "2025-03-04T10:20:30.123Z";
  Version older = draft;
  older.name = "Older";
  // The first entry counts as the latest. The list is kept newest first, and the dump does not
  // compare dates: both entries carry the same one here.
  h.versions = {draft, older};
  EXPECT_EQ(h.dump(session),
            "versions 2 \u00b7 latest \u201cDraft\u201d by You 2025-03-04 10:20 UTC \u00b7 browsing none");
  // Any other session value will do; it only has to differ from the history's target.
  tsr_document_session::SessionId other = session;
  ++other.value;
  EXPECT_EQ(h.dump(other), std::nullopt);

  // This succeeds although the list was just overwritten with "Draft" and "Older", so the step
  // finds v1 through the room and not in the list as it stood.
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  const std::size_t slides = w.seen().preview->studio->deck.slides.size();
  // With a single slide the clamped index would be 0, and the check could not tell clamping from a
  // reset to the first slide.
  ASSERT_GT(slides, 1u);
  // Past the end on purpose: with three slides the index would be 8, and the query has to answer
  // 2.
  w.hist().slide = slides + 5;
  const auto shown = w.seen().displayed(session);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->slide, slides - 1);
  EXPECT_EQ(w.seen().displayed(other), std::nullopt);
  EXPECT_EQ(w.seen().displayed_stage(session), nullptr) << "nothing rendered";
  EXPECT_NE(w.seen().dump(session)->find("browsing 00000000-0000-0000-0000-000000000001"), std::string::npos)
      << *w.seen().dump(session);
}

// --- Commands and actions without the cloud

TEST(VersionCommands, AnUnsharedDocumentSaysHowToStartAndASignedOutOneHowToSignIn) {
  // First the document is unshared, then it gets a document id without anyone being signed in. The
  // first case opens nothing; the second opens the panel with an explanation.
  HistoryWorld w(false);
  EXPECT_FALSE(tessarine::menu::read_state(w.world())->online) << "no versions to offer in the File menu";
  w.world().write_message(Command(Command::Kind::VersionHistory));
  w.step();
  EXPECT_EQ(w.studio()->status, "Start collaboration to save and browse versions.");
  // The message is a hint and not a failure, so it must not be flagged as an error.
  EXPECT_FALSE(w.studio()->status_error);
  EXPECT_FALSE(w.seen().open);

  // A document id in the binding is what makes the document count as shared. There are still no
  // credentials, so the next obstacle is the sign-in.
  w.state().binding.document = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  w.world().write_message(Command(Command::Kind::SaveVersion));
  w.step();
  EXPECT_TRUE(w.seen().open);
  // SaveVersion opens the same history as VersionHistory but with the name form already shown.
  EXPECT_TRUE(w.seen().naming);
  EXPECT_EQ(w.seen().document, "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_EQ(w.seen().status, "Sign in to Vandrel Cloud to browse versions.");
  // Nothing may be left waiting: without a sign-in no request can be started, and a pending one
  // would never be answered.
  EXPECT_FALSE(w.seen().pending);
  const auto texts = w.panel_texts();
  EXPECT_TRUE(has(texts, "Version History")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "Version name"));
  EXPECT_TRUE(has(texts, "Sign in to Vandrel Cloud to browse versions."));
  EXPECT_FALSE(has(texts, "Save Version\u2026")) << "the form is already shown";
  EXPECT_FALSE(has(texts, "No saved versions yet.")) << "a status is shown instead";

  // Escape closes the whole history, and the panel goes.
  window::KeyboardInput escape;
  escape.key_code = window::KeyCode::Escape;
  w.world().write_message(escape);
  escape.state = window::ButtonState::Released;
  w.world().write_message(escape);
  w.step();
  EXPECT_FALSE(w.seen().open);
  EXPECT_FALSE(w.panel());
}

TEST(VersionCommands, SaveChecksTheNameBeforeAnythingElse) {
  // Each attempt below gets past one check and stops at the next, so the messages show the order
  // in which the checks run.
  HistoryWorld w(false);
  w.state().binding.document = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  w.world().write_message(Command(Command::Kind::SaveVersion));
  w.step();
  ecs::Entity field{};
  for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<history::ui::Name>>()) field = e;
  ASSERT_TRUE(w.world().is_alive(field));
  // Types a name, saves, and returns the resulting status. The panel may be rebuilt by the action,
  // which replaces the field's entity, so the field is looked up again before the next use.
  const auto name = [&](std::string text) {
    w.world().get_mut<::ui::EditableText>(field)->get().text = std::move(text);
    w.act(history::Action{history::action::Save{}});
    for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<history::ui::Name>>()) field = e;
    return w.seen().status;
  };
  // Blanks alone count as no name, so the length is judged after trimming.
  EXPECT_EQ(name("   "), "Enter a version name.");
  std::string long_name;
  // Each of these letters takes two bytes in UTF-8: 121 characters are 242 bytes. The limit counts
  // characters, which the next attempt confirms.
  for (int i = 0; i < 121; ++i) long_name += "\u00e9";
  EXPECT_EQ(name(long_name), "A version name can have at most 120 characters.");
  // The typed text survives the rebuilds.
  EXPECT_EQ(w.world().get<::ui::EditableText>(field)->text, long_name);
  // Without a relay nothing was acknowledged: 120 characters pass the name
  // checks and stop at the frontier.
  long_name.resize(long_name.size() - 2);
  EXPECT_EQ(name(long_name), "Wait for the latest edits to sync before saving a shared version.");
  w.state().binding.role = "viewer";
  // The edits are still unacknowledged, yet the message is about permission. The role is therefore
  // checked before the frontier.
  EXPECT_EQ(name("Draft"), "Editing permission is required to save a shared version.");
}

TEST(VersionCommands, OnlyOwnersAndTheAuthorsOfNamedVersionsMayDelete) {
  HistoryWorld w(false);
  auto& binding = w.state().binding;
  binding.document = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  const common::Uuid me = *common::Uuid::parse("aaaaaaaa-0000-4000-8000-00000000000a");
  const common::Uuid them = *common::Uuid::parse("bbbbbbbb-0000-4000-8000-00000000000b");
  struct Case {
    std::string role, kind;
    std::optional<common::Uuid> by;
    bool allowed;
  };
  // An owner may delete every kind, with or without an author. An editor needs both a version of
  // kind "named" and their own id on it; a missing author matches nobody. Commenters and viewers
  // may not delete even their own named versions.
  for (const Case& c : {Case{"owner", "auto", them, true}, Case{"owner", "publish", std::nullopt, true},
                        Case{"editor", "named", me, true}, Case{"editor", "named", them, false},
                        Case{"editor", "named", std::nullopt, false}, Case{"editor", "publish", me, false},
                        Case{"editor", "auto", me, false}, Case{"commenter", "named", me, false},
                        Case{"viewer", "named", me, false}}) {
    binding.role = c.role;
    Version v;
    v.kind = c.kind;
    v.created_by = c.by;
    EXPECT_EQ(history::can_delete(w.studio(), me, v), c.allowed) << c.role << " " << c.kind;
  }
  binding.role = "editor";
  Version mine;
  mine.kind = "named";
  mine.created_by = me;
  // The version is the editor's own, but without a signed-in user there is no id to compare with
  // its author.
  EXPECT_FALSE(history::can_delete(w.studio(), std::nullopt, mine)) << "signed out";
  binding.document.clear();
  binding.role = "owner";
  // The owner's role alone is not enough: with the document id cleared there is no shared history
  // to delete from.
  EXPECT_FALSE(history::can_delete(w.studio(), me, mine)) << "not shared";
}

// --- What holds back while a version is browsed

TEST(VersionBrowsing, ContentCommandsWaitAndTheDumpTellsOfABackgroundWindow) {
  HistoryWorld w;
  w.app.add_plugins(tessarine::actions::CommandPlugin{});
  w.step();
  const std::size_t slide = w.studio()->deck.locate(w.block("Two columns")).slide;
  // Duplicate needs a selection. Without one the block count would stay the same whether or not
  // browsing held the command back, and the test would prove nothing.
  ASSERT_TRUE(w.studio().select_slide(w.editor(), slide));
  const auto elements = w.studio()->slide_elements();
  ASSERT_GE(elements.size(), 2u);
  const std::vector<std::uint64_t> picked = {elements[1]};
  ASSERT_TRUE(w.studio().select_elements_in_editor(w.editor(), picked));
  w.step();
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  w.step();
  const std::size_t blocks = w.editor().blocks().size();
  // Cleared so that an empty status afterwards shows that the command left no message of its own.
  w.studio()->set_status("", false);
  w.world().write_message(Command(Command::Kind::Duplicate));
  w.step();
  EXPECT_EQ(w.editor().blocks().size(), blocks);
  EXPECT_EQ(w.studio()->status, "") << "skipped, not refused";
  EXPECT_TRUE(tessarine::sync::history::browsing_active(w.world()));

  // The whole report names the history; a window behind the front one that
  // browses says so in its background line.
  const std::string report = tessarine::dump::dump(w.world(), "x", 1);
  // The newlines on both sides are part of the search, so the history has to be a line of its own
  // in the report.
  EXPECT_NE(report.find("\nversions 1 \u00b7 latest \u201cv1\u201d by You 2000-01-01 00:00 UTC \u00b7 browsing "
                        "00000000-0000-0000-0000-000000000001\n"),
            std::string::npos)
      << report;
  // Hands the browsing history to a second window and gives the front one a new history, as
  // happens when another window comes forward.
  tessarine::windows::state::WindowState kept;
  kept.put(std::move(w.hist()));
  w.hist() = History{};
  window::Window behind;
  behind.title = "Behind";
  behind.resolution.set_physical(1280, 800);
  const ecs::Entity e = w.world().spawn(behind, std::move(kept));
  // The 2 is the number that appears as "#2" in the report; both windows show the same document.
  w.world().insert(e, tessarine::windows::DocumentWindow{w.document, 2});
  w.step();
  EXPECT_FALSE(tessarine::sync::history::browsing_active(w.world())) << "the front window browses nothing";
  const std::string later = tessarine::dump::dump(w.world(), "x", 2);
  EXPECT_NE(later.find("window #2 background \u00b7 browsing a version (read-only) \u00b7 document "),
            std::string::npos)
      << later;

  // Back in front with nothing browsed, the command runs.
  w.world().despawn(e);
  w.step();
  w.world().write_message(Command(Command::Kind::Duplicate));
  w.step();
  EXPECT_GT(w.editor().blocks().size(), blocks) << w.studio()->status;
}

// --- The panel

TEST(VersionPanel, AnOpenVersionDocksAtTheBottomAndComparingCentresIt) {
  // Checks the panel for an opened version in its two layouts: the narrow bar and the wide
  // comparison.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  w.step();
  const std::size_t n = w.seen().preview->studio->deck.slides.size();
  auto texts = w.panel_texts();
  EXPECT_TRUE(has(texts, "v1 \u00b7 You \u00b7 2000-01-01 00:00 UTC \u00b7 Read-only"))
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "Slide 1 of " + std::to_string(n)));
  EXPECT_TRUE(has(texts, "Next slide"));
  // The first slide has nothing before it, so only the button forward is offered.
  EXPECT_FALSE(has(texts, "Previous slide"));
  EXPECT_TRUE(has(texts, "All versions"));
  EXPECT_TRUE(has(texts, "Compare with current"));
  EXPECT_TRUE(has(texts, "Restore this version"));
  auto root = w.panel();
  ASSERT_TRUE(root);
  EXPECT_EQ(w.world().get<::ui::Node>(*root)->align_items, ::ui::Align::End);
  EXPECT_EQ(w.world().get<::ui::Node>(*root)->padding.bottom, ::ui::Val::px(24));
  // The root only places the panel; its first child is the box whose width is measured here.
  const auto panel_of = [&](ecs::Entity top) { return w.world().children(top).front(); };
  EXPECT_EQ(w.world().get<::ui::Node>(panel_of(*root))->width, ::ui::Val::px(580));

  // The last slide offers only the way back.
  w.act(history::Action{history::action::Slide{n - 1}});
  texts = w.panel_texts();
  EXPECT_TRUE(has(texts, "Slide " + std::to_string(n) + " of " + std::to_string(n)));
  EXPECT_TRUE(has(texts, "Previous slide"));
  EXPECT_FALSE(has(texts, "Next slide"));

  w.act(history::Action{history::action::Compare{}});
  // The root is looked up again because the action can rebuild the panel, and the entity found
  // earlier may be gone.
  root = w.panel();
  ASSERT_TRUE(root);
  EXPECT_EQ(w.world().get<::ui::Node>(*root)->align_items, ::ui::Align::Center);
  EXPECT_EQ(w.world().get<::ui::Node>(panel_of(*root))->width, ::ui::Val::px(980));
  EXPECT_TRUE(has(w.panel_texts(), "Hide comparison"));
}

TEST(VersionPanel, MissingMediaAreNamedAndAViewerCannotRestore) {
  // The sentence differs in noun and verb between one item and several, so both numbers are tried.
  HistoryWorld w;
  ASSERT_TRUE(w.version(steps::Save{"v1"}));
  ASSERT_TRUE(w.version(steps::Browse{"v1"}));
  struct Case {
    std::vector<std::string> missing;
    std::string sentence;
  };
  for (const Case& c :
       {Case{{"a.png"}, "1 media item had not finished uploading when this version was saved and shows as a "
                        "placeholder."},
        Case{{"a.png", "b.png"}, "2 media items had not finished uploading when this version was saved and show as "
                                 "a placeholder."}}) {
    w.hist().preview->version.missing_assets = c.missing;
    // The list of missing media was changed directly, without any action. Raising the revision by
    // hand announces the change, so that the panel is built anew with the next frame.
    ++w.hist().revision;
    w.step();
    EXPECT_TRUE(has(w.panel_texts(), c.sentence)) << ::testing::PrintToString(w.panel_texts());
  }
  // Here no revision is raised: the panel has to follow the role on its own, since a role can
  // change while a version is open.
  w.state().binding.role = "viewer";
  w.step();
  auto texts = w.panel_texts();
  EXPECT_FALSE(has(texts, "Restore this version")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "All versions"));
  // The list, for a viewer: no saving.
  w.act(history::Action{history::action::Back{}});
  texts = w.panel_texts();
  // "Refresh" and "v1" show that the list is really on screen, which gives the two absence checks
  // below their meaning.
  EXPECT_TRUE(has(texts, "Refresh")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "v1"));
  EXPECT_FALSE(has(texts, "Save Version\u2026"));
  EXPECT_FALSE(has(texts, "Delete\u2026"));
}

}  // namespace
