// The comments sidebar with its thread list and thread panel, the toolbar
// toggle with its unread badge, the stage button and the stage pins. Each
// part remembers what it last drew and rebuilds only when that changes.
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>

#include "common/utf8.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace tessarine::sync::comments::ui {

namespace {

namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace cm = tsr_model::comments;
using buttons::ButtonStyle;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Kind = CommentAction::Kind;

using layout::nodes::child;

// Adds a child of parent that shows content. The colour is set twice, once resolved inside the
// text and once as a Fg token on the entity, so both must name the same token.
ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ::ui::TextFont font, Tok colour) {
  const ecs::Entity e = child(world, parent, ::ui::Node{});
  tokens::text(std::move(content), std::move(font), tokens::tok(colour, false)).insert_into(world, e);
  world.insert(e, tokens::Fg{colour});
  return e;
}

// Compares through read access first and takes the mutable reference only on a difference, so a
// node whose display already fits isn't marked changed in every frame. An entity without a Node is
// left alone.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto want = shown ? ::ui::Display::Flex : ::ui::Display::None;
  if (const auto* node = world.get<::ui::Node>(e); node && node->display != want)
    world.get_mut<::ui::Node>(e)->get().display = want;
}

void despawn_children(ecs::World& world, ecs::Entity e) {
  // A copy: each despawn edits the parent's list of children.
  const auto span = world.children(e);
  const std::vector<ecs::Entity> children(span.begin(), span.end());
  for (const ecs::Entity c : children) world.despawn(c);
}

// Collects the matches into a vector first, so callers can insert and despawn while they walk the
// result. The marker's value is unused; it just names the component type.
std::vector<ecs::Entity> with(ecs::World& world, auto marker) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<decltype(marker)>>()) out.push_back(e);
  return out;
}

bool browsing(const ecs::World& world, tsr_document_session::SessionId session) {
  const auto* history = world.get_resource<history::History>();
  return history != nullptr && history->browsing(session);
}

// studio is borrowed from the entity's component and must not be kept beyond the system run that
// asked for it.
struct Front {
  ecs::Entity entity;
  state::Studio* studio;
};

// Empty when no document is active or the active entity has no Studio. The three systems below
// then return without touching what is drawn.
std::optional<Front> front(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  auto* studio = world.get<state::Studio>(*entity);
  if (!studio) return std::nullopt;
  return Front{*entity, const_cast<state::Studio*>(studio)};
}

// Comments can be shown for the document now.
bool available(const ecs::World& world, const state::Studio& studio) {
  return shared(studio) && !world.contains_resource<engine::Presenting>() && !browsing(world, studio->id);
}

// The key under which the last visit to the comments is stored. A binding with a document gives
// author id, slash, document, so "a1" and "d7" make "a1/d7" and two people on one machine keep
// separate visits. Without a document the replica's id serves. An empty key means no sync, and
// panels then neither stores nor looks up a visit.
std::string visit_key(const state::Studio& studio, const ecs::World& world) {
  if (!studio.sync) return {};
  if (!studio.sync->binding.document.empty())
    return author(studio, review_author(world)).id + "/" + studio.sync->binding.document;
  return studio.sync->binding.replica.to_string();
}

// A clock set before the epoch gives 0, because a negative count cast to unsigned would become a
// huge time and mark every later thread as read.
std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}


// --- panels

struct SidebarSnapshot {
  // What the sidebar was last drawn from. panels skips its work while this compares equal, so a
  // new input to build_list or to the badge has to be added here, or the sidebar would show old
  // content.
  Scope scope;
  std::uint64_t props_revision = 0, editor_revision = 0;
  bool show_resolved = false, mentions_only = false;
  std::optional<std::uint64_t> selected;
  std::string author;
  bool open = false;
  // The list entities themselves count as input: a newly mounted list is empty and must be filled
  // even if no comment changed.
  std::vector<ecs::Entity> lists;
  friend bool operator==(const SidebarSnapshot&, const SidebarSnapshot&) = default;
};

