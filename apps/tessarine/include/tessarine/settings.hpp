// The user's preferences and the settings surface: the preferences file
// (`Prefs`, read leniently, written sorted and merged with what other
// processes wrote), the live `Settings` resource the rest of the program
// reads through its accessors, and the settings window (or, under
// `--settings-modal`, a dialog) with its General and Presenter pages.
//
// BeforePanels: `apply_loaded` → `requests` → `apply_edits` →
// `sync_interface_text`. Shell: `follow_stored_recents` → `store` → `show`
// → `fill` → `sync_gray_toolbar_checkbox` → `animate` → `sync_presenter` →
// `presenter::sync_preview`. `load` runs once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_runtime/present.hpp"
#include "ecs/ecs.hpp"
#include "json_text/value.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_design::form::spec {
struct FormEdit;
}
namespace tsr_design::popover {
struct PopoverState;
}

namespace tessarine::settings {

// ---------------------------------------------------------------- records

enum class InterfaceTextSize : std::uint8_t { Default, Large, ExtraLarge };

struct TextSizeEntry {
  InterfaceTextSize size;
  std::string_view id;
  std::string_view label;
  float scale;
};
// "default" 1.0, "large" 1.25, "extra-large" 1.5, in this order.
std::span<const TextSizeEntry> text_sizes();
std::string_view id(InterfaceTextSize size);
float scale(InterfaceTextSize size);
std::optional<InterfaceTextSize> text_size_from_id(std::string_view text);

namespace webcam {

enum class WebcamCorner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };
enum class WebcamSize : std::uint8_t { Small, Medium, Large };
enum class WebcamShape : std::uint8_t { Rectangle, Rounded, Circle };
enum class Background : std::uint8_t { Original, Remove, Blur, Color };

struct WebcamPreferences {
  std::optional<std::string> camera_id;
  std::optional<std::string> camera_name;
  WebcamCorner corner = WebcamCorner::BottomRight;
  WebcamSize size = WebcamSize::Medium;
  WebcamShape shape = WebcamShape::Rectangle;
  Background background = Background::Original;
  std::uint8_t blur_strength = 50;
  std::array<std::uint8_t, 3> color{45, 58, 80};
  friend bool operator==(const WebcamPreferences&, const WebcamPreferences&) = default;
};

// Field by field: a missing key, a wrong type or an unknown identifier
// gives that field's default; a value that is not an object gives the
// defaults.
WebcamPreferences read(const json_text::Value& value);
json_text::Value write(const WebcamPreferences& prefs);

}  // namespace webcam

using PresenterWindow = tsr_document_session::Presenter;

struct Prefs {
  tsr_app_commands::payloads::Appearance appearance = tsr_app_commands::payloads::Appearance::Auto;
  bool gray_toolbar_icons = false;
  InterfaceTextSize interface_text_size = InterfaceTextSize::Default;
  bool vim = false;
  bool autocomplete = true;
  bool align_navigator = false;
  bool animate_background = false;
  PresenterWindow presenter_window = PresenterWindow::Auto;
  deck_runtime::present::PresenterLayout presenter_layout{};
  tsr_app_commands::presentation::FrameRateLimit presentation_framerate =
      tsr_app_commands::presentation::FrameRateLimit::Off;
  tsr_design::motion::ReduceMotion reduce_motion = tsr_design::motion::ReduceMotion::System;
  std::vector<std::string> recent;
  // The agent's preferences. An "ai" that could not be read gives the
  // defaults and is kept as stored in `ai_unread`, which is what gets
  // written until an agent setting changes (`Settings::ai_mut`).
  tsr_agent::Preferences ai;
  std::optional<json_text::Value> ai_unread;
  webcam::WebcamPreferences webcam{};
  std::map<std::string, std::uint64_t> comment_visits;

