// Comment threads, the editor side: scopes, the window's review, anchors
// and underlines, the dump's lines, the actions and the scripted step.
#include "tessarine/sync/comments.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

#include "crdt/doc.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"

namespace tessarine::sync::comments {

namespace doc = tsr_document_session::document;
namespace cm = tsr_model::comments;
using tsr_app_commands::command::Command;
using tsr_model::props::Owner;
using tsr_model::props::WriteAccess;
using Kind = CommentAction::Kind;

std::string missing(std::uint64_t id) { return "Comment " + std::to_string(id) + " is missing"; }

namespace {

std::string optional_uuid(const std::optional<common::Uuid>& id) {
  return id ? "Some(" + id->to_string() + ")" : "None";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Scope& scope) {
  return os << "Scope { session: " << scope.session.debug() << ", room: " << optional_uuid(scope.room)
            << ", replica: " << optional_uuid(scope.replica) << ", account: " << optional_uuid(scope.account)
            << ", shared: " << (scope.shared ? "true" : "false") << " }";
}

std::ostream& operator<<(std::ostream& os, const Scoped& scoped) {
  return os << "Scoped { scope: " << scoped.scope << ", action: " << scoped.action.debug() << " }";
}

// --- Queries

bool shared(const state::Studio& studio) {
  if (!studio.sync) return false;
  if (studio.sync->room) return true;
  return chat::shared(studio);
}

bool writable(const state::Studio& studio) { return studio->props.write_access() != WriteAccess::None; }

// A scope is a snapshot of where an action was asked for. Later code compares a stored scope with
// a fresh one, and drops reply fields, placements and queued actions that no longer match.
Scope Scope::current(const state::Studio& studio, const ecs::World& world) {
  Scope scope;
  scope.session = studio->id;
  if (studio.sync) {
    scope.room = common::Uuid::parse(studio.sync->binding.document);
    scope.replica = studio.sync->binding.replica;
  }
  // The name has to be qualified: inside this member function a bare shared would find the scope's
  // own flag, not the query above.
  scope.shared = comments::shared(studio);
  if (const auto* credentials = world.get_resource<Credentials>()) scope.account = credentials->account;
  return scope;
}

std::optional<cm::Author> review_author(const ecs::World& world) {
  const auto* credentials = world.get_resource<Credentials>();
  if (!credentials || !credentials->review_author) return std::nullopt;
  return cm::Author{credentials->review_author->first.to_string(), credentials->review_author->second};
}

// Takes the first identity that holds: the online member, the signed-in author, the replica's
// account, the replica itself, and last a default id for a studio with no sync.
cm::Author author(const state::Studio& studio, const std::optional<cm::Author>& signed_in) {
  if (studio.sync && studio.sync->online) {
    if (const auto& member = studio.sync->online->current_member()) {
      // The online member counts only when nobody is signed in or when it is the same user. If
      // user A is signed in but the room reports user B, the comment goes under A. A signed-in id
      // that is not a UUID compares unequal, so it wins over the member too.
      const bool matches = !signed_in || common::Uuid::parse(signed_in->id) == member->user;
      if (matches) return {member->user.to_string(), member->name};
    }
  }
  if (signed_in) return *signed_in;
  if (studio.sync) {
    if (const auto account = studio.sync->replica_account()) return {account->to_string(), "Reviewer"};
    return {studio.sync->binding.replica.to_string(), "Local reviewer"};
  }
  return {common::Uuid{}.to_string(), "Local reviewer"};
}

// Members the room knows get the colour index it holds for them. For other ids the bytes are
// hashed, so one id yields the same value on each call: "ab" gives 97 * 31 + 98 = 3105. Overflow
// just wraps, as the arithmetic is unsigned.
tsr_design::tokens::Tok colour(const state::Studio& studio, std::string_view author_id) {
  if (const auto id = common::Uuid::parse(author_id); id && studio.sync && studio.sync->online) {
    if (const auto index = studio.sync->online->member_colour(*id))
      return tsr_design::tokens::Tok::participant(*index);
  }
  std::uint64_t h = 0;
  for (const char c : author_id) h = h * 31 + static_cast<unsigned char>(c);
  return tsr_design::tokens::Tok::participant(h);
}

// Finds the slide that is the owner or that holds the owning element. A deck owner matches neither
// test and gives nullopt, as does an owner no longer in the deck; Open then shows the thread
// without changing slides.
std::optional<std::size_t> slide_index(const state::Studio& studio, const Owner& owner) {
  const auto& slides = studio->deck.slides;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    if (owner.kind == Owner::Slide && slides[i].key == owner.id) return i;
    if (owner.kind == Owner::Element && slides[i].member_blocks(owner.id)) return i;
  }
  return std::nullopt;
}

// --- Review

void Review::bind(const Scope& next) {
  // Binding to the same scope does nothing, so route_system can call this on each run without
  // closing the open thread or ending a placement.
  if (scope && *scope == next) return;
  const bool other = scope.has_value();
  scope = next;
  placement = false;
  selection.reset();
  open = false;
  // Only a move from one scope to another clears these two. On the first bind, from no scope, a
  // point or reveal set earlier survives.
  if (other) {
    context_point.reset();
    reveal.reset();
  }
}

// Not a pure query: when the slide has changed, write access is lost or the scope is another
// session's, it also switches placement off, so going back to the slide does not bring the mode
// back.
bool Review::placing(const state::Studio& studio) {
  const auto* slide = studio->current_slide();
  const bool valid = placement && shared(studio) && writable(studio) && scope && scope->session == studio->id &&
                     slide && slide->key == placement_slide;
  if (!valid) placement = false;
  return valid;
}

// Ends the placement mode as it answers, so a second call gives nullopt. The result carries the
// slide and scope, which save_point_comment checks again, since both may have changed by the time
// the text is saved.
std::optional<Placement> Review::pick_point(float x, float y) {
  if (!scope) return std::nullopt;
  const bool was = placement;
  placement = false;
  if (!was) return std::nullopt;
  return Placement{placement_slide, {x, y}, *scope};
}

// A selection that holds a NewComment, not yet in the document, gives nullopt; Submit uses that to
// choose between a reply and an add.
std::optional<std::uint64_t> Review::thread() const {
  if (!selection) return std::nullopt;
  if (const auto* id = std::get_if<std::uint64_t>(&*selection)) return *id;
  return std::nullopt;
}

// --- Anchors

std::expected<std::pair<Owner, cm::Anchor>, std::string> anchor(state::Studio& studio, tsr_blocks::Editor& editor,
                                                                const At& target) {
  const auto* slide = studio->current_slide();
  if (!slide) return std::unexpected(std::string(kChooseSlide));
  const Owner on_slide = Owner::slide(slide->key);
  At kind = target;
  // Automatic picks the narrowest thing at hand: the text selection when the editor has focus,
  // then the selected element, then the slide. A text selection without editor focus is passed
  // over.
  if (std::holds_alternative<at::Automatic>(kind)) {
    if (studio->editor_focus && editor.selection()) {
      kind = at::Text{};
    } else if (studio->element) {
      kind = at::Element{};
    } else {
      kind = at::Slide{};
    }
  }
  if (std::holds_alternative<at::Element>(kind)) {
    if (!studio->element) return std::unexpected(std::string(kChooseElement));
    return std::pair{Owner::element(*studio->element), cm::Anchor{cm::Anchor::Element{}}};
  }
  if (std::holds_alternative<at::Slide>(kind)) return std::pair{on_slide, cm::Anchor{cm::Anchor::Slide{}}};
  if (const auto* point = std::get_if<at::Point>(&kind))
    return std::pair{on_slide, cm::Anchor{cm::Anchor::Point{point->x, point->y}}};

  const auto selection = editor.selection();
  if (!selection) return std::unexpected(std::string(kSelectText));
  const auto [start, end] = *selection;
  if (start.block != end.block) return std::unexpected(std::string(kOneBlock));
  const auto element = std::ranges::find_if(slide->elements, [&](const auto& e) {
    return e.blocks.start <= start.block && start.block < e.blocks.end;
  });
  if (element == slide->elements.end()) return std::unexpected(std::string(kNoElement));
  const Owner owner = Owner::element(element->id);
  const std::uint64_t block_id = editor.blocks()[start.block].id;
  // Without sync there is no mirror to take cursors from, so plain offsets are stored. The limit
  // test comes before the casts to 32 bits, which would otherwise cut a larger offset down to a
  // wrong one.
  if (!studio.sync) {
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (start.offset > kMax || end.offset > kMax) return std::unexpected(std::string(kOffsetTooLarge));
    cm::TextRange range{cm::TextRange::Offsets{static_cast<std::uint32_t>(start.offset),
                                               static_cast<std::uint32_t>(end.offset)}};
    return std::pair{owner, cm::Anchor{cm::Anchor::Text{block_id, std::move(range)}}};
  }
  // The flush has to come before the cursors are captured: the offsets are the editor's, so the
  // mirror must hold the editor's current text for them to name the same characters.
  if (auto flushed = studio.sync->flush(editor, studio->props); !flushed)
    return std::unexpected(flushed.error().display());
  auto& mirror = studio.sync->mirror;
  const auto from = mirror.capture_cursor(start.block, start.offset, crdt::Side::Middle);
  const auto to = mirror.capture_cursor(end.block, end.offset, crdt::Side::Middle);
  if (!from || !to) return std::unexpected(std::string(kCannotAnchor));
  cm::TextRange range{cm::TextRange::Cursors{from->encode(), to->encode()}};
  return std::pair{owner, cm::Anchor{cm::Anchor::Text{block_id, std::move(range)}}};
}

namespace {

// Tells whether a byte offset falls between UTF-8 characters. Continuation bytes have the form
// 10xxxxxx, so one that masks to 0x80 lies inside a character. In "é" (C3 A9), offsets 0 and 2
// pass and offset 1 fails.
bool char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

// Collects the underlines for one block, given by its index. The index leads to the owning
// element, whose open text threads are then matched by block id, the form in which an anchor
// stores its block. The ranges are byte offsets and may overlap.
std::vector<TextRange> text_ranges(state::Studio& studio, const tsr_blocks::Editor& editor, std::size_t block) {
  std::vector<TextRange> out;
  if (!shared(studio) || block >= editor.blocks().size()) return out;
  const auto located = studio->deck.locate(block);
  if (!located.element || located.slide >= studio->deck.slides.size()) return out;
  const auto& slide = studio->deck.slides[located.slide];
  if (*located.element >= slide.elements.size()) return out;
  const std::uint64_t element = slide.elements[*located.element].id;
  const auto& text = editor.blocks()[block].text;
  const std::uint64_t block_id = editor.blocks()[block].id;
  for (const auto& thread : cm::threads(studio->props, Owner::element(element))) {
    if (thread.resolved) continue;
    const auto* anchored = std::get_if<cm::Anchor::Text>(&thread.anchor.value);
    if (!anchored || anchored->block != block_id) continue;
    std::size_t start = 0, end = 0;
    if (const auto* offsets = std::get_if<cm::TextRange::Offsets>(&anchored->range.value)) {
      start = offsets->from;
      end = offsets->to;
    } else {
      if (!studio.sync) continue;
      const auto& cursors = std::get<cm::TextRange::Cursors>(anchored->range.value);
      const auto from = crdt::Cursor::decode(cursors.from);
      const auto to = crdt::Cursor::decode(cursors.to);
      if (!from || !to) continue;
      const auto a = studio.sync->mirror.resolve_cursor(*from);
      const auto b = studio.sync->mirror.resolve_cursor(*to);
      // Both ends must resolve into this very block; offsets into another block's text would mark
      // the wrong characters here.
      if (!a || !b || a->block != block || b->block != block) continue;
      start = a->offset;
      end = b->offset;
    }
    // Stored offsets can be older than the text. If 2 to 7 was saved and the block now has 4
    // bytes, 7 fails the boundary test and the thread gets no underline. A range whose ends have
    // met is skipped too.
    if (start >= end || !char_boundary(text, start) || !char_boundary(text, end)) continue;
    out.push_back({start, end, tsr_design::tokens::tok(colour(studio, thread.author.id), false)});
  }
  return out;
}

// --- Dump

namespace {

std::string owner_text(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck: return "deck";
    case Owner::Slide: return "slide " + std::to_string(owner.id);
    case Owner::Element: return "element " + std::to_string(owner.id);
  }
  return "deck";
}

std::string anchor_text(const cm::Anchor& anchor) {
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, cm::Anchor::Slide>) {
          return "slide";
        } else if constexpr (std::is_same_v<T, cm::Anchor::Element>) {
          return "element";
        } else if constexpr (std::is_same_v<T, cm::Anchor::Point>) {
          return "point " + dump::shortest(a.x) + "," + dump::shortest(a.y);
        } else {
          return "text block " + std::to_string(a.block);
        }
      },
      anchor.value);
}

}  // namespace