// Fills a list that the caller has emptied: the filter buttons first, then the threads that pass
// the filters under a heading per slide. It keeps pointers into all while it runs, so that vector
// must stay unchanged until it returns.
void build_list(ecs::World& world, ecs::Entity list, const state::Studio& studio, const Review& review,
                const Scope& scope, const std::string& mention, const std::vector<cm::Thread>& all) {
  ::ui::Node filters;
  filters.column_gap = ::ui::Val::px(4);
  filters.flex_wrap = ::ui::FlexWrap::Wrap;
  filters.flex_shrink = 0;
  const ecs::Entity row = child(world, list, filters);
  buttons::spawn_message_button(world, row, CommentAction(Kind::ShowResolved),
                                review.show_resolved ? "\u2713 Resolved" : "Resolved", ButtonStyle::Outlined());
  buttons::spawn_message_button(world, row, CommentAction(Kind::Mentions), review.mentions_only ? "\u2713 @me" : "@me",
                                ButtonStyle::Outlined());

  struct Kept {
    std::size_t slide;
    const cm::Thread* thread;
  };
  std::vector<Kept> kept;
  // A thread has to pass three tests: it is open or resolved ones are shown, one of its replies
  // mentions the user if that filter is on, and its owner can still be found on a slide. The last
  // test drops threads that have no slide to be listed under.
  for (const auto& t : all) {
    if (t.resolved && !review.show_resolved) continue;
    if (review.mentions_only &&
        !std::ranges::any_of(t.replies, [&](const cm::Reply& r) { return mentions(r.text, mention); }))
      continue;
    const auto slide = slide_index(studio, t.owner);
    if (!slide) continue;
    kept.push_back({*slide, &t});
  }
  // Slide first, then creation time. The id settles equal times, so the order is the same after
  // each rebuild.
  std::ranges::stable_sort(kept, [](const Kept& a, const Kept& b) {
    return std::tuple(a.slide, a.thread->created, a.thread->id) < std::tuple(b.slide, b.thread->created, b.thread->id);
  });
  std::optional<std::size_t> last;
  // A heading is added when the slide differs from the previous thread's, which works only because
  // the threads are sorted by slide. Threads on slides 0, 0 and 2 give "Slide 1", two cards,
  // "Slide 3", one card. last starts empty and so differs from the first slide.
  for (const auto& k : kept) {
    if (k.slide != last) text(world, list, "Slide " + std::to_string(k.slide + 1), tokens::ty::strong(), Tok(15));
    last = k.slide;
    thread_card(world, list, *k.thread, scope, review.thread() == k.thread->id);
  }
  if (kept.empty())
    text(world, list, review.show_resolved || review.mentions_only ? "No matching comments" : "No open comments",
         tokens::ty::small(), Tok(16));
}

// Visibility is set on every run, since presenting or browsing can change it without a new
// revision. The badge and the list are costlier and follow only when the snapshot or a badge's
// text differs from the last run.
void panels(ecs::World& world, ecs::Local<std::optional<SidebarSnapshot>> snapshot,
            ecs::Local<std::vector<std::pair<ecs::Entity, std::string>>> badges) {
  const auto at = front(world);
  auto* review = world.get_resource<Review>();
  if (!at || !review) return;
  const state::Studio& studio = *at->studio;
  const bool shown = available(world, studio);
  const bool open = shown && review->open;
  // Adding a comment needs both write access and a current slide to attach it to.
  const bool can_write = writable(studio) && studio->current_slide() != nullptr;
  // Buttons marked as writing are hidden from readers, while the sidebar toggle stays for
  // everybody who can see comments.
  for (ecs::Entity e : with(world, ReviewButton{})) {
    const bool writes = world.get<ReviewButton>(e)->writes;
    set_display(world, e, shown && (!writes || can_write));
    if (const auto* selected = world.get<tokens::Selected>(e); selected && selected->value != review->open)
      world.get_mut<tokens::Selected>(e)->get().value = review->open;
  }
  for (ecs::Entity e : with(world, Sidebar{})) set_display(world, e, open);
  // Forgetting the snapshot makes the first run after comments return count as changed, so the
  // badge and list are rebuilt then.
  if (!shown) {
    snapshot->reset();
    return;
  }
  const auto who = author(studio, review_author(world));
  const std::string key = visit_key(studio, world);
  const Scope scope = Scope::current(studio, world);
  const auto* editor = world.get<doc::EditorDocument>(at->entity);
  SidebarSnapshot next{scope,
                       studio->props.revision(),
                       editor ? editor->editor.revision() : 0,
                       review->show_resolved,
                       review->mentions_only,
                       review->thread(),
                       who.name,
                       open,
                       with(world, List{})};
  // The texts the badges hold now are compared with those written last, so a badge that was just
  // mounted, or changed from elsewhere, gets its number even when the snapshot is equal.
  std::vector<std::pair<ecs::Entity, std::string>> seen_badges;
  for (ecs::Entity e : with(world, Unread{})) seen_badges.emplace_back(e, world.get<::ui::Text>(e)->text);
  if (*snapshot == next && *badges == seen_badges) return;
  *snapshot = next;

  const auto all = cm::all(studio->props);
  auto* settings = world.get_resource<settings::Settings>();
  // An open sidebar counts as a visit. The time is stored before the unread count below, so
  // threads created up to now drop out of the badge at once. This runs on a redraw, not in each
  // frame. The write goes through the plain pointer, so the resource is marked as changed
  // separately.
  if (open && !key.empty() && settings) {
    settings->visit_comments(key, now_ms());
    world.resource_mut<settings::Settings>()->set_changed();
  }
  // The name is lowercased before it is matched: "Ada" is looked for as "@ada".
  const std::string mention = "@" + common::lowercase(who.name);
  const std::uint64_t visited = settings && !key.empty() ? settings->comments_visited(key) : 0;
  // Compares creation times, so a new reply in an older thread doesn't raise the number. With a
  // visit at 1000, open threads created at 900, 1000 and 1200 count as 1. Without a stored visit
  // the limit is 0 and open threads count from the start.
  const auto unread = std::ranges::count_if(all, [&](const cm::Thread& t) { return !t.resolved && t.created > visited; });
  const std::string badge = unread > 0 ? std::to_string(unread) : std::string();
  // Records what each badge now shows, so the next run finds it equal and can return early.
  badges->clear();
  for (ecs::Entity e : with(world, Unread{})) {
    if (world.get<::ui::Text>(e)->text != badge) world.get_mut<::ui::Text>(e)->get().text = badge;
    badges->emplace_back(e, badge);
  }
  // A closed sidebar keeps its old list. Opening it changes open in the snapshot, which brings the
  // run back here to rebuild.
  if (!open) return;
  for (ecs::Entity list : next.lists) {
    despawn_children(world, list);
    build_list(world, list, studio, *review, scope, mention, all);
  }
}

