// The share sheet's building blocks and its two people sections: the
// invitation by e-mail address and the roster with roles, removal and
// pending invitations.
#include <algorithm>

#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_sync_ui/share_ui.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_sync_ui::share::ui {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_design::form::spec::ButtonStyle;
using tsr_design::nodes::node;
using tsr_design::nodes::Wrap;

namespace {

// The name shown for a member: a blank one reads "Participant".
std::string shown_name(const Person& person) {
  // The search yields npos both for an empty name and for one made only of these whitespace
  // characters. Any other name is returned as stored, without trimming, so " Ann" keeps its
  // leading space.
  const auto first = person.name.find_first_not_of(" \t\r\n\f\v");
  return first == std::string::npos ? std::string("Participant") : person.name;
}

// Owner is left out, so no picker can hand over ownership. The order here is the order of the menu
// entries.
constexpr Role kOffered[] = {Role::Editor, Role::Commenter, Role::Viewer};

}  // namespace

// A snapshot that joins the state of the sheet with the state of the document's record. The values
// are positional, so a field added to or moved in Layout has to be matched here.
Layout layout(const Sheet& sheet, const ShareRecord& document) {
  return Layout{document.role,   sheet.roster,      document.title, document.session,
                document.shared, sheet.confirm_end, sheet.account,  document.saved};
}

ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font,
                 Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, Wrap::No);
}

ecs::Entity wrapped(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font,
                    Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, Wrap::Yes);
}

ecs::Entity message_button(ecs::World& world, ecs::Entity parent, Action action,
                           std::string_view label, ButtonStyle style) {
  return buttons::spawn_message_button(world, parent, std::move(action), label, style);
}

// The box is spawned first and `content` then runs before this function returns, exactly once.
// That is why invite and roster can pass lambdas that capture their parameters by reference. An
// empty builder simply leaves an empty box.
ecs::Entity section(ecs::World& world, ecs::Entity parent, const Builder& content) {
  ::ui::Node n = column(8);
  n.padding = ::ui::UiRect::axes(::ui::Val::px(18), ::ui::Val::px(13));
  // Only the top edge gets a line, which divides a section from what stands above it. The width
  // comes from the node and the colour from the BorderTok inserted below, so both are needed.
  n.border = ::ui::UiRect::top_(::ui::Val::px(1));
  const ecs::Entity e = node(world, parent, std::move(n));
  world.insert(e, tokens::BorderTok{Tok(11)});
  if (content) content(world, e);
  return e;
}

::ui::Node row() {
  ::ui::Node n;
  n.align_items = ::ui::Align::Center;
  n.column_gap = ::ui::Val::px(8);
  return n;
}

::ui::Node column(float gap) {
  ::ui::Node n;
  n.flex_direction = ::ui::FlexDirection::Column;
  n.row_gap = ::ui::Val::px(gap);
  // Columns refuse to shrink by default, so a tight parent does not squash them. A column that
  // must give way, like the e-mail column in invite, sets this back to 1.
  n.flex_shrink = 0;
  return n;
}

// An empty node that takes up the free space of its row and so pushes the siblings after it to the
// far end, as with the refresh button in the roster header.
ecs::Entity spacer(ecs::World& world, ecs::Entity parent) {
  ::ui::Node n;
  n.flex_grow = 1;
  return node(world, parent, std::move(n));
}

// The marker is all that sets these buttons apart from plain message buttons. The sign-in button
// in roster goes through message_button directly and therefore does not carry it.
ecs::Entity request_button(ecs::World& world, ecs::Entity parent, Action action,
                           std::string_view label, ButtonStyle style) {
  const ecs::Entity e = message_button(world, parent, std::move(action), label, style);
  world.insert(e, RequestButton{});
  return e;
}

