// The share sheet's nodes in a headless world with the design system: which
// sections each viewer gets, the texts refreshed every frame, the request
// buttons disabled while a request runs, the typed address kept over a
// rebuild and cleared once invited, and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_sync_ui/share.hpp"
#include "tsr_sync_ui/share_ui.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/text.hpp"

namespace {

namespace share = tsr_sync_ui::share;
namespace sui = tsr_sync_ui::share::ui;
using share::Role;

// Parse returns an optional that is dereferenced at once, so these literals must stay well-formed
// UUIDs. kMe is the signed-in account that the tests open the sheet with, and kBo is another
// member.
const common::Uuid kMe = *common::Uuid::parse("aaaaaaaa-0000-4000-8000-00000000000a");
const common::Uuid kBo = *common::Uuid::parse("bbbbbbbb-0000-4000-8000-00000000000b");
// open() puts this id in both the sheet and the record. The two must match for the tree to follow
// the sheet, as the test with session 99 shows.
const share::SessionId kSession{41};

// Each test gets its own world. A test calls open(), changes the Sheet or ShareDocument resource
// directly, runs step(), and then queries the nodes; a change made without a later step() has not
// yet reached the tree.
class ShareSheetWorld : public ::testing::Test {
 protected:
  ShareSheetWorld() {
    // Inserted before the plugins are added, with a lookup that returns no family, so no system
    // font is reported to the design system.
    app.world().insert_resource(tsr_design::tokens::SystemUiLookup{
        [] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(tsr_design::TsrDesignPlugin{});
    app.add_plugins(share::ShareUiPlugin{});
    app.world().init_resource<ui::InputFocus>();
    step();
  }
  // Advances one frame by a fixed 16 ms instead of by the wall clock, so timing does not depend on
  // how fast the test runs.
  void step() {
    app.world().insert_resource(
        ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(16)));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  share::Sheet& sheet() { return world().resource_mut<share::Sheet>()->get(); }

  // Opens the sheet over a document of that kind and builds it.
  void open(std::string role, bool shared, bool saved, std::optional<common::Uuid> account) {
    // The roster is left untouched, so a test may fill it before calling this. A second call
    // replaces the account and the record but keeps every other field of the sheet.
    sheet().document = kSession;
    sheet().account = account;
    // The fourth value leaves the status empty, which the sheet reads as "Offline" until a test
    // sets one.
    world().resource_mut<share::ShareDocument>()->get().record = share::ShareRecord{
        std::move(role), "Quarterly review", kSession, std::nullopt, shared, saved};
    step();
  }

  // Collects the text of every node in the world whatever its display mode, so a node that is laid
  // out as hidden still counts.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& [e, t] : world().query<ecs::Entity, const ui::Text>()) out.push_back(t.text);
    return out;
  }
  bool shows(std::string_view text) {
    const auto all = texts();
    // Compares whole strings, not parts: "End collaboration for everyone" and the same words with
    // a question mark are two different texts.
    return std::ranges::find(all, text) != all.end();
  }
  std::vector<std::string> tooltips() {
    std::vector<std::string> out;
    for (const auto& [e, t] : world().query<ecs::Entity, const tsr_design::tooltip::Tooltip>())
      out.push_back(t.label);
    return out;
  }
  // Returns entities rather than their contents, so two results taken at different times can be
  // compared: equal lists mean the nodes were kept, while a rebuild yields new entities.
  template <class Marker>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<Marker>>()) out.push_back(e);
    return out;
  }
  std::string marked_text(ecs::Entity e) { return world().get<ui::Text>(e)->text; }
  // Looks the field up afresh on each call because a rebuild replaces its entity. A count other
  // than one records a failure without ending the test.
  ecs::Entity email() {
    const auto fields = marked<sui::Email>();
    EXPECT_EQ(fields.size(), 1u);
    return fields.empty() ? ecs::Entity{} : fields.front();
  }
  // Replaces the whole text of the field without any key events, so nothing that listens for keys
  // runs.
  void type(std::string text) {
    auto field = world().get_mut<ui::EditableText>(email());
    field->get().text = std::move(text);
  }
  // Sends the key as a message that the next frame reads, unlike the Enter test, which triggers
  // the event on the field itself.
  void escape() {
    world().write_message(window::KeyboardInput{window::KeyCode::Escape,
                                                window::Key::named("Escape"),
                                                window::ButtonState::Pressed,
                                                std::nullopt,
                                                false,
                                                {}});
    step();
  }
  // Makes the sheet believe a request is running. No frame is run here, so the caller decides
  // whether the tree learns of it first.
  void pend() {
    auto [tx, rx] = net::channel<tsr_sync_ui::open::Outcome<share::Reply>>(1);
    sheet().pending.push_back(share::Pending{std::move(rx), kMe, kSession, kMe, kMe});
    // Holding the sender keeps the channel open with no reply in it, so the request stays pending
    // until the test clears the list.
    senders.push_back(std::move(tx));
  }