// --- thread_panel

struct PanelSnapshot {
  // What the panel was last drawn from. thread_panel rebuilds when this differs, and uses the
  // previous one to decide whether typed text and focus carry over.
  ecs::Entity container;
  Scope scope;
  Selection selection;
  std::vector<cm::Reply> comments;
  bool resolved = false, writable = false;
  // Part of the test for keeping typed text: when the number moves on, the rebuilt field starts
  // empty even though the thread is the same.
  std::uint64_t generation = 0;
  friend bool operator==(const PanelSnapshot&, const PanelSnapshot&) = default;
};

// Lives across runs. show_earlier isn't part of the snapshot, so a request for earlier comments
// has to force the rebuild itself.
struct PanelState {
  ecs::MessageCursor<Earlier> earlier;
  // Session, props revision and thread id. While these stay the same the thread is not read from
  // the props again, and a lookup that found nothing is remembered too.
  std::optional<std::tuple<tsr_document_session::SessionId, std::uint64_t, std::uint64_t>> cache_key;
  std::optional<cm::Thread> cached;
  std::optional<PanelSnapshot> snapshot;
  bool show_earlier = false;
};

// How many of the newest comments show before the reader asks for the earlier ones.
inline constexpr std::size_t kShown = 20;

// Builds into a container that must be empty. No thread means a new comment is being written: the
// title changes and the resolve button is left out. unsent is text carried over from the field
// this one replaces.
void build_panel(ecs::World& world, ecs::Entity container, const PanelSnapshot& s, const std::optional<cm::Thread>& thread,
                 bool show_earlier, const std::string& unsent, bool focus) {
  ::ui::Node header;
  header.align_items = ::ui::Align::Center;
  header.flex_shrink = 0;
  const ecs::Entity head = child(world, container, header);
  text(world, head, !thread ? "New comment" : s.resolved ? "Resolved thread" : "Comment thread", tokens::ty::strong(),
       Tok(14));
  layout::spacer(world, head);
  // Buttons here send the scope the panel was drawn for along with the action, so a click can be
  // told apart from one meant for another scope.
  buttons::spawn_message_button(world, head, Scoped{s.scope, CommentAction(Kind::Close)}, "icon:close Close",
                                ButtonStyle::Icon(24));

  if (!s.comments.empty()) {
    ::ui::Node list;
    list.flex_direction = ::ui::FlexDirection::Column;
    list.row_gap = ::ui::Val::px(4);
    // A flex item won't shrink below its content by default. A minimum of zero lets the list
    // shrink and scroll, so a long thread doesn't push the reply field out of the panel.
    list.min_height = ::ui::Val::zero();
    list.overflow = ::ui::Overflow::scroll_y();
    const ecs::Entity comments = child(world, container, list);
    world.insert(comments, tsr_design::popover::Scrollable{});
    // With 25 comments, 5 are hidden and the loop starts at index 5. With 20 or fewer, or once
    // earlier ones are asked for, it is 0. The size test comes first because the subtraction is
    // unsigned.
    const std::size_t hidden = s.comments.size() > kShown && !show_earlier ? s.comments.size() - kShown : 0;
    if (hidden > 0)
      buttons::spawn_message_button(world, comments, Earlier{s.scope}, "Show earlier", ButtonStyle::Plain());
    for (std::size_t i = hidden; i < s.comments.size(); ++i) {
      const auto& c = s.comments[i];
      ::ui::Node entry;
      entry.flex_direction = ::ui::FlexDirection::Column;
      entry.row_gap = ::ui::Val::px(2);
      entry.flex_shrink = 0;
      const ecs::Entity e = child(world, comments, entry);
      text(world, e, c.author.name + " \u00B7 " + timestamp(c.at), tokens::ty::small(), Tok(15));
      text(world, e, c.text, tokens::ty::body(), Tok(14));
    }
  }
  // Readers get the comments without a field or buttons.
  if (!s.writable) return;

  ::ui::Node box;
  box.min_height = ::ui::Val::px(28);
  box.padding = ::ui::UiRect::all(::ui::Val::px(5));
  box.flex_shrink = 0;
  const ecs::Entity field_box = child(world, container, box);
  world.insert(field_box, tokens::Bg{Tok(5)});
  ::ui::Node field_node;
  field_node.flex_grow = 1;
  const ecs::Entity field = child(world, field_box, field_node);
  tokens::text(unsent, tokens::ty::body(), tokens::tok(14, false)).insert_into(world, field);
  world.insert(field, tokens::Fg{Tok(14)});
  ::ui::EditableText editable;
  editable.text = unsent;
  // The cursor is a byte offset at the end of the text. An anchor at the same place means nothing
  // is selected, so typing goes on where it stopped.
  editable.cursor = editable.anchor = static_cast<std::uint32_t>(unsent.size());
  world.insert(field, std::move(editable));
  // Ties the typed text to its selection, scope and generation, and is the marker by which
  // thread_panel finds the field again.
  world.insert(field, ReplyField{s.selection, s.scope, s.generation});
  // A rebuild caused by someone else's reply must not pull the focus away from where the user is
  // typing.
  if (focus) {
    if (auto f = world.resource_mut<::ui::InputFocus>()) f->get().set(field);
  }

  ::ui::Node actions;
  actions.column_gap = ::ui::Val::px(6);
  actions.flex_wrap = ::ui::FlexWrap::Wrap;
  actions.flex_shrink = 0;
  const ecs::Entity row = child(world, container, actions);
  buttons::spawn_message_button(world, row, Scoped{s.scope, CommentAction(Kind::Submit)},
                                thread ? "Reply" : "Post comment", ButtonStyle::Filled());
  if (thread)
    buttons::spawn_message_button(
        world, row,
        Scoped{s.scope, s.resolved ? CommentAction::Reopen(thread->id) : CommentAction::Resolve(thread->id)},
        s.resolved ? "Reopen" : "Resolve", ButtonStyle::Plain());
}

