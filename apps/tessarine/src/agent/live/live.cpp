// The live room's state machine, advanced once per frame by `drive` for
// every document; the dump's line; the automation driver's two entries.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deck_runtime/present.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "deck_runtime/slides.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/agent/live_requests.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::agent::live {

namespace doc = tsr_document_session::document;
using engine::Presenting;
using tsr_sync_protocol::live::Navigation;
using tsr_sync_protocol::live::Next;
using tsr_sync_protocol::live::NextKind;
using tsr_sync_protocol::live::Position;
using Event = tsr_sync_transport::Event<LiveServerMsg>;

struct RequestAccess {
  template <class T>
  static Request<T> make(net::Receiver<Outcome<T>> receiver) {
    return Request<T>(std::move(receiver));
  }
};

// Runs an asynchronous call on the cloud client's runtime and returns a handle that the frame loop
// polls without blocking. Whatever `make` needs must be captured by value, since it runs apart
// from the frame that started it.
template <class T>
Request<T> Request<T>::start(Future make) {
  // One slot is enough, as the task sends a single result.
  auto [tx, rx] = net::channel<Outcome<T>>(1);
  // The lambda's captures are const in its body; going through a pointer still allows `try_send`
  // and `reset` on the sender.
  auto sender = std::make_shared<net::Sender<Outcome<T>>>(std::move(tx));
  tsr_cloud_client::runtime::spawn([sender, make = std::move(make)]() -> net::Task {
    auto result = co_await make();
    // A receiver that is gone (the remote was reset) drops the result.
    (void)sender->try_send(std::move(result));
    sender->reset();
  });
  return RequestAccess::make<T>(std::move(rx));
}

// Seconds to wait before the next attempt, doubling with each failure: 2, 4, 8, 16, then 30, where
// the fifth doubling would give 32. Limiting the exponent to 5 also keeps a large count from
// overflowing the conversion.
double retry_delay(std::uint32_t failures) {
  return std::min(30.0, std::ldexp(1.0, static_cast<int>(std::min<std::uint32_t>(failures, 5))));
}

// Schedules a reconnect and forgets what the relay was told, so that the position goes out afresh
// on the next connection. Rendered pictures are kept. Replacing `link.state` destroys the socket,
// so a pointer to the `Connected` state must not be used after this call.
void LiveRemote::connection_failed(double now) {
  failures += 1;
  link.state = Link::Waiting{now + retry_delay(failures)};
  sent = Sent{};
  pictures.received.clear();
}

// True means the message was taken, and callers record it as sent only then. A scripted link
// counts the message and pretends success, which lets the rest of the code run without a network.
bool LiveRemote::send(const LiveHostMsg& message, double now) {
  if (std::holds_alternative<Link::Scripted>(link.state)) {
    messages += 1;
    return true;
  }
  auto* connected = std::get_if<Link::Connected>(&link.state);
  if (connected == nullptr || !connected->open) return false;
  auto sent_now = connected->socket.try_send(message);
  if (!sent_now) {
    connection_failed(now);
    return false;
  }
  // The socket works but does not take the message now. Nothing is recorded, so the caller builds
  // and offers it again next frame.
  if (!*sent_now) return false;
  messages += 1;
  return true;
}

// Returns to the state without a room, which also drops the socket, any running request and the
// picture worker. The owner survives, as the document is still the same, and the text explains to
// the user what happened.
void LiveRemote::end(std::string text) {
  const auto kept = owner;
  *this = LiveRemote{};
  owner = kept;
  status = std::move(text);
}

namespace {

// Writes the lowest digits at a fixed width, filled from the right: 5 in two digits gives "05",
// and 0x1a3 gives "a3" because higher bits are cut off.
std::string hex(std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHex[value & 15];
    value >>= 4;
  }
  return out;
}

// Shows the low 16 bits, enough to tell pictures apart in a dump: 0x12345 becomes "#2345".
std::string picture_text(const std::optional<std::uint64_t>& key) {
  return key ? "#" + hex(*key & 0xffff, 4) : std::string("no picture");
}

std::string link_text(const Link& link) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Link::Waiting>) return "reconnecting";
        if constexpr (std::is_same_v<S, Link::Connecting>) return "connecting";
        // An open socket is not yet a usable one: until the relay's Welcome sets `open`, this
        // still reads as connecting.
        if constexpr (std::is_same_v<S, Link::Connected>) return s.open ? "connected" : "connecting";
        return "offline (scripted)";
      },
      link.state);
}

}  // namespace