  // Lenient: text that is not a JSON object gives the defaults, and each
  // key keeps its default when its value is of the wrong kind.
  static Prefs from_json(std::string_view text);
  // The sixteen members, sorted, indented by two spaces, no final newline.
  std::string to_json() const;
  json_text::Value to_value() const;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The recent list of a preferences text: its first ten non-empty strings.
std::vector<std::string> read_recents(const json_text::Value& root);

// Three-way merge of recent lists (exact texts): what this process opened
// again or newly leads, then the file's entries it did not remove; ten at
// most.
std::vector<std::string> merge_recents(std::span<const std::string> base, std::span<const std::string> current,
                                       std::span<const std::string> file);

// The text `store` writes: when the file, base and current are all JSON
// objects, the file's object with every member this process changed since
// base (or that the file lacks) set to the current value and "recent"
// merged; otherwise the current text. No text (nothing to write) when the
// file exists but is not a JSON object: it is left as it is.
struct Merged {
  std::optional<std::string> text;
  bool unreadable_file = false;
};
Merged merge_for_store(const std::optional<std::string>& file, const Prefs& base, const Prefs& current);

// Keys sorted by bytes at every level.
json_text::Value sorted(json_text::Value value);
std::string pretty(const json_text::Value& value);

// ---------------------------------------------------------------- resource

enum class Tab : std::uint8_t { General, Webcam, Presenter, Account, AiModels };
std::string_view id(Tab tab);  // "general", "webcam", "presenter", "account", "models"
std::optional<Tab> tab_from_id(std::string_view text);

struct DialogSurface {
  ecs::Entity root{};
  friend bool operator==(const DialogSurface&, const DialogSurface&) = default;
};
struct WindowSurface {
  ecs::Entity window{};
  ecs::Entity camera{};
  ecs::Entity root{};
  friend bool operator==(const WindowSurface&, const WindowSurface&) = default;
};
using SettingsSurface = std::variant<DialogSurface, WindowSurface>;

struct Settings {
  static constexpr const char* ecs_type_name = "tessarine::settings::Settings";
  std::optional<SettingsSurface> surface;
  Prefs prefs{};
  std::optional<Prefs> loaded;
  std::optional<Prefs> stored;
  bool requested = false;
  bool raise = false;
  bool persist = false;
  bool camera_preview = false;
  Tab tab = Tab::General;

  bool modal_open() const { return surface && std::holds_alternative<DialogSurface>(*surface); }
  void visit_comments(const std::string& key, std::uint64_t stamp);
  std::uint64_t comments_visited(const std::string& key) const;
  bool webcam_preview() const { return requested && tab == Tab::Webcam && camera_preview; }
  const deck_runtime::present::PresenterLayout& presenter_layout() const { return prefs.presenter_layout; }
  bool gray_toolbar_icons() const { return prefs.gray_toolbar_icons; }
  tsr_app_commands::presentation::FrameRateLimit presentation_framerate() const {
    return prefs.presentation_framerate;
  }
  const tsr_agent::Preferences& ai() const { return prefs.ai; }
  // For changing an agent setting: from now on the record is written.
  tsr_agent::Preferences& ai_mut() {
    prefs.ai_unread.reset();
    return prefs.ai;
  }
  const webcam::WebcamPreferences& webcam() const { return prefs.webcam; }
  // "settings closed · appearance auto · … · not stored (scripted run)".
  std::string describe() const;
};

// ---------------------------------------------------------------- components

struct SettingsTab {
  static constexpr const char* ecs_type_name = "tessarine::settings::SettingsTab";
  Tab tab = Tab::General;
};
struct SettingsTabButton {
  static constexpr const char* ecs_type_name = "tessarine::settings::SettingsTabButton";
  Tab tab = Tab::General;
};
struct PopIn {
  static constexpr const char* ecs_type_name = "tessarine::settings::PopIn";
  float progress = 0;
};
struct SettingsValues {
  static constexpr const char* ecs_type_name = "tessarine::settings::SettingsValues";
};
struct GrayToolbarCheckbox {
  static constexpr const char* ecs_type_name = "tessarine::settings::GrayToolbarCheckbox";
  ecs::Entity box{};
  ecs::Entity check{};
};
// Asks for the settings on the Account page.
struct OpenAccount {
  static constexpr const char* ecs_type_name = "tessarine::settings::OpenAccount";
  friend bool operator==(const OpenAccount&, const OpenAccount&) = default;
};

// "off" → off, "on" → on, anything else → automatic.
PresenterWindow presenter_from_id(std::string_view text);
std::string_view id(PresenterWindow value);

// Builders shared by the pages.
void spawn_tabs(ecs::World& world, ecs::Entity parent);
void divider(ecs::World& world, ecs::Entity parent);
void spawn_rows(ecs::World& world, ecs::Entity parent);

namespace presenter {
enum class PreviewSection : std::uint8_t { Main, Side, Current, Next, Notes, NotesText, Status, Timer, Empty };
// A node of the miniature and its role.
struct PreviewNode {
  static constexpr const char* ecs_type_name = "tessarine::settings::presenter::PreviewSection";
  PreviewSection section = PreviewSection::Main;
};
ecs::Entity mount(ecs::World& world, ecs::Entity parent);
void sync_preview(ecs::World& world);
}  // namespace presenter

// Registers the resource and every settings system; `persist` says whether
// the preferences file is read and written at all.
class SettingsPlugin final : public ecs::Plugin {
 public:
  explicit SettingsPlugin(bool persist) : persist(persist) {}
  bool persist = false;
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::settings::SettingsPlugin"; }
};

}  // namespace tessarine::settings