// Works out which thread the selection means, compares the result with what is drawn, and if it
// differs tears the panel down and builds it anew. What the user has typed is read out before the
// old field is despawned.
void thread_panel(ecs::World& world, ecs::Local<PanelState> state) {
  const auto at = front(world);
  auto* review = world.get_resource<Review>();
  std::vector<Earlier> asked;
  // The messages are read before the early returns, so requests that arrive while no panel can be
  // drawn are used up and don't act later.
  if (auto* queue = world.messages<Earlier>()) state->earlier.read(*queue, [&](const Earlier& e) { asked.push_back(e); });
  if (!at || !review) return;
  const state::Studio& studio = *at->studio;
  const Scope scope = Scope::current(studio, world);
  // The selection counts only if it was made in the scope that is current now. After a switch of
  // document the panel hides.
  const bool bound = review->scope && *review->scope == scope;
  bool earlier_now = false;
  // A request sent from a panel of another scope is ignored.
  if (bound && std::ranges::any_of(asked, [&](const Earlier& e) { return e.scope == *review->scope; })) {
    state->show_earlier = true;
    earlier_now = true;
  }
  std::optional<cm::Thread> thread;
  // Reads the thread through the cache. If it no longer exists, the selection is cleared, which
  // makes shown false below and closes the panel.
  if (const auto id = review->thread()) {
    const auto key = std::tuple(studio->id, studio->props.revision(), *id);
    if (state->cache_key != key) {
      state->cache_key = key;
      state->cached = cm::get(studio->props, *id);
    }
    thread = state->cached;
    if (!thread) review->selection.reset();
  }
  const auto containers = with(world, ThreadPanel{});
  // Without exactly one container nothing is drawn, and the remembered state stays as it is.
  if (containers.size() != 1) return;
  const ecs::Entity container = containers.front();
  const bool shown = shared(studio) && review->open && !world.contains_resource<engine::Presenting>() &&
                     !browsing(world, studio->id) && bound && review->selection.has_value();
  set_display(world, container, shown);

  // With no selection the field takes 0. shown is false then, so such a snapshot is not stored.
  PanelSnapshot next{container,
                     scope,
                     review->selection.value_or(Selection{std::uint64_t{0}}),
                     thread ? thread->replies : std::vector<cm::Reply>{},
                     thread && thread->resolved,
                     writable(studio),
                     review->reply_generation};
  // Leaves an unchanged, visible panel alone. The next line leaves when it is hidden and nothing
  // was drawn. Past both, there is something to remove, to build, or both.
  if (state->snapshot && *state->snapshot == next && !earlier_now && shown) return;
  if (!shown && !state->snapshot) return;
  const auto old = std::exchange(state->snapshot, std::nullopt);

  std::string unsent;
  // A newly selected thread takes the focus, so the user can type at once. A rebuild of the same
  // one keeps it only if the field had it.
  bool focus = true;
  const auto fields = with(world, ReplyField{});
  const auto* input_focus = world.get_resource<::ui::InputFocus>();
  // Typed text survives when the selection, scope and generation are the same, as when another
  // person's reply arrives while the user is writing.
  if (fields.size() == 1 && old && old->selection == next.selection && old->scope == next.scope &&
      old->generation == next.generation) {
    unsent = world.get<::ui::EditableText>(fields.front())->text;
    focus = input_focus && input_focus->get() == fields.front();
  }
  // The focused field is about to be despawned, so the focus is cleared to not point at a dead
  // entity. This must follow the focus test above.
  if (fields.size() == 1 && input_focus && input_focus->get() == fields.front())
    world.resource_mut<::ui::InputFocus>()->get().clear();
  // Another thread starts with its older comments hidden again, unless they were asked for in this
  // run.
  if (!(old && old->selection == next.selection && old->scope == next.scope)) state->show_earlier = earlier_now;
  // A container that differs from the old one has nothing drawn by this system yet, so it isn't
  // emptied.
  if (old && old->container == container) despawn_children(world, container);
  if (!shown) return;
  build_panel(world, container, next, thread, state->show_earlier, unsent, focus);
  state->snapshot = std::move(next);
}

