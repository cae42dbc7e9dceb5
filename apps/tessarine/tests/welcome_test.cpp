// The welcome screen without a window system: the start-up rule, the logo's
// angles and picture, the recent cards, `show` over several windows, and
// the cover cache's names, folder, permissions and time stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/welcome.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/material.hpp"
#include "ui/node.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/open.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
namespace session = tsr_document_session::document;
namespace thumbnails = welcome::thumbnails;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

// Checks the start-up rule as a pure function: a new or start document always suppresses the
// screen in these rows, and an automated run also needs the explicit request.
TEST(WelcomeStart, ShownWithoutNewOrAStartDocumentAndInAutomatedRunsOnlyOnRequest) {
  struct Case {
    bool automated, welcome, fresh, document, shown;
  };
  // The columns are automated, welcome, fresh, document and the expected result. In {true, true,
  // false, true, false}, for example, the request is present but the start document still wins.
  const Case cases[] = {
      {false, false, false, false, true},  {false, false, true, false, false}, {false, false, false, true, false},
      {false, true, false, false, true},   {true, false, false, false, false}, {true, true, false, false, true},
      {true, true, false, true, false},    {true, true, true, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(welcome::shown_at_start(c.automated, c.welcome, c.fresh, c.document), c.shown)
        << "automated " << c.automated << " welcome " << c.welcome << " new " << c.fresh << " document "
        << c.document;
}

TEST(WelcomeLogo, AnglesFollowTimeAndPointerAndThePictureHasInkOnlyInside) {
  const auto centred = welcome::pointer_offset(std::array<float, 2>{640, 400}, {1280, 800});
  // With no pointer offset and no elapsed time, the second angle still rests at 0.08, so the logo
  // is slightly turned from the start.
  const auto at_zero = welcome::logo_angles(0.0, centred);
  EXPECT_FLOAT_EQ(at_zero[0], 0.0F);
  EXPECT_FLOAT_EQ(at_zero[1], 0.08F);
  EXPECT_EQ(at_zero[2], 0.0F);
  EXPECT_EQ(at_zero[3], 0.0F);
  // The corner: half the window off centre, scaled; outside the window none.
  const auto corner = welcome::pointer_offset(std::array<float, 2>{1280, 0}, {1280, 800});
  // The corner is (0.5, -0.5) of the window away from the centre. The x part is scaled by 0.92 to
  // 0.46 and the y part by 0.65 to -0.325.
  EXPECT_FLOAT_EQ(corner[0], 0.46F);
  EXPECT_FLOAT_EQ(corner[1], -0.325F);
  // An x of 1400 lies beyond the 1280 wide window. The offset drops to zero, the same as with no
  // pointer, rather than being clamped to the edge.
  EXPECT_EQ(welcome::pointer_offset(std::array<float, 2>{1400, 10}, {1280, 800}), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(welcome::pointer_offset(std::nullopt, {1280, 800}), (std::array<float, 2>{0, 0}));

  const auto picture = welcome::logo_picture();
  ASSERT_GT(picture.width, 0u);
  // Pixels are four bytes each, row after row without padding, with alpha as the fourth byte.
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return picture.bytes[(y * picture.width + x) * 4 + 3]; };
  const std::uint32_t w = picture.width, h = picture.height;
  for (const auto& [x, y] : {std::pair{0u, 0u}, {w - 1, 0u}, {0u, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(w / 5, h / 2), 255) << "the slab beside the letter";
  EXPECT_EQ(alpha(w / 2, h / 2), 0) << "the letter's stem is cut out";
  const auto png = welcome::logo_png();
  ASSERT_GT(png.size(), 8u);
  // The second byte of the PNG signature is the letter P.
  EXPECT_EQ(png[1], 'P');
  EXPECT_NE(std::string(welcome::logo_shader()).find("@group(1) @binding(2)"), std::string::npos);
}

// A world holding the recent list and the recents row.
struct RecentsWorld {
  ecs::App app;
  ecs::Entity row{};
  // The message queue and the file list go in before the first update, since the refresh system
  // runs in it. When the constructor returns, the row is already filled.
  explicit RecentsWorld(std::vector<fs::path> recent) {
    tsr_app_commands::command::add_messages(app);
    document::Files files;
    files.recent = std::move(recent);
    app.insert_resource(std::move(files));
    app.add_systems(ecs::Update, ecs::system("tessarine::welcome::refresh_recents", &welcome::refresh_recents));
    row = app.world().spawn(welcome::Recents{});
    app.update();
  }
  std::vector<ecs::Entity> children() {
    // A row without children may have no Children component at all, which counts as an empty list.
    const auto* c = app.world().get<ecs::Children>(row);
    return c ? c->entities : std::vector<ecs::Entity>{};
  }
  std::vector<std::string> tooltips() {
    std::vector<std::string> out;
    // Children without a tooltip are skipped, so the result can be shorter than children().
    for (const ecs::Entity e : children())
      if (const auto* t = app.world().get<tsr_design::tooltip::Tooltip>(e)) out.push_back(t->label);
    return out;
  }
};

TEST(WelcomeRecents, CardsCarryLabelsCommandsAndCoversAndRebuildOnlyOnChange) {
  RecentsWorld w({"/a/Talk.tessarine", "/b/Talk.tessarine", "/c/notes.md"});
  // Two files share the name Talk, so their labels carry the folder to tell them apart. The name
  // notes is unique here and keeps its plain file name.
  EXPECT_EQ(w.tooltips(), (std::vector<std::string>{"Talk \u2014 /a", "Talk \u2014 /b", "notes.md"}));
  const auto cards = w.children();
  ASSERT_EQ(cards.size(), 3u);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto* button = w.app.world().get<tsr_design::form::controls::buttons::FormButton>(cards[i]);
    ASSERT_NE(button, nullptr);
    // Each card opens by its index in the recent list, so the order of the cards must match the
    // order of the list.
    EXPECT_EQ(button->action, tsr_design::action::Action::from(Command::OpenRecent(i))) << i;
  }
  const auto* covers = w.app.world().storage_if<thumbnails::Cover>();
  ASSERT_NE(covers, nullptr);
  ASSERT_EQ(covers->values.size(), 3u);
  // The covers are read in storage order, and the first belongs to the first recent path.
  EXPECT_EQ(covers->values.front().path, fs::path("/a/Talk.tessarine"));

  // The same list again rebuilds nothing; a change does.
  w.app.update();
  // Entity ids are compared, not just labels: rebuilt cards would be new entities even if they
  // looked the same.
  EXPECT_EQ(w.children(), cards);
  // Dropping the last path goes through the mutable resource access; the next update must then
  // leave two cards.
  w.app.world().resource_mut<document::Files>()->get().recent.pop_back();
  w.app.update();
  EXPECT_EQ(w.tooltips().size(), 2u);

  RecentsWorld empty({});
  // An empty list still gives the row one child, a text instead of a card.
  ASSERT_EQ(empty.children().size(), 1u);
  const auto* text = empty.app.world().get<ui::Text>(empty.children().front());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "No recent documents.");
}

// Two document windows, the second in front, with `requests` running.
struct Rig {
  ecs::App app;
  ecs::Entity one{}, two{};
  // The first document is activated before its window is spawned, and one frame runs before the
  // second window opens. That second window ends up in front, which the tests below start from.
  Rig() {
    app.add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.add_message<window::WindowRequest>();
    app.insert_resource(layout::Chrome{});
    app.add_plugins(windows::WindowsPlugin{});
    app.add_systems(ecs::Update, ecs::system("tessarine::welcome::requests", &welcome::requests));
    const ecs::Entity d1 = world().spawn(session::EditorDocument{tsr_blocks::Editor::demo(1)}, studio());
    (void)session::activate_document(world(), d1);
    one = world().spawn(window::Window{}, window::PrimaryWindow{});
    app.update();
    two = windows::open_document_window(world(), session::EditorDocument{tsr_blocks::Editor::demo(1)}, studio());
    settle();
  }
  // Every document entity here is paired with its own Studio, built from empty properties.
  static state::Studio studio() { return std::move(*state::Studio::create(tsr_model::props::Props{})); }
  ecs::World& world() { return app.world(); }
  // Opening and focusing a window can take more than one frame, as messages written in one are
  // acted on later. Eight updates let that finish before a test looks at the result.
  void settle() {
    for (int i = 0; i < 8; ++i) app.update();
  }
  // The front window is the one currently marked as primary, so this changes whenever another
  // window is focused.
  std::optional<ecs::Entity> front() { return windows::primary_window(world()); }
};

TEST(WelcomeShow, OneShowPerFrameFocusesTheWindowOnTheWelcomeElseOpensOne) {
  Rig rig;
  ASSERT_EQ(rig.front(), rig.two);
  ASSERT_EQ(windows::document_windows(rig.world()).size(), 2u);
  // No window shows it: two requests in one frame open one window on it.
  rig.world().write_message(Command(Kind::BrowseDocuments));
  // Both messages are written before the next update, so the system meets them in the same frame
  // and must treat them as one request.
  rig.world().write_message(Command(Kind::BrowseDocuments));
  rig.settle();
  const auto all = windows::document_windows(rig.world());
  // Two windows existed, so two requests handled one by one could have left four; three shows that
  // they were merged.
  ASSERT_EQ(all.size(), 3u);
  ASSERT_TRUE(rig.front());
  EXPECT_NE(*rig.front(), rig.one);
  EXPECT_NE(*rig.front(), rig.two);
  EXPECT_TRUE(rig.world().get_resource<layout::Chrome>()->welcome) << "the new window's chrome came back in front";

  // Back to the first window: the third, still on the welcome, is focused.
  const ecs::Entity third = *rig.front();
  windows::focus(rig.world(), rig.one);
  rig.settle();
  ASSERT_EQ(rig.front(), rig.one);
  // The Chrome resource follows the front window. The first window never showed the welcome, so
  // the flag reads false here although the third window is still on it.
  EXPECT_FALSE(rig.world().get_resource<layout::Chrome>()->welcome);
  rig.world().write_message(Command(Kind::BrowseDocuments));
  rig.settle();
  // The request brings back the window already showing the welcome, and the unchanged count below
  // proves that no further one was opened.
  EXPECT_EQ(rig.front(), third);
  EXPECT_EQ(windows::document_windows(rig.world()).size(), 3u);
}

TEST(WelcomeShow, ASignedInUserHasTheCloudListRefreshed) {
  for (const bool signed_in : {false, true}) {
    Rig rig;
    agent::session::State agent;
    if (signed_in) {
      tsr_cloud_client::cloud::Account account;
      // The test fills in an identity only; having an account in the agent state is what counts as
      // signed in.
      account.account =
          tsr_cloud_client::cloud::AccountIdentity{*common::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Ann"};
      agent.account = std::move(account);
    }
    rig.world().insert_resource(std::move(agent));
    ecs::MessageCursor<Command> cursor;
    // Moves the cursor past the messages already queued, such as those from building the rig, so
    // that the second read counts just what show writes.
    cursor.read(*rig.world().messages<Command>(), [](const Command&) {});
    // Called directly, with no update between the call and the read, so the new messages are still
    // in the queue.
    welcome::show(rig.world());
    std::size_t refreshes = 0;
    cursor.read(*rig.world().messages<Command>(),
                [&](const Command& c) { refreshes += c.kind() == Kind::RefreshShared ? 1 : 0; });
    EXPECT_EQ(refreshes, signed_in ? 1u : 0u) << signed_in;
  }
}

// One window with its shell, and the layer's systems that need no device.
struct LayerWorld {
  ecs::App app;
  ecs::Entity shell{}, window{}, document{};
  // The welcome flag is set before the first update, so the layer already exists when a test
  // receives the world. Shell, window and document must be in place by then too.
  LayerWorld() {
    tsr_app_commands::command::add_messages(app);
    app.add_message<ecs::RequestRedraw>();
    layout::Chrome chrome;
    chrome.welcome = true;
    app.insert_resource(std::move(chrome));
    app.insert_resource(ecs::Time{});
    // The order matters: the first system spawns the layer, and the other two can then fill in its
    // notice and logo in the same frame.
    app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::welcome::show_or_hide", &welcome::show_or_hide),
                                            ecs::system("tessarine::welcome::notice", &welcome::notice),
                                            ecs::system("tessarine::welcome::animate", &welcome::animate)));
    shell = app.world().spawn(ui::Node{}, layout::ShellRoot{});
    window::Window w;
    // The logo asks for redraws while the window has focus, which one of the tests below relies
    // on.
    w.focused = true;
    w.resolution.set_physical(1280, 800);
    // The pointer sits at the exact centre of 1280 by 800, so it adds nothing to the logo's
    // angles.
    w.cursor_position = std::pair{640.0F, 400.0F};
    window = app.world().spawn(std::move(w), window::PrimaryWindow{});
    document = app.world().spawn(session::EditorDocument{tsr_blocks::Editor::demo(1)},
                                 std::move(*state::Studio::create(tsr_model::props::Props{})));
    (void)session::activate_document(app.world(), document);
    app.update();
  }
  ecs::World& world() { return app.world(); }
  template <class C>
  std::vector<ecs::Entity> all() {
    // The storage can be absent when no entity has carried the component, which is reported as an
    // empty list.
    const auto* s = world().storage_if<C>();
    return s ? s->entities : std::vector<ecs::Entity>{};
  }
  ui::Display shell_display() { return world().get<ui::Node>(shell)->display; }
  // Counts the redraw requests still held in the queue, which may include some from an earlier
  // frame.
  std::size_t redraws() {
    std::size_t n = 0;
    if (auto* queue = world().messages<ecs::RequestRedraw>()) n = queue->size();
    return n;
  }
};

TEST(WelcomeLayer, TheFlagSpawnsTheLayerOverAHiddenShellAndClearingItRestoresTheShell) {
  LayerWorld w;
  ASSERT_EQ(w.all<welcome::Welcome>().size(), 1u);
  EXPECT_EQ(w.shell_display(), ui::Display::None);
  EXPECT_EQ(w.all<welcome::Recents>().size(), 1u);
  ASSERT_EQ(w.all<welcome::CloudSection>().size(), 1u);
  // The world has no cloud catalogue at this point; the section exists all the same but takes no
  // space.
  EXPECT_EQ(w.world().get<ui::Node>(w.all<welcome::CloudSection>().front())->display, ui::Display::None);
  // Another frame spawns no second layer.
  w.app.update();
  EXPECT_EQ(w.all<welcome::Welcome>().size(), 1u);

  // The systems react to the flag on the next update. The layer is despawned and the shell's
  // display goes from None back to Flex.
  w.world().resource_mut<layout::Chrome>()->get().welcome = false;
  w.app.update();
  EXPECT_TRUE(w.all<welcome::Welcome>().empty());
  EXPECT_TRUE(w.all<welcome::Recents>().empty()) << "the layer went with its children";
  EXPECT_EQ(w.shell_display(), ui::Display::Flex);

  // Without a primary window the flag is cleared.
  w.world().resource_mut<layout::Chrome>()->get().welcome = true;
  // The window is removed before the update, so the request meets a world with nowhere to show the
  // layer. The flag is reset instead of staying set until a window appears.
  w.world().despawn(w.window);
  w.app.update();
  EXPECT_FALSE(w.world().get_resource<layout::Chrome>()->welcome);
  EXPECT_TRUE(w.all<welcome::Welcome>().empty());
}

TEST(WelcomeLayer, TheNoticeShowsOnlyErrorStatusesInTheErrorToken) {
  LayerWorld w;
  // The notice is a lasting entity whose text, display and colour change in place, so it can be
  // looked up once.
  const ecs::Entity notice = w.all<welcome::Notice>().front();
  const auto status = [&](std::string text, bool error) {
    // The status belongs to the active document's Studio; one frame then carries it over to the
    // notice.
    w.world().get_mut<state::Studio>(w.document)->get()->set_status(std::move(text), error);
    w.app.update();
  };
  // An ordinary status leaves the notice empty and hidden, so it takes no room in the layout.
  status("Opened /tmp/a.tessarine", false);
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "");
  EXPECT_EQ(w.world().get<ui::Node>(notice)->display, ui::Display::None);
  status("Open failed: /tmp/b.tessarine: No such file or directory", true);
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "Open failed: /tmp/b.tessarine: No such file or directory");
  EXPECT_EQ(w.world().get<ui::Node>(notice)->display, ui::Display::Flex);
  EXPECT_EQ(w.world().get<tsr_design::tokens::Fg>(notice)->tok, tsr_design::tokens::Tok(34));
  // A later ordinary status must clear the error text and also bring the colour back from token 34
  // to token 15.
  status("Saved", false);
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "");
  EXPECT_EQ(w.world().get<tsr_design::tokens::Fg>(notice)->tok, tsr_design::tokens::Tok(15));
}

