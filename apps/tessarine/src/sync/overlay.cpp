// Who is here: avatars in the toolbar, the participants menu, jumping to a
// collaborator's slide, the link text, and collaborators on the stage.
#include "tessarine/sync/overlay.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/share.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::sync::overlay {

namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
namespace popover = tsr_design::popover;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Clock = std::chrono::steady_clock;

std::ostream& operator<<(std::ostream& os, const OpenParticipants&) { return os << "OpenParticipants"; }
std::ostream& operator<<(std::ostream& os, const JumpToSlide& jump) {
  return os << "JumpToSlide { session: " << jump.session.value << ", account: \"" << jump.account << "\" }";
}

// Each of these two systems has its own read position, so reading one message type does not affect
// the other.
struct ParticipantsState {
  ecs::MessageCursor<OpenParticipants> cursor;
};
struct JumpState {
  ecs::MessageCursor<JumpToSlide> cursor;
};

namespace {

constexpr std::string_view kCollaborate = "Collaborate on this document";
constexpr std::string_view kParticipants = "Participants";

// The studio pointer is borrowed from the world, so it is meant for use within one system run and
// not for keeping.
struct Front {
  ecs::Entity entity;
  const state::Studio* studio;
};
// Gives nothing when no document is active or the active entity has no studio, which lets callers
// end early with one test.
std::optional<Front> front(const ecs::World& world) {
  const auto e = doc::active_document_entity(world);
  if (!e) return std::nullopt;
  const auto* studio = world.get<state::Studio>(*e);
  if (!studio) return std::nullopt;
  return Front{*e, studio};
}

template <class C>
std::vector<ecs::Entity> marked(ecs::World& world) {
  // Entities are gathered before use, so callers can change components or despawn entities without
  // disturbing a running query.
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<C>>()) out.push_back(e);
  return out;
}

// Returns the toolbar slot only if there is exactly one. With none or several there is no clear
// place for the avatars or the menu anchor, so the answer is empty.
std::optional<std::pair<ecs::Entity, AvatarSlot>> single_slot(ecs::World& world) {
  std::optional<std::pair<ecs::Entity, AvatarSlot>> out;
  int count = 0;
  for (const auto& [e, slot] : world.query<ecs::Entity, const AvatarSlot>()) {
    out = {e, slot};
    ++count;
  }
  if (count != 1) return std::nullopt;
  return out;
}

// The 1-based number of the reported slide while the deck still has it.
std::optional<std::uint64_t> slide_number(const state::Studio& studio, std::optional<std::uint64_t> key) {
  if (!key) return std::nullopt;
  const auto* slide = studio->deck.slide_by_key(*key);
  if (!slide) return std::nullopt;
  return slide->index + 1;
}

std::array<std::uint8_t, 4> bytes(ui::Color c) {
  // Clamping comes before the conversion because a channel above 1 would not fit a byte. A channel
  // of 0.5 gives 127.5, which rounds to 128.
  const auto b = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// True for a room as well as for a shared document. Chat and invites need the narrower is_shared,
// so the menu tests that separately.
bool collaborative(const Sync& sync) { return sync.room.has_value() || sync.is_shared(); }

popover::MenuItem icon_row(std::optional<tsr_design::action::Action> action, std::string label,
                           std::string_view icon) {
  popover::MenuItem row;
  row.label = std::move(label);
  row.action = std::move(action);
  // An unknown icon name leaves the row without a leading picture instead of failing.
  if (const auto i = tsr_design::icons::Icon::from_name(icon)) row.leading = popover::MenuLeading::icon(*i);
  return row;
}

// One person as the menu shows them. The key is compared with the user of a peer, and the member
// id is set only for people from the online member list, as removing and messaging need it.
struct Participant {
  std::string key;
  std::string name;
  std::uint8_t colour = 0;
  std::string_view activity;
  std::optional<common::Uuid> member;
  bool removable = false;
};

// Makes the row for one person, with a submenu of what can be done. Presence and slide come from
// the peers, while name, colour and activity come from the participant given.
popover::MenuItem participant_row(const state::Studio& studio, const std::vector<tsr_sync::presence::Peer>& peers,
                                  const Participant& p) {
  bool present = false;
  std::optional<std::uint64_t> slide;
  // One person can have several peers, one per window. Any match makes the person present, but the
  // search goes on until a match reports a slide that the deck still has.
  for (const auto& peer : peers) {
    if (peer.user != p.key) continue;
    present = true;
    if (const auto n = slide_number(studio, peer.slide)) {
      slide = n;
      break;
    }
  }
  const SessionId session = studio->id;
  std::vector<popover::MenuItem> sub;
  sub.push_back(icon_row(tsr_design::action::Action::message(JumpToSlide{session, p.key}),
                         "See " + p.name + "\u2019s current slide", "slide"));
  // The item stays visible but cannot be chosen while no slide is known, so the submenu keeps its
  // shape.
  sub.back().disabled = !slide;
  if (p.removable && p.member) {
    sub.push_back(icon_row(tsr_sync_ui::share::remove_participant(session, *p.member), "Remove " + p.name, "trash"));
    sub.back().destructive = true;
  }
  sub.push_back(icon_row(tsr_design::action::Action::message(
                             tsr_agent::Action{tsr_agent::Action::OpenSharedChat{session, p.member}}),
                         "Message " + p.name, "comment"));
  // A peer outside the member list has no account id to address, so a message cannot be sent.
  sub.back().disabled = !p.member;
  popover::MenuItem row = popover::MenuItem::submenu(p.name, std::move(sub));
  // The three cases read like "slide 3 · editing" with a known slide, "editing" for someone
  // present without one, and "offline" for a member with no matching peer.
  if (slide)
    row.shortcut = "slide " + std::to_string(*slide) + " \u00b7 " + std::string(p.activity);
  else if (present)
    row.shortcut = std::string(p.activity);
  else
    row.shortcut = "offline";
  row.leading = popover::MenuLeading::initials(initials(p.name), bytes(tokens::tok(Tok::participant(p.colour), false)));
  return row;
}

}  // namespace