// --- pins

struct PinSnapshot {
  // What the pins were last drawn from. The preview entity is included because pins are its
  // children, and a new preview starts without them.
  std::optional<Scope> scope;
  std::optional<ecs::Entity> preview;
  std::uint64_t props_revision = 0;
  // The selected element decides which pins come last in the order.
  std::optional<std::uint64_t> element;
  std::vector<std::pair<std::uint64_t, std::array<float, 2>>> pins;
  friend bool operator==(const PinSnapshot&, const PinSnapshot&) = default;
};

// Serves a pending reveal, then respawns the pins as children of the preview if anything they
// depend on has changed.
void pins(ecs::World& world, ecs::Local<std::optional<PinSnapshot>> snapshot) {
  const auto at = front(world);
  auto* review = world.get_resource<Review>();
  if (!at || !review) return;
  const state::Studio& studio = *at->studio;
  const auto previews = with(world, engine::PreviewSlide{});
  // Pins need a single preview to sit in. Otherwise placed stays empty and the old pins are
  // removed below.
  const bool visible = previews.size() == 1 && available(world, studio);
  const auto* engine = world.get_resource<engine::Engine>();
  const tsr_deck::SlideMap* map = engine ? engine->displayed_map(studio) : nullptr;
  std::vector<std::pair<std::uint64_t, std::array<float, 2>>> placed;
  if (visible && map && studio->current_slide()) placed = pin_positions(studio, map);

  // The request waits until its thread has a position, for example until the slide's map is ready.
  // It is handled before the snapshot test, because a reveal can come while the pins themselves
  // are unchanged.
  if (review->reveal) {
    const auto found = std::ranges::find_if(placed, [&](const auto& p) { return p.first == *review->reveal; });
    if (found != placed.end()) {
      if (auto stage = world.resource_mut<stage::Stage>(); stage && stage->read().zoom) {
        const float z = *stage->read().zoom;
        // Shifts the middle of the 1920 by 1080 slide onto the pin. A pin at 1160, 440 with a zoom
        // of 0.5 gives a pan of -100, 50.
        stage->get().pan = ::ui::Vec2{(960 - found->second[0]) * z, (540 - found->second[1]) * z};
      }
      review->reveal.reset();
    }
  }
  std::optional<Scope> scope;
  if (review->scope && review->scope->session == studio->id) scope = review->scope;
  PinSnapshot next{scope, visible ? std::optional(previews.front()) : std::nullopt, studio->props.revision(),
                   studio->element, placed};
  if (*snapshot == next) return;
  *snapshot = next;
  // Old pins go before the visibility test, so they also vanish when comments can't be shown.
  for (ecs::Entity e : with(world, Pin{})) world.despawn(e);
  if (!visible || !scope) return;
  for (const auto& [id, position] : placed) {
    const auto thread = cm::get(studio->props, id);
    if (!thread) continue;
    const ecs::Entity pin = buttons::spawn_message_button(world, previews.front(),
                                                          Scoped{*scope, CommentAction::Open(id)}, "",
                                                          ButtonStyle::Plain());
    ::ui::Node node;
    node.position_type = ::ui::PositionType::Absolute;
    // A share of the slide's size, so x 480 becomes 25 percent and the pin keeps its place when
    // the preview is resized. Its own size stays at 24 pixels.
    node.left = ::ui::Val::percent(position[0] / 1920.0f * 100.0f);
    node.top = ::ui::Val::percent(position[1] / 1080.0f * 100.0f);
    node.width = ::ui::Val::px(24);
    node.height = ::ui::Val::px(24);
    node.align_items = ::ui::Align::Center;
    node.justify_content = ::ui::Align::Center;
    world.insert(pin, std::move(node));
    // A radius of 12 is half the pin's size and rounds three corners fully; the fourth stays
    // nearly square and gives the pin its point.
    world.insert(pin, ::ui::BorderRadius{::ui::Val::px(12), ::ui::Val::px(12), ::ui::Val::px(12), ::ui::Val::px(2)});
    const Tok colour_tok = colour(studio, thread->author.id);
    // Hovering and pressing use the author's colour too, so the pin doesn't turn into a plain
    // button's colour under the pointer.
    world.insert(pin, tokens::Bg{colour_tok});
    world.insert(pin, tokens::HoverBg{colour_tok});
    world.insert(pin, tokens::PressedBg{colour_tok});
    world.insert(pin, ::ui::ZIndex{50});
    world.insert(pin, Pin{id});
    world.insert(pin, BlockStage{});
    const ecs::Entity letter = child(world, pin, ::ui::Node{});
    tokens::text(initial(thread->author.name), tokens::ty::strong(), ::ui::Color::white()).insert_into(world, letter);
    // The letter ignores the pointer, so a click on it reaches the pin.
    world.insert(letter, ::ui::Pickable::ignore());
  }
}

}  // namespace

