/*
 * Checks which document is active in an ECS world and what follows when that changes. Documents
 * are entities carrying an editor and a studio; activating one moves a marker component to it, and
 * a repair step picks or creates a successor after the active entity is despawned. Views are
 * separate entities that name the document they show, and they are retargeted explicitly. The
 * first tests call these functions directly on a bare world, while the later ones run an app with
 * the session plugin and observe the same effects across frames.
 */
#include <gtest/gtest.h>

#include "tessarine/editor/document.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/stage.hpp"
#include "window/window.hpp"

namespace {

namespace session = tsr_document_session::document;
namespace document = tessarine::editor::document;
using tessarine::editor::ViewDocument;

// A document of one paragraph with its studio.
ecs::Entity open_document(ecs::World& world, std::string text) {
  auto editor =
      tsr_blocks::Editor::create({tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, std::move(text))});
  const ecs::Entity e = world.spawn(session::EditorDocument{std::move(editor)});
  // The studio is a separate component from the editor, and activation needs both. A failed
  // creation throws here through value().
  world.insert(e, tessarine::state::Studio::create(tsr_model::props::Props{}).value());
  return e;
}

class Documents : public ::testing::Test {
 protected:
  ecs::Entity open(std::string text) { return open_document(world, std::move(text)); }
  std::string first_text(ecs::Entity e) {
    const auto& editor = world.get<session::EditorDocument>(e)->editor;
    // The editor puts a separator in front of the content, so the text is looked up from the first
    // editable block rather than from index 0.
    return editor.blocks()[editor.first_editable_block()].text;
  }
  ecs::World world;
};

TEST_F(Documents, DespawningTheActiveOfThreeActivatesTheFirstLeft) {
  const ecs::Entity a = open("a");
  const ecs::Entity b = open("b");
  const ecs::Entity c = open("c");
  // The middle document is made active so that, once it is gone, candidates created both before
  // and after it remain.
  ASSERT_TRUE(document::DocumentWorld(world).activate_document(b));
  const ecs::Entity view = world.spawn(ViewDocument{b});
  world.despawn(b);
  // Despawning leaves the active document dangling; this call is what notices it and chooses
  // another.
  document::maintain_active_document(world);
  const auto active = session::active_document_entity(world);
  ASSERT_TRUE(active);
  EXPECT_TRUE(*active == a || *active == c);
  // The first in the world's query order.
  std::optional<ecs::Entity> first;
  for (const auto& [e, d] : world.query<ecs::Entity, const session::EditorDocument>()) {
    (void)d;
    // Keeps the first entity only. The successor must match the query's order, which need not be
    // the order of creation.
    if (!first) first = e;
  }
  EXPECT_EQ(*active, *first);
  EXPECT_TRUE(world.has<session::ActiveDocumentSession>(*active));
  // Views of the despawned document are not moved by the repair.
  EXPECT_EQ(world.get<ViewDocument>(view)->document, b);
  // The successor is fully usable: its studio can be reached through the active document.
  ASSERT_TRUE(document::DocumentWorld(world).studio());
}

TEST_F(Documents, DespawningTheLastActivatesANewEmptyOne) {
  const ecs::Entity a = open("a");
  ASSERT_TRUE(document::DocumentWorld(world).activate_document(a));
  world.despawn(a);
  document::maintain_active_document(world);
  const auto active = session::active_document_entity(world);
  ASSERT_TRUE(active);
  // With no document left the repair has to spawn one, and its entity must differ from the one
  // despawned.
  EXPECT_NE(*active, a);
  EXPECT_TRUE(world.has<session::ActiveDocumentSession>(*active));
  const auto* doc = world.get<session::EditorDocument>(*active);
  ASSERT_NE(doc, nullptr);
  // The old document's only text was "a", so finding no such letter in any block shows that
  // nothing was carried over.
  for (const auto& block : doc->editor.blocks()) EXPECT_EQ(block.text.find('a'), std::string::npos);
  EXPECT_TRUE(document::DocumentWorld(world).studio());
}

TEST_F(Documents, NothingIsCreatedBeforeTheFirstActivation) {
  document::maintain_active_document(world);
  EXPECT_FALSE(session::active_document_entity(world));
  // The repair replaces an active document that was lost; where there never was one, it must not
  // spawn anything.
  EXPECT_EQ(world.entity_count(), 0u);
  const auto studio = document::DocumentWorld(world).studio();
  ASSERT_FALSE(studio);
  EXPECT_EQ(studio.error(), "active document");
}

TEST_F(Documents, ActivationNeedsAStudio) {
  // This entity has an editor but no studio, which is what activation has to report.
  const ecs::Entity bare = world.spawn(session::EditorDocument{tsr_blocks::Editor()});
  const auto result = document::DocumentWorld(world).activate_document(bare);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "document owns studio state");
  world.remove<tessarine::state::Studio>(bare);
  const auto studio = document::DocumentWorld(world).studio();
  ASSERT_FALSE(studio);
  // A world without an active document gives "active document" instead, so the message tells the
  // two failures apart.
  EXPECT_EQ(studio.error(), "active session has studio state");
}

TEST_F(Documents, ActivationMovesTheMarkerAndReactivatingKeepsIt) {
  const ecs::Entity a = open("a");
  const ecs::Entity b = open("b");
  document::DocumentWorld docs(world);
  ASSERT_TRUE(docs.activate_document(a));
  ASSERT_TRUE(docs.activate_document(b));
  // The marker must sit on one document at a time; activating b has to take it off a.
  EXPECT_FALSE(world.has<session::ActiveDocumentSession>(a));
  EXPECT_TRUE(world.has<session::ActiveDocumentSession>(b));
  // Activating the document that is already active must not strip its marker on the way, as a
  // plain remove from the old one after an insert on the new one would.
  ASSERT_TRUE(docs.activate_document(b));
  EXPECT_TRUE(world.has<session::ActiveDocumentSession>(b));
  EXPECT_EQ(first_text(docs.active_document_entity().value()), "b");
}

TEST_F(Documents, LeavingADocumentDropsItsLiveEffectPreview) {
  const ecs::Entity a = open("a");
  const ecs::Entity b = open("b");
  document::DocumentWorld docs(world);
  // Looks the session up anew on each call, so the tests read the current component and not a
  // reference kept across activations.
  const auto session = [&](ecs::Entity e) -> tsr_document_session::SessionState& {
    return world.get_mut<tessarine::state::Studio>(e)->get().session();
  };
  const auto preview = [&](ecs::Entity e) {
    auto& s = session(e);
    s.fx_preview = tsr_document_session::FxPreview{s.props, tsr_model::props::Target::deck(), "k", "v", 0};
  };
  ASSERT_TRUE(docs.activate_document(a));
  // Both documents get a preview, so the test can tell dropping the left document's preview from
  // dropping all of them.
  preview(a);
  preview(b);
  ASSERT_TRUE(docs.activate_document(a));
  EXPECT_TRUE(session(a).fx_preview) << "activating the active document again keeps its preview";
  // Taken after the repeated activation, so the step of one below belongs to leaving a and to
  // nothing else.
  const std::uint64_t version = session(a).preview_version;
  ASSERT_TRUE(docs.activate_document(b));
  EXPECT_FALSE(session(a).fx_preview);
  EXPECT_EQ(session(a).preview_version, version + 1) << "the drawn picture follows";
  EXPECT_TRUE(session(b).fx_preview) << "the document entered keeps its own";
}

TEST_F(Documents, RetargetingSkipsTheOnStageDraft) {
  const ecs::Entity a = open("a");
  const ecs::Entity b = open("b");
  const ecs::Entity view = world.spawn(ViewDocument{a});
  const ecs::Entity other = world.spawn(ViewDocument{b});
  // A view of the same document as the first, told apart only by its Draft component.
  const ecs::Entity draft = world.spawn(ViewDocument{a}, tessarine::editor::stage_text::Draft{});
  document::retarget_views(world, a, b);
  EXPECT_EQ(world.get<ViewDocument>(view)->document, b);
  EXPECT_EQ(world.get<ViewDocument>(other)->document, b);
  EXPECT_EQ(world.get<ViewDocument>(draft)->document, a);
  // The two are the retargeted view and the one that showed b from the start; the draft is not
  // among them.
  EXPECT_EQ(document::views_of(world, b).size(), 2u);
  // Nothing shows a now: retargeting it changes nothing.
  document::retarget_views(world, a, b);
  EXPECT_EQ(world.get<ViewDocument>(draft)->document, a);
}

TEST_F(Documents, AViewOfAnotherDocumentAsksForItsActivation) {
  const ecs::Entity a = open("a");
  const ecs::Entity b = open("b");
  ASSERT_TRUE(document::DocumentWorld(world).activate_document(a));
  const ecs::Entity on_a = world.spawn(ViewDocument{a});
  const ecs::Entity on_b = world.spawn(ViewDocument{b});
  EXPECT_EQ(document::pending_activation(world, on_a), std::nullopt);
  // The function only reports what should be activated: a is still the active document, and the
  // view that shows b yields b.
  EXPECT_EQ(document::pending_activation(world, on_b), b);
  // With no view in question there is nothing to activate.
  EXPECT_EQ(document::pending_activation(world, std::nullopt), std::nullopt);
}

TEST_F(Documents, TheWelcomeScreenKeepsKeysFromTheEditor) {
  // The Chrome resource has not been inserted yet; its absence counts as no welcome screen.
  EXPECT_TRUE(tessarine::editor::editor_accepts_input(world));
  tessarine::layout::Chrome chrome;
  chrome.welcome = true;
  world.insert_resource(chrome);
  EXPECT_FALSE(tessarine::editor::editor_accepts_input(world));
  world.get_resource<tessarine::layout::Chrome>()->welcome = false;
  EXPECT_TRUE(tessarine::editor::editor_accepts_input(world));
}

}  // namespace

namespace {

// The document session plugin repairs the active document before every
// frame: closing the active document of an app leaves another active when
// the frame's updates run.
TEST(DocumentsInTheApp, ThePreUpdateRepairKeepsADocumentInFront) {
  ecs::App app;
  app.add_plugins(tessarine::state::DocumentSessionPlugin{});
  ecs::World& world = app.world();
  // A whole frame with the plugin but no documents, to show that the repair run by the app creates
  // nothing either.
  app.update();
  EXPECT_FALSE(session::active_document_entity(world)) << "nothing before the first activation";
  const ecs::Entity a = open_document(world, "a");
  const ecs::Entity b = open_document(world, "b");
  ASSERT_TRUE(document::DocumentWorld(world).activate_document(a));
  app.update();
  EXPECT_EQ(session::active_document_entity(world), a);
  // Seen from an update system: the repair ran before it.
  std::optional<ecs::Entity> seen;
  app.add_systems(ecs::Update, "test::seen", [&seen](ecs::World& w) {
    seen = session::active_document_entity(w);
    // Clears the observation when the active entity lacks its marker, so a value in seen means
    // that the entity lookup and the component agree.
    if (seen && !w.has<session::ActiveDocumentSession>(*seen)) seen.reset();
  });
  // Despawned between frames, so the active document is missing when the next update begins. The
  // repair must run before the Update schedule for the system above to see b.
  world.despawn(a);
  app.update();
  EXPECT_EQ(seen, b);
  world.despawn(b);
  app.update();
  ASSERT_TRUE(seen);
  // No documents were left after b, so the one seen here was created by the repair during that
  // frame.
  EXPECT_NE(*seen, b);
  EXPECT_TRUE(world.has<session::EditorDocument>(*seen)) << "a new empty document";
}

// When the same window shows another document, the preview's timeline and
// the stage start afresh; the application's playback flags stay. A switch
// to another window, or the first frame, resets nothing.
TEST(DocumentsInTheApp, AnotherDocumentInTheSameWindowResetsThePlaybackAndTheStage) {
  using tessarine::preview::Playback;
  using tessarine::stage::Stage;
  // One row per combination of changes made after the first frame; reset is what both the playback
  // and the stage are expected to do.
  struct Case {
    const char* name;
    bool other_document;
    bool other_window;
    bool reset;
  };
  const Case cases[] = {
      {"another document in the same window", true, false, true},
      {"another window", true, true, false},
      {"the same document", false, false, false},
  };
  for (const auto& c : cases) {
    // Each row gets its own app, so the window and document seen in one row cannot count as the
    // previous ones in the next.
    ecs::App app;
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    ecs::World& world = app.world();
    const ecs::Entity a = open_document(world, "a");
    const ecs::Entity b = open_document(world, "b");
    const ecs::Entity w1 = world.spawn(window::PrimaryWindow{});
    ASSERT_TRUE(document::DocumentWorld(world).activate_document(a));
    Playback playing = Playback::fresh();
    // Sets values that a reset would change, at_rest and background_time, next to two flags that
    // it must leave alone.
    playing.at_rest = false;
    playing.background_time = 3;
    playing.reduce_motion = true;
    playing.project_background = true;
    world.insert_resource(playing);
    Stage zoomed;
    zoomed.zoom = 2;
    zoomed.marquee = tessarine::stage::Marquee{};
    world.insert_resource(zoomed);
    // The first frame has no earlier window or document to compare with, so it must leave the
    // values alone. It gives the second frame something to compare against.
    app.update();
    EXPECT_FALSE(world.get_resource<Playback>()->at_rest) << c.name << ": the first frame resets nothing";
    EXPECT_TRUE(world.get_resource<Stage>()->zoomed()) << c.name;

    if (c.other_window) {
      // Replacing the entity makes the primary window a different one. In that row the document
      // changes too, which shows that a new window suppresses the reset.
      world.despawn(w1);
      (void)world.spawn(window::PrimaryWindow{});
    }
    if (c.other_document) {
      ASSERT_TRUE(document::DocumentWorld(world).activate_document(b));
    }
    app.update();
    const auto& playback = *world.get_resource<Playback>();
    const auto& stage = *world.get_resource<Stage>();
    // In the first row this expects true, with a background time of 0, no zoom and no marquee; in
    // the others the values set above survive: false, 3, zoomed and with a marquee.
    EXPECT_EQ(playback.at_rest, c.reset) << c.name;
    EXPECT_EQ(playback.background_time, c.reset ? 0.0F : 3.0F) << c.name;
    // Checked in every row, including the one that resets, so a reset may not simply replace the
    // whole resource with a fresh one.
    EXPECT_TRUE(playback.reduce_motion) << c.name << ": the application's flags are carried";
    EXPECT_TRUE(playback.project_background) << c.name;
    EXPECT_EQ(stage.zoomed(), !c.reset) << c.name;
    EXPECT_EQ(stage.marquee.has_value(), !c.reset) << c.name;
  }
}

}  // namespace