// --- Functions

std::string initials(std::string_view name) {
  // Takes the first character of the first two words, so "blue whale song" gives "BW" and "blue"
  // gives "B". An empty or blank name gives an empty string.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString firsts;
  int words = 0;
  bool in_word = false;
  for (int32_t i = 0; i < text.length() && words < 2;) {
    // Reads whole code points, and the step at the end of the loop is two units for a character
    // outside the basic plane. Stepping by one would split such a character.
    const UChar32 c = text.char32At(i);
    const bool blank = u_isUWhiteSpace(c);
    if (!blank && !in_word) {
      firsts.append(c);
      ++words;
    }
    in_word = !blank;
    i += U16_LENGTH(c);
  }
  // The root locale makes the result the same on every system; a Turkish locale would turn "i"
  // into a dotted capital. Upper-casing can lengthen the text: "ß" becomes "SS".
  firsts.toUpper(icu::Locale::getRoot());
  std::string out;
  firsts.toUTF8String(out);
  return out;
}

// Editing is tested first, so any role that can edit reads as editing, and a role that is neither
// that nor a commenter reads as viewing.
std::string_view activity(tsr_sync_protocol::Role role) {
  if (role.can_edit()) return "editing";
  if (role == tsr_sync_protocol::Role::Commenter) return "reviewing";
  return "viewing";
}

// The theme flag is fixed to false here, so avatars keep the same colours in both themes. The
// marks on the stage pass the real theme instead.
ui::Color peer_colour(std::uint8_t colour) { return tokens::tok(Tok::participant(colour), false); }

// Moves each colour channel 22 percent of the way to white and leaves alpha alone: 0 becomes 0.22,
// 0.5 becomes 0.61 and 1 stays 1.
ui::Color fill_top(ui::Color c) { return ui::Color::srgba(c.r * 0.78f + 0.22f, c.g * 0.78f + 0.22f, c.b * 0.78f + 0.22f, c.a); }

std::string avatar_tooltip(const Avatar& avatar) {
  // With a slide the text reads like "Name · slide 3 · editing", without one "Name · editing".
  std::string detail = avatar.slide ? "slide " + std::to_string(*avatar.slide) + " \u00b7 " + std::string(avatar.activity)
                                    : std::string(avatar.activity);
  return avatar.name + " \u00b7 " + detail;
}