// The first code point in upper case, or "?" if the name is empty or starts with malformed UTF-8.
// The root locale makes the result independent of the system's language. The result can be longer
// than one letter: "ß" gives "SS".
std::string initial(std::string_view name) {
  if (name.empty()) return "?";
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), i, static_cast<std::int32_t>(name.size()), c);
  if (c < 0) return "?";
  std::string out;
  icu::UnicodeString(c).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// Gives each open thread on the current slide a place in slide units. Threads with no place are
// left out, as when the map is missing or doesn't hold the element. A null map is allowed.
std::vector<std::pair<std::uint64_t, std::array<float, 2>>> pin_positions(const state::Studio& studio,
                                                                          const tsr_deck::SlideMap* map) {
  std::vector<std::pair<std::uint64_t, std::array<float, 2>>> out;
  const auto* slide = studio->current_slide();
  if (!slide) return out;
  std::vector<tsr_model::props::Owner> owners{tsr_model::props::Owner::slide(slide->key)};
  for (const auto& e : slide->elements) owners.push_back(tsr_model::props::Owner::element(e.id));
  // Pins of the selected element are kept apart and appended last, so they are spawned after the
  // others and lie above them.
  std::vector<std::pair<std::uint64_t, std::array<float, 2>>> selected;
  for (const auto& owner : owners) {
    // Starts again for each owner and spreads its threads out, so their pins don't cover one
    // another.
    float offset = 0;
    for (const auto& t : cm::threads(studio->props, owner)) {
      if (t.resolved) continue;
      std::optional<std::array<float, 2>> at;
      // Threads on the slide as a whole line up along the top: the first at x 28, the second at
      // 56, both at y 24.
      if (std::holds_alternative<cm::Anchor::Slide>(t.anchor.value)) {
        offset += 28;
        at = std::array{offset, 24.0f};
      } else if (const auto* p = std::get_if<cm::Anchor::Point>(&t.anchor.value)) {
        at = std::array{static_cast<float>(p->x), static_cast<float>(p->y)};
      } else if (owner.kind == tsr_model::props::Owner::Element && map) {
        if (const auto* node = map->node(owner.id)) {
          // The first thread sits on the element's corner and later ones follow 24 units further
          // right each.
          const auto corner = node->corners()[1];
          at = std::array{corner.x + offset, corner.y};
          offset += 24;
        }
      }
      if (!at) continue;
      auto& into = owner.kind == tsr_model::props::Owner::Element && studio->element == owner.id ? selected : out;
      into.emplace_back(t.id, *at);
    }
  }
  out.insert(out.end(), selected.begin(), selected.end());
  return out;
}

