// The presence overlay: initials and activities, the fan, the glide, and
// in a headless room the avatars, the participants menu and the link text.
#include <gtest/gtest.h>

#include <chrono>

#include "sync_world.hpp"
#include "tessarine/sync/overlay.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

namespace overlay = tessarine::sync::overlay;
namespace local = tessarine::sync::local;
namespace popover = tsr_design::popover;
using Role = tsr_sync_protocol::Role;

// Four tests call the overlay's plain functions with fixed inputs. The room tests build an
// OverlayWorld, change it through scripted steps or messages, call step() so that the overlay's
// systems run, and then read the result back from entities and from the messages written. A check
// made before that step would still see the previous frame. The room tests share no state, as each
// makes its own world.
TEST(Overlay, InitialsAndActivities) {
  // At most two words count, so "Sam Lee Park" drops its third. The sharp s upper-cases to two
  // letters, so a single word can yield "SS". Leading and doubled spaces make no empty words, and
  // a blank name gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"Sam Lee Park", "SL"}, {"\u00dfen", "SS"}, {"Ola", "O"}, {"", ""}, {"  ", ""}, {" ana  bo ", "AB"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(overlay::initials(name), want) << name;
  EXPECT_EQ(overlay::activity(Role::Owner), "editing");
  EXPECT_EQ(overlay::activity(Role::Editor), "editing");
  EXPECT_EQ(overlay::activity(Role::Commenter), "reviewing");
  EXPECT_EQ(overlay::activity(Role::Viewer), "viewing");
}

TEST(Overlay, TooltipsFillAndPointerLabel) {
  EXPECT_EQ(overlay::avatar_tooltip({3, "ana", "editing", false, 0}), "ana \u00b7 slide 3 \u00b7 editing");
  // Without a slide the separator goes too, so the text never shows an empty middle part.
  EXPECT_EQ(overlay::avatar_tooltip({std::nullopt, "bo", "editing", false, 1}), "bo \u00b7 editing");
  const ui::Color c = overlay::peer_colour(2);
  EXPECT_EQ(c, tsr_design::tokens::tok(tsr_design::tokens::Tok::participant(2), false));
  const ui::Color top = overlay::fill_top(c);
  // Each colour channel is mixed with 22% white: 0.5 becomes 0.39 + 0.22 = 0.61, and 1.0 stays
  // 1.0, so the result cannot leave the range.
  EXPECT_FLOAT_EQ(top.r, c.r * 0.78f + 0.22f);
  EXPECT_FLOAT_EQ(top.b, c.b * 0.78f + 0.22f);
  EXPECT_EQ(top.a, 1.0f);
  EXPECT_EQ(overlay::pointer_text(std::string(30, 'x')), "\u25e4 " + std::string(24, 'x'));
  // Each of these letters takes two bytes in UTF-8; a name under the limit must come through with
  // both intact.
  EXPECT_EQ(overlay::pointer_text("\u00e9\u00e9"), "\u25e4 \u00e9\u00e9");
}

TEST(Overlay, FanTargets) {
  // One avatar stays put; four at rest keep the spawn offsets.
  EXPECT_EQ(overlay::fan_targets(1, true, 0.0f), std::vector<float>{0.0f});
  const auto rest = overlay::fan_targets(4, false, std::nullopt);
  // The offsets are 14.85, 27.45, 40.05 and 52.65. They span 37.8 px, and 14.85 px on either side
  // centres them in the 67.5 px that the open fan covers.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(rest[i], 3 * 4.95 + i * 12.6, 1e-4);
  // Four with the pointer at the left edge: 67.5 px, the first gap widest.
  const auto left = overlay::fan_targets(4, true, 0.0f);
  EXPECT_EQ(left[0], 0.0f);
  // 67.5 is three gaps of 22.5 on average. The pointer changes how the gaps share that length, not
  // the length itself.
  EXPECT_NEAR(left[3], 67.5, 1e-4);
  EXPECT_GT(left[1] - left[0], left[2] - left[1]);
  EXPECT_GT(left[2] - left[1], left[3] - left[2]);
  // Unknown position: centred, so the spread is symmetric.
  const auto centre = overlay::fan_targets(3, true, std::nullopt);
  EXPECT_NEAR(centre[1] - centre[0], centre[2] - centre[1], 1e-4);
  // Two gaps of 22.5 px.
  EXPECT_NEAR(centre[2], 45.0, 1e-4);
}

TEST(Overlay, GlideEasesOutOverAFrameOfTime) {
  // A made-up instant instead of now() keeps the samples exact, however slowly the test runs.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  const overlay::RemotePointer glide{{0, 0}, {100, 0}, t0};
  const auto mid = glide.shown(t0 + std::chrono::milliseconds(75), false);
  // 87.5 is 100 × (1 − 0.5³), the halfway value of a cubic ease-out, which fits a 150 ms glide
  // sampled at 75 ms. Linear motion would give 50.
  EXPECT_NEAR(mid[0], 87.5, 1e-3);
  // With true there is no easing: the target is returned even at the starting instant.
  EXPECT_EQ(glide.shown(t0, true)[0], 100.0f);
  // Long after the end the position rests exactly on the target and does not run past it.
  EXPECT_EQ(glide.shown(t0 + std::chrono::seconds(1), false)[0], 100.0f);
}