  ecs::App app;
  std::vector<net::Sender<tsr_sync_ui::open::Outcome<share::Reply>>> senders;
};

TEST_F(ShareSheetWorld, AnUnsavedDocumentSignedOutOffersSavingAndSigningIn) {
  open("owner", false, false, std::nullopt);
  EXPECT_TRUE(shows("Share this deck"));
  EXPECT_TRUE(shows("Save this document\u2026"));
  EXPECT_TRUE(shows("Sign in to Vandrel Cloud\u2026"));
  EXPECT_FALSE(shows("Start collaboration"));
  EXPECT_TRUE(shows("Collaborate"));
  EXPECT_TRUE(shows("Quarterly review"));
  // Saved, still signed out: only signing in.
  open("owner", false, true, std::nullopt);
  EXPECT_FALSE(shows("Save this document\u2026"));
  EXPECT_TRUE(shows("Sign in to Vandrel Cloud\u2026"));
  EXPECT_FALSE(shows("Start collaboration"));
  // Saved and signed in: starting.
  open("owner", false, true, kMe);
  EXPECT_TRUE(shows("Start collaboration"));
  EXPECT_FALSE(shows("Sign in to Vandrel Cloud\u2026"));
  // Starting is the one action here that sends a request; a second marked button would mean
  // another section was built too.
  EXPECT_EQ(marked<sui::RequestButton>().size(), 1u);
}

TEST_F(ShareSheetWorld, ANonOwnerSeesTheRosterAndTheLinksOnly) {
  // The second name is only spaces, which must read as "Participant" rather than as an empty row.
  sheet().roster.members = {{kMe, "Me", Role::Editor}, {kBo, "  ", Role::Owner}};
  // An invitation is present on purpose: without it, the missing "Pending invitations" heading
  // would prove nothing about the viewer's role.
  sheet().roster.invites = {{"a@b.c", Role::Viewer, "2025-03-14T09:30:00Z"}};
  open("editor", true, true, kMe);
  EXPECT_TRUE(shows("People with access"));
  EXPECT_TRUE(shows("Deck links"));
  EXPECT_TRUE(shows("Copy editor link"));
  EXPECT_TRUE(shows("Copy app link"));
  EXPECT_TRUE(shows("Me (you)"));
  EXPECT_TRUE(shows("Participant"));
  EXPECT_FALSE(shows("Invite by email"));
  EXPECT_FALSE(shows("End collaboration\u2026"));
  EXPECT_FALSE(shows("Pending invitations"));
  EXPECT_TRUE(marked<sui::Email>().empty());
  // Every role as plain text.
  EXPECT_TRUE(shows("Editor"));
  EXPECT_TRUE(shows("Owner"));
  const auto tips = tooltips();
  // Role pickers are recognised by their tooltips, so a count of zero means that no member row got
  // one.
  EXPECT_EQ(std::ranges::count_if(
                tips, [](const std::string& t) { return t.starts_with("Change role for"); }),
            0);
}