void thread_card(ecs::World& world, ecs::Entity parent, const cm::Thread& thread, const Scope& scope, bool selected) {
  const ecs::Entity card =
      buttons::spawn_message_button(world, parent, Scoped{scope, CommentAction::Open(thread.id)}, "", ButtonStyle::Plain());
  // Changes a copy of the button's node, so layout values not named here stay as the button set
  // them.
  auto node = *world.get<::ui::Node>(card);
  node.flex_direction = ::ui::FlexDirection::Column;
  node.min_height = ::ui::Val::px(44);
  node.padding = ::ui::UiRect::all(::ui::Val::px(7));
  node.border = ::ui::UiRect::all(::ui::Val::px(1));
  node.row_gap = ::ui::Val::px(3);
  node.flex_shrink = 0;
  node.align_items = ::ui::Align::Start;
  world.insert(card, std::move(node));
  world.insert(card, ::ui::BorderRadius::all(::ui::Val::px(6)));
  world.insert(card, tokens::Bg{Tok(3)});
  world.insert(card, tokens::BorderTok{Tok(11)});
  world.insert(card, tokens::Selected{selected});
  text(world, card, thread.author.name + " \u00B7 " + timestamp(thread.created) + (thread.resolved ? " \u00B7 Resolved" : ""),
       tokens::ty::small(), Tok(15));
  // The opening comment is the first entry of replies, so its first line is the summary.
  if (!thread.replies.empty()) text(world, card, first_line(thread.replies.front().text), tokens::ty::body(), Tok(14));
  if (thread.replies.size() >= 2) {
    // The opening comment isn't counted as a reply: three entries read "2 replies", two read "1
    // reply".
    const std::size_t n = thread.replies.size() - 1;
    text(world, card, std::to_string(n) + (n == 1 ? " reply" : " replies"), tokens::ty::small(), Tok(16));
  }
}