// Cuts at the first line feed and drops one carriage return before it. Text without a line feed
// comes back whole, a trailing carriage return included.
std::string first_line(std::string_view text) {
  const auto feed = text.find('\n');
  if (feed == std::string_view::npos) return std::string(text);
  std::string_view line = text.substr(0, feed);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

void dump(const state::Studio& studio, std::string& out) {
  const auto all = cm::all(studio->props);
  const auto open = std::ranges::count_if(all, [](const cm::Thread& t) { return !t.resolved; });
  out += "comments " + std::to_string(all.size()) + " \u00B7 open " + std::to_string(open) + "\n";
  for (const auto& t : all) {
    // The quoted line comes from the first entry in replies, which the printed count includes.
    const std::string first = t.replies.empty() ? std::string() : first_line(t.replies.front().text);
    out += "  comment " + std::to_string(t.id) + " on " + owner_text(t.owner) + " \u00B7 " + anchor_text(t.anchor) +
           " \u00B7 " + (t.resolved ? "resolved" : "open") + " \u00B7 " + std::to_string(t.replies.size()) +
           " replies \u00B7 " + dump::literal(first) + " \u00B7 by " + dump::literal(t.author.name) + "\n";
  }
}

// --- Actions

std::expected<void, std::string> edit(state::Studio& studio, CommentAction action) {
  if (!writable(studio)) return std::unexpected(std::string(kReadOnly));
  const auto thread = cm::get(studio->props, action.comment);
  if (!thread) return std::unexpected(missing(action.comment));
  // Any kind but Remove lands in cm::resolve, with true for Resolve and false otherwise, so
  // callers must pass only Resolve, Reopen or Remove. A false result is no error; it just leaves
  // out props_edited.
  const bool wrote = action.kind == Kind::Remove
                         ? cm::remove(studio->props, thread->owner, thread->id)
                         : cm::resolve(studio->props, thread->owner, thread->id, action.kind == Kind::Resolve);
  if (wrote) studio->props_edited();
  return {};
}

// Common end of a reply and a new comment. Selecting the thread replaces a NewComment with its id,
// so the next Submit replies instead of adding a second thread. The raised generation no longer
// matches the reply field just sent, so composer_text refuses that field from here on.
void posted(state::Studio& studio, Review& review, std::uint64_t thread) {
  review.selection = Selection{thread};
  review.reply_generation += 1;
  studio->props_edited();
}

std::expected<void, std::string> save_point_comment(state::Studio& studio, Review& review, const ecs::World& world,
                                                    const Placement& placement, std::string_view text) {
  const auto* slide = studio->current_slide();
  // Time passes between picking the point and saving the text. If the scope or slide has changed
  // since, or write access is gone, nothing is written.
  if (placement.scope != Scope::current(studio, world) || !writable(studio) || !slide ||
      slide->key != placement.slide)
    return std::unexpected(std::string(kSlideGone));
  const auto who = author(studio, review_author(world));
  // Trims a view, so the text is copied only for the add. The unsigned char casts matter:
  // std::isspace is undefined for the negative values that bytes above 0x7F become where char is
  // signed.
  std::string_view trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  auto id = cm::add(studio->props, Owner::slide(placement.slide),
                    cm::Anchor{cm::Anchor::Point{placement.point[0], placement.point[1]}}, who, std::string(trimmed));
  if (!id) return std::unexpected(id.error());
  review.open = true;
  posted(studio, review, *id);
  return {};
}

// --- The scripted step

std::string debug_text(const Step& step) {
  std::string target = std::visit(
      [](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, targets::Here>) {
          return "Automatic";
        } else if constexpr (std::is_same_v<T, targets::At>) {
          return "Point(" + dump::shortest(static_cast<float>(t.x)) + ", " + dump::shortest(static_cast<float>(t.y)) +
                 ")";
        } else if constexpr (std::is_same_v<T, targets::OnTarget>) {
          return t.on == On::Slide ? "Slide" : t.on == On::Element ? "Element" : "Text";
        } else if constexpr (std::is_same_v<T, targets::Reply>) {
          return "Reply(" + std::to_string(t.id) + ")";
        } else {
          return "Resolve(" + std::to_string(t.id) + ")";
        }
      },
      step.target);
  std::string out = "Step { at: " + target;
  if (step.text) out += ", text: " + dump::literal(*step.text);
  return out + " }";
}