// The cloud block follows the catalogue: hidden while signed out, a message
// while loading, failed (with Retry) or empty, a grid of documents once
// listed; an unchanged catalogue rebuilds nothing.
TEST(WelcomeCloud, TheCatalogueStatesFillTheCloudBlock) {
  namespace so = tsr_sync_ui::open;
  LayerWorld w;
  w.world().insert_resource(so::Catalog{});
  // The system joins after the layer's first frame. Running it after show_or_hide means the
  // section and its list have been spawned before it tries to fill them.
  w.app.add_systems(ecs::Update, ecs::system("tessarine::welcome::refresh_cloud", &welcome::refresh_cloud)
                                     .after("tessarine::welcome::show_or_hide"));
  w.app.update();
  const ecs::Entity section = w.all<welcome::CloudSection>().front();
  const ecs::Entity list = w.all<welcome::CloudDocuments>().front();
  const auto display = [&] { return w.world().get<ui::Node>(section)->display; };
  // Copies the children out of the world's span, so that the list stays usable after later updates
  // change the tree.
  const auto kids = [&](ecs::Entity e) {
    const auto span = w.world().children(e);
    return std::vector<ecs::Entity>(span.begin(), span.end());
  };
  // State and documents are replaced together before a single update, so the block is rebuilt from
  // a consistent pair.
  const auto set = [&](so::CatalogState state, std::vector<std::pair<common::Uuid, std::string>> documents) {
    auto catalog = w.world().resource_mut<so::Catalog>();
    catalog->get().state = state;
    catalog->get().documents = std::move(documents);
    w.app.update();
  };
  // The message row: its text and the commands of its buttons.
  const auto message = [&]() -> std::pair<std::string, std::vector<tsr_design::action::Action>> {
    const auto rows = kids(list);
    // Anything but a single row is returned as text such as "rows 2", which makes the comparison
    // fail and print the count.
    if (rows.size() != 1) return {"rows " + std::to_string(rows.size()), {}};
    std::pair<std::string, std::vector<tsr_design::action::Action>> out;
    for (const ecs::Entity e : kids(rows.front())) {
      // A row holds its text and buttons side by side; the commands are gathered in the order of
      // the children.
      if (const auto* t = w.world().get<ui::Text>(e)) out.first = t->text;
      if (const auto* b = w.world().get<tsr_design::form::controls::buttons::FormButton>(e))
        out.second.push_back(b->action);
    }
    return out;
  };
  EXPECT_EQ(display(), ui::Display::None);
  EXPECT_TRUE(kids(list).empty());

  // All three states are tried with an empty document list. Ready is therefore the case that must
  // show a message in place of an empty grid.
  const struct {
    so::CatalogState state;
    std::string text;
    bool retry;
  } messages[] = {
      {so::CatalogState::Loading, "Loading cloud documents\u2026", false},
      {so::CatalogState::Failed, "Could not load cloud documents.", true},
      {so::CatalogState::Ready, "No cloud documents yet.", false},
  };
  for (const auto& m : messages) {
    set(m.state, {});
    EXPECT_EQ(display(), ui::Display::Flex) << m.text;
    const auto [text, actions] = message();
    // The list is reused from state to state, so this also proves that the former message was
    // removed.
    EXPECT_EQ(text, m.text);
    if (m.retry)
      EXPECT_EQ(actions, std::vector{tsr_design::action::Action::from(Command(Kind::RefreshShared))});
    else
      EXPECT_TRUE(actions.empty()) << m.text;
  }

  const common::Uuid a = *common::Uuid::parse("11111111-1111-4111-8111-111111111111");
  const common::Uuid b = *common::Uuid::parse("22222222-2222-4222-8222-222222222222");
  set(so::CatalogState::Ready, {{a, "Roadmap"}, {b, "Launch"}});
  // The grid replaces the message row as the list's one child.
  ASSERT_EQ(kids(list).size(), 1u);
  const ecs::Entity grid = kids(list).front();
  EXPECT_EQ(w.world().get<ui::Node>(grid)->display, ui::Display::Grid);
  // The grid has four columns even though two documents fill only half of the first row.
  EXPECT_EQ(w.world().get<ui::Node>(grid)->grid_template_columns.size(), 4u);
  const auto buttons = kids(grid);
  ASSERT_EQ(buttons.size(), 2u);
  const auto* first = w.world().get<tsr_design::form::controls::buttons::FormButton>(buttons[0]);
  ASSERT_NE(first, nullptr);
  // A cloud card opens by document id, unlike a recent card, which opens by its position.
  EXPECT_EQ(first->action, tsr_design::action::Action::from(Command::OpenShared(a)));
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(buttons[1])->label, "Launch");
  EXPECT_EQ(w.world().get<ui::Node>(buttons[1])->height, ui::Val::px(52));
  // An untouched catalogue rebuilds nothing.
  w.app.update();
  // The same grid entity must still be there; a rebuild would have put a new one in its place.
  EXPECT_EQ(kids(list), std::vector<ecs::Entity>{grid});
  // The state dump's line counts the listed documents, here two. A missing line becomes empty
  // text, so the check fails with a message.
  const std::string line = welcome::describe(w.world()).value_or("");
  EXPECT_NE(line.find(" \u00b7 cloud 2 \u00b7 "), std::string::npos) << line;

  set(so::CatalogState::SignedOut, {});
  // Signing out hides the section and also empties the list, so no documents from the earlier
  // account stay in the tree.
  EXPECT_EQ(display(), ui::Display::None);
  EXPECT_TRUE(kids(list).empty());
}