// One line about the room for the dump, or nothing when there is neither a room, a request nor a
// status. Of the id it shows the first 8 hex digits, that is 4 bytes.
std::optional<std::string> LiveRemote::describe() const {
  if (!room) {
    if (request) return "remote inviting \u00b7 " + status;
    if (!status.empty()) return "remote none \u00b7 " + status;
    return std::nullopt;
  }
  std::string id;
  for (const auto b : room->id.bytes) id += hex(b, 2);
  std::string out = "remote session " + id.substr(0, 8) + " \u00b7 " + link_text(link) + " \u00b7 guests " +
                    std::to_string(guests) + " \u00b7 revision " + std::to_string(revision) + " \u00b7 " +
                    std::to_string(messages) + " messages";
  if (std::holds_alternative<Sent::Nothing>(sent.value)) out += " \u00b7 nothing sent";
  if (std::holds_alternative<Sent::Paused>(sent.value)) out += " \u00b7 paused";
  if (const auto* p = std::get_if<Position>(&sent.value)) {
    out += " \u00b7 slide " + std::to_string(p->slide) + " of " + std::to_string(p->slides) + " \u00b7 step " +
           std::to_string(p->navigation.step) + " \u00b7 current " + picture_text(p->picture);
    if (p->next) {
      const auto& kind = p->next->kind.kind;
      if (const auto* b = std::get_if<NextKind::Build>(&kind))
        out += " \u00b7 next build " + std::to_string(b->index) + " of " + std::to_string(b->count) + " " +
               picture_text(p->next->picture);
      else if (const auto* s = std::get_if<NextKind::Slide>(&kind))
        out += " \u00b7 next slide " + std::to_string(s->index) + " " + picture_text(p->next->picture);
      else
        out += " \u00b7 next end";
    }
    if (p->navigation.overview) out += " \u00b7 overview";
  }
  out += " \u00b7 pictures " + std::to_string(pictures.ready.size()) + " rendered";
  if (pictures.failed) out += " (failed: " + *pictures.failed + ")";
  return out;
}

namespace {

// What one frame reads once for every document.
struct Frame {
  ecs::World& world;
  // Null while no presentation runs. `press` past its early returns, `picture_step` and `label`
  // use it without a test, so they depend on `active` being true.
  Presenting* presenting;
  const deck_runtime::slides::SlideImages* images;
  const deck_runtime::present::PresentInput* input;
  Wake wake;
  double now;
  editor::clipboard::Clipboard& clipboard;
  pictures::MakeDraw draw;
};

// Tells the guests where the presentation stands and which directions are open. In the overview
// the cursor takes the place of the step: with 3 slides and the cursor at 2, previous is possible
// and next is not.
Navigation navigation(const Presenting& p) {
  Navigation n;
  if (p.overview) {
    n.step = static_cast<std::uint32_t>(p.overview_cursor);
    n.previous = p.overview_cursor != 0;
    n.next = p.overview_cursor + 1 < p.count();
    n.overview = true;
    return n;
  }
  const auto [step, steps] = p.builds();
  n.step = step;
  // Going back is possible from any build, or from any slide but the first. Going on needs a build
  // that is still to come, even on the last slide, or another slide.
  n.previous = step != 0 || p.position != 0;
  n.next = step < steps || !p.on_last();
  return n;
}

// Starts the copy; `poll_transfer` picks up the outcome. A room without a cloud client copies
// nothing.
void copy_invitation(LiveRemote& r, Frame& f) {
  if (!r.room || !r.room->cloud) return;
  r.transfer = f.clipboard.write(f.world, editor::clipboard::Contents{r.room->invite(), std::nullopt});
}

// Handles the invite button. With a room it copies the invitation again, and while a room is being
// created, or without an active presentation, it does nothing; otherwise it asks for a new room.
void press(LiveRemote& r, Frame& f, bool active) {
  if (r.room) {
    copy_invitation(r, f);
    return;
  }
  if (r.request || !active) return;
  const auto* state = f.world.get_resource<session::State>();
  auto client = state ? state->collaboration_client() : std::nullopt;
  if (!client) {
    r.status = std::string(kSignIn);
    return;
  }
  r.status = std::string(kCreating);
  const Presenting& p = *f.presenting;
  // The room starts with the present position, slides counted from 1. The body is built here
  // because the request runs elsewhere and must not reach into the world.
  std::string body = room_body(navigation(p), static_cast<std::uint32_t>(p.position + 1),
                               static_cast<std::uint32_t>(p.count()));
  r.request = Request<Room>::start(
      [client = std::move(*client), body = std::move(body)] { return create_room(client, body); });
}

// Turns the finished copy into a notice with an end time. Success is shown for 4 seconds; a
// failure shows the invitation itself for 30, long enough to read it off.
void poll_transfer(LiveRemote& r, Frame& f) {
  if (!r.transfer) return;
  auto got = r.transfer->poll();
  if (!got) return;
  r.transfer.reset();
  std::string text;
  double lasts = 4.0;
  if (*got) {
    text = std::string(kCopied);
  } else {
    // The user can still copy the invitation by hand from the bar.
    lasts = 30.0;
    if (r.room) {
      text = r.room->invite();
      // The bar has one line, so line breaks become separators: two lines "A" and "B" read "A ·
      // B". The replacement holds no line break, so searching on from the same place ends.
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " \u00b7 ");
    }
  }
  if (!r.room) text.clear();
  r.notice = std::pair{std::move(text), f.now + lasts};
}