namespace {

// Here maps to Automatic, and so would Reply and Resolve, which is why run() deals with those two
// before it calls this.
At at_of(const Step& step) {
  if (const auto* point = std::get_if<targets::At>(&step.target))
    return at::Point{static_cast<float>(point->x), static_cast<float>(point->y)};
  if (const auto* on = std::get_if<targets::OnTarget>(&step.target)) {
    switch (on->on) {
      case On::Element: return at::Element{};
      case On::Slide: return at::Slide{};
      case On::Text: return at::Text{};
    }
  }
  return at::Automatic{};
}

// Demands exactly one match. With two, taking the first would leave the choice to query order.
std::expected<ecs::Entity, std::string> front_document(ecs::World& world) {
  std::vector<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::EditorDocument>, ecs::With<doc::ActiveDocumentSession>>())
    found.push_back(e);
  if (found.empty()) return std::unexpected(std::string("No entities fit the query (EditorDocument, ActiveDocumentSession)"));
  if (found.size() > 1)
    return std::unexpected(std::string("Multiple entities fit the query (EditorDocument, ActiveDocumentSession)"));
  return found.front();
}

}  // namespace

// Carries out one scripted step directly on the document, without messages and without touching
// the Review, so it opens and selects no thread. Errors go back to the caller instead of the
// status line.
std::expected<void, std::string> run(const Step& step, ecs::World& world, std::optional<ecs::Entity> document) {
  const auto signed_in = review_author(world);
  ecs::Entity entity;
  if (document) {
    entity = *document;
  } else {
    auto front = front_document(world);
    if (!front) return std::unexpected(front.error());
    entity = *front;
  }
  auto studio_mut = world.get_mut<state::Studio>(entity);
  auto editor_mut = world.get_mut<doc::EditorDocument>(entity);
  if (!studio_mut || !editor_mut) return std::unexpected(std::string("The document has no editor or studio"));
  state::Studio& studio = studio_mut->get();
  tsr_blocks::Editor& editor = editor_mut->get().editor;
  if (!shared(studio)) return std::unexpected(std::string(kNotShared));
  if (const auto* resolve = std::get_if<targets::Resolve>(&step.target))
    return edit(studio, CommentAction::Resolve(resolve->id));
  const auto who = author(studio, signed_in);
  const std::string text = step.text.value_or(std::string());
  if (const auto* reply = std::get_if<targets::Reply>(&step.target)) {
    const auto thread = cm::get(studio->props, reply->id);
    if (!thread) return std::unexpected(missing(reply->id));
    if (auto replied = cm::reply(studio->props, thread->owner, thread->id, who, text); !replied)
      return std::unexpected(replied.error());
    studio->props_edited();
    return {};
  }
  auto placed = anchor(studio, editor, at_of(step));
  if (!placed) return std::unexpected(placed.error());
  auto added = cm::add(studio->props, placed->first, placed->second, who, text);
  if (!added) return std::unexpected(added.error());
  studio->props_edited();
  return {};
}