TEST_F(ShareSheetWorld, TheOwnerManagesPeopleAndABlankNameReadsParticipant) {
  sheet().roster.members = {{kMe, "Me", Role::Owner}, {kBo, " \t", Role::Viewer}};
  // The first expiry becomes "Expires 2025-03-14 09:30 UTC". The second, "soon", is not a time and
  // gets no expiry line, which is why exactly one text starting with "Expires" is expected below.
  sheet().roster.invites = {{"a@b.c", Role::Viewer, "2025-03-14T09:30:00Z"},
                            {"d@e.f", Role::Editor, "soon"}};
  open("owner", true, true, kMe);
  EXPECT_TRUE(shows("Invite by email"));
  EXPECT_TRUE(shows("End collaboration\u2026"));
  EXPECT_TRUE(shows("Me (you)"));
  EXPECT_TRUE(shows("Participant"));
  EXPECT_TRUE(shows("Pending invitations"));
  EXPECT_TRUE(shows("Expires 2025-03-14 09:30 UTC"));
  EXPECT_EQ(
      std::ranges::count_if(texts(), [](const std::string& t) { return t.starts_with("Expires"); }),
      1);
  const auto tips = tooltips();
  EXPECT_NE(std::ranges::find(tips, "Change role for Participant"), tips.end());
  EXPECT_EQ(std::ranges::find(tips, "Change role for Me"), tips.end());  // never for the owner
  // The remove and revoke buttons carry their actions.
  std::vector<share::Action> sent;
  // Reads the actions off the buttons without clicking them. Buttons whose action is not a share
  // action yield null and are skipped.
  for (const auto& [e, b] :
       world().query<ecs::Entity, const tsr_design::form::controls::buttons::FormButton>())
    if (const auto* a = b.action.get<share::Action>()) sent.push_back(*a);
  // Bo can be removed, but the owner's own row must not offer removal.
  EXPECT_NE(std::ranges::find(sent, share::Action{share::actions::Remove{kBo}}), sent.end());
  EXPECT_EQ(std::ranges::find(sent, share::Action{share::actions::Remove{kMe}}), sent.end());
  EXPECT_NE(std::ranges::find(sent, share::Action{share::actions::Revoke{"d@e.f"}}), sent.end());
}

TEST_F(ShareSheetWorld, StatusNoticeAndRoleLabelAreRefreshedInPlace) {
  open("owner", true, true, kMe);
  const auto status = marked<sui::Status>();
  ASSERT_EQ(status.size(), 1u);
  step();
  EXPECT_EQ(marked_text(status[0]), "Offline \u00b7 owner");
  world().resource_mut<share::ShareDocument>()->get().record->status = "live";
  // Two frames are run before the new status is checked in the text.
  step();
  step();
  EXPECT_EQ(marked_text(status[0]), "Live \u00b7 owner");
  EXPECT_EQ(marked<sui::Status>(), status);  // refreshed, not rebuilt

  const auto notice = marked<sui::Notice>();
  ASSERT_EQ(notice.size(), 1u);
  // The notice node exists even with nothing to say and is only taken out of the layout; a
  // non-empty status switches it to Flex.
  EXPECT_EQ(world().get<ui::Node>(notice[0])->display, ui::Display::None);
  sheet().status = "Collaboration started.";
  step();
  EXPECT_EQ(marked_text(notice[0]), "Collaboration started.");
  EXPECT_EQ(world().get<ui::Node>(notice[0])->display, ui::Display::Flex);

  const auto role = marked<sui::InviteRole>();
  ASSERT_EQ(role.size(), 1u);
  EXPECT_EQ(marked_text(role[0]), "Editor");
  // Set on the sheet directly rather than through the menu, to show that the label follows the
  // state.
  sheet().invite_role = Role::Viewer;
  step();
  EXPECT_EQ(marked_text(role[0]), "Viewer");
}

TEST_F(ShareSheetWorld, SignedOutTheStatusIsTheWordAlone) {
  open("owner", true, true, std::nullopt);
  step();
  const auto status = marked<sui::Status>();
  ASSERT_EQ(status.size(), 1u);
  // The record still says "owner", but without an account the role is dropped, so the text is
  // "Offline" and not "Offline · owner".
  EXPECT_EQ(marked_text(status[0]), "Offline");
  EXPECT_TRUE(shows("Sign in to see members\u2026"));
  EXPECT_FALSE(shows("Invite by email"));
}

TEST_F(ShareSheetWorld, WhileARequestRunsRequestButtonsAreDisabledAndTheRosterIsLoading) {
  open("owner", true, true, kMe);
  pend();
  step();
  const auto buttons = marked<sui::RequestButton>();
  // Stops the test here if too few buttons were found, since the loop below would pass over an
  // empty list.
  ASSERT_GE(buttons.size(), 2u);  // invite and refresh
  for (const ecs::Entity b : buttons)
    EXPECT_TRUE(world().get<tsr_design::tokens::Disabled>(b)->value);
  const auto empty = marked<sui::EmptyRoster>();
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(marked_text(empty[0]), "Loading members\u2026");
  // Buttons made without `request_button` stay enabled.
  for (const auto& [e, b] :
       world().query<ecs::Entity, const tsr_design::form::controls::buttons::FormButton>())
    if (!world().get<sui::RequestButton>(e)) {
      // A button without the Disabled component counts as enabled, as does one whose value is
      // false.
      const auto* d = world().get<tsr_design::tokens::Disabled>(e);
      EXPECT_TRUE(!d || !d->value);
    }
  // Ends the request without a reply. The entities gathered earlier are used again below, so the
  // buttons and the roster text must be updated in place, not rebuilt.
  sheet().pending.clear();
  step();
  for (const ecs::Entity b : buttons)
    EXPECT_FALSE(world().get<tsr_design::tokens::Disabled>(b)->value);
  EXPECT_EQ(marked_text(empty[0]), "Refresh to load members.");
}