// While a shared document is prepared for this window's session the notice
// says so; an error status still wins.
TEST(WelcomeLayer, TheNoticeShowsTheCloudDocumentBeingOpenedForThisSession) {
  LayerWorld w;
  const ecs::Entity notice = w.all<welcome::Notice>().front();
  // The opening is matched to the window through the session id of its Studio, so the real id is
  // needed here.
  const auto session = (*w.world().get<state::Studio>(w.document))->id;
  sync::open::Pending pending;
  // Nothing is sent on this channel. The sender is kept to the end of the test, so the opening
  // stays pending throughout.
  auto [tx, rx] = net::channel<tsr_sync_ui::open::Outcome<platform::Picked>>(1);
  pending.opening_now = sync::open::Opening{w.document, session, std::move(rx), {}};
  w.world().insert_resource(std::move(pending));
  w.app.update();
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "Opening cloud document\u2026");
  // Progress uses the ordinary token 15, not the error token 34.
  EXPECT_EQ(w.world().get<tsr_design::tokens::Fg>(notice)->tok, tsr_design::tokens::Tok(15));
  // The opening is still pending here, so the notice has two candidates and must prefer the error.
  w.world().get_mut<state::Studio>(w.document)->get()->set_status("Opening the shared document timed out. Try opening it again.", true);
  w.app.update();
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "Opening the shared document timed out. Try opening it again.");
  // Clears the error first; otherwise it would still fill the notice and hide the result of the
  // session check.
  w.world().get_mut<state::Studio>(w.document)->get()->set_status("", false);
  // Another session's open is not this window's.
  w.world().resource_mut<sync::open::Pending>()->get().opening_now->session =
      tsr_document_session::SessionId{session.value + 1};
  w.app.update();
  EXPECT_EQ(w.world().get<ui::Text>(notice)->text, "");
  (void)tx;
}