// `target` selects one of two modes. With an id the menu assigns a role to that member; without
// one it sets the role for the next invitation. The button holds no menu itself: a click builds
// one from the state of that moment and sends it as a message.
ecs::Entity role_picker(ecs::World& world, ecs::Entity parent, std::optional<common::Uuid> target,
                        Role current, std::string_view tooltip) {
  ::ui::Node n = row();
  n.min_width = ::ui::Val::px(104);
  n.height = tokens::text_px(28);
  n.padding = ::ui::UiRect::horizontal(::ui::Val::px(9));
  n.flex_shrink = 0;
  const ecs::Entity button = node(world, parent, std::move(n));
  world.insert(button, ::ui::BorderRadius::px(5));
  world.insert(button, tokens::Bg{Tok(5)});
  world.insert(button, tokens::HoverBg{Tok(6)});
  world.insert(button, tsr_design::tooltip::Tooltip::new_(tooltip));
  const ecs::Entity label =
      text(world, button, std::string(role_label(current)), tokens::ty::body(), Tok(14));
  // Only the label of the invitation picker is tagged, because its role is a choice kept in the
  // sheet. A member's label shows the role passed in when the row was built.
  if (!target) world.insert(label, InviteRole{});
  if (const auto down = tsr_design::icons::Icon::from_name("down"))
    (void)tsr_design::icons::spawn_icon(world, button, *down, Tok(15), 10);
  // The observer runs long after this call has returned, so it captures copies. The sheet is
  // looked up again at each click and may be absent, hence the null checks.
  world.observe(button, [target, current, button](ecs::Trigger<::ui::Pointer<::ui::Click>>& t,
                                                  ecs::World& w) {
    t.propagate(false);
    const auto* sheet = w.get_resource<Sheet>();
    // Holds back role changes for a member while the sheet is blocked for its document. Choosing
    // the invitation role changes only a pending choice, so that menu still opens.
    if (target && sheet && sheet->document && sheet->blocked(*sheet->document)) return;
    // The invitation role may have changed since the button was spawned, so it is read from the
    // sheet now instead of from `current`. With no sheet or no choice yet, Editor counts as
    // chosen.
    const Role shown =
        target ? current : (sheet && sheet->invite_role ? *sheet->invite_role : Role(Role::Editor));
    tsr_design::popover::OpenMenu menu;
    menu.anchor = button;
    for (const Role role : kOffered) {
      const Action action =
          target ? Action{actions::Assign{*target, role}} : Action{actions::SetInviteRole{role}};
      // Each entry carries its finished action, so the menu needs to know nothing about members or
      // invitations. At most one entry is checked, and none if the role shown is Owner, which is
      // not on offer.
      menu.items.push_back(
          tsr_design::popover::MenuItem::new_(tsr_design::action::Action::message(action),
                                              std::string(role_label(role)), "")
              .checked_(role == shown));
    }
    w.write_message(std::move(menu));
  });
  return button;
}

ecs::Entity static_role(ecs::World& world, ecs::Entity parent, Role role) {
  ::ui::Node n;
  // The same minimum width and left padding as in role_picker, so fixed roles and pickers line up
  // in one column.
  n.min_width = ::ui::Val::px(104);
  n.padding = ::ui::UiRect::left_(::ui::Val::px(9));
  n.flex_shrink = 0;
  const ecs::Entity box = node(world, parent, std::move(n));
  (void)text(world, box, std::string(role_label(role)), tokens::ty::small(), Tok(15));
  return box;
}

namespace {

// Enter sends `Invite` once per press, never while an input method composes.
void on_email_key(ecs::Trigger<::ui::FocusedInput<window::KeyboardInput>>& t, ecs::World& world) {
  const window::KeyboardInput& key = t->input;
  if (!key.logical_key.is_named("Enter")) return;
  // Comes before the checks below, so ancestors do not see the release, the repeats or a composing
  // Enter either. Other keys have already left above and travel on.
  t.propagate(false);
  // A non-empty preedit means the input method is still composing, and Enter then belongs to the
  // composition. If the target has no EditableText, that check is skipped.
  const auto* field = world.get<::ui::EditableText>(t.target());
  if (key.state != window::ButtonState::Pressed || key.repeat || (field && !field->preedit.empty()))
    return;
  // Sends the same action as the Invite button. It carries no address or role, so whoever handles
  // it has to take both from elsewhere.
  tsr_design::action::Action::message(Action{actions::Invite{}}).payload()->send(world);
}

}  // namespace