// The room with the overlay and one avatar slot, as the toolbar builds it.
struct OverlayWorld : sync_test::SyncWorld {
  OverlayWorld() {
    // menus() dereferences the store of this message type, so it has to be registered before
    // anything is read.
    app.add_message<popover::OpenMenu>();
    app.add_plugins(overlay::OverlayPlugin{});
    button = world().spawn(ui::Node{});
    world().insert(button, tsr_design::tooltip::Tooltip::new_("Collaborate on this document"));
    slot = world().spawn(ui::Node{});
    world().set_parent(slot, button);
    icon = world().spawn(ui::Node{});
    world().set_parent(icon, slot);
    // The slot names both entities the overlay changes around it: the button gets the new tooltip
    // and anchors the menu, and the icon is hidden while a stack is drawn.
    world().insert(slot, overlay::AvatarSlot{button, icon});
    link = world().spawn(ui::Node{});
    world().insert(link, ui::Text{});
    world().insert(link, overlay::LinkStatus{});
    // One frame runs here, so a test starts with the overlay's state for a document without a
    // room.
    step();
  }
  std::vector<std::string> tips() {
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const auto& [p, t] : world().query<const overlay::AvatarPosition, const tsr_design::tooltip::Tooltip>())
      got.emplace_back(p.index, t.label);
    // Query order need not be stack order, so the labels are sorted by their position index first.
    std::sort(got.begin(), got.end());
    std::vector<std::string> out;
    for (auto& g : got) out.push_back(g.second);
    return out;
  }
  // One entry per stack: an empty result means none is drawn, and comparing with a single-element
  // vector also proves there is no second one.
  std::vector<float> stack_widths() {
    std::vector<float> out;
    for (const auto& [s, n] : world().query<const overlay::AvatarStack, const ui::Node>()) out.push_back(n.width.value);
    return out;
  }
  // The cursor keeps its place between calls, so a menu is returned once and a later call yields
  // only newer ones.
  std::vector<popover::OpenMenu> menus() {
    std::vector<popover::OpenMenu> out;
    cursor.read(*world().messages<popover::OpenMenu>(), [&](const popover::OpenMenu& m) { out.push_back(m); });
    return out;
  }
  ecs::MessageCursor<popover::OpenMenu> cursor;
  ecs::Entity button, slot, icon, link;
};

TEST(OverlayRoom, PlaceholdersThenPeersThenOffline) {
  OverlayWorld w;
  // A document neither shared nor in a room: the icon, the tip, no link text.
  EXPECT_TRUE(w.stack_widths().empty());
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(w.button)->label, "Collaborate on this document");
  EXPECT_EQ(w.world().get<ui::Node>(w.link)->display, ui::Display::None);

  ASSERT_TRUE(w.run(local::steps::Serve{}));
  w.step();
  // Nobody has joined, yet the width is that of two circles, 22.5 + 30. These are placeholders,
  // which is why tips() is empty below.
  EXPECT_EQ(w.stack_widths(), std::vector<float>{52.5f});
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(w.button)->label, "Participants");
  EXPECT_EQ(w.world().get<ui::Node>(w.icon)->display, ui::Display::None);
  EXPECT_TRUE(w.tips().empty());
  EXPECT_EQ(w.world().get<ui::Text>(w.link)->text, "Live");
  EXPECT_EQ(w.world().get<ui::Node>(w.link)->display, ui::Display::Flex);

  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  ASSERT_TRUE(w.run(local::steps::Peer{"bo"}));
  ASSERT_TRUE(w.run(local::steps::PeerCursor{"ana", "Two columns", 4}));
  w.step();
  // Deck indexes start at 0 and the shown slide numbers at 1. The dereference relies on ana being
  // first among the peers and having reported a cursor.
  const std::size_t slide = w.studio()->deck.slide_by_key(*w.state().peers().front().slide)->index + 1;
  EXPECT_EQ(w.tips(), (std::vector<std::string>{"ana \u00b7 slide " + std::to_string(slide) + " \u00b7 editing",
                                                "bo \u00b7 editing"}));
  EXPECT_EQ(w.stack_widths(), std::vector<float>{52.5f});

  // An idle stack is not rebuilt.
  const auto stacks = [&] {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<overlay::AvatarStack>>()) out.push_back(e);
    return out;
  };
  // Entities are compared rather than widths, because a stack despawned and spawned again would
  // look the same but have other ids.
  const auto first = stacks();
  w.step();
  EXPECT_EQ(first, stacks());

  // The menu: chat and invites disabled, one row per peer.
  w.world().write_message(overlay::OpenParticipants{});
  // Two requests in one frame must still open a single menu.
  w.world().write_message(overlay::OpenParticipants{});
  w.step();
  const auto menus = w.menus();
  ASSERT_EQ(menus.size(), 1u);
  const auto& rows = menus.front().items;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].label, "Start Group Chat");
  EXPECT_TRUE(rows[0].disabled);
  EXPECT_TRUE(rows[1].is_separator());
  EXPECT_EQ(rows[2].label, "ana");
  EXPECT_EQ(rows[2].shortcut, "slide " + std::to_string(slide) + " \u00b7 editing");
  EXPECT_EQ(rows[3].label, "bo");
  EXPECT_EQ(rows[3].shortcut, "editing");
  EXPECT_TRUE(rows[4].is_separator());
  EXPECT_EQ(rows[5].label, "Manage Invites");
  EXPECT_TRUE(rows[5].disabled);
  EXPECT_EQ(menus.front().anchor, w.button);
  EXPECT_FALSE(menus.front().align_left);
  const auto& ana = rows[2].children;
  ASSERT_EQ(ana.size(), 2u);
  EXPECT_EQ(ana[0].label, "See ana\u2019s current slide");
  EXPECT_FALSE(ana[0].disabled);
  EXPECT_EQ(ana[1].label, "Message ana");
  EXPECT_TRUE(ana[1].disabled);
  // bo has sent no cursor, so there is no slide to go to.
  EXPECT_TRUE(rows[3].children[0].disabled);

  ASSERT_TRUE(w.run(local::steps::Offline{true}));
  w.step();
  EXPECT_EQ(w.world().get<ui::Text>(w.link)->text, "Offline");
}

