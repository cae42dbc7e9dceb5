// The application's menus as plain data: a snapshot of the application
// (`MenuState`) and the menu model built from it (`MenuBar`), rebuilt every
// frame and replaced only when it changed. The in-window menu, the context
// menus and the toolbar's Play menu all render this one model; choosing an
// item only writes its command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::menu {

using actions::shortcuts::Shortcut;
using tsr_app_commands::command::Command;

enum class StandardItem : std::uint8_t {
  About = 0,
  Services = 1,
  Hide = 2,
  HideOthers = 3,
  ShowAll = 4,
  Minimize = 5,
  Zoom = 6,
  BringAllToFront = 7,
};

struct Item {
  std::string title;
  std::optional<Shortcut> shortcut;
  Command command;
  bool enabled = true;
  std::optional<bool> checked;
  // Sent instead of the command, for the few items that are not commands.
  std::optional<tsr_design::action::Action> action{};

  Item when(bool condition) &&;
  Item check(bool flag) &&;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Menu;
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};

// An item, a separator, a submenu or a standard item of the native bar.
struct Entry {
  std::variant<Item, Separator, std::vector<Menu>, StandardItem>
      v;  // a submenu is a one-element vector

  // Defined after Menu: making an entry destroys the variant, whose
  // submenu vector needs Menu complete.
  static Entry from(Item item);
  static Entry separator();
  static Entry submenu(Menu menu);
  static Entry standard(StandardItem item);

  const Item* item() const { return std::get_if<Item>(&v); }
  const Menu* menu() const;
  bool is_separator() const { return std::holds_alternative<Separator>(v); }
  friend bool operator==(const Entry&, const Entry&);
};

struct Menu {
  std::string title;
  std::vector<Entry> entries;
  Menu() = default;
  Menu(std::string t, std::vector<Entry> e) : title(std::move(t)), entries(std::move(e)) {}
  friend bool operator==(const Menu&, const Menu&) = default;
};

inline Entry Entry::from(Item item) { return Entry{std::move(item)}; }
inline Entry Entry::separator() { return Entry{Separator{}}; }
inline Entry Entry::standard(StandardItem item) { return Entry{item}; }

enum class Flavor : std::uint8_t { Native, InWindow };
// Linux has no global menu bar: the in-window menu always, whatever the
// command line says; macOS chooses once per process by `--hamburger-menu`.
Flavor current_flavor();
inline bool native(Flavor f) { return f == Flavor::Native; }

struct WindowItem {
  std::string title;
  std::optional<std::string> mark;
  std::uint32_t number = 0;
  bool primary = false;
  std::string label() const;
  friend bool operator==(const WindowItem&, const WindowItem&) = default;
};

// What a capture element shows, for its "Choose Window…" or "Choose Display…".
enum class CaptureSource : std::uint8_t { None, Window, Screen };

struct ElementState {
  std::uint64_t id = 0;
  bool is_text = false;
  bool bold = false, italic = false, underline = false, strikethrough = false, inline_code = false;
  bool grouped = false;
  bool locked = true;
  bool hidden = true;
  std::optional<Command> block_command;
  std::optional<tsr_app_commands::command::BlockAlign> alignment;
  std::array<bool, 3> phases{};  // In, Emphasis, Out
  CaptureSource capture = CaptureSource::None;
  friend bool operator==(const ElementState&, const ElementState&) = default;
};

struct CodeState {
  std::uint64_t step_count = 0;
  std::uint64_t reached = 0;
  bool connecting = false;
  bool editing = false;
  friend bool operator==(const CodeState&, const CodeState&) = default;
};

struct Framing {
  bool can_frame = false, cropping = false, has_crop = false, has_mask = false;
  friend bool operator==(const Framing&, const Framing&) = default;
};

// Whether the active document is published, and whether a publishing
// request or status check runs; publishing keeps it.
struct PublicationMenu {
  static constexpr const char* ecs_type_name = "tessarine::menu::PublicationMenu";
  bool published = false;
  bool busy = false;
};

