// The window chrome: the record that says how a document window is dressed
// (which columns and bars are shown and how large they are, which sheet
// covers the editor, the interface appearance, the stage aids) and the
// marker components by which the chrome's systems find its nodes. The
// record is a world resource; the systems that turn it into node sizes,
// texts and button states live in `layout/panel.hpp`, `layout/chrome.hpp`
// and `layout/shell.hpp`.
//
// Until windows have state of their own, the one record belongs to the
// primary window.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_inspector_ui/project_tab.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::layout {

using tsr_app_commands::command::Command;
using tsr_app_commands::payloads::Appearance;


// The Code Animations sheet's subject: a code element of a session.
struct CodeAnimations {
  std::uint64_t session = 0;
  std::uint64_t element = 0;
  friend bool operator==(const CodeAnimations&, const CodeAnimations&) = default;
};

// The stage view and preview flags saved while the Code Animations sheet is
// open.
struct CodeAnimationsView {
  bool fit = true;
  float zoom = 1;
  float pan_x = 0, pan_y = 0;
  bool build_controls = false;
  bool view_3d = false;
  friend bool operator==(const CodeAnimationsView&, const CodeAnimationsView&) = default;
};

struct Chrome {
  static constexpr const char* ecs_type_name = "tessarine::layout::Chrome";

  // Columns and bars.
  bool navigator = true;
  std::optional<bool> navigator_choice;
  float navigator_preferred_width = 176;
  bool navigator_aligned = false;
  std::string navigator_search;
  bool inspector = true;
  bool inspector_collapsed = false;
  bool layers = false;
  float layers_width = 248;
  float inspector_split = 0.5f;
  bool preview = true;
  float preview_split = 0.52f;
  bool status_bar = false;
  bool notes_bar = true;
  bool editor_cables = false;
  bool autocomplete = true;
  bool hide_skipped = false;
  float light_table_size = 240;

  // Stage aids.
  bool rulers = false;
  bool guides = true;
  bool snap = true;

  // Appearance and window.
  Appearance appearance = Appearance::Light;
  bool system_dark = false;
  bool full_screen = false;
  std::optional<float> window_buttons_end;

  // Sheets and modes.
  bool welcome = false;
  bool project_settings = false;
  tsr_inspector_ui::project_tab::Tab project_tab = tsr_inspector_ui::project_tab::Tab::Theme;
  bool project_3d = true;
  bool project_animate_background = true;
  std::optional<tsr_model::props::Props> project_snapshot;
  std::uint64_t project_session = 0;
  std::optional<std::chrono::steady_clock::time_point> project_edited_at;
  std::uint64_t project_history_mark = 0;
  std::uint64_t project_journal_mark = 0;
  bool light_table = false;
  bool export_sheet = false;
  std::optional<CodeAnimations> code_animations;
  std::optional<CodeAnimationsView> code_animations_view;

  // Queries.
  bool inspector_expanded() const { return inspector && !inspector_collapsed; }
  bool project_scene() const { return project_settings && has_preview(project_tab) && project_3d; }
  bool project_background() const {
    return project_settings && has_preview(project_tab) && project_animate_background;
  }
  // The content lock: while the Code Animations sheet is open, commands that
  // edit content are held back and the stage's furniture steps aside.
  bool content_lock() const { return code_animations.has_value(); }
  // The navigator's width in a window of this logical width; 0 while hidden.
  float navigator_width(float window_width) const;
  // Whether the welcome screen lets the command through.
  static bool welcome_allows(const Command& command);
  // Whether the open sheet (or the welcome screen) swallows the command.
  bool covers(const Command& command) const;
  // Whether Undo and Redo may step while Project Settings is open: the
  // collaboration history from the journal mark when the document has one,
  // else the property store's, never back past the opening.
  std::pair<bool, bool> project_history_state(const state::Studio& studio) const;
  // Whether Light, Dark or the system's choice makes the interface dark.
  bool effective_dark() const {
    return appearance == Appearance::Dark || (appearance == Appearance::Auto && system_dark);
  }

  // Changes.
  void show_inspector() {
    inspector = true;
    inspector_collapsed = false;
  }
  // At most one of Project Settings, the light table and the export sheet
  // is open after each of these.
  void set_light_table(bool open);
  void set_export_sheet(bool open);
  void set_project_settings(bool open, std::uint64_t history_mark);
  // Opens Project Settings on the studio's document: a document without a
  // collaboration history leaves a copy of its properties for Cancel; the
  // open undo group ends, so the sheet's first change is a step of its own.
  // Already open, only the copy is taken again.
  void open_project_settings(state::Studio& studio);
  // Closes Project Settings, putting back the properties copied at opening
  // when they changed since and the copy is of this studio's session.
  void cancel_project_settings(state::Studio& studio);
};

// Copies the application-wide fields (appearance, system_dark,
// navigator_aligned, editor_cables, autocomplete, window_buttons_end).
void carry_app_fields(const Chrome& from, Chrome& to);

// A kept window's chrome compared with the default, for the state dump:
// "navigator closed · inspectors closed · split 40%"; none when nothing
// differs.
std::optional<std::string> describe_kept(const Chrome& chrome);

// Rounds to the nearest whole number, halves away from zero.
float round_half_away(float value);

// Where a divider drag started.
struct PaneDrag {
  static constexpr const char* ecs_type_name = "tessarine::layout::PaneDrag";
  float start_width = 0;
  float start_height = 0;
  float start_y = 0;
};