TEST(WelcomeLayer, TheLogoTurnsWithThePointerAndStandsStillWithReducedMotion) {
  LayerWorld w;
  const ecs::Entity logo = w.all<welcome::Logo>().front();
  const auto angles = w.world().get<welcome::Logo>(logo)->angles;
  // The expected angles are computed from the same clock that the animation read, so the test
  // doesn't depend on how much time has passed.
  const double t = w.world().get_resource<ecs::Time>()->elapsed_secs();
  EXPECT_EQ(angles, welcome::logo_angles(t, {0, 0})) << "the pointer is centred; at " << t << " s";
  // Guards against a logo that was never animated, since a default component would hold four
  // zeros.
  EXPECT_NE(angles, (std::array<float, 4>{}));
  ASSERT_NE(w.world().get<ui::MaterialNode>(logo), nullptr);
  EXPECT_EQ(w.world().get<ui::MaterialNode>(logo)->material, "tessarine::welcome::Logo");
  // The angles reach the shader through the uniform, so updating the component alone would leave
  // the picture still.
  EXPECT_EQ(w.world().get<ui::MaterialNode>(logo)->uniform, angles) << "the material's uniform follows";
  EXPECT_GT(w.redraws(), 0u) << "a focused window keeps drawing";

  tsr_design::motion::Motion reduced;
  reduced.preference = tsr_design::motion::ReduceMotion::On;
  w.world().insert_resource(reduced);
  // Two frames run so that requests written before the preference changed can leave the queue.
  // What remains would come from the still screen itself.
  w.app.update();
  w.app.update();
  // Reduced motion sets all four angles to zero, including the 0.08 that the second one has at
  // time zero.
  EXPECT_EQ(w.world().get<welcome::Logo>(logo)->angles, (std::array<float, 4>{}));
  EXPECT_EQ(w.world().get<ui::MaterialNode>(logo)->uniform, (std::array<float, 4>{}));
  EXPECT_EQ(w.redraws(), 0u) << "an idle screen asks for no frames";
}

