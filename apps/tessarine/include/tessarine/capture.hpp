// The windows and displays a capture element can show: the one process-wide
// list, filled on demand by a short-lived "tsr-capture-list" thread (or by a
// scripted run's fixture), the grouped picker choices the inspector's media
// section offers, the screen-recording permission texts, and opening the
// source picker by itself right after a window or screen capture is
// inserted. The listing itself and the consent are `deck_sources::capture`'s.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_sources/capture.hpp"
#include "ecs/ecs.hpp"
#include "json_text/value.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"

namespace tessarine::capture {

using deck_sources::capture::DisplayInfo;
using deck_sources::capture::WindowInfo;

// The lists as last published.
struct Lists {
  std::vector<WindowInfo> windows;   // filtered and ordered by `pickable_windows`
  std::vector<DisplayInfo> displays;  // in system order
  bool listed = false;               // a listing has finished at least once
  bool denied = false;               // screen recording is not permitted
  friend bool operator==(const Lists&, const Lists&) = default;
};

// A copy of the process-wide lists; the lock is held only to copy.
Lists lists();
// Replaces the process-wide lists; whether anything differed.
bool publish(Lists next);

// The picker choice payload of the special choices.
enum class CaptureAction : std::uint8_t { Refresh = 0, RequestPermission = 1, OpenSettings = 2 };
std::ostream& operator<<(std::ostream& os, CaptureAction action);

using tsr_design::form::spec::ChoiceGroup;
// What the picker shows while nothing is listed yet or permission is
// missing; empty when the lists can be shown.
std::vector<ChoiceGroup> instead_of_list(bool listed, bool denied);
// The Window row's choices; `current` is the element's source text.
std::vector<ChoiceGroup> window_groups(const Lists& lists, std::string_view current);
// The Display row's choices, valued by the 1-based display number.
std::vector<ChoiceGroup> display_groups(const Lists& lists);

// A scripted run's fixture: {"permission", "windows", "displays"}, every
// key optional; an error is one sentence.
std::expected<Lists, std::string> lists_from_json(const json_text::Value& value);

// What a listing thread hands back: the windows, then the displays.
using WindowsResult = deck_sources::SourceResult<std::vector<WindowInfo>>;
using DisplaysResult = deck_sources::SourceResult<std::vector<DisplayInfo>>;
struct Answer {
  WindowsResult windows;
  DisplaysResult displays;
};

// A one-shot channel: the sender sends at most once; when the last copy of
// the sender goes without sending, the receiver sees it disconnected.
struct Slot;
class Sender {
 public:
  explicit Sender(std::shared_ptr<Slot> slot);
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender();
  void send(Answer answer);

 private:
  std::shared_ptr<Slot> slot_;
};
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  // Nothing yet: empty. Sent: the answer. Gone without sending: the
  // disconnection as an unexpected.
  std::optional<std::expected<Answer, std::monostate>> try_receive() const;

 private:
  std::shared_ptr<Slot> slot_;
};
std::pair<Sender, Receiver> channel();

// The driver of the listing and of the picker's opening after an insert.
struct Driver {
  static constexpr const char* ecs_type_name = "tessarine::capture::Driver";
  std::optional<Receiver> listing;  // while a listing thread runs
  std::uint32_t open_picker = 0;    // the source picker should open when it can
  std::uint32_t settle = 0;         // quiet frames still to wait before opening it
  std::uint32_t patience = 0;       // frames left before the wish is dropped
  bool section_shown = false;       // a capture element's media section showed last frame
  bool fixture = false;             // the lists come from a fixture: never list
};

// Starts a listing: the system's on a thread unless a test puts another
// here. It must hand its answer to the sender (or drop it) from any thread.
struct Lister {
  static constexpr const char* ecs_type_name = "tessarine::capture::Lister";
  std::function<void(Sender)> list;
};

// Installs the fixture for the rest of the run: no listing starts again,
// the lists are published and the front document is marked changed so the
// inspector rebuilds. Needs the plugin's `Driver`.
void set_fixture(ecs::World& world, Lists lists);

// Every frame: inserts and picker actions, the listing, and opening the
// source picker once the lists and the inspector are ready.
void drive(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> commands,
           ecs::Local<ecs::MessageCursor<CaptureAction>> actions);

// `Driver`, the `CaptureAction` message and `drive` in BeforePanels.
class CapturePickerPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::capture::CapturePickerPlugin"; }
};

}  // namespace tessarine::capture