// Gives the left offset of each avatar inside the stack. At rest the circles overlap around the
// middle; under the pointer they spread over the full width, with wider gaps near the pointer. The
// stack is made (count - 1) * 22.5 + 30 wide, so the last circle of 30 still fits.
std::vector<float> fan_targets(std::size_t count, bool hovered, std::optional<float> cursor) {
  std::vector<float> target(count, 0.0f);
  if (count == 0) return target;
  const double w = static_cast<double>(count - 1);
  // A single avatar has no gaps to spread and takes this branch even when hovered. With three, w
  // is 2 and the offsets are 9.9, 22.5 and 35.1. The last circle ends at 65.1 of 75, which leaves
  // 9.9 free on either side.
  if (!hovered || count < 2) {
    for (std::size_t i = 0; i < count; ++i) target[i] = static_cast<float>(w * 4.95 + static_cast<double>(i) * 12.6);
    return target;
  }
  // An unknown pointer position counts as the middle, and one outside the stack as the nearer end.
  const double c = std::clamp(static_cast<double>(cursor.value_or(0.5f)), 0.0, 1.0);
  // The base is the share a gap gets regardless of the pointer. The larger value for four avatars
  // evens out the gaps, so those far from the pointer shrink less.
  const double base = count == 4 ? 1.0 : 0.35;
  std::vector<double> weight(count - 1);
  double sum = 0;
  for (std::size_t g = 0; g + 1 < count; ++g) {
    // The centre of gap g lies at (g + 0.5) / w, and its weight falls off as a bell curve around
    // the pointer. With three avatars and the pointer at 0, the centres are 0.25 and 0.75 and the
    // weights about 0.85 and 0.35.
    const double d = (c - (static_cast<double>(g) + 0.5) / w) / 0.3;
    weight[g] = base + std::exp(-d * d);
    sum += weight[g];
  }
  double at = 0;
  for (std::size_t i = 1; i < count; ++i) {
    // Dividing by the sum makes the gaps add up to w * 22.5, so the first and last circles stay
    // put while the inner ones move. The weights 0.85 and 0.35 share 45 as about 31.8 and 13.2,
    // which gives the offsets 0, 31.8 and 45.
    at += (w * 22.5) * weight[i - 1] / sum;
    target[i] = static_cast<float>(at);
  }
  return target;
}

// Computes where a gliding pointer is at the given time. The movement starts fast and slows down:
// halfway through the time, e is 1 - 0.125 = 0.875, so a glide from 0 to 80 has reached 70. With
// reduced motion it is at its target at once.
std::array<float, 2> RemotePointer::shown(Clock::time_point now, bool reduced) const {
  double k = 1;
  if (!reduced) k = std::min(std::chrono::duration<double>(now - since).count() / kGlideSeconds, 1.0);
  // A time before the start of the glide would give a negative fraction and a point behind the
  // start, so it is held at 0.
  k = std::max(k, 0.0);
  const double e = 1 - std::pow(1 - k, 3);
  return {static_cast<float>(from[0] * (1 - e) + to[0] * e), static_cast<float>(from[1] * (1 - e) + to[1] * e)};
}

std::string pointer_text(std::string_view name) {
  // Cut by code points, never inside a UTF-8 sequence.
  std::size_t end = 0, chars = 0;
  while (end < name.size() && chars < kLabelChars) {
    // Takes one leading byte and then its continuation bytes, which have the form 10xxxxxx. An "é"
    // of two bytes thus counts as one character towards the limit.
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return "\u25e4 " + std::string(name.substr(0, end));
}

// Creates one circle of the stack. Without an avatar it is a plain placeholder that ignores the
// pointer and has neither label nor tooltip.
ecs::Entity spawn_avatar(ecs::World& world, ecs::Entity parent, std::size_t count, std::size_t index,
                         const std::optional<Avatar>& avatar) {
  // The same resting offset that fan_targets computes, since 9.9 * 0.5 is 4.95. If the two
  // differed, a new stack would start moving as soon as it appeared.
  const float x = static_cast<float>(static_cast<double>(index) * 12.6 + static_cast<double>(count - 1) * 9.9 * 0.5);
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(x);
  node.top = ui::Val::px(0);
  node.width = ui::Val::px(30);
  node.height = ui::Val::px(30);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  world.insert(e, ui::BorderRadius::all(ui::Val::percent(50)));
  world.insert(e, ui::Outline{ui::Val::px(2), ui::Val::zero(), tokens::tok(Tok(2), false)});
  world.insert(e, tokens::OutlineTok{Tok(2)});
  world.insert(e, AvatarPosition{index});
  // The slide starts out with its target at the resting place, so fan_avatars finds nothing to
  // change until the pointer comes.
  world.insert(e, tsr_design::tooltip::SlideTo::at(x));
  if (!avatar) {
    world.insert(e, tokens::Bg{Tok(7)});
    // A placeholder stands for nobody, so it takes no part in pointer handling.
    world.insert(e, ui::Pickable::ignore());
    return e;
  }
  const ui::Color c = peer_colour(avatar->colour);
  const ui::Color top = fill_top(c);
  world.insert(e, AvatarFill{top, c});
  // The UI layer draws radial fills only: one centred on the top edge and
  // reaching the bottom reads as the top-to-bottom fade.
  world.insert(e, ui::BackgroundColor{c});
  world.insert(e, ui::RadialGradient{ui::Val::percent(50), ui::Val::percent(0), ui::Val::percent(100),
                                     {ui::ColorStop{top, 0}, ui::ColorStop{c, 1}}});
  world.insert(e, tsr_design::tooltip::Tooltip::new_(avatar_tooltip(*avatar)));
  // An agent gets a symbol, as its initials would look like those of its owner.
  const std::string text = avatar->agent ? std::string("\u2726") : initials(avatar->name);
  const ecs::Entity label = world.spawn(ui::Node{});
  world.set_parent(label, e);
  tokens::text(text, tsr_design::tokens::font_bold(11), tokens::tok(Tok(22), false)).insert_into(world, label);
  world.insert(label, tokens::Fg{Tok(22)});
  world.insert(label, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap});
  // The label lies on top of the circle that carries the tooltip, so it is kept out of picking.
  world.insert(label, ui::Pickable::ignore());
  return e;
}