// Sets an environment variable for one scope.
struct Env {
  std::string name;
  std::optional<std::string> saved;
  // The old value is saved before anything is changed. A missing value means that the variable is
  // removed for the scope, not set to an empty string.
  Env(std::string n, std::optional<std::string> value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) saved = v;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  // Puts the old value back, or removes the variable if it wasn't set before, so later tests see
  // the environment unchanged.
  ~Env() {
    if (saved) ::setenv(name.c_str(), saved->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

TEST(WelcomeCovers, CacheFolderAndNames) {
  {
    Env xdg("XDG_CACHE_HOME", "/tmp/xdg"), home("HOME", "/home/u");
    EXPECT_EQ(thumbnails::cache_folder(), fs::path("/tmp/xdg/tessarine/Recent Thumbnails"));
  }
  {
    Env xdg("XDG_CACHE_HOME", "relative"), home("HOME", "/home/u");
    // A relative XDG_CACHE_HOME is ignored and the folder falls back to .cache under HOME.
    EXPECT_EQ(thumbnails::cache_folder(), fs::path("/home/u/.cache/tessarine/Recent Thumbnails"));
  }
  {
    Env xdg("XDG_CACHE_HOME", std::nullopt), home("HOME", std::nullopt);
    // With neither variable there is no base folder, so the result is empty rather than a guessed
    // path.
    EXPECT_EQ(thumbnails::cache_folder(), std::nullopt);
  }
  // SHA-256 of "abc".
  EXPECT_EQ(thumbnails::cache_name("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.jpg");
  // The name depends on the exact path text, so two paths that differ only in case get separate
  // covers.
  EXPECT_NE(thumbnails::cache_name("/d/Talk.tessarine"), thumbnails::cache_name("/d/talk.tessarine"));
}

TEST(WelcomeCovers, AMissingOrUnreadableDocumentGetsAnErrorAndNoCacheFile) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folders.
  const fs::path folder = fs::temp_directory_path() / ("welcome-covers-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The cache folder is named but not created, so its absence at the end proves that neither
  // failure wrote to it.
  const fs::path cache = folder / "cache";
  const auto missing = thumbnails::cached_cover(folder / "gone.tessarine", cache);
  ASSERT_FALSE(missing.picture);
  // The error is the system's own text for a missing file, which a caller can show as it is.
  EXPECT_EQ(missing.picture.error(), "No such file or directory");
  EXPECT_FALSE(missing.rendered);
  // A file of another kind: not JSON, so no picture.
  const fs::path other = folder / "notes.txt";
  std::ofstream(other) << "just words";
  const auto words = thumbnails::cached_cover(other, cache);
  // This file exists and can be read, so the failure comes from its content; a cover needs more
  // than a readable path.
  EXPECT_FALSE(words.picture);
  EXPECT_FALSE(fs::exists(cache)) << "nothing was cached";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessarine
