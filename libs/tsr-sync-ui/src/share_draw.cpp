// The share sheet's frame: the backdrop, the panel with its header, the
// start, end and links sections and the notice line, and `draw`, which
// builds it from the layout record, rebuilds it when the record changes and
// refreshes what changes in place.
#include <vector>

#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_sync_ui/share_ui.hpp"
#include "tsr_ui_schedule/schedule.hpp"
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

// Name under which the sheet holds popovers. draw() takes the hold and close() releases it with
// this same string; differing names would leave the hold in place.
constexpr std::string_view kHold = "collaboration";


// Clicks end at the sheet: nothing behind it sees them.
void stop_clicks(ecs::World& world, ecs::Entity e) {
  world.observe(
      e, [](ecs::Trigger<::ui::Pointer<::ui::Click>>& t, ecs::World&) { t.propagate(false); });
}

// Shows the start button once the document is saved and an account is present; otherwise it shows
// one button per missing condition. An unsaved document without an account gets both the save and
// the sign-in button, and no start button.
void start_section(ecs::World& world, ecs::Entity parent, const Layout& layout) {
  section(world, parent, [&](ecs::World& w, ecs::Entity s) {
    (void)text(w, s, "Share this deck", tokens::ty::strong(), Tok(14));
    (void)wrapped(w, s,
                  "Start collaboration to invite people and choose who can edit, comment, or view.",
                  tokens::ty::body(), Tok(15));
    ::ui::Node line = row();
    // Two long button labels can be wider than the panel, so the row may break onto a second line.
    line.flex_wrap = ::ui::FlexWrap::Wrap;
    line.row_gap = ::ui::Val::px(6);
    const ecs::Entity r = node(w, s, std::move(line));
    if (layout.saved && layout.account)
      (void)request_button(w, r, Action{actions::Start{}}, "Start collaboration",
                           ButtonStyle::Filled());
    if (!layout.saved)
      (void)message_button(w, r, Action{actions::Save{}}, "Save this document\u2026",
                           ButtonStyle::Outlined());
    if (!layout.account)
      (void)message_button(w, r, Action{actions::Account{}}, "Sign in to Vandrel Cloud\u2026",
                           ButtonStyle::Outlined());
  });
}

void end_section(ecs::World& world, ecs::Entity parent, const Layout& layout) {
  section(world, parent, [&](ecs::World& w, ecs::Entity s) {
    // Ending takes two steps. The flag is read from the layout record, so switching between the
    // question and the plain button goes through a rebuild in draw() and not through refresh().
    if (layout.confirm_end) {
      (void)text(w, s, "End collaboration for everyone?", tokens::ty::strong(), Tok(14));
      (void)wrapped(w, s, "Collaborators will lose access. Your local copy will stay available.",
                    tokens::ty::small(), Tok(15));
      const ecs::Entity r = node(w, s, row());
      (void)message_button(w, r, Action{actions::CancelEnd{}}, "Cancel", ButtonStyle::Outlined());
      (void)request_button(w, r, Action{actions::ConfirmEnd{}}, "End collaboration for everyone",
                           ButtonStyle::Outlined());
    } else {
      const ecs::Entity r = node(w, s, row());
      (void)message_button(w, r, Action{actions::End{}}, "End collaboration\u2026",
                           ButtonStyle::Plain());
    }
  });
}

// The status word of the online session's state.
std::string_view status_word(const std::optional<std::string>& status) {
  // An empty optional compares unequal to all of these strings, so a missing status and an unknown
  // one both fall through to "Offline".
  if (status == "live") return "Live";
  if (status == "denied") return "Access denied";
  if (status == "stopped") return "Stopped";
  if (status == "connecting") return "Connecting";
  return "Offline";
}

// Copies the matches into a vector before returning, so callers can insert components or change
// the world while looping without disturbing a running query.
template <class Marker>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marker>>()) out.push_back(e);
  return out;
}

// Compares through read access first and asks for mutable access only when the text differs, so
// repeated calls with the same text write nothing. An entity without Text is skipped.
void set_text(ecs::World& world, ecs::Entity e, std::string_view wanted) {
  const auto* shown = world.get<::ui::Text>(e);
  if (!shown || shown->text == wanted) return;
  world.get_mut<::ui::Text>(e)->get().text = std::string(wanted);
}

// Same pattern as set_text: an unchanged value causes no write, which matters because refresh()
// calls this on each pass over an open sheet.
void set_display(ecs::World& world, ecs::Entity e, ::ui::Display display) {
  const auto* n = world.get<::ui::Node>(e);
  if (!n || n->display == display) return;
  world.get_mut<::ui::Node>(e)->get().display = display;
}

// Gives nullopt for no field and also for several, so callers skip their work when they can't tell
// which field is meant.
std::optional<ecs::Entity> single_email(ecs::World& world) {
  const auto fields = marked<Email>(world);
  if (fields.size() != 1) return std::nullopt;
  return fields.front();
}

// A missing focus resource and a resource with nothing focused look the same to callers: both give
// nullopt.
std::optional<ecs::Entity> focused(ecs::World& world) {
  const auto* focus = world.get_resource<::ui::InputFocus>();
  return focus ? focus->get() : std::nullopt;
}

// draw() calls this on every run without an open document, so the early return matters: without it
// the focus of other widgets would be cleared each time. Once something was built, it removes the
// tree, releases the popover hold, drops the focus and forgets the layout, so the next opening
// builds anew.
void close(ecs::World& world, DrawState& state) {
  if (!state.built) return;
  if (world.is_alive(state.built->first)) world.despawn(state.built->first);
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>())
    (*popover)->hold(kHold, false);
  if (auto focus = world.resource_mut<::ui::InputFocus>()) (*focus)->clear();
  state.built.reset();
}

// Updates what can change without a rebuild. It dereferences `sheet.document`, so it may run only
// while a document is open; draw() returns earlier when there is none.
void refresh(ecs::World& world, const Sheet& sheet, const ShareRecord& document) {
  if (const auto field = single_email(world)) {
    const auto* editable = world.get<::ui::EditableText>(*field);
    // The hint gives way as soon as the field has focus, even while empty, and stays hidden as
    // long as there is text. It returns when the field is both empty and unfocused.
    const bool hidden = focused(world) == *field || (editable && !editable->text.empty());
    for (const ecs::Entity hint : marked<EmailHint>(world))
      set_display(world, hint, hidden ? ::ui::Display::None : ::ui::Display::Flex);
  }
  const bool blocked = sheet.blocked(*sheet.document);
  for (const ecs::Entity button : marked<RequestButton>(world)) {
    const auto* now = world.get<tokens::Disabled>(button);
    // A button that has no Disabled component yet gets one here, which covers those just built.
    // After that the component is replaced only when the blocked state flips.
    if (!now || now->value != blocked) world.insert(button, tokens::Disabled{blocked});
  }
  std::string status(status_word(document.status));
  if (sheet.account) status += " \u00b7 " + document.role;
  for (const ecs::Entity e : marked<Status>(world)) set_text(world, e, status);
  for (const ecs::Entity e : marked<Notice>(world)) {
    set_text(world, e, sheet.status);
    // An empty notice is taken out of the layout altogether; otherwise its padding would leave a
    // blank strip at the bottom of the panel.
    set_display(world, e, sheet.status.empty() ? ::ui::Display::None : ::ui::Display::Flex);
  }
  // Falls back to Editor when no role was chosen. draw() uses the same fallback when it builds the
  // sheet, so the two must change together.
  const Role role = sheet.invite_role.value_or(Role::Editor);
  for (const ecs::Entity e : marked<InviteRole>(world)) set_text(world, e, role_label(role));
  for (const ecs::Entity e : marked<EmptyRoster>(world))
    set_text(world, e, blocked ? "Loading members\u2026" : "Refresh to load members.");
}

}  // namespace