// --- Systems

namespace {

struct Front {
  ecs::Entity entity;
  Scope scope;
};

// Requires both the studio and the editor on the active document. apply_system relies on that: it
// dereferences both without a test of its own.
std::optional<Front> front(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  const auto* studio = world.get<state::Studio>(*entity);
  if (!studio || !world.get<doc::EditorDocument>(*entity)) return std::nullopt;
  return Front{*entity, Scope::current(*studio, world)};
}

struct RouteState {
  ecs::MessageCursor<Scoped> scoped;
  ecs::MessageCursor<Command> commands;
};

struct ApplyState {
  ecs::MessageCursor<CommentAction> actions;
};

bool browsing(const ecs::World& world, tsr_document_session::SessionId session) {
  return history::browsing(world, session);
}

void fail(state::Studio& studio, std::string text) { studio->set_status(std::move(text), true); }

// The text of the one reply field, when it was built for the review as it is.
std::optional<std::string> composer_text(ecs::World& world, const Review& review, bool& found) {
  // Submit treats the two refusals differently. Without exactly one reply field, found is false
  // and the user gets a message. With a field built for another scope, selection or generation,
  // found is true but there is no text, and Submit does nothing, which stops a sent field from
  // posting twice.
  std::vector<ecs::Entity> fields;
  for (auto [e, field, text] : world.query<ecs::Entity, const ui::ReplyField, const ::ui::EditableText>())
    fields.push_back(e);
  found = fields.size() == 1;
  if (!found) return std::nullopt;
  const auto* field = world.get<ui::ReplyField>(fields.front());
  const auto* editable = world.get<::ui::EditableText>(fields.front());
  if (!review.scope || field->scope != *review.scope || std::optional<Selection>(field->selection) != review.selection ||
      field->generation != review.reply_generation)
    return std::nullopt;
  return editable->text;
}

}  // namespace