// --- Systems

void open_participants(ecs::World& world, ecs::Local<ParticipantsState> state) {
  // Several requests in one frame open one menu. The messages are read even when nothing can be
  // opened, so an old request does not take effect later.
  bool asked = false;
  if (auto* queue = world.messages<OpenParticipants>())
    state->cursor.read(*queue, [&](const OpenParticipants&) { asked = true; });
  if (!asked) return;
  const auto at = front(world);
  if (!at) return;
  const state::Studio& studio = *at->studio;
  // There are no participants to show yet, so the same button starts a collaboration instead.
  if (!studio.sync || !collaborative(*studio.sync)) {
    world.write_message(Command(Command::Kind::Collaborate));
    return;
  }
  // `peers` reads the mirror, which is not const.
  Sync& sync = *world.get_mut<state::Studio>(at->entity)->bypass_change_detection().sync;
  const bool shared = sync.is_shared();
  const SessionId session = studio->id;
  const auto peers = sync.peers();

  std::vector<popover::MenuItem> rows;
  rows.push_back(icon_row(tsr_design::action::Action::message(
                              tsr_agent::Action{tsr_agent::Action::OpenSharedChat{session, std::nullopt}}),
                          "Start Group Chat", "comment"));
  // A document that only has a room still gets the menu, but group chat and invites are disabled.
  rows.back().disabled = !shared;
  rows.push_back(popover::MenuItem::separator());
  if (!sync.online) {
    // Without an online connection there is no member list, so the rows come from the peers. They
    // have no member id, which disables messaging and leaves out removal.
    for (const auto& peer : peers)
      rows.push_back(participant_row(studio, peers, Participant{peer.user, peer.name, peer.colour, "editing", {}, false}));
  } else {
    const auto& online = *sync.online;
    // With a connection the member list leads, so members who are away appear as well and are
    // shown as offline.
    const auto& local = online.current_member();
    if (local) {
      popover::MenuItem you;
      you.label = local->name + " (you)";
      you.disabled = true;
      you.leading = popover::MenuLeading::initials(initials(local->name), bytes(peer_colour(local->colour)));
      rows.push_back(std::move(you));
    }
    for (const auto& member : online.members()) {
      // The local user already has the disabled row above.
      if (local && member.user == local->user) continue;
      rows.push_back(participant_row(studio, peers,
                                     Participant{member.user.to_string(), member.name, member.colour,
                                                 activity(member.role), member.user, online.manages_members()}));
    }
  }
  // The chat row and its separator are always there, making two. A second separator is needed only
  // if people were added, or two would stand next to each other.
  if (rows.size() > 2) rows.push_back(popover::MenuItem::separator());
  rows.push_back(icon_row(tsr_sync_ui::share::open_invites(session), "Manage Invites", "share"));
  rows.back().disabled = !shared;

  // The menu hangs from the button of the toolbar slot, so without exactly one slot nothing opens.
  const auto slot = single_slot(world);
  if (!slot) return;
  popover::OpenMenu open;
  open.items = std::move(rows);
  open.anchor = slot->second.button;
  open.align_left = false;
  world.write_message(std::move(open));
}

void jump_to_slide(ecs::World& world, ecs::Local<JumpState> state) {
  // Jumps are collected before any is handled, as handling them reads and writes the world.
  std::vector<JumpToSlide> jumps;
  if (auto* queue = world.messages<JumpToSlide>())
    state->cursor.read(*queue, [&](const JumpToSlide& j) { jumps.push_back(j); });
  if (jumps.empty()) return;
  const auto at = front(world);
  if (!at || !at->studio->sync) return;
  for (const JumpToSlide& jump : jumps) {
    const auto* studio = world.get<state::Studio>(at->entity);
    // The menu may have been opened for a document that is no longer in front. A jump carries its
    // session, and one for another session is skipped.
    if (!studio || !studio->sync || (*studio)->id != jump.session) continue;
    const auto peers = world.get_mut<state::Studio>(at->entity)->bypass_change_detection().sync->peers();
    for (const auto& peer : peers) {
      // Goes past windows of the same person that report no slide or a slide the deck has lost,
      // and stops at the first usable one.
      if (peer.user != jump.account || !peer.slide) continue;
      const auto* slide = (*studio)->deck.slide_by_key(*peer.slide);
      if (!slide) continue;
      // The command takes the index counted from 0, while the menu shows that index plus 1.
      world.write_message(Command::GoTo(static_cast<std::ptrdiff_t>(slide->index), std::nullopt));
      break;
    }
  }
}