// The typed address, the chosen role and the focus all come from the caller, so a section that is
// spawned anew can take up where the last one stood.
void invite(ecs::World& world, ecs::Entity parent, std::string email, Role role, bool focus) {
  section(world, parent, [&](ecs::World& w, ecs::Entity s) {
    (void)text(w, s, "Invite by email", tokens::ty::strong(), Tok(14));
    (void)wrapped(w, s, "Invitees sign in with the verified email address you enter here.",
                  tokens::ty::small(), Tok(15));
    ::ui::Node line = row();
    line.column_gap = ::ui::Val::px(6);
    // The two columns have a caption above their control and the button has none. Aligning at the
    // bottom puts the button level with the controls.
    line.align_items = ::ui::Align::End;
    const ecs::Entity r = node(w, s, std::move(line));

    ::ui::Node email_column = column(3);
    // Starts at 172 px, takes the spare width and gives way down to 120 px. The shrink factor must
    // be set here because column() turns shrinking off.
    email_column.flex_basis = ::ui::Val::px(172);
    email_column.flex_grow = 1;
    email_column.flex_shrink = 1;
    email_column.min_width = ::ui::Val::px(120);
    const ecs::Entity ec = node(w, r, std::move(email_column));
    (void)text(w, ec, "Email address", tokens::ty::small(), Tok(15));
    ::ui::Node box_node;
    box_node.height = tokens::text_px(28);
    box_node.padding = ::ui::UiRect::horizontal(::ui::Val::px(8));
    box_node.align_items = ::ui::Align::Center;
    box_node.overflow = ::ui::Overflow::clip();
    const ecs::Entity box = node(w, ec, std::move(box_node));
    w.insert(box, ::ui::BorderRadius::px(5));
    w.insert(box, tokens::Bg{Tok(5)});
    ::ui::Node field_node;
    field_node.flex_grow = 1;
    // Lets the field become narrower than its text. Together with NoWrap and the clipping box, a
    // long address is cut off at the edge instead of widening the row.
    field_node.min_width = ::ui::Val::zero();
    const ecs::Entity field = node(w, box, std::move(field_node));
    // Must come before the next statement, which changes the TextLayout that this insertion
    // provides.
    tokens::text(email, tokens::ty::body(), tokens::tok(Tok(14), false)).insert_into(w, field);
    (*w.get_mut<::ui::TextLayout>(field))->linebreak = ::ui::LineBreak::NoWrap;
    w.insert(field, tokens::Fg{Tok(14)});
    ::ui::EditableText editable;
    // Equal cursor and anchor mean a caret without a selection, here at the end. The position
    // counts bytes, so "é@x" in UTF-8 gives 4. It has to be read before `email` is moved away on
    // the next line.
    editable.cursor = editable.anchor = static_cast<std::uint32_t>(email.size());
    editable.text = std::move(email);
    w.insert(field, std::move(editable));
    w.insert(field, tsr_design::tooltip::Tooltip::new_("Email address"));
    w.insert(field, Email{});
    w.observe(field, on_email_key);
    // An empty field has no width of its own: a press on its box focuses it.
    w.observe(box, [field](ecs::Trigger<::ui::AcquireFocus>& t, ecs::World& ww) {
      t.propagate(false);
      ww.init_resource<::ui::InputFocus>().set(field);
    });
    ::ui::Node hint_node;
    // Absolute placement takes the hint out of the flow, so it lies over the field and does not
    // push it aside. The 8 px equal the padding of the box, which makes the hint start where typed
    // text starts.
    hint_node.position_type = ::ui::PositionType::Absolute;
    hint_node.left = ::ui::Val::px(8);
    const ecs::Entity hint = text(w, box, "name@example.com", tokens::ty::body(), Tok(16));
    w.insert(hint, std::move(hint_node));
    w.insert(hint, EmailHint{});
    if (focus) w.init_resource<::ui::InputFocus>().set(field);

    const ecs::Entity rc = node(w, r, column(3));
    (void)text(w, rc, "Role", tokens::ty::small(), Tok(15));
    (void)role_picker(w, rc, std::nullopt, role, "Choose invite role");
    (void)request_button(w, r, Action{actions::Invite{}}, "Invite", ButtonStyle::Filled());
  });
}