TEST_F(ShareSheetWorld, AHalfTypedAddressAndItsFocusSurviveARebuild) {
  open("owner", true, true, kMe);
  type("ada@exa");
  world().resource_mut<ui::InputFocus>()->get().set(email());
  step();
  // Taken after the frame, so it names the field as it stood just before the roster change.
  const ecs::Entity before = email();
  // A changed roster forces a rebuild, which replaces the email field; its text and the focus must
  // be moved to the new entity.
  sheet().roster.members.push_back({kBo, "Bo", Role::Editor});
  step();
  const ecs::Entity after = email();
  EXPECT_NE(before, after);
  EXPECT_TRUE(shows("Bo"));
  EXPECT_EQ(world().get<ui::EditableText>(after)->text, "ada@exa");
  EXPECT_EQ(world().get_resource<ui::InputFocus>()->get(), after);
  // The hint hides while the field holds text.
  step();
  for (const ecs::Entity hint : marked<sui::EmailHint>())
    EXPECT_EQ(world().get<ui::Node>(hint)->display, ui::Display::None);
  // Another account: nothing is carried over.
  sheet().account = kBo;
  step();
  // A draft belongs to the account that typed it, so changing from kMe to kBo starts with an empty
  // field.
  EXPECT_EQ(world().get<ui::EditableText>(email())->text, "");
}

TEST_F(ShareSheetWorld, AnAcceptedAddressClearsTheFieldOnlyWhenItStillHoldsIt) {
  open("owner", true, true, kMe);
  type("  a@b.c ");
  sheet().invited = "a@b.c";
  step();
  EXPECT_EQ(world().get<ui::EditableText>(email())->text, "");
  EXPECT_FALSE(sheet().invited.has_value());
  // Stands for an address typed while the earlier invitation was still running. It differs from
  // the accepted one and must be kept, yet the accepted address is consumed all the same.
  type("d@e.f");
  sheet().invited = "a@b.c";
  step();
  EXPECT_EQ(world().get<ui::EditableText>(email())->text, "d@e.f");
  EXPECT_FALSE(sheet().invited.has_value());
}

TEST_F(ShareSheetWorld, TheFirstEscapeHidesOnlyTheConfirmation) {
  open("owner", true, true, kMe);
  sheet().confirm_end = true;
  step();
  EXPECT_TRUE(shows("End collaboration for everyone?"));
  EXPECT_TRUE(shows("End collaboration for everyone"));
  // Only the confirmation goes: the document stays set, and the plain end button returns in its
  // place.
  escape();
  EXPECT_FALSE(sheet().confirm_end);
  EXPECT_TRUE(sheet().document.has_value());
  EXPECT_FALSE(shows("End collaboration for everyone?"));
  EXPECT_TRUE(shows("End collaboration\u2026"));
  // With no confirmation left, the same key closes the sheet, which clears the document, removes
  // the nodes and releases the popover held under "collaboration".
  escape();
  EXPECT_FALSE(sheet().document.has_value());
  EXPECT_FALSE(shows("Collaborate"));
  EXPECT_FALSE(world().get_resource<tsr_design::popover::PopoverState>()->held("collaboration"));
}

TEST_F(ShareSheetWorld, AShareDocumentOfAnotherSessionLeavesTheTreeAlone) {
  open("owner", true, true, kMe);
  const auto status = marked<sui::Status>();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_TRUE(world().get_resource<tsr_design::popover::PopoverState>()->held("collaboration"));
  // The record now names session 99 while the sheet still names 41. The roster change that follows
  // would normally cause a rebuild, so the unchanged status entity and the absent "Bo" show that
  // the mismatch stops it.
  world().resource_mut<share::ShareDocument>()->get().record->session = share::SessionId{99};
  sheet().roster.members.push_back({kBo, "Bo", Role::Editor});
  step();
  EXPECT_EQ(marked<sui::Status>(), status);
  EXPECT_FALSE(shows("Bo"));
}

