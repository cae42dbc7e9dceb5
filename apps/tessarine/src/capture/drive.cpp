// The capture driver: when to list, the listing thread and its channel, the
// permission actions, and opening the source picker after an insert.
#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "tessarine/capture.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::capture {

// Shared by one Sender and one Receiver, possibly on different threads; the mutex guards both
// fields. `gone` records that the sender was destroyed, with or without an answer.
struct Slot {
  std::mutex mutex;
  std::optional<Answer> answer;
  bool gone = false;
};

Sender::Sender(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

Sender::~Sender() {
  // A sender that was moved from holds no slot, so its destruction does not report a
  // disconnection.
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->gone = true;
}

void Sender::send(Answer answer) {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  // The first answer stays until it is received; one sent before that is dropped.
  if (!slot_->answer) slot_->answer = std::move(answer);
}

// Has three outcomes: an empty optional while nothing has arrived, an answer, or an unexpected
// value once the sender is gone. The answer is tested first because a sender is usually destroyed
// right after sending, when both are set. Taking the answer empties the slot, so it is handed out
// once.
std::optional<std::expected<Answer, std::monostate>> Receiver::try_receive() const {
  std::lock_guard lock(slot_->mutex);
  if (slot_->answer) {
    Answer answer = std::move(*slot_->answer);
    slot_->answer.reset();
    return std::expected<Answer, std::monostate>(std::move(answer));
  }
  if (slot_->gone) return std::expected<Answer, std::monostate>(std::unexpected(std::monostate{}));
  return std::nullopt;
}

std::pair<Sender, Receiver> channel() {
  auto slot = std::make_shared<Slot>();
  return {Sender(slot), Receiver(slot)};
}

namespace {

namespace dc = deck_sources::capture;
using tsr_app_commands::command::Command;

// Both constants count runs of drive(), not time. kSettle is how many ready runs in a row are
// needed before the picker opens, and kPatience is when the attempt is given up: at 60 runs a
// second, 900 last 15 seconds.
constexpr std::uint32_t kSettle = 4;
constexpr std::uint32_t kPatience = 900;

std::optional<ecs::Entity> front(ecs::World& world) {
  return tsr_document_session::document::active_document_entity(world);
}

void mark_front_changed(ecs::World& world) {
  if (const auto e = front(world))
    if (auto studio = world.get_mut<state::Studio>(*e)) studio->set_changed();
}

void set_status(ecs::World& world, std::string message, bool is_error) {
  if (const auto e = front(world))
    if (auto studio = world.get_mut<state::Studio>(*e)) studio->get()->set_status(std::move(message), is_error);
}

bool capture_element(const state::Studio& studio) {
  const auto* element = studio->current_element();
  if (!element || !element->media) return false;
  const auto kind = element->media->first;
  return kind == tsr_blocks::MediaKind::Window || kind == tsr_blocks::MediaKind::Screen;
}

// The system's listing on its own short-lived thread. A thread that cannot
// start drops the sender, which the driver sees as a disconnection.
void list_on_thread(ecs::World& world, Sender sender) {
  std::optional<ecs::EventLoopProxy> proxy;
  // The proxy is copied here because the thread may outlive this call and must not touch the
  // world.
  if (const auto* p = world.get_resource<ecs::EventLoopProxy>(); p && *p) proxy = *p;
  try {
    std::thread thread([sender = std::move(sender), proxy]() mutable {
      pthread_setname_np(pthread_self(), "tsr-capture-list");
      Answer answer{dc::list_windows(), dc::list_displays()};
      sender.send(std::move(answer));
      // The wake follows the send, so the run it causes finds the answer in the slot.
      if (proxy) (void)proxy->wake();
    });
    // Nobody joins the thread: it owns its sender and its proxy copy, and the result comes back
    // through the slot.
    thread.detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

void set_fixture(ecs::World& world, Lists lists) {
  // With the fixture flag set, drive() starts no listing of its own that could replace these
  // lists. The Driver resource must exist already.
  world.resource_mut<Driver>()->get().fixture = true;
  (void)publish(std::move(lists));
  mark_front_changed(world);
}

void drive(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> commands,
           ecs::Local<ecs::MessageCursor<CaptureAction>> actions) {
  if (!world.get_resource<Driver>()) return;
  Driver& driver = world.resource_mut<Driver>()->get();
  bool wanted = false;
  // Asks for a listing and for the picker to open afterwards. A repeated request starts both
  // counters afresh.
  const auto want = [&] {
    driver.open_picker = 1;
    driver.settle = kSettle;
    driver.patience = kPatience;
    wanted = true;
  };

  // 1. Inserting a window or screen capture.
  if (const auto* queue = world.messages<Command>())
    commands->read(*queue, [&](const Command& c) {
      if (c.kind() != Command::Kind::Insert) return;
      const auto* kind = c.get<tsr_app_commands::command::InsertKind>();
      if (kind && (kind->kind == tsr_app_commands::command::InsertKind::Window ||
                   kind->kind == tsr_app_commands::command::InsertKind::Screen))
        want();
    });

  // 2. The picker's special choices.
  std::vector<CaptureAction> picked;
  // The actions are collected first and handled after the read, since handling them changes the
  // world that owns the queue.
  if (const auto* queue = world.messages<CaptureAction>())
    actions->read(*queue, [&](const CaptureAction& a) { picked.push_back(a); });
  bool explicit_refresh = false;
  for (const CaptureAction a : picked) {
    switch (a) {
      case CaptureAction::Refresh:
        want();
        // Remembered so that a refresh which changes nothing in the published lists still gets a
        // status line below.
        explicit_refresh = true;
        break;
      case CaptureAction::RequestPermission:
        // The user's own pick is the only grant there is.
        if (dc::request_permission(dc::ConsentKind::Screen) == dc::Permission::Granted)
          want();
        else
          set_status(world, "Screen Recording is still off for Tessarine", true);
        break;
      case CaptureAction::OpenSettings:
        if (dc::open_permission_settings())
          set_status(world, "Allow Tessarine under Screen & System Audio Recording, then restart it", false);
        else
          set_status(world,
                     "System Settings did not open: Privacy & Security \u203A Screen & System Audio Recording",
                     true);
        break;
    }
  }

  // 3. The media section of a capture element appearing.
  const auto document = front(world);
  const state::Studio* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool is_capture = studio && capture_element(*studio);
  const bool shown = is_capture && chrome && chrome->inspector_expanded() && !chrome->project_settings &&
                     !chrome->light_table && !chrome->export_sheet;
  // Only the step from hidden to shown asks for a listing; a section that stays visible does not
  // list again on each run. Unlike want(), this does not open the picker.
  if (shown && !driver.section_shown) wanted = true;
  driver.section_shown = shown;

  // 4. Listing, when wanted and none runs.
  if (wanted && !driver.listing && !driver.fixture) {
    if (dc::permission(dc::ConsentKind::Screen) != dc::Permission::Granted) {
      // Without permission an empty result is published, marked as both listed and denied, and no
      // thread is started.
      if (publish(Lists{{}, {}, true, true}))
        mark_front_changed(world);
      else if (explicit_refresh)
        set_status(world, "Screen Recording is still off for Tessarine", true);
    } else {
      auto [sender, receiver] = channel();
      driver.listing = std::move(receiver);
      // A Lister resource takes the place of the thread. If it answers at once, step 5 receives
      // the answer in this same run.
      if (const auto* lister = world.get_resource<Lister>(); lister && lister->list)
        lister->list(std::move(sender));
      else
        list_on_thread(world, std::move(sender));
    }
  }

  // 5. The answer.
  if (driver.listing) {
    // Nothing has arrived yet, so a redraw is requested to keep the polling going.
    if (auto received = driver.listing->try_receive(); !received) {
      world.write_message(ecs::RequestRedraw{});
    } else {
      driver.listing.reset();
      // A sender that went away without an answer is turned into a failed window listing and an
      // empty display list, so both cases share the code below.
      WindowsResult windows = *received ? std::move((*received)->windows)
                                        : WindowsResult(std::unexpected(deck_sources::SourceError::failed("the listing stopped")));
      DisplaysResult displays = *received ? std::move((*received)->displays) : DisplaysResult(std::vector<DisplayInfo>{});
      // Denied permission travels in the published lists, while other window errors go to the
      // status line. In either case the lists are published with `listed` set.
      const bool denied = !windows && windows.error().kind == deck_sources::SourceErrorKind::Denied;
      if (!windows && !denied) set_status(world, "Windows could not be listed (" + windows.error().display() + ")", true);
      Lists next;
      if (windows) next.windows = std::move(*windows);
      if (displays) next.displays = std::move(*displays);
      next.listed = true;
      next.denied = denied;
      if (publish(std::move(next))) {
        mark_front_changed(world);
        // New lists restart the wait, so the picker does not open on the run that brought them.
        if (driver.open_picker) driver.settle = kSettle;
      }
    }
  }

  // 6. Opening the source picker once everything is ready.
  if (!driver.open_picker) return;
  // The counters below advance once per run, so frames must keep coming while the picker is
  // waiting.
  world.write_message(ecs::RequestRedraw{});
  if (driver.patience > 0) --driver.patience;
  if (driver.patience == 0) {
    driver.open_picker = 0;
    return;
  }
  // Re-read: the statuses above may have touched the document.
  const state::Studio* now = document ? world.get<state::Studio>(*document) : nullptr;
  // The wait starts over until a capture element is current and no listing runs, so only ready
  // runs in a row count.
  if (!now || !capture_element(*now) || driver.listing) {
    driver.settle = kSettle;
    return;
  }
  // The project settings or the agent page in the dock's place hide the
  // Element pane, and so the picker, as a collapsed dock does.
  const auto* mode = world.get_resource<inspector::panel::DockMode>();
  const bool agent = mode && mode->value != inspector::panel::DockMode::Inspector;
  if (!chrome || !chrome->inspector_expanded() || chrome->project_settings || agent) {
    // Brings the Element pane into view and returns; later runs check again, and the wait starts
    // over so that the panels can follow.
    if (auto c = world.resource_mut<layout::Chrome>()) {
      c->get().show_inspector();
      if (c->read().project_settings) c->get().set_project_settings(false, 0);
    }
    if (agent) world.resource_mut<inspector::panel::DockMode>()->get().value = inspector::panel::DockMode::Inspector;
    driver.settle = kSettle;
    return;
  }
  // The picker needs the Style tab of the element itself, so an entered group and the slide
  // inspector are left first.
  if ((*now)->subtab != tsr_document_session::SubTab::Style || (*now)->active_group() || (*now)->inspector_slide) {
    auto studio_mut = world.get_mut<state::Studio>(*document);
    studio_mut->get()->entered_group.reset();
    studio_mut->get()->inspector_slide = false;
    studio_mut->get()->set_subtab(tsr_document_session::SubTab::Style);
    driver.settle = kSettle;
    return;
  }
  // From 4 the count goes 3, 2, 1, 0, so the picker opens on the fourth ready run in a row.
  // Clearing open_picker then makes it open once per request.
  if (driver.settle > 0) --driver.settle;
  if (driver.settle == 0) {
    world.write_message(tsr_design::form::spec::OpenPickerFor{
        tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Element, "source")});
    driver.open_picker = 0;
  }
}

void CapturePickerPlugin::build(ecs::App& app) {
  // A Driver inserted before the plugin is kept, along with its state.
  if (!app.world().contains_resource<Driver>()) app.insert_resource(Driver{});
  app.add_message<CaptureAction>();
  tsr_design::wake::wake_on<CaptureAction>(app);
  app.add_systems(ecs::Update, ecs::system("tessarine::capture::drive", &drive)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

}  // namespace tessarine::capture