// Two conditions shape this section. `layout.account` decides between the refresh button and the
// sign-in button, while `manage` decides whether roles can be changed, members removed and pending
// invitations seen. Member rows are drawn from the roster in either case.
void roster(ecs::World& world, ecs::Entity parent, const Layout& layout, bool manage) {
  section(world, parent, [&](ecs::World& w, ecs::Entity s) {
    const ecs::Entity header = node(w, s, row());
    (void)text(w, header, "People with access", tokens::ty::strong(), Tok(14));
    (void)spacer(w, header);
    if (layout.account)
      (void)request_button(w, header, Action{actions::Refresh{}}, "icon:reset Refresh members",
                           ButtonStyle::Icon(24));
    // An empty member list is taken as not loaded yet. Without an account the sign-in button
    // further down takes the place of this line.
    if (layout.account && layout.roster.members.empty()) {
      const ecs::Entity empty = text(w, s, "Loading members\u2026", tokens::ty::small(), Tok(15));
      w.insert(empty, EmptyRoster{});
    }
    for (const Person& person : layout.roster.members) {
      ::ui::Node line = row();
      line.height = tokens::text_px(32);
      const ecs::Entity r = node(w, s, std::move(line));
      const std::string name = shown_name(person);
      // Compares ids and not names, so of two members with the same name only the right one is
      // marked.
      const bool you = layout.account && *layout.account == person.user_id;
      ::ui::Node name_box;
      name_box.flex_grow = 1;
      name_box.min_width = ::ui::Val::zero();
      name_box.overflow = ::ui::Overflow::clip();
      (void)text(w, node(w, r, std::move(name_box)), you ? name + " (you)" : name,
                 tokens::ty::body(), Tok(14));
      // An owner's role can be neither changed nor removed here, even by someone who may manage
      // the others.
      if (manage && person.role != Role::Owner) {
        (void)role_picker(w, r, person.user_id, person.role, "Change role for " + name);
        (void)request_button(w, r, Action{actions::Remove{person.user_id}},
                             "icon:trash Remove access for " + name, ButtonStyle::Icon(24));
      } else if (manage) {
        (void)static_role(w, r, person.role);
        ::ui::Node gap;
        // Stands in for the 24 px remove button, so the owner's role stays in line with the
        // pickers of the other rows. Without `manage` no row has that button and no gap is needed.
        gap.width = ::ui::Val::px(24);
        gap.flex_shrink = 0;
        (void)node(w, r, std::move(gap));
      } else {
        (void)static_role(w, r, person.role);
      }
    }
    if (!layout.account) {
      const ecs::Entity r = node(w, s, row());
      (void)message_button(w, r, Action{actions::Account{}}, "Sign in to see members\u2026",
                           ButtonStyle::Outlined());
    }
    if (manage && !layout.roster.invites.empty()) {
      ::ui::Node block = column(8);
      block.margin = ::ui::UiRect::top_(::ui::Val::px(8));
      block.padding = ::ui::UiRect::top_(::ui::Val::px(8));
      block.border = ::ui::UiRect::top_(::ui::Val::px(1));
      const ecs::Entity b = node(w, s, std::move(block));
      w.insert(b, tokens::BorderTok{Tok(11)});
      (void)text(w, b, "Pending invitations", tokens::ty::strong(), Tok(14));
      for (const Invite& invitation : layout.roster.invites) {
        const ecs::Entity r = node(w, b, row());
        ::ui::Node address = column(2);
        address.flex_grow = 1;
        address.flex_shrink = 1;
        address.min_width = ::ui::Val::zero();
        const ecs::Entity c = node(w, r, std::move(address));
        (void)text(w, c, invitation.email, tokens::ty::body(), Tok(14));
        // The line is left out both when the invitation has no expiry and when expiry() yields no
        // text for it.
        if (invitation.expires_at)
          if (const auto shown = expiry(*invitation.expires_at))
            (void)text(w, c, "Expires " + *shown, tokens::ty::small(), Tok(15));
        (void)static_role(w, r, invitation.role);
        (void)request_button(w, r, Action{actions::Revoke{invitation.email}},
                             "icon:trash Revoke invitation for " + invitation.email,
                             ButtonStyle::Icon(24));
      }
    }
  });
}

}  // namespace tsr_sync_ui::share::ui