TEST_F(ShareSheetWorld, RolePickersOpenTheRoleMenuUnlessAMemberRequestIsBlocked) {
  sheet().roster.members = {{kMe, "Me", Role::Owner}, {kBo, "Bo", Role::Viewer}};
  open("owner", true, true, kMe);
  ecs::MessageCursor<tsr_design::popover::OpenMenu> menus;
  // Finds the picker by its tooltip, clicks it and returns the menu it asked for, or nothing when
  // the click was refused.
  const auto click = [&](std::string_view tooltip) -> std::optional<tsr_design::popover::OpenMenu> {
    ecs::Entity picker{};
    for (const auto& [e, t] : world().query<ecs::Entity, const tsr_design::tooltip::Tooltip>())
      if (t.label == tooltip) picker = e;
    EXPECT_FALSE(picker.is_null()) << tooltip;
    // The click is triggered on the entity itself and its message is read straight away, without a
    // frame in between.
    world().trigger_targets(ui::Pointer<ui::Click>{{}, {}, picker, {}}, picker);
    std::optional<tsr_design::popover::OpenMenu> got;
    // The cursor moves past what it has read, so each click sees only its own message and an
    // earlier menu cannot pass for a new one.
    menus.read(*world().messages<tsr_design::popover::OpenMenu>(),
               [&](const tsr_design::popover::OpenMenu& m) { got = m; });
    return got;
  };
  const auto member = click("Change role for Bo");
  ASSERT_TRUE(member);
  ASSERT_EQ(member->items.size(), 3u);
  EXPECT_EQ(member->items[0].label, "Editor");
  EXPECT_EQ(member->items[2].label, "Viewer");
  EXPECT_TRUE(member->items[2].checked);
  EXPECT_FALSE(member->items[0].checked);
  // The role already held still carries an assign action; the check mark only shows which one is
  // current.
  EXPECT_EQ(member->items[2].action, tsr_design::action::Action::message(
                                         share::Action{share::actions::Assign{kBo, Role::Viewer}}));
  const auto invite = click("Choose invite role");
  ASSERT_TRUE(invite);
  // A new sheet invites as Editor, so the first item is checked; Commenter follows it and Viewer
  // comes last.
  EXPECT_TRUE(invite->items[0].checked);
  EXPECT_EQ(invite->items[1].action, tsr_design::action::Action::message(share::Action{
                                         share::actions::SetInviteRole{Role::Commenter}}));
  // No step() follows, so the member picker has to look at the pending list at the moment of the
  // click rather than rely on a refreshed node.
  pend();
  EXPECT_FALSE(click("Change role for Bo"));
  // Choosing the role for the next invitation only changes the sheet, so a running request does
  // not block it.
  EXPECT_TRUE(click("Choose invite role"));
}

TEST_F(ShareSheetWorld, EnterInTheEmailFieldSendsInviteOncePerPress) {
  open("owner", true, true, kMe);
  ecs::MessageCursor<share::Action> sent;
  // Sends one Enter event to the field and returns how many invite actions it caused. The shared
  // cursor keeps earlier presses out of the count.
  const auto key = [&](window::ButtonState state, bool repeat) {
    world().trigger_targets(
        ui::FocusedInput<window::KeyboardInput>{window::KeyboardInput{window::KeyCode::Enter,
                                                                      window::Key::named("Enter"),
                                                                      state,
                                                                      std::nullopt,
                                                                      repeat,
                                                                      {}},
                                                {}},
        email());
    int n = 0;
    sent.read(*world().messages<share::Action>(), [&](const share::Action& a) {
      if (a.is<share::actions::Invite>()) ++n;
    });
    return n;
  };
  // The field is still empty here, so the key handler sends the action without looking at the
  // address.
  EXPECT_EQ(key(window::ButtonState::Pressed, false), 1);
  EXPECT_EQ(key(window::ButtonState::Pressed, true), 0);
  EXPECT_EQ(key(window::ButtonState::Released, false), 0);
  // A non-empty preedit means an input method is still composing text. Enter then belongs to the
  // composition and must not send an invitation.
  world().get_mut<ui::EditableText>(email())->get().preedit = "ka";
  EXPECT_EQ(key(window::ButtonState::Pressed, false), 0);
}

}  // namespace
