// The "Present Fullscreen" sheet: one form with every option of the next
// presentation (displays, presenter window and countdown, full screen,
// frame-rate limit, webcam, sound, automatic advance), started from the
// preferences and the document session, sent on "Present" as one
// `PlayConfigured`. Nothing edited here is kept: each opening starts from
// the defaults again. Also the display entities the options name, one per
// connected display, and `windowed`, the options of a start without the
// sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::presentation_options {

namespace options = tsr_app_commands::presentation;

// The sheet's form fields; a field id carries the one it stands for.
struct Field {
  enum Kind : std::uint8_t {
    AudienceDisplay,
    PresenterDisplay,
    Presenter,
    PresenterDuration,
    Fullscreen,
    FrameRate,
    Webcam,
    PlaySound,
    Autoplay,
    SlideDuration,
    BuildDuration,
    Loop,
  };
  Kind kind = AudienceDisplay;

  // "present.audience-display", ..., bound to this field.
  tsr_design::form::field::FieldId key() const;
  std::string debug() const;
  friend bool operator==(const Field&, const Field&) = default;
};

// The options being edited.
struct Draft {
  options::PresentationOptions options;

  // Applies one edit of the sheet's form; edits of other forms and resets
  // change nothing.
  void edit(const tsr_design::form::spec::FormEdit& edit);
  // The form values of the options, by field id.
  tsr_design::form::spec::FormValues values() const;
};

// The sheet's state; open while it has a draft.
struct Modal {
  static constexpr const char* ecs_type_name = "tessarine::presentation_options::Modal";
  std::optional<Draft> draft;
  tsr_document_session::SessionId session;  // the document it was opened for
  std::optional<ecs::Entity> root;          // the sheet's UI while built
  bool open() const { return draft.has_value(); }
  // The dump's line: "presentation options closed", or "presentation
  // options open · presenter off · fullscreen on · autoplay 5 s / 2 s" (the
  // autoplay piece "autoplay off" while it is off, " · loop" after it).
  std::string describe() const;
};

// What the footer buttons ask for; one byte.
struct ModalAction {
  static constexpr const char* ecs_type_name = "tessarine::presentation_options::ModalAction";
  enum Kind : std::uint8_t { Start = 0, Cancel = 1 };
  Kind kind = Start;
  std::string debug() const { return kind == Start ? "Start" : "Cancel"; }
  friend bool operator==(const ModalAction&, const ModalAction&) = default;
};

// On the sheet's card, beside the form's values.
struct PresentationForm {
  static constexpr const char* ecs_type_name = "tessarine::presentation_options::PresentationForm";
};

// On a row shown only while one switch of the draft is on.
struct VisibilityRule {
  static constexpr const char* ecs_type_name = "tessarine::presentation_options::VisibilityRule";
  enum Governs : std::uint8_t { Presenter, Autoplay };
  Governs governs = Presenter;
  bool shown(const options::PresentationOptions& options) const {
    return governs == Presenter ? options.presenter : options.autoplay.enabled;
  }
};

// Marks the display entity of the window system's primary display; every
// display entity holds its `window::Monitor`.
struct PrimaryDisplay {
  static constexpr const char* ecs_type_name = "tessarine::presentation_options::PrimaryDisplay";
};

// One connected display as the sheet lists it.
struct DisplayEntry {
  ecs::Entity entity{};
  window::Monitor monitor;
  bool primary = false;
};
// Primary first, then by horizontal and vertical position, then entity id.
void sort_displays(std::vector<DisplayEntry>& displays);
// The display entities, sorted.
std::vector<DisplayEntry> displays(ecs::World& world);
// "1 · {name} · {w} × {h}" (with " · Main" after the primary display), the
// entity's id as the value.
std::vector<tsr_design::form::spec::Choice> monitor_choices(
    const std::vector<DisplayEntry>& displays);
// Wraps choices into the form's picker control.
tsr_design::form::spec::Control picker(std::vector<tsr_design::form::spec::Choice> choices);

// On a document entity (beside its `state::Studio`): the session's
// presentation-camera flag, which "toggle-presentation-camera" flips;
// presenting shows the webcam overlay while it is on.
struct PresentationCamera {
  static constexpr const char* ecs_type_name =
      "tessarine::presentation_options::PresentationCamera";
  bool on = false;
};
// The flag of a document entity; off when it has none.
bool presentation_camera(const ecs::World& world, ecs::Entity document);

// The options of a start of `document` without the sheet: no automatic
// advance (export timings kept), automatic displays, no countdown,
// windowed, sound on, the document's presentation-camera flag.
options::PresentationOptions windowed(const ecs::World& world, ecs::Entity document,
                                      options::FrameRateLimit frame_rate, bool presenter);

// Configured options whose displays are no longer connected: the
// audience's becomes the primary window's monitor (none without a window),
// the presenter's the first connected display that is not the audience's.
void keep_connected(ecs::World& world, options::PresentationOptions& options);

// A labelled row of the sheet under `parent`; returns the row.
ecs::Entity row(ecs::World& world, ecs::Entity parent, std::string_view label, Field field,
                tsr_design::form::spec::Control control);

// Keeps one display entity per entry of `window::Monitors`: displays that
// stay keep their entity, the primary one carries `PrimaryDisplay`.
void sync_displays(ecs::World& world);

// The systems: `requests` in the Commands phase after the dispatcher;
// `show` then `fill` in BeforePanels.
struct RequestCursors {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
  ecs::MessageCursor<ModalAction> actions;
};
void requests(ecs::World& world, ecs::Local<RequestCursors> cursors);
struct EscapeMemo {
  ecs::MessageCursor<window::KeyboardInput> keys;
  bool guarded = false;  // a popover was open or a field had focus last run
};
void show(ecs::World& world, ecs::Local<EscapeMemo> memo);
void fill(ecs::World& world);

class PresentationOptionsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override {
    return "tessarine::presentation_options::PresentationOptionsPlugin";
  }
};

}  // namespace tessarine::presentation_options