void links(ecs::World& world, ecs::Entity parent) {
  section(world, parent, [](ecs::World& w, ecs::Entity s) {
    (void)text(w, s, "Deck links", tokens::ty::strong(), Tok(14));
    (void)wrapped(w, s,
                  "Both links require an account with access. Each person keeps their assigned "
                  "role in either app.",
                  tokens::ty::small(), Tok(15));
    ::ui::Node box_node = column(0);
    box_node.border = ::ui::UiRect::all(::ui::Val::px(1));
    const ecs::Entity box = node(w, s, std::move(box_node));
    w.insert(box, ::ui::BorderRadius::px(7));
    w.insert(box, tokens::BorderTok{Tok(11)});
    const std::pair<CopyLink, std::pair<const char*, const char*>> rows[] = {
        {CopyLink::Editor, {"Web browser", "Copy editor link"}},
        {CopyLink::App, {"Installed Tessarine app", "Copy app link"}}};
    bool first = true;
    for (const auto& [link, labels] : rows) {
      ::ui::Node line = row();
      line.padding = ::ui::UiRect::axes(::ui::Val::px(10), ::ui::Val::px(4));
      line.min_height = tokens::text_px(38);
      // The surrounding box draws its own outline, so the divider goes on top of the second row
      // only; on the first it would double the box's edge.
      if (!first) line.border = ::ui::UiRect::top_(::ui::Val::px(1));
      const ecs::Entity r = node(w, box, std::move(line));
      w.insert(r, tokens::BorderTok{Tok(11)});
      ::ui::Node grow;
      grow.flex_grow = 1;
      // With a zero minimum the label column can shrink below its text width, leaving room for the
      // button beside it.
      grow.min_width = ::ui::Val::zero();
      (void)text(w, node(w, r, std::move(grow)), labels.first, tokens::ty::body(), Tok(14));
      const ecs::Entity button =
          message_button(w, r, Action{actions::Copy{link}}, labels.second, ButtonStyle::Outlined());
      // A common minimum width keeps the two buttons the same size as long as neither label needs
      // more.
      if (auto n = w.get_mut<::ui::Node>(button)) n->get().min_width = tokens::text_px(116);
      first = false;
    }
  });
}

// Builds the panel under `backdrop` and returns it. `email`, `invite_role` and `focus` feed the
// owner's invite section and have no effect in the other two forms. The status and notice texts
// are created empty and depend on a refresh() afterwards, which draw() runs in the same pass.
ecs::Entity spawn(ecs::World& world, ecs::Entity backdrop, const Layout& layout, bool owner,
                  std::string email, Role invite_role, bool focus) {
  ::ui::Node panel_node = column(0);
  panel_node.width = ::ui::Val::px(500);
  // The 500 px width holds until 96% of the window is less, at about 521 px. A 400 px wide window
  // gives a 384 px panel.
  panel_node.max_width = ::ui::Val::vw(96);
  panel_node.max_height = ::ui::Val::vh(92);
  panel_node.border = ::ui::UiRect::all(::ui::Val::px(1));
  panel_node.overflow = ::ui::Overflow::clip();
  const ecs::Entity panel = node(world, backdrop, std::move(panel_node));
  world.insert(panel, ::ui::BorderRadius::px(10));
  world.insert(panel, tokens::Bg{Tok(3)});
  world.insert(panel, tokens::BorderTok{Tok(53)});
  world.insert(panel, tokens::ShadowTok{5});
  world.insert(panel, tsr_design::tab::TabScope{});
  stop_clicks(world, panel);

  ::ui::Node header_node = row();
  header_node.padding = ::ui::UiRect::axes(::ui::Val::px(18), ::ui::Val::px(13));
  header_node.flex_shrink = 0;
  const ecs::Entity header = node(world, panel, std::move(header_node));
  // The header's own background would cover the panel's rounded corners, so its top corners repeat
  // the 10 px radius while the bottom ones stay square against the body.
  world.insert(header, ::ui::BorderRadius{::ui::Val::px(10), ::ui::Val::px(10), ::ui::Val::zero(),
                                          ::ui::Val::zero()});
  world.insert(header, tokens::Bg{Tok(2)});
  ::ui::Node badge_node;
  badge_node.width = ::ui::Val::px(32);
  badge_node.height = ::ui::Val::px(32);
  badge_node.align_items = ::ui::Align::Center;
  badge_node.justify_content = ::ui::Align::Center;
  badge_node.flex_shrink = 0;
  const ecs::Entity badge = node(world, header, std::move(badge_node));
  world.insert(badge, ::ui::BorderRadius::px(7));
  world.insert(badge, tokens::Bg{Tok(5)});
  // If the icon name is not found, the badge stays as an empty coloured square and the rest of the
  // sheet is still built.
  if (const auto share = tsr_design::icons::Icon::from_name("share"))
    (void)tsr_design::icons::spawn_icon(world, badge, *share, Tok(15), 17);
  ::ui::Node title_node = column(2);
  title_node.flex_grow = 1;
  title_node.flex_shrink = 1;
  title_node.min_width = ::ui::Val::zero();
  title_node.overflow = ::ui::Overflow::clip();
  const ecs::Entity titles = node(world, header, std::move(title_node));
  (void)text(world, titles, "Collaborate", tsr_design::tokens::font_bold(16), Tok(14));
  (void)text(world, titles, layout.title, tokens::ty::small(), Tok(15));
  if (layout.shared) world.insert(text(world, titles, "", tokens::ty::small(), Tok(15)), Status{});
  (void)message_button(world, header, Action{actions::Close{}}, "icon:close Close",
                       ButtonStyle::Icon(24));

  ::ui::Node body_node;
  body_node.flex_direction = ::ui::FlexDirection::Column;
  body_node.flex_grow = 0;
  body_node.flex_shrink = 1;
  // The body is as tall as its content until the panel reaches its height limit. Then it must be
  // allowed to shrink below its content, which the zero minimum permits, and it scrolls. Header
  // and notice don't shrink, so they stay in view.
  body_node.min_height = ::ui::Val::zero();
  body_node.overflow = ::ui::Overflow::scroll_y();
  const ecs::Entity body = node(world, panel, std::move(body_node));
  world.insert(body, tsr_design::popover::Scrollable{});
  // Three forms: not shared gives just the start section; a shared deck gives its owner invites,
  // an editable roster, links and the end section; others get the roster and the links. The
  // `owner` flag is ignored while the deck is not shared.
  if (!layout.shared) {
    start_section(world, body, layout);
  } else if (owner) {
    invite(world, body, std::move(email), invite_role, focus);
    roster(world, body, layout, true);
    links(world, body);
    end_section(world, body, layout);
  } else {
    roster(world, body, layout, false);
    links(world, body);
  }

  ::ui::Node notice_node;
  notice_node.padding = ::ui::UiRect::axes(::ui::Val::px(18), ::ui::Val::px(7));
  // Starts hidden; refresh() shows it once the sheet has a status text.
  notice_node.display = ::ui::Display::None;
  notice_node.flex_shrink = 0;
  const ecs::Entity notice = tsr_design::nodes::text(world, panel, "", tokens::ty::small(), Tok(15),
                                                     Wrap::Yes, std::move(notice_node));
  world.insert(notice, tokens::Bg{Tok(2)});
  world.insert(notice, Notice{});
  return panel;
}