void poll_request(LiveRemote& r, Frame& f) {
  if (!r.request) return;
  auto got = r.request->poll();
  if (!got) return;
  r.request.reset();
  if (auto* room = std::get_if<Room>(&*got)) {
    r.room = std::move(*room);
    r.status.clear();
    // A retry time of 0 has already passed, so `advance` starts connecting in this same frame.
    r.link.state = Link::Waiting{0.0};
    copy_invitation(r, f);
    return;
  }
  const auto& failure = std::get<Failure>(*got);
  if (const auto* m = std::get_if<Failure::Message>(&failure.value))
    r.status = m->text + std::string(kRetry);
  else
    r.status = std::string(kExpired);
}

// Carries out a guest's step by pressing an arrow key for the presenter. The revision is the
// relay's number for the step, and confirming it tells the guests that the step is done.
void apply_step(LiveRemote& r, Frame& f, bool active, std::int8_t delta, std::uint64_t revision) {
  std::optional<window::KeyCode> key;
  if (delta == 1) key = window::KeyCode::ArrowRight;
  if (delta == -1) key = window::KeyCode::ArrowLeft;
  if (key && active) {
    f.presenting->remote.key = key;
    // Held back until the key has been taken, so that a position with the new number does not
    // still show the old slide. If revision is 4 and step 5 arrives, 4 is reported until `send`
    // moves 5 over.
    r.pending_ack = std::max(r.pending_ack.value_or(revision), revision);
    return;
  }
  // A step that cannot be carried out is confirmed at once, so it does not stay open. Taking the
  // maximum keeps the number from going back.
  r.revision = std::max(r.revision, revision);
}

// The relay's events of this frame; false once the remote ended or the
// connection failed, which drops the rest.
void handle_events(LiveRemote& r, Frame& f, bool active) {
  auto* connected = std::get_if<Link::Connected>(&r.link.state);
  if (connected == nullptr) return;
  auto events = connected->socket.poll();
  for (auto& event : events) {
    // Fetched anew for each event, since `connection_failed` and `end` replace the state that it
    // points into.
    connected = std::get_if<Link::Connected>(&r.link.state);
    if (connected == nullptr) return;
    if (std::holds_alternative<Event::Connected>(event.value)) {
      // Sent on the socket directly: `LiveRemote::send` refuses until `open` is set, and that
      // needs the Welcome which answers this greeting.
      auto hello = connected->socket.try_send(LiveHostMsg{LiveHostMsg::Hello{1}});
      if (!hello) {
        r.connection_failed(f.now);
        return;
      }
      continue;
    }
    if (std::holds_alternative<Event::Closed>(event.value)) {
      r.connection_failed(f.now);
      return;
    }
    auto& message = std::get<Event::Message>(event.value).message.msg;
    // The relay's Welcome opens the link and brings its view of the room. Clearing `failures`
    // makes the next outage start again at 2 seconds, clearing `sent` forces a full position, and
    // the list of pictures saves sending again those that the relay still has.
    if (auto* welcome = std::get_if<LiveServerMsg::Welcome>(&message)) {
      connected->open = true;
      r.failures = 0;
      r.guests = welcome->guests;
      r.revision = std::max(r.revision, welcome->revision);
      r.sent = Sent{};
      r.pictures.received.clear();
      for (const auto key : welcome->pictures) r.pictures.mark_received(key);
    } else if (const auto* step = std::get_if<LiveServerMsg::Step>(&message)) {
      apply_step(r, f, active, step->delta, step->revision);
    } else if (const auto* guests = std::get_if<LiveServerMsg::Guests>(&message)) {
      r.guests = guests->count;
    } else if (const auto* rejected = std::get_if<LiveServerMsg::Rejected>(&message)) {
      if (rejected->code == tsr_sync_protocol::live::LiveRejectCode::Failed)
        r.end(rejected->message + std::string(kRetry));
      else
        r.end(std::string(kExpired));
      // The room and its socket are gone, so the remaining events have nothing left to apply to.
      return;
    }
  }
}