void link_status(ecs::World& world) {
  std::optional<std::string> label;
  if (const auto at = front(world); at && at->studio->sync) label = at->studio->sync->link_label();
  for (ecs::Entity e : marked<LinkStatus>(world)) {
    // Without a label the node is taken out of the layout, so it leaves no gap.
    const ui::Display want = label ? ui::Display::Flex : ui::Display::None;
    if (const auto* node = world.get<ui::Node>(e); node && node->display != want)
      (*world.get_mut<ui::Node>(e))->display = want;
    const std::string text = label.value_or(std::string());
    // Text and display are compared first and written only when they differ. Writing in every
    // frame would mark the components as changed each time.
    if (const auto* t = world.get<ui::Text>(e); t && t->text != text) (*world.get_mut<ui::Text>(e))->text = text;
  }
}

// Builds the list of avatars for the front document and rebuilds the stack when the list, session,
// slot or sharing state differs from the last run. The saved state is what makes it cheap to run
// in each frame.
void avatars(ecs::World& world, ecs::Local<Avatars> state) {
  const auto at = front(world);
  if (!at) return;
  const auto slot = single_slot(world);
  std::vector<Avatar> list;
  bool shared = false;
  const SessionId session = (*at->studio)->id;
  if (at->studio->sync) {
    const state::Studio& studio = *at->studio;
    // Reading the peers needs a mutable studio but changes nothing the user sees, so change
    // detection is bypassed.
    Sync& sync = *world.get_mut<state::Studio>(at->entity)->bypass_change_detection().sync;
    shared = sync.room.has_value() || sync.is_shared();
    std::set<std::string> seen;
    std::vector<Avatar> agents;
    const auto* credentials = world.get_resource<Credentials>();
    // Member roles and the user's own avatar are used only while the connection is live.
    const bool live = sync.online && sync.online->status() == "live";
    if (live) {
      if (const auto& me = sync.online->current_member()) {
        // Marks the own account as handled, so the user's other windows do not add a second avatar
        // further down.
        seen.insert(me->user.to_string());
        std::optional<std::uint64_t> slide;
        if (const auto* current = studio->current_slide()) slide = current->index + 1;
        list.push_back(Avatar{slide, me->name, activity(me->role), false, me->colour});
        // The own agent takes the slide and colour of its owner, and its state comes from the
        // credentials instead of a peer.
        if (credentials && credentials->collaboration_agent_active(session))
          agents.push_back(Avatar{slide, me->name + "\u2019s agent", "working", true, me->colour});
      }
    }
    // An account may look on from several windows: it shows once, on the
    // first slide one of them reports, with the agent one of them runs.
    std::map<std::string, std::size_t> person;
    std::set<std::string> working;
    for (const auto& peer : sync.peers()) {
      if (seen.contains(peer.user)) continue;
      const auto slide = slide_number(studio, peer.slide);
      // The insert succeeds once per account, so two windows with a running agent still give one
      // agent avatar.
      if (peer.agent_active && working.insert(peer.user).second)
        agents.push_back(Avatar{slide, peer.name + "\u2019s agent", "working", true, peer.colour});
      if (const auto known = person.find(peer.user); known != person.end()) {
        // The map holds the position in the list, so a later window can fill in a slide that the
        // first did not report. A slide already known is not replaced.
        if (!list[known->second].slide) list[known->second].slide = slide;
        continue;
      }
      // Editor stands unless a live connection knows the member. Peers of a plain room, or with a
      // user that is not a UUID, therefore read as editing.
      tsr_sync_protocol::Role role = tsr_sync_protocol::Role::Editor;
      if (live) {
        if (const auto id = common::Uuid::parse(peer.user))
          if (const auto found = sync.online->member_role(*id)) role = *found;
      }
      person.emplace(peer.user, list.size());
      list.push_back(Avatar{slide, peer.name, activity(role), false, peer.colour});
    }
    // Agents go behind all people, so the limit of four cuts them first. Three people and two
    // agents become three people and one agent.
    list.insert(list.end(), agents.begin(), agents.end());
    if (list.size() > 4) list.resize(4);
  }
  const std::optional<ecs::Entity> slot_entity = slot ? std::optional(slot->first) : std::nullopt;
  // When nothing differs the circles are left alone, which also lets a running fan movement go on.
  // A rebuild would put them back at their resting places.
  if (state->valid && state->session == session && state->slot == slot_entity && state->shared == shared &&
      state->avatars == list)
    return;
  // The stack may have gone together with its slot, so it is despawned only if it still exists.
  if (state->stack && world.is_alive(*state->stack)) world.despawn(*state->stack);
  state->stack.reset();
  if (slot) {
    const AvatarSlot& s = slot->second;
    // The plain icon and the avatars take turns in the slot: one is hidden when the other is
    // shown.
    if (world.get<ui::Node>(s.icon)) (*world.get_mut<ui::Node>(s.icon))->display = shared ? ui::Display::None : ui::Display::Flex;
    if (world.get<tsr_design::tooltip::Tooltip>(s.button))
      (*world.get_mut<tsr_design::tooltip::Tooltip>(s.button))->label = std::string(shared ? kParticipants : kCollaborate);
    if (shared) {
      // A shared document with nobody to show yet gets two placeholders. For three avatars the
      // width is 2 * 22.5 + 30 = 75, which matches the spread in fan_targets.
      const std::size_t count = list.empty() ? 2 : list.size();
      ui::Node node;
      node.width = ui::Val::px(static_cast<float>(count - 1) * 22.5f + 30.0f);
      node.height = ui::Val::px(30);
      const ecs::Entity stack = world.spawn(std::move(node));
      world.set_parent(stack, slot->first);
      world.insert(stack, AvatarStack{s.button, count});
      world.insert(stack, ui::Pickable::ignore());
      for (std::size_t i = 0; i < count; ++i)
        (void)spawn_avatar(world, stack, count, i, i < list.size() ? std::optional(list[i]) : std::nullopt);
      state->stack = stack;
    }
  }
  // Saved even if no slot was found. Once a slot appears it differs from the saved one, and the
  // stack is built then.
  state->valid = true;
  state->session = session;
  state->slot = slot_entity;
  state->shared = shared;
  state->avatars = std::move(list);
}