// Mounts the fixed frame, with the list and thread panel empty. The markers are what panels and
// thread_panel look for to fill and show them.
void mount_sidebar(ecs::World& world, ecs::Entity parent) {
  ::ui::Node bar;
  bar.flex_direction = ::ui::FlexDirection::Column;
  bar.width = ::ui::Val::px(256);
  bar.max_width = ::ui::Val::percent(48);
  bar.min_height = ::ui::Val::zero();
  bar.border = ::ui::UiRect::left_(::ui::Val::px(1));
  bar.flex_shrink = 0;
  // Hidden from the start, so nothing flashes up before panels has decided.
  bar.display = ::ui::Display::None;
  const ecs::Entity sidebar = child(world, parent, bar);
  world.insert(sidebar, Sidebar{});
  world.insert(sidebar, tokens::Bg{Tok(2)});
  world.insert(sidebar, tokens::BorderTok{Tok(11)});

  ::ui::Node header;
  header.padding = ::ui::UiRect{::ui::Val::px(10), ::ui::Val::px(6), ::ui::Val::px(4), ::ui::Val::px(4)};
  header.border = ::ui::UiRect::bottom_(::ui::Val::px(1));
  header.flex_shrink = 0;
  header.align_items = ::ui::Align::Center;
  const ecs::Entity head = child(world, sidebar, header);
  world.insert(head, tokens::BorderTok{Tok(11)});
  ::ui::Node title_node;
  title_node.min_width = ::ui::Val::zero();
  title_node.flex_grow = 1;
  const ecs::Entity title = child(world, head, title_node);
  text(world, title, "Comments", tokens::ty::strong(), Tok(14));
  const ecs::Entity add =
      layout::icon_btn(world, head, Command::Comment(CommentAction(Kind::Add)), "plus", "Add comment", 22);
  world.insert(add, ReviewButton{true});
  buttons::spawn_message_button(world, head, CommentAction(Kind::ToggleSidebar), "icon:close Close comments",
                                ButtonStyle::Icon(22));

  ::ui::Node list_node;
  list_node.flex_direction = ::ui::FlexDirection::Column;
  list_node.flex_grow = 1;
  list_node.min_height = ::ui::Val::zero();
  list_node.padding = ::ui::UiRect::all(::ui::Val::px(8));
  list_node.row_gap = ::ui::Val::px(4);
  list_node.overflow = ::ui::Overflow::scroll_y();
  const ecs::Entity list = child(world, sidebar, list_node);
  world.insert(list, List{});
  world.insert(list, tsr_design::popover::Scrollable{});

  ::ui::Node panel;
  panel.flex_direction = ::ui::FlexDirection::Column;
  // Leaves at least about a third of the sidebar's height to the header and list while a thread is
  // open.
  panel.max_height = ::ui::Val::percent(65);
  panel.padding = ::ui::UiRect::all(::ui::Val::px(8));
  panel.border = ::ui::UiRect::top_(::ui::Val::px(1));
  panel.row_gap = ::ui::Val::px(5);
  panel.overflow = ::ui::Overflow::clip();
  panel.display = ::ui::Display::None;
  const ecs::Entity container = child(world, sidebar, panel);
  world.insert(container, ThreadPanel{});
  world.insert(container, tokens::Bg{Tok(2)});
  world.insert(container, tokens::BorderTok{Tok(11)});
}

void sidebar_button(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity button = buttons::spawn_message_button(world, parent, CommentAction(Kind::ToggleSidebar),
                                                           "icon:comment Comments", ButtonStyle::Icon(24));
  // false marks it as not writing, so readers see the toggle too.
  world.insert(button, ReviewButton{false});
  world.insert(button, tokens::Selected{false});
  world.insert(button, tsr_design::tooltip::Tooltip::new_("Comments"));
  world.get_mut<::ui::Node>(button)->get().display = ::ui::Display::None;
  ::ui::Node badge;
  // Taken out of the flow, so the number lies over the corner and doesn't shift the icon.
  badge.position_type = ::ui::PositionType::Absolute;
  badge.top = ::ui::Val::zero();
  badge.right = ::ui::Val::zero();
  const ecs::Entity holder = child(world, button, badge);
  world.insert(holder, ::ui::Pickable::ignore());
  const ecs::Entity label = text(world, holder, "", tokens::ty::tag(), Tok(23));
  // The marker sits on the text entity itself, because panels writes the number into that entity's
  // Text.
  world.insert(label, Unread{});
}

void stage_button(ecs::World& world, ecs::Entity parent) {
  ::ui::Node row;
  row.align_items = ::ui::Align::Center;
  row.display = ::ui::Display::None;
  const ecs::Entity holder = child(world, parent, row);
  // The marker is on the holder, so the separator and the button appear and vanish together.
  world.insert(holder, ReviewButton{true});
  layout::separator(world, holder, 14, 3);
  (void)layout::icon_btn(world, holder, Command::Comment(CommentAction(Kind::PlaceOnPreview)), "comment",
                         "Add comment \u00B7 click in the preview", 20);
}

void add_systems(ecs::App& app) {
  // Chained to run in a fixed order. When thread_panel clears the selection of a thread that has
  // gone, the list drops its highlight on the next run.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::sync::comments::ui::panels", &panels),
                             ecs::system("tessarine::sync::comments::ui::thread_panel", &thread_panel),
                             ecs::system("tessarine::sync::comments::ui::pins", &pins))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome)));
}

}  // namespace tessarine::sync::comments::ui