// Moves the connection on by at most one state per frame, from waiting through the ticket to the
// socket. It needs `r.room`, which `drive` tests first.
void advance(LiveRemote& r, Frame& f, bool active) {
  if (r.scripted_press) {
    // Taken and cleared in one go so that it acts once. The next number after the current revision
    // imitates what the relay would send.
    const std::int8_t direction = *std::exchange(r.scripted_press, std::nullopt);
    apply_step(r, f, active, direction, r.revision + 1);
  }
  if (auto* waiting = std::get_if<Link::Waiting>(&r.link.state)) {
    if (f.now >= waiting->retry_at && r.room->cloud) {
      // The assignment destroys the state that `waiting` points to, hence the return straight
      // after. Client and id are copied into the task, which may outlive the room.
      r.link.state = Link::Connecting{Request<std::string>::start(
          [client = *r.room->cloud, id = r.room->id] { return host_socket(client, id); })};
    }
    return;
  }
  if (auto* connecting = std::get_if<Link::Connecting>(&r.link.state)) {
    auto got = connecting->ticket.poll();
    if (!got) return;
    if (auto* url = std::get_if<std::string>(&*got)) {
      auto [socket, job] = tsr_sync_transport::LiveSocket::connect(*url, f.wake);
      tsr_cloud_client::runtime::spawn(std::move(job));
      // Not open yet: positions wait until the Welcome has arrived.
      r.link.state = Link::Connected{std::move(socket), false};
      return;
    }
    // A room that is gone cannot come back, so it ends here. Other failures lead to another
    // attempt after the delay.
    if (std::holds_alternative<Failure::Gone>(std::get<Failure>(*got).value)) {
      r.end(std::string(kExpired));
      return;
    }
    r.connection_failed(f.now);
    return;
  }
  handle_events(r, f, active);
}

// False when a picture was refused: no position goes out this frame.
bool picture_step(LiveRemote& r, Frame& f) {
  // Works in three steps: order new renderings when the view has changed, collect finished ones,
  // then send what the relay lacks. Rendering happens in a worker, so a picture usually goes out
  // some frames after it was ordered.
  auto& pics = r.pictures;
  const auto& view = f.presenting->remote.view;
  if (view && view->version != pics.generation) {
    pics.generation = view->version;
    pics.current = pictures::key(view->current);
    pics.next = view->next ? std::optional(pictures::key(*view->next)) : std::nullopt;
    std::vector<std::pair<std::uint64_t, deck_model::Slide>> wanted;
    // The current slide comes before the next, in the order for rendering as in the sending below,
    // because it is the one guests look at now.
    wanted.emplace_back(*pics.current, view->current);
    if (view->next) wanted.emplace_back(*pics.next, *view->next);
    pics.want(wanted);
    // The list had an entry before `want`, so it is empty here only if that call took out what
    // need not be rendered.
    if (!wanted.empty()) {
      pictures::Job job{std::move(wanted), std::nullopt};
      static const std::vector<deck_comp::ImageData> kNone;
      const auto& images = f.images ? f.images->images : kNone;
      const std::uint64_t signature = pictures::image_signature(images);
      // The images are attached only when their signature has changed since the last job;
      // otherwise the job goes without them.
      if (signature != pics.images) {
        job.images = images;  // the pixel storage is shared, not copied
        pics.images = signature;
      }
      // Started with the first job, so a document that is not presented has no worker.
      if (!pics.worker) pics.worker = pictures::Worker::spawn(f.wake, f.draw);
      (void)pics.worker->jobs.send(std::move(job));
    }
  }
  if (pics.worker) {
    // Takes whatever is ready without waiting. A failure is kept for `describe` and cleared by the
    // next success.
    while (auto result = pics.worker->results.try_recv()) {
      if (!result->second) {
        pics.failed = result->second.error();
      } else {
        pics.failed.reset();
        pics.keep(result->first, std::move(*result->second));
      }
    }
  }
  for (const auto& key : {pics.current, pics.next}) {
    if (!key || pics.holds(*key)) continue;
    const auto* bytes = pics.ready_bytes(*key);
    // Not rendered yet, which is no failure: the position goes out without this picture, and once
    // the picture has arrived the position differs and is sent again.
    if (bytes == nullptr) continue;
    if (!r.send(LiveHostMsg{LiveHostMsg::Picture{*key, *bytes}}, f.now)) return false;
    // Marked only after the send was accepted, so a refused picture is offered again next frame.
    pics.mark_received(*key);
  }
  return true;
}