TEST(OverlayRoom, TwoAvatarSlotsOpenNoMenuAndDrawNoStack) {
  OverlayWorld w;
  // A second collaborate button: which one the menu belongs to is unknown.
  const ecs::Entity other = w.world().spawn(ui::Node{});
  const ecs::Entity slot = w.world().spawn(ui::Node{});
  w.world().set_parent(slot, other);
  const ecs::Entity icon = w.world().spawn(ui::Node{});
  w.world().set_parent(icon, slot);
  w.world().insert(slot, overlay::AvatarSlot{other, icon});
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  w.step();
  EXPECT_TRUE(w.stack_widths().empty());
  w.world().write_message(overlay::OpenParticipants{});
  w.step();
  EXPECT_TRUE(w.menus().empty());
}

TEST(OverlayRoom, JumpingGoesToThePeersSlide) {
  OverlayWorld w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  ASSERT_TRUE(w.run(local::steps::PeerCursor{"ana", "Two columns", 4}));
  w.step();
  const std::size_t index = w.studio()->deck.slide_by_key(*w.state().peers().front().slide)->index;
  EXPECT_EQ(index, 3u);
  namespace cmd = tsr_app_commands::command;
  ecs::MessageCursor<cmd::Command> commands;
  // Commands written during the setup are read and dropped here, so gotos() reports only what the
  // jumps cause.
  commands.read(*w.world().messages<cmd::Command>(), [](const cmd::Command&) {});
  const auto gotos = [&] {
    std::vector<cmd::payload::GoTo> out;
    commands.read(*w.world().messages<cmd::Command>(), [&](const cmd::Command& c) {
      if (const auto* go = c.get<cmd::payload::GoTo>()) out.push_back(*go);
    });
    return out;
  };
  // Someone who left, another document and the peer herself: only she moves.
  w.world().write_message(overlay::JumpToSlide{w.studio()->id, "nobody"});
  w.world().write_message(overlay::JumpToSlide{tsr_document_session::SessionId{w.studio()->id.value + 1}, "ana"});
  w.world().write_message(overlay::JumpToSlide{w.studio()->id, "ana"});
  w.step();
  // Three requests leave one command, and it carries the deck's index 3, not the shown number 4.
  EXPECT_EQ(gotos(), (std::vector<cmd::payload::GoTo>{{3, std::nullopt}}));
}

// Room peers are no members: a plain name or an account id nobody holds
// reads "editing", with nobody to message or remove.
TEST(OverlayRoom, PeersWithoutAMemberRecordReadEditing) {
  OverlayWorld w;
  const std::string unknown = "aaaaaaaa-0000-4000-8000-00000000000a";
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  ASSERT_TRUE(w.run(local::steps::Peer{unknown}));
  w.step();
  // The account id joined second but is listed first, so the order is not that of arrival; it fits
  // sorting by name.
  EXPECT_EQ(w.tips(),
            (std::vector<std::string>{unknown + " \u00b7 editing", "ana \u00b7 editing"}));
  w.world().write_message(overlay::OpenParticipants{});
  w.step();
  const auto menus = w.menus();
  ASSERT_EQ(menus.size(), 1u);
  std::vector<std::string> names;
  for (const auto& row : menus.front().items) {
    // Only peer rows have a submenu, so this skips the chat row, the separators and the invites
    // row.
    if (row.children.empty()) continue;
    names.push_back(row.label);
    EXPECT_EQ(row.shortcut, "editing") << row.label;
    // Two entries, to see the slide and to message: an entry for removing the peer would make a
    // third.
    ASSERT_EQ(row.children.size(), 2u) << row.label;
    EXPECT_EQ(row.children[1].label, "Message " + row.label);
    EXPECT_TRUE(row.children[1].disabled);
  }
  EXPECT_EQ(names, (std::vector<std::string>{unknown, "ana"}));
}

}  // namespace
