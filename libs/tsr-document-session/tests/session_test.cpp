// Sessions: ids, queries past the last slide, names, presenter view and the
// active document of a world.
#include <gtest/gtest.h>

#include <vector>

#include "ecs/log.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/session.hpp"

namespace {

using namespace tsr_document_session;

SessionState session() { return SessionState::create(tsr_model::props::Props{}).value(); }

TEST(SessionId, FreshIdsIncreaseAndRunOutAsAnError) {
  const SessionId a = SessionId::fresh().value(), b = SessionId::fresh().value();
  EXPECT_LT(a, b);
  EXPECT_EQ(SessionId{7}.debug(), "SessionId(7)");
  detail::set_next_session_id(18446744073709551614ull);
  EXPECT_EQ(SessionId::fresh().value().value, 18446744073709551614ull) << "the last id is handed out";
  EXPECT_EQ(SessionId::fresh().error(), "document session IDs exhausted");
  EXPECT_EQ(SessionState::create(tsr_model::props::Props{}).error(), "document session IDs exhausted");
  detail::set_next_session_id(b.value + 1);
}

TEST(Session, QueriesPastTheLastSlideAnswerNothing) {
  SessionState s = session();
  const auto editor = tsr_blocks::Editor::create({});
  s.deck = tsr_model::deck::derive(editor.blocks());
  s.current = s.deck.slides.size();
  s.element = 1;
  EXPECT_EQ(s.current_slide(), nullptr);
  EXPECT_EQ(s.current_element(), nullptr);
  EXPECT_TRUE(s.slide_elements().empty());
  EXPECT_TRUE(s.selected().empty());
}

TEST(Session, NamesAndTitles) {
  SessionState s = session();
  EXPECT_EQ(s.name(), "Untitled");
  EXPECT_EQ(s.title(), "Untitled") << "no slides yet";
  s.path = "/decks/Quarterly Review.tessarine";
  EXPECT_EQ(s.name(), "Quarterly Review.tessarine");
  EXPECT_EQ(s.title(), "Quarterly Review");
  EXPECT_EQ(s.slide_tab, 1) << "a new session shows the layout tab";
  EXPECT_EQ(s.presenter, Presenter::Auto);
}

TEST(Session, StatusLineKeepsTheLatestSentence) {
  SessionState s = session();
  s.set_status("Saved deck.tessarine", false);
  s.set_status("Save failed: disk full", true);
  EXPECT_EQ(s.status, "Save failed: disk full");
  EXPECT_TRUE(s.status_error);
  EXPECT_TRUE(s.status_at.has_value());
}

// Last in this file: the ignore-displays flag is never cleared.
TEST(SessionZ, PresenterOnCountsDisplaysUntilTheyAreIgnored) {
  SessionState s = session();
  EXPECT_FALSE(s.presenter_on(1));
  EXPECT_TRUE(s.presenter_on(2));
  s.presenter = Presenter::On;
  EXPECT_TRUE(s.presenter_on(1));
  s.presenter = Presenter::Auto;
  ignore_displays();
  EXPECT_FALSE(s.presenter_on(1));
  EXPECT_FALSE(s.presenter_on(2));
}

TEST(ActiveDocument, MarkerFollowsActivation) {
  ecs::World world;
  using namespace tsr_document_session::document;
  EXPECT_FALSE(active_document_entity(world)) << "nothing before the first activation";
  EXPECT_EQ(editor_document(world), nullptr);
  const ecs::Entity a = world.spawn(EditorDocument{tsr_blocks::Editor::create({})});
  const ecs::Entity b = world.spawn(EditorDocument{tsr_blocks::Editor::create({})});
  ASSERT_TRUE(activate_document(world, a));
  ASSERT_TRUE(activate_document(world, a));
  EXPECT_TRUE(world.has<ActiveDocumentSession>(a));
  ASSERT_TRUE(activate_document(world, b));
  EXPECT_FALSE(world.has<ActiveDocumentSession>(a));
  EXPECT_TRUE(world.has<ActiveDocumentSession>(b));
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_EQ(editor_document(world), world.get<EditorDocument>(b));

  // An entity without a document is refused and logged; nothing moves.
  std::vector<std::string> logged;
  auto old = ecs::log::set_sink([&](const ecs::log::Record& r) { logged.emplace_back(r.message); });
  const ecs::Entity bare = world.spawn();
  EXPECT_FALSE(activate_document(world, bare));
  ecs::log::set_sink(old);
  EXPECT_EQ(logged, std::vector<std::string>{"document session must contain a document"});
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_TRUE(world.has<ActiveDocumentSession>(b));

  // The resource outlives its document; the accessors then answer none.
  world.despawn(b);
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_EQ(editor_document(world), nullptr);
  EXPECT_EQ(editor_document_mut(world), nullptr);
}

}  // namespace