namespace {

// The pointer's fraction across the node, none when unknown.
std::optional<float> cursor_fraction(ecs::World& world, ecs::Entity node) {
  // Both layout results are needed for the rectangle; a node that has not been laid out yet may
  // lack them.
  const auto* computed = world.get<ui::ComputedNode>(node);
  const auto* transform = world.get<ui::UiGlobalTransform>(node);
  if (!computed || !transform) return std::nullopt;
  std::optional<ui::Vec2> cursor;
  int windows = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    // The pointer position is in physical pixels and the node's rectangle in logical ones. At a
    // scale of 2, a pointer at 800 becomes 400; in a node from 380 to 455 that is 20 / 75, about
    // 0.27.
    if (w.cursor_position)
      cursor = ui::Vec2{w.cursor_position->first / w.resolution.scale(), w.cursor_position->second / w.resolution.scale()};
    ++windows;
  }
  // The answer is given for exactly one primary window with the pointer in it. It may lie outside
  // 0 to 1, and fan_targets clamps it.
  if (windows != 1 || !cursor) return std::nullopt;
  const auto rect = stage::logical_rect(*computed, *transform);
  const float width = rect.max.x - rect.min.x;
  // Written as a negation so that a width that is not a number is refused along with zero.
  if (!(width > 0)) return std::nullopt;
  return (cursor->x - rect.min.x) / width;
}

}  // namespace

void fan_avatars(ecs::World& world) {
  // Stacks, and below the children, are copied out before components are changed, so no query or
  // borrowed list is in use during the writes.
  std::vector<std::pair<ecs::Entity, AvatarStack>> stacks;
  for (const auto& [e, stack] : world.query<ecs::Entity, const AvatarStack>()) stacks.emplace_back(e, stack);
  for (const auto& [e, stack] : stacks) {
    const auto* hover = world.get<ui::Hovered>(stack.button);
    // The hover is read from the button, not the stack, as the stack itself ignores the pointer.
    const bool hovered = hover && hover->value;
    const auto targets = fan_targets(stack.count, hovered, hovered ? cursor_fraction(world, e) : std::nullopt);
    const Tok outline = hovered ? Tok(6) : Tok(2);
    const auto* children = world.get<ecs::Children>(e);
    if (!children) continue;
    const std::vector<ecs::Entity> circles = children->entities;
    for (ecs::Entity c : circles) {
      const auto* position = world.get<AvatarPosition>(c);
      const auto* slide = world.get<tsr_design::tooltip::SlideTo>(c);
      const auto* tok = world.get<tokens::OutlineTok>(c);
      const auto* node = world.get<ui::Node>(c);
      // Children that are not complete avatar circles are passed over, and so is an index beyond
      // the targets, which would read past the end.
      if (!position || !slide || !tok || !node || position->index >= targets.size()) continue;
      const float target = targets[position->index];
      // A new movement starts when the target has moved by more than a hundredth of a pixel.
      // Without this test, the movement would be started anew in each frame.
      if (std::abs(slide->to - target) > 0.01f) {
        // Starts from where the circle is now, so a pointer leaving halfway turns the movement
        // round without a jump. A position not given in pixels falls back to the previous target.
        const float current = node->left.unit == ui::Val::Unit::Px ? node->left.value : slide->to;
        (*world.get_mut<tsr_design::tooltip::SlideTo>(c))->go(target, current);
      }
      if (!(tok->tok == outline)) (*world.get_mut<tokens::OutlineTok>(c))->tok = outline;
    }
  }
}