struct MenuState {
  static constexpr const char* ecs_type_name = "tessarine::menu::MenuState";
  bool is_mac = false;
  bool can_browse = true;
  bool presenting = false;
  bool no_document_window = false;
  bool welcome = false;
  bool project_settings = false;
  bool light_table = false;
  bool export_sheet = false;
  bool has_file = false;
  bool published = false;
  bool publish_busy = false;
  bool can_print = true;
  bool export_busy = false;
  bool other_window_focused = false;
  bool comments_shared = false, can_comment = false;
  bool can_undo = false, can_redo = false, can_undo_agent = false;
  bool style_copied = false;
  bool rulers = false, guides = true, snap = true, has_guides = false;
  bool navigator = true, inspector = true, slide_preview = true, layers = false, status_bar = false,
       notes_bar = true, speaker_notes = false, keyframes = false, hide_skipped = false,
       full_screen = false, vim = false, autocomplete = true, presenter = false,
       webcam_overlay = false;
  bool spatial = false, preview_3d = false, has_build_controls = false, build_controls = false;
  bool can_zoom_in = true, can_zoom_out = true;
  bool can_fit = true;
  Flavor flavor = Flavor::InWindow;
  bool online = false, can_edit_online = false;
  std::uint64_t current_slide = 0;
  std::vector<bool> skipped{false};
  std::optional<ElementState> element;
  Framing framing;
  std::optional<CodeState> code;
  std::uint64_t selected_count = 0, unlocked_selected = 0, slide_element_count = 0;
  tsr_document_session::Pane inspector_pane = tsr_document_session::Pane::Element;
  tsr_app_commands::payloads::Appearance appearance = tsr_app_commands::payloads::Appearance::Light;
  std::optional<std::pair<bool, bool>> proofreading;
  tsr_app_commands::presentation::FrameRateLimit frame_rate =
      tsr_app_commands::presentation::FrameRateLimit::Off;
  std::optional<bool> animated_background;
  std::uint64_t issue_count = 0;
  std::vector<std::string> recents;
  std::vector<std::pair<std::string, std::string>> shared_documents;  // (uuid, title)
  std::vector<std::pair<std::string, std::string>> offline_copies;
  std::vector<WindowItem> windows;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> tabs;  // (tabs, document windows)
  bool managed_documents = false;

  std::size_t slide_count() const { return skipped.size(); }
  bool available(const Command& command) const;
  Item item(std::string title, Command command) const;
  friend bool operator==(const MenuState&, const MenuState&) = default;
};

// A shortcut's label for a menu or a tooltip: "Ctrl+S".
std::string label_of(const std::optional<Shortcut>& shortcut, bool is_mac);

struct ShortcutLabel {
  std::string path;  // "Edit › Find"
  std::string title;
  std::string label;
  friend bool operator==(const ShortcutLabel&, const ShortcutLabel&) = default;
};

struct MenuBar {
  static constexpr const char* ecs_type_name = "tessarine::menu::MenuBar";
  std::vector<Menu> menus;

  // Every item, depth first, with its path "File > Open Recent > a.tsr".
  std::vector<std::pair<std::string, Item>> items() const;
  // The first item whose path matches, ignoring case, spaces around ">"
  // and trailing "…" or "...".
  std::optional<Item> find(std::string_view path) const;
  std::vector<ShortcutLabel> shortcut_labels(bool is_mac) const;
  friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

// --- Entry builders: pure functions of the state.
std::vector<Entry> guide_entries(const MenuState& s);
std::vector<Entry> picture_entries(const MenuState& s);
std::vector<Entry> style_entries(const MenuState& s);
std::vector<Entry> slide_entries(const MenuState& s, std::uint64_t slide);
std::vector<Entry> insert_entries(const MenuState& s, bool with_slide);
std::vector<Entry> element_entries(const MenuState& s);
std::vector<Entry> code_entries(const MenuState& s);
std::vector<Entry> arrange_entries(const MenuState& s);
Entry framerate_menu(const MenuState& s);
// The Play menu, which the toolbar's Play button shows too.
std::vector<Entry> play_entries(const MenuState& s);
// Entries of `entries` (items, or submenus by title) named in `titles`.
std::vector<Entry> pick(const std::vector<Entry>& entries, const std::vector<std::string>& titles);

std::vector<Menu> menu_bar(const MenuState& s);

// Entries as popover rows: leading, doubled and trailing separators
// dropped, a submenu with nothing choosable disabled.
std::vector<tsr_design::popover::MenuItem> popup_items(const std::vector<Entry>& entries,
                                                       bool is_mac);

// Writes the item's command, enabled or not.
void activate(ecs::World& world, const Item& item);

// The snapshot read from the world; nothing without exactly one active
// document.
std::optional<MenuState> read_state(ecs::World& world);

// Marks the button that opens the in-window menu.
struct MenuButton {
  static constexpr const char* ecs_type_name = "tessarine::menu::MenuButton";
};

// Systems.
void update(ecs::World& world);
void open_popup(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor);

// Menu resources and systems; the command chain must be added too.
class MenuPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::menu::MenuPlugin"; }
};

}  // namespace tessarine::menu