// Builds the position for the guests. Indices count from 0 inside and from 1 outside, so position
// 0 of 12 is slide 1 of 12. A picture is named only if the relay holds it; guests are not pointed
// to one they cannot load.
Position position(const LiveRemote& r, const Presenting& p) {
  Position out;
  out.slide = static_cast<std::uint32_t>(p.position + 1);
  out.slides = static_cast<std::uint32_t>(p.count());
  out.revision = r.revision;
  out.navigation = navigation(p);
  const auto& pics = r.pictures;
  if (pics.current && pics.holds(*pics.current)) out.picture = pics.current;
  if (const auto& view = p.remote.view) {
    Next next;
    if (view->next_kind == 0)
      next.kind.kind = NextKind::Build{view->next_number, view->build_count};
    else if (view->next_kind == 1)
      next.kind.kind = NextKind::Slide{view->next_number};
    else
      next.kind.kind = NextKind::End{};
    if (pics.next && pics.holds(*pics.next)) next.picture = pics.next;
    next.text = view->next_label;
    out.next = std::move(next);
  }
  return out;
}

bool input_busy(const Frame& f) { return f.input != nullptr && (f.input->next != 0 || f.input->previous != 0); }

// Brings the relay up to date with as few messages as possible: it compares the present state with
// what was last accepted and sends the difference in full.
void send(LiveRemote& r, Frame& f, bool active) {
  // The step counts as done when the key has been taken and no move is waiting in the
  // presentation's input. Without a presentation there is nothing to wait for.
  if (r.pending_ack && (!active || (!f.presenting->remote.key && !input_busy(f)))) {
    r.revision = std::max(r.revision, *r.pending_ack);
    r.pending_ack.reset();
  }
  if (!active) {
    // Sent once per pause. If it is refused, `sent` keeps its old value and the next frame tries
    // again.
    if (!std::holds_alternative<Sent::Paused>(r.sent.value) && r.send(LiveHostMsg{LiveHostMsg::Paused{}}, f.now))
      r.sent = Sent{Sent::Paused{}};
    return;
  }
  if (!picture_step(r, f)) return;
  Position now = position(r, *f.presenting);
  // Most frames end here, as nothing has changed. `sent` is updated only after success, so a
  // refused position is not lost.
  if (r.sent == Sent{now}) return;
  if (r.send(LiveHostMsg{now}, f.now)) r.sent = Sent{std::move(now)};
}

bool can_send(const Link& link) {
  if (std::holds_alternative<Link::Scripted>(link.state)) return true;
  const auto* connected = std::get_if<Link::Connected>(&link.state);
  return connected != nullptr && connected->open;
}

std::string guests_text(std::uint32_t guests) {
  if (guests == 0) return "Copy invitation";
  if (guests == 1) return "1 co-presenter \u00b7 Copy invitation";
  return std::to_string(guests) + " co-presenters \u00b7 Copy invitation";
}

// Chooses the bar's text: a notice that has not run out, then a status, then the state of the
// room. An old notice is not removed, just passed over once its time is up.
void label(const LiveRemote& r, Frame& f) {
  std::string text;
  if (r.notice && f.now < r.notice->second)
    text = r.notice->first;
  else if (!r.status.empty())
    text = r.status;
  else if (r.room)
    text = can_send(r.link) ? guests_text(r.guests) : std::string(kReconnecting);
  if (f.presenting->remote.status != text) f.presenting->remote.status = std::move(text);
}

}  // namespace