// Runs as a system and keeps its key reader and the built tree in `state` between runs. The order
// is: read Escape, close if no document is open, settle a finished invite, rebuild if the layout
// changed, then refresh. Pointers into Sheet are fetched again after steps that may change it.
void draw(ecs::World& world, ecs::Local<DrawState> state) {
  bool escape = false;
  // Keys are read before any early return, so presses made while no sheet is open are used up and
  // can't close one that opens later.
  if (auto* keys = world.messages<window::KeyboardInput>())
    state->keys.read(*keys, [&](const window::KeyboardInput& k) {
      // Repeats are ignored because Escape has two stages; holding the key would otherwise leave
      // the confirmation and then close the sheet in one go.
      if (k.state == window::ButtonState::Pressed && !k.repeat && k.logical_key.is_named("Escape"))
        escape = true;
    });
  if (!world.contains_resource<Sheet>()) return;
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const bool claimed = popovers && popovers->navigates_vertically();
  // An open popover that navigates vertically has first claim on Escape, so the sheet ignores the
  // key then. Otherwise one press leaves the end confirmation and the next one closes the sheet.
  if (world.get_resource<Sheet>()->document && escape && !claimed) {
    auto sheet = world.resource_mut<Sheet>();
    if (sheet->read().confirm_end)
      sheet->get().confirm_end = false;
    else
      sheet->get().document.reset();
  }
  const Sheet* sheet = world.get_resource<Sheet>();
  if (!sheet->document) {
    close(world, *state);
    return;
  }
  const auto* share = world.get_resource<ShareDocument>();
  // When the record is absent or belongs to another session, nothing is built or removed. The
  // current tree stays until a later run finds the matching record.
  if (!share || !share->record || share->record->session != *sheet->document) return;
  // A copy, because the world is changed below and the resource behind `share` should not be
  // relied on across those changes.
  const ShareRecord document = *share->record;

  if (sheet->invited) {
    // The address is copied out before the reset, so one finished invite is handled once and not
    // again on the next run.
    const std::string address = *world.resource_mut<Sheet>()->get().invited;
    world.resource_mut<Sheet>()->get().invited.reset();
    if (const auto field = single_email(world)) {
      const auto* editable = world.get<::ui::EditableText>(*field);
      if (editable) {
        const std::string& t = editable->text;
        const auto first = t.find_first_not_of(" \t\r\n\f\v");
        const std::string trimmed =
            first == std::string::npos
                ? std::string()
                : t.substr(first, t.find_last_not_of(" \t\r\n\f\v") - first + 1);
        // The field is cleared only if, apart from surrounding whitespace, it still holds the
        // invited address, so something typed in the meantime survives. For " xy " the first kept
        // index is 1 and the last is 2, which gives a length of 2.
        if (trimmed == address) {
          auto f = world.get_mut<::ui::EditableText>(*field);
          f->get().text.clear();
          // Cursor and anchor have to return to 0 along with the text, or they would point past
          // the end of an empty string.
          f->get().cursor = f->get().anchor = 0;
        }
      }
    }
  }
  sheet = world.get_resource<Sheet>();
  Layout wanted = layout(*sheet, document);
  // The whole layout record is compared, so a difference in any compared field replaces the tree.
  // Values that change in place are left to refresh().
  if (!state->built || !(state->built->second == wanted)) {
    std::string email;
    bool focus = false;
    if (state->built) {
      const Layout& old = state->built->second;
      // Typed text and focus are carried over only within the same session and account, so a draft
      // for one deck doesn't turn up in another's invite field. They must be read before the
      // despawn below destroys the field.
      if (old.session == wanted.session && old.account == wanted.account)
        if (const auto field = single_email(world)) {
          if (const auto* editable = world.get<::ui::EditableText>(*field)) email = editable->text;
          focus = focused(world) == *field;
        }
      if (world.is_alive(state->built->first)) world.despawn(state->built->first);
      state->built.reset();
    }
    // The focus may still name an entity of the tree just removed. Whether the new field should
    // take it is passed to spawn() through `focus`.
    if (auto f = world.resource_mut<::ui::InputFocus>()) (*f)->clear();
    if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>()) {
      (*popover)->dismiss();
      (*popover)->hold(kHold, true);
    }
    ::ui::Node backdrop_node;
    backdrop_node.position_type = ::ui::PositionType::Absolute;
    backdrop_node.left = ::ui::Val::zero();
    backdrop_node.top = ::ui::Val::zero();
    backdrop_node.width = ::ui::Val::vw(100);
    backdrop_node.height = ::ui::Val::vh(100);
    backdrop_node.align_items = ::ui::Align::Center;
    backdrop_node.justify_content = ::ui::Align::Center;
    const ecs::Entity backdrop = world.spawn(std::move(backdrop_node));
    world.insert(backdrop, ::ui::GlobalZIndex{940});
    world.insert(backdrop, tokens::Bg{Tok(58)});
    stop_clicks(world, backdrop);
    // The role text alone is not enough: without an account the sheet is built in its non-owner
    // form.
    const bool owner = sheet->account.has_value() && document.role == "owner";
    const Role invite_role = sheet->invite_role.value_or(Role::Editor);
    (void)spawn(world, backdrop, wanted, owner, std::move(email), invite_role, focus);
    // `wanted` is moved only now, after spawn() has read it; it becomes the record the next run
    // compares with.
    state->built = std::pair{backdrop, std::move(wanted)};
    world.write_message(ecs::RequestRedraw{});
  }
  // Also runs right after a rebuild, where it fills in the texts, display states and disabled
  // flags that spawn() left at their starting values.
  refresh(world, *world.get_resource<Sheet>(), document);
}

}  // namespace tsr_sync_ui::share::ui

namespace tsr_sync_ui::share {

void ShareUiPlugin::build(ecs::App& app) {
  // Resources already present are kept, so an app may insert its own Sheet or ShareDocument before
  // adding the plugin without losing it.
  if (!app.world().contains_resource<Sheet>()) app.insert_resource(Sheet{});
  if (!app.world().contains_resource<ShareDocument>()) app.insert_resource(ShareDocument{});
  app.add_message<Action>();
  tsr_design::wake::wake_on<Action>(app);
  // The draw system joins two sets, so ordering set up against either the share widgets or the
  // Commands phase applies to it.
  app.add_systems(ecs::Update,
                  ecs::system("tsr_sync_ui::share::ui::draw", &ui::draw)
                      .in_set(share_widgets())
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
}

}  // namespace tsr_sync_ui::share