void route_system(ecs::World& world, ecs::Local<RouteState> state) {
  // Both queues are read before the early return, so messages that arrive while no document is in
  // front are used up and do not fire on the next one opened.
  std::vector<Scoped> scoped;
  if (auto* queue = world.messages<Scoped>()) state->scoped.read(*queue, [&](const Scoped& s) { scoped.push_back(s); });
  std::vector<CommentAction> asked;
  if (auto* queue = world.messages<Command>())
    state->commands.read(*queue, [&](const Command& c) {
      if (const auto* action = c.get<CommentAction>()) {
        const auto* chrome = world.get_resource<layout::Chrome>();
        if (!chrome || !chrome->covers(c)) asked.push_back(*action);
      }
    });
  const auto at = front(world);
  auto* review = world.get_resource<Review>();
  if (!at || !review) return;
  // Without this bind, apply_system would meet the old scope after a document switch and drop the
  // actions passed on below.
  review->bind(at->scope);
  // A scoped action belongs to the view it was asked from, so one with another scope is dropped.
  // Plain commands carry no scope and go to whichever document is in front now.
  for (const auto& s : scoped)
    if (s.scope == at->scope) world.write_message(s.action);
  for (const auto& a : asked) world.write_message(a);
}

void apply_system(ecs::World& world, ecs::Local<ApplyState> state) {
  std::vector<CommentAction> asked;
  if (auto* queue = world.messages<CommentAction>())
    state->actions.read(*queue, [&](const CommentAction& a) { asked.push_back(a); });
  const auto at = front(world);
  if (!at || !world.contains_resource<Review>()) return;
  Review& review = *world.get_resource<Review>();
  // If the scope changed after route_system bound it, the actions may have been meant for the
  // former one. They have been read already, so this return drops them.
  if (!review.scope || *review.scope != at->scope) {
    review.bind(at->scope);
    return;
  }
  auto studio_mut = world.get_mut<state::Studio>(at->entity);
  // The checks below run even when there is nothing to do, so they go through
  // bypass_change_detection to avoid marking the studio as changed each time. set_changed follows
  // once there is an action to apply.
  state::Studio& seen = studio_mut->bypass_change_detection();
  // During a presentation, in history browsing or on an unshared document the composer and the
  // placement mode are closed, and the actions read above are dropped.
  if (world.get_resource<engine::Presenting>() || !shared(seen) || browsing(world, seen->id)) {
    review.selection.reset();
    review.placement = false;
    return;
  }
  if (asked.empty()) return;
  studio_mut->set_changed();
  state::Studio& studio = seen;
  tsr_blocks::Editor& editor = world.get_mut<doc::EditorDocument>(at->entity)->get().editor;
  const auto signed_in = review_author(world);
  for (const auto& action : asked) {
    // The lambda lets each case return early with its own error. A failure goes to the status line
    // and the loop carries on, so one failed action does not block those after it.
    auto done = [&]() -> std::expected<void, std::string> {
      switch (action.kind) {
        case Kind::Add:
        case Kind::AddAtContext: {
          review.placement = false;
          if (!writable(studio)) return std::unexpected(std::string(kReadOnly));
          At target = at::Automatic{};
          if (action.kind == Kind::AddAtContext) {
            // The point is taken out as it is read, so it serves one request. If it came from
            // another session or slide, the target stays Automatic.
            const auto point = std::exchange(review.context_point, std::nullopt);
            const auto* slide = studio->current_slide();
            if (point && point->session == studio->id && slide && slide->key == point->slide)
              target = at::Point{point->point[0], point->point[1]};
          }
          auto placed = anchor(studio, editor, target);
          if (!placed) return std::unexpected(placed.error());
          review.open = true;
          // Nothing is written to the document yet. The owner and anchor wait in the selection
          // until Submit calls cm::add, so Close leaves no empty thread behind.
          review.selection = Selection{NewComment{placed->first, placed->second}};
          return {};
        }
        case Kind::PlaceOnPreview: {
          if (!writable(studio)) return std::unexpected(std::string(kReadOnly));
          const auto* slide = studio->current_slide();
          if (!slide) return std::unexpected(std::string(kChooseSlide));
          // Asking again on the same slide ends the mode; asking on another moves it. With
          // placement on for slide 4, a request on 4 turns it off, and one on 9 keeps it on with 9
          // as the new slide.
          review.placement = review.placement_slide == slide->key ? !review.placement : true;
          review.placement_slide = slide->key;
          return {};
        }
        case Kind::ToggleSidebar:
          review.open = !review.open;
          if (!review.open) review.selection.reset();
          return {};
        case Kind::Open: {
          review.placement = false;
          const auto thread = cm::get(studio->props, action.comment);
          if (!thread) return std::unexpected(missing(action.comment));
          if (const auto index = slide_index(studio, thread->owner)) studio.select_slide(editor, *index);
          review.open = true;
          review.reveal = action.comment;
          review.selection = Selection{action.comment};
          return {};
        }
        case Kind::Resolve:
        case Kind::Reopen:
        case Kind::Remove: {
          if (auto edited = edit(studio, action); !edited) return edited;
          if (action.kind == Kind::Remove) review.selection.reset();
          return {};
        }
        case Kind::Close: review.selection.reset(); return {};
        case Kind::Submit: {
          bool found = false;
          const auto text = composer_text(world, review, found);
          if (!found) return std::unexpected(std::string(kOpenFirst));
          if (!text) return {};
          const auto who = author(studio, signed_in);
          if (!review.selection) return std::unexpected(std::string(kOpenFirst));
          if (const auto id = review.thread()) {
            const auto thread = cm::get(studio->props, *id);
            if (!thread) return std::unexpected(missing(*id));
            if (auto replied = cm::reply(studio->props, thread->owner, *id, who, *text); !replied)
              return std::unexpected(replied.error());
            posted(studio, review, *id);
            return {};
          }
          // This refers into the selection that posted() replaces, so the add has to be done
          // before that call.
          const auto& started = std::get<NewComment>(*review.selection);
          auto added = cm::add(studio->props, started.owner, started.anchor, who, *text);
          if (!added) return std::unexpected(added.error());
          posted(studio, review, *added);
          return {};
        }
        case Kind::ShowResolved: review.show_resolved = !review.show_resolved; return {};
        case Kind::Mentions: review.mentions_only = !review.mentions_only; return {};
      }
      return {};
    }();
    if (!done) fail(studio, done.error());
  }
}

void CommentsPlugin::build(ecs::App& app) {
  windows::state::window_resource<Review>(app, [] { return Review{}; });
  app.world().insert_resource(Review{});
  app.add_message<Scoped>();
  app.add_message<ui::Earlier>();
  app.add_message<CommentAction>();
  app.add_message<Command>();
  app.add_message<tsr_design::form::spec::FormEdit>();
  tsr_design::wake::wake_on<CommentAction>(app);
  tsr_design::wake::wake_on<Scoped>(app);
  tsr_design::wake::wake_on<ui::Earlier>(app);
  // The chain lets one update carry an action all the way: route writes CommentAction messages,
  // input adds those from the form and the Escape key, and apply reads both.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::sync::comments::route", &route_system),
                             ecs::system("tessarine::sync::comments::ui::input", &ui::input),
                             ecs::system("tessarine::sync::comments::apply", &apply_system))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                      .after("tessarine::actions::handle_actions"));
  // This runs after Update, so its Scoped message waits for route_system in the next one, which
  // drops it if the scope has changed by then.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::sync::comments::ui::enter", &ui::enter));
  ui::add_systems(app);
}

}  // namespace tessarine::sync::comments