// --- Structural markers.
#define TSR_LAYOUT_MARKER(Name)                                               \
  struct Name {                                                               \
    static constexpr const char* ecs_type_name = "tessarine::layout::" #Name; \
  }
TSR_LAYOUT_MARKER(ShellRoot);
TSR_LAYOUT_MARKER(TabBarSpace);
TSR_LAYOUT_MARKER(WorkArea);
TSR_LAYOUT_MARKER(NavColumn);
TSR_LAYOUT_MARKER(NavigatorEdge);
TSR_LAYOUT_MARKER(EditorWorkspace);
TSR_LAYOUT_MARKER(StageColumn);
TSR_LAYOUT_MARKER(PreviewDivider);
TSR_LAYOUT_MARKER(EditorColumn);
TSR_LAYOUT_MARKER(InspectorDivider);
TSR_LAYOUT_MARKER(InspectorDock);
TSR_LAYOUT_MARKER(PreviewArea);
TSR_LAYOUT_MARKER(SlideFrame);
TSR_LAYOUT_MARKER(StageControls);
TSR_LAYOUT_MARKER(Timeline);
TSR_LAYOUT_MARKER(EditorArea);
TSR_LAYOUT_MARKER(NotesBar);
TSR_LAYOUT_MARKER(NotesForm);
TSR_LAYOUT_MARKER(ProjectForm);
TSR_LAYOUT_MARKER(NavigatorList);
TSR_LAYOUT_MARKER(Toolbar);
TSR_LAYOUT_MARKER(DragRegion);
TSR_LAYOUT_MARKER(TitleButton);
TSR_LAYOUT_MARKER(InsertButton);
TSR_LAYOUT_MARKER(VimPill);
TSR_LAYOUT_MARKER(IssuesButton);
TSR_LAYOUT_MARKER(ContextIcon);
TSR_LAYOUT_MARKER(KeyframeDockSlot);
#undef TSR_LAYOUT_MARKER

// The root of an inspector form; `slide` on the slide pane's form.
struct InspectorForm {
  static constexpr const char* ecs_type_name = "tessarine::layout::InspectorForm";
  bool slide = false;
};

// A node whose tooltip shows the context text with this flag.
struct CtxTip {
  static constexpr const char* ecs_type_name = "tessarine::layout::CtxTip";
  bool flag = false;
};

// A glyph inside a stateful button.
struct GlyphOf {
  static constexpr const char* ecs_type_name = "tessarine::layout::GlyphOf";
  ecs::Entity button{};
};

namespace toolbar {
struct ToolbarLeading {
  static constexpr const char* ecs_type_name = "tessarine::layout::toolbar::ToolbarLeading";
};
}  // namespace toolbar

namespace status {
struct StatusBar {
  static constexpr const char* ecs_type_name = "tessarine::layout::status::StatusBar";
};
}  // namespace status

// Label kinds, in their order.
enum class LblKind : std::uint8_t {
  Title,
  BlockKind,
  SlideCount,
  SlideNumber,
  SlideOf,
  OfCount,
  Zoom,
  Crumb,
  Context,
  GroupCrumb,
  ElementCrumb,
  Summary,
  VimMode,
  Cursor,
  Position,
  Status,
  Issues,
  Builds,
  SaveState,
};
inline constexpr std::size_t kLblKinds = 19;

// A label the chrome keeps up to date; `flag` is read by Crumb and Context.
struct Lbl {
  static constexpr const char* ecs_type_name = "tessarine::layout::Lbl";
  LblKind kind = LblKind::Title;
  bool flag = false;
  friend bool operator==(const Lbl&, const Lbl&) = default;
};

// Visibility kinds, in their order.
enum class VisKind : std::uint8_t {
  Dirty,
  BuildControls,
  StageStrip,
  CodeElement,
  HasBuilds,
  Skipped,
  VideoMedia,
  ImageMedia,
  Subject,
  Vim,
  Always,
  StatusError,
  Unsaved,
  Saved,
  SubjectBody,
  InGroup,
  NoGroup,
  HasIssues,
};
inline constexpr std::size_t kVisKinds = 18;

// A node that the chrome shows or hides; `flag` is read by Subject and
// SubjectBody.
struct Vis {
  static constexpr const char* ecs_type_name = "tessarine::layout::Vis";
  VisKind kind = VisKind::Always;
  bool flag = false;
  friend bool operator==(const Vis&, const Vis&) = default;
};

// Button cases, in their order; only `Command` carries data.
enum class BtnKind : std::uint8_t {
  Navigator,
  Inspector,
  Preview,
  ProjectSettings,
  LightTable,
  Keyframes,
  Undo,
  Redo,
  Command,
  InsertMenu,
  Cables,
  TransitionPreview,
  BuildsPanel,
  PlayBuilds,
  PrevSlide,
  NextSlide,
  ZoomIn,
  ZoomOut,
  Fit,
  AnimatedBackground,
  View3d,
  ProjectScene,
  ProjectBackground,
};
inline constexpr std::size_t kBtnKinds = 23;

// A button whose selected and disabled states the chrome keeps.
struct Btn {
  static constexpr const char* ecs_type_name = "tessarine::layout::Btn";
  BtnKind kind = BtnKind::Navigator;
  Command command{};  // read only by `BtnKind::Command`

  static Btn of(BtnKind kind) { return {kind, {}}; }
  static Btn send(Command command) { return {BtnKind::Command, command}; }
  friend bool operator==(const Btn& a, const Btn& b) {
    return a.kind == b.kind && (a.kind != BtnKind::Command || a.command == b.command);
  }
};

}  // namespace tessarine::layout