// For each document the order is fixed: the button, finished requests, the connection, then
// sending. Sending comes last so that a Welcome or a step handled in this frame is already
// reflected in what goes out.
void drive(ecs::World& world, ecs::Local<editor::clipboard::Clipboard> clipboard) {
  const auto* time = world.get_resource<ecs::Time>();
  const auto* drawing = world.get_resource<pictures::Drawing>();
  Frame f{world,
          world.get_resource<Presenting>(),
          world.get_resource<deck_runtime::slides::SlideImages>(),
          world.get_resource<deck_runtime::present::PresentInput>(),
          sync::wake_for(world),
          time ? time->elapsed_secs() : 0.0,
          *clipboard,
          drawing ? drawing->make : pictures::MakeDraw{}};
  // Read and cleared together, so one click counts once, even when no document is in front to take
  // it.
  const bool invited = f.presenting != nullptr && std::exchange(f.presenting->remote.request, false);

  // Entities are collected first and opened one by one afterwards, so nothing is written while the
  // query is running.
  std::vector<ecs::Entity> documents;
  for (auto [e, remote, studio] : world.query<ecs::Entity, const LiveRemote, const state::Studio>()) {
    (void)remote;
    (void)studio;
    documents.push_back(e);
  }
  for (const ecs::Entity e : documents) {
    const auto* studio = world.get<state::Studio>(e);
    auto found = world.get_mut<LiveRemote>(e);
    if (!studio || !found) continue;
    LiveRemote& r = found->get();
    const auto session = (*studio)->id;
    // Another document in this entity: its predecessor's room ends.
    if (r.owner && *r.owner != session) r = LiveRemote{};
    r.owner = session;
    const bool front = world.has<doc::ActiveDocumentSession>(e);
    // The presentation belongs to the front document. A room of another document stays connected
    // but reports itself as paused.
    const bool active = front && f.presenting != nullptr;
    if (invited && front) press(r, f, active);
    poll_request(r, f);
    poll_transfer(r, f);
    if (r.room) advance(r, f, active);
    if (!active) r.pictures.forget();
    // The room is tested again because `advance` may have ended it.
    if (can_send(r.link) && r.room) send(r, f, active);
    if (active) label(r, f);
  }
}

void install(ecs::App& app) {
  // Runs after the presentation has moved on, so the position sent is this frame's and not the
  // last one's.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::agent::live::drive", &drive).after("tessarine::engine::present_drive"));
}

void LiveRemotePlugin::build(ecs::App& app) {
  // Gives a remote to each studio added from now on; `drive` looks only at entities that have
  // both.
  app.register_required_components<state::Studio, LiveRemote>();
  // Documents that got their studio before this plugin was added.
  auto& world = app.world();
  std::vector<ecs::Entity> missing;
  for (auto [e, studio] : world.query<ecs::Entity, const state::Studio>()) {
    (void)studio;
    if (!world.has<LiveRemote>(e)) missing.push_back(e);
  }
  // Inserted after the query has finished, since adding a component while iterating would change
  // what is being iterated.
  for (const ecs::Entity e : missing) world.insert(e, LiveRemote{});
}

namespace {

// Finds the remote of the active document for the two scripted entries and adds one if it is
// missing. The pointer leads into the world, so it should be used at once and not stored.
std::expected<LiveRemote*, std::string> active_remote(ecs::World& world) {
  const auto document = doc::active_document_entity(world);
  if (!document || !world.has<state::Studio>(*document)) return std::unexpected(std::string(kNoDocument));
  if (!world.has<LiveRemote>(*document)) world.insert(*document, LiveRemote{});
  return &world.get_mut<LiveRemote>(*document)->get();
}

}  // namespace

// Stores the press for the next `drive`; a second one before that replaces the first. Values other
// than 1 and -1 move nothing but still raise the revision.
std::expected<void, std::string> script_press(ecs::World& world, std::int8_t direction) {
  auto remote = active_remote(world);
  if (!remote) return std::unexpected(remote.error());
  if (!(*remote)->room) return std::unexpected(std::string(kNoRemote));
  (*remote)->scripted_press = direction;
  return {};
}

// Puts the document into a room without a network, replacing any real one. `drive` fills in the
// owner on its next run.
std::expected<void, std::string> script_offline(ecs::World& world) {
  auto remote = active_remote(world);
  if (!remote) return std::unexpected(remote.error());
  LiveRemote scripted;
  // A placeholder: the scripted room is never shown or sent.
  scripted.room.emplace("000000", scripted_room_id(), std::nullopt);
  // With this state `can_send` is true and `send` only counts, so positions and pictures take
  // their usual path without leaving the program.
  scripted.link.state = Link::Scripted{};
  **remote = std::move(scripted);
  return {};
}

}  // namespace tessarine::agent::live