void remote_stage(ecs::World& world, ecs::Local<Shown> state) {
  // Works in two halves: first the outlines and pointers of collaborators on the shown slide are
  // gathered as marks, then the nodes are rebuilt if the marks or the preview differ from the last
  // run.
  const auto at = front(world);
  if (!at) return;
  const SessionId session = (*at->studio)->id;
  const auto* engine = world.get_resource<engine::Engine>();
  // Identifies the converted slide the glides belong to. If any part of it or the session changes,
  // the glides are dropped, and pointers appear at their new place instead of sliding over from an
  // old picture.
  std::optional<std::array<std::uint64_t, 7>> identity;
  if (engine && engine->converted) {
    const auto& k = *engine->converted;
    identity = std::array<std::uint64_t, 7>{k.slide, k.slide_index, k.props_revision, k.blocks_revision,
                                             k.preview_version, k.session, k.asset_revision};
  }
  if (identity != state->preview_identity || state->session != session) {
    state->glides.clear();
    state->preview_identity = identity;
    state->session = session;
  }
  std::vector<Mark> marks;
  // Filled anew in each run and swapped in at the end, so the glide of a collaborator who left or
  // stopped pointing disappears by itself.
  std::map<std::string, RemotePointer> glides;
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  const Clock::time_point now = clock && clock->clock ? clock->clock->now() : Clock::now();
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const bool reduced = motion && motion->reduced();

  const auto previews = marked<engine::PreviewSlide>(world);
  // Collaborators draw over the live deck only: not while presenting or
  // while a saved version is on the stage.
  const bool shows = previews.size() == 1 && !world.contains_resource<engine::Presenting>() &&
                     !history::browsing(world, session);
  const std::optional<ecs::Entity> preview = shows ? std::optional(previews.front()) : std::nullopt;
  const auto* stage = world.get_resource<stage::Stage>();
  // Marks are worked out in slide units and multiplied by this to fit the preview.
  const float scale = stage ? stage->scale : 0.0f;
  if (shows && at->studio->sync && engine && engine->current_slide) {
    const tsr_deck::SlideMap& map = engine->current_slide->second;
    const bool dark = world.get_resource<tokens::Theme>() && world.get_resource<tokens::Theme>()->is_dark();
    Sync& sync = *world.get_mut<state::Studio>(at->entity)->bypass_change_detection().sync;
    for (const auto& peer : sync.peers()) {
      // A slide the deck no longer has may still be the converted one.
      if (!peer.slide || *peer.slide != map.slide || !slide_number(*at->studio, peer.slide))
        continue;
      const ui::Color colour = tokens::tok(Tok::participant(peer.colour), dark);
      // Limits the outlined elements per collaborator, because each element costs four nodes.
      const std::size_t n = std::min(peer.elements.size(), kMaxOutlined);
      for (std::size_t i = 0; i < n; ++i) {
        const auto* element = map.element(peer.elements[i]);
        if (!element) continue;
        const auto corners = element->corners();
        std::array<std::array<float, 2>, 4> p;
        for (std::size_t j = 0; j < 4; ++j) p[j] = {corners[j].x * scale, corners[j].y * scale};
        // Joins each corner to the next. The remainder closes the outline: the edge from corner 3
        // runs back to corner 0.
        for (std::size_t j = 0; j < 4; ++j) marks.push_back(Mark{Mark::Edge{colour, p[j], p[(j + 1) % 4]}});
      }
      if (peer.pointer) {
        const auto q = *peer.pointer;
        // Pointers outside the 1920 by 1080 slide area are not drawn, and values that are not
        // numbers fail the test as well. Such a pointer also loses its glide and later starts
        // afresh.
        if (q[0] >= 0 && q[0] <= 1920 && q[1] >= 0 && q[1] <= 1080) {
          // A pointer seen for the first time has the same start and target, so it appears in
          // place without moving.
          RemotePointer glide{q, q, now};
          if (const auto old = state->glides.find(peer.key); old != state->glides.end()) {
            glide = old->second;
            // A new target starts from the point on display, not from the old target, so quick
            // updates join into one path. With the same target the old glide goes on.
            if (glide.to != q) glide = RemotePointer{glide.shown(now, reduced), q, now};
          }
          const auto shown = glide.shown(now, reduced);
          // Asks for another frame about 16 milliseconds later while the pointer is still on its
          // way. Once it has arrived, no more frames are requested for it.
          if (!reduced && shown != q)
            if (world.contains_resource<tsr_ui_schedule::Deadlines>())
              (*world.resource_mut<tsr_ui_schedule::Deadlines>())->request(now + std::chrono::milliseconds(16));
          marks.push_back(Mark{Mark::Pointer{peer.name, {shown[0] * scale, shown[1] * scale}, colour}});
          glides[peer.key] = glide;
        }
      }
    }
  }
  // Stored before the early return below, because the glides must be kept even when the marks look
  // the same.
  state->glides = std::move(glides);
  // Unchanged marks on the same preview keep their nodes, so a still picture costs no rebuilding.
  if (preview == state->preview && marks == state->marks) return;
  // The root may have been removed along with its preview, so it is checked first. Removing it is
  // meant to take the marks below it along.
  if (state->root && world.is_alive(*state->root)) world.despawn(*state->root);
  state->root.reset();
  if (preview && !marks.empty()) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.width = ui::Val::percent(100);
    node.height = ui::Val::percent(100);
    const ecs::Entity root = world.spawn(std::move(node));
    world.set_parent(root, *preview);
    // The root covers the whole preview, so it must not catch clicks meant for the slide.
    world.insert(root, ui::Pickable::ignore());
    world.insert(root, ui::ZIndex{2});
    for (const Mark& mark : marks) {
      if (const auto* edge = std::get_if<Mark::Edge>(&mark.kind)) {
        const float dx = edge->to[0] - edge->from[0], dy = edge->to[1] - edge->from[1];
        const float l = std::hypot(dx, dy);
        // Edges shorter than a pixel, or with a length that is infinite or not a number, would
        // give useless nodes and are skipped.
        if (!std::isfinite(l) || l < 1) continue;
        ui::Node line;
        line.position_type = ui::PositionType::Absolute;
        // The line is laid out flat around the middle of the edge and then turned about its
        // centre. An edge from (0, 0) to (0, 100) gets left -50, top 49.5 and width 100, and a
        // quarter turn makes it upright.
        line.left = ui::Val::px((edge->from[0] + edge->to[0]) / 2 - l / 2);
        line.top = ui::Val::px((edge->from[1] + edge->to[1]) / 2 - 0.5f);
        line.width = ui::Val::px(l);
        line.height = ui::Val::px(1);
        const ecs::Entity e = world.spawn(std::move(line));
        world.set_parent(e, root);
        ui::UiTransform turn;
        // The angle is in radians, and atan2 also handles upright edges, where dx is 0.
        turn.rotation = std::atan2(dy, dx);
        world.insert(e, turn);
        world.insert(e, ui::BackgroundColor{edge->colour});
        world.insert(e, ui::Pickable::ignore());
      } else {
        const auto& pointer = std::get<Mark::Pointer>(mark.kind);
        ui::Node label;
        label.position_type = ui::PositionType::Absolute;
        label.left = ui::Val::px(pointer.at[0]);
        label.top = ui::Val::px(pointer.at[1]);
        const ecs::Entity e = world.spawn(std::move(label));
        world.set_parent(e, root);
        tokens::text(pointer_text(pointer.label), tsr_design::tokens::ty::small(), pointer.colour).insert_into(world, e);
        world.insert(e, ui::Pickable::ignore());
      }
    }
    state->root = root;
  }
  // Saved even when nothing was drawn, so the comparison above works for an empty stage too.
  state->preview = preview;
  state->marks = std::move(marks);
}

void OverlayPlugin::build(ecs::App& app) {
  // Both messages wake the app, so a menu choice is handled without waiting for another event.
  tsr_design::wake::wake_on<OpenParticipants>(app);
  tsr_design::wake::wake_on<JumpToSlide>(app);
  app.add_message<popover::OpenMenu>();
  app.add_message<Command>();
  app.init_resource<tsr_ui_schedule::Deadlines>();
  // The two systems that write commands are placed before handle_actions within the Commands
  // phase. Moving them behind it would change when their commands can be picked up.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::sync::overlay::open_participants", &open_participants)
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                      .before("tessarine::actions::handle_actions"));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::overlay::jump_to_slide", &jump_to_slide)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                                   .before("tessarine::actions::handle_actions"));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::overlay::remote_stage", &remote_stage)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Stage)));
  // The three toolbar systems share one phase and declare no order among themselves. fan_avatars
  // works on whatever stacks exist, and new circles start at their resting offsets, so either
  // order gives a sound picture.
  const auto chrome = tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome);
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::overlay::avatars", &avatars).in_set(chrome));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::overlay::fan_avatars", &fan_avatars).in_set(chrome));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::overlay::link_status", &link_status).in_set(chrome));
}

}  // namespace tessarine::sync::overlay
