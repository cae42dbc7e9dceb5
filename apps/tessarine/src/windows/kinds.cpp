/*
 * Sorts the world's resources, by their full type names, into kinds that say what becomes of them
 * when another document window comes to the front, and checks a running world against that
 * sorting. The table is the single source: kind_of looks a name up in it, and problems compares it
 * in both directions with the list of resources that are swapped as window state. The world
 * overload of problems only gathers the two name lists and passes them to the other overload,
 * which does the comparing. Nothing here changes the world; disagreements come back as lines of
 * text, and an empty result means that none were found.
 */
#include "tessarine/windows/kinds.hpp"

#include <algorithm>

#include "tessarine/windows/state.hpp"

namespace tessarine::windows::kinds {

namespace {

using enum ResourceKind;

// A row holds the full type name, the kind and the reason for it. App resources stay as they are
// on a switch, Window ones are swapped with the window, Transient ones end, and Derived ones are
// built again from what is active. Split marks the one resource whose parts live at different
// levels. Names are matched character by character, so renaming or moving a type needs the same
// edit here, or it will be reported as unclassified. Keep names unique: kind_of stops at the first
// match, so a second row with another kind would have no effect on it.
constexpr Row kRows[] = {
    {"deck_runtime::assets::DeckAssets", App, "one value for the whole application"},
    {"deck_runtime::assets::DeckImageLoader", App, "one value for the whole application"},
    {"deck_runtime::assets::ResolvedSlideImages", App, "one value for the whole application"},
    {"deck_runtime::fonts::DeckFontLoader", App, "one value for the whole application"},
    {"deck_runtime::fonts::DeckFonts", App, "one value for the whole application"},
    {"deck_runtime::live_sources::SlideDiagnostics", App, "one value for the whole application"},
    {"deck_runtime::live_sources::SourceRetry", App, "one value for the whole application"},
    {"deck_runtime::live_sources::SteppedMedia", App, "one value for the whole application"},
    {"deck_runtime::media_sample::MediaSamples", App, "one value for the whole application"},
    {"deck_runtime::present::PipelinesWaiting", App, "one value for the whole application"},
    {"deck_runtime::present::PresentInput", App, "one value for the whole application"},
    {"deck_runtime::present::Presentation", App, "application-wide because a running presentation locks the switch"},
    {"deck_runtime::present::PresenterLayout", App, "one value for the whole application"},
    {"deck_runtime::slides::DensitySteps", App, "one value for the whole application"},
    {"deck_runtime::slides::SharedCompStats", App, "one value for the whole application"},
    {"deck_runtime::slides::SlideCulling", App, "one value for the whole application"},
    {"deck_runtime::webcam::WebcamFeed", App, "one value for the whole application"},
    {"deck_runtime::webcam::WebcamFrame", App, "one value for the whole application"},
    {"tsr_design::form::TabBlurs", App, "one value for the whole application"},
    {"tsr_design::keyboard::TextKillBuffer", App, "one value for the whole application"},
    {"tsr_design::motion::Motion", App, "one value for the whole application"},
    {"tsr_design::popover::Palette", App, "one value for the whole application"},
    {"tsr_design::popover::PickerChoices", App, "one value for the whole application"},
    {"tsr_design::popover::PickerPreviewKeys", App, "one value for the whole application"},
    {"tsr_design::popover::RecentColors", App, "one value for the whole application"},
    {"tsr_design::tokens::DesignFonts", App, "one value for the whole application"},
    {"tsr_design::wake::Wake", App, "one value for the whole application"},
    {"tsr_design::wake::Redraws", App, "one value for the whole application"},
    {"tessarine::actions::menus::RecentCommands", App, "one value for the whole application"},
    {"tessarine::agent::mcp::Server", App, "one value for the whole application"},
    {"tessarine::agent::registry::ui::Jobs", App, "one value for the whole application"},
    {"tsr_agent::settings::ActiveModelsTab", App, "one value for the whole application"},
    {"tsr_agent::registry_ui::Browser", App, "one value for the whole application"},
    {"tessarine::agent::session::Network", App, "one value for the whole application"},
    {"tessarine::agent::session::Restore", App, "one value for the whole application"},
    {"tessarine::arrange::StyleClipboard", App, "one value for the whole application"},
    {"tessarine::code_animations::Mount", App, "one value for the whole application"},
    {"tessarine::document::Files", App, "one value for the whole application"},
    {"tsr_document_session::document::ActiveDocumentEntity", App, "one value for the whole application"},
    {"tessarine::editor::proofreading::Checker", App, "one value for the whole application"},
    {"tessarine::editor::proofreading::Options", App, "one value for the whole application"},
    {"tessarine::engine::Autoplay", App, "application-wide because a running presentation locks the switch"},
    {"tessarine::engine::Presenting", App, "application-wide because a running presentation locks the switch"},
    {"tessarine::export::Export", App, "one value for the whole application"},
    {"tessarine::export::lengths::VideoLengths", App, "one value for the whole application"},
    {"tessarine::export::PrintedFiles", App, "the viewer may still be opening a handed-over file"},
    {"tessarine::export::movie::MovieCapture", App, "application-wide because a running recording locks the switch"},
    {"tessarine::font_picker::VisibleFontSamples", App, "one value for the whole application"},
    {"tessarine::hud::Hud", App, "one value for the whole application"},
    {"tessarine::hud::webcam::Placement", App, "one value for the whole application"},
    {"tessarine::layout::PaneDrag", App, "one value for the whole application"},
    {"tessarine::layout::toolbar::icons::Atlas", App, "one value for the whole application"},
    {"tessarine::macos::TitleBar", App, "one value for the whole application"},
    {"tessarine::menu::keys::KeyPresses", App, "one value for the whole application"},
    {"tessarine::motion::ReadSystem", App, "one value for the whole application"},
    {"tessarine::picker_preview::PreviewKinds", App, "one value for the whole application"},
    {"tessarine::shots::Shots", App, "one value for the whole application"},
    {"tessarine::theme_stills::Stills", App, "one value for the whole application"},
    {"tsr_scene::Look", App, "one value for the whole application"},
    {"tsr_scene::ShapeMeshes", App, "one value for the whole application"},
    {"tsr_scene::field::Atlas", App, "one value for the whole application"},
    {"tsr_scene::models::Files", App, "one value for the whole application"},
    {"tsr_scene::textures::Textures", App, "one value for the whole application"},
    {"tsr_ui_schedule::Deadlines", App, "one value for the whole application"},
    {"tessarine::scripting::bridge::ScriptScene", App, "one value for the whole application"},
    {"tessarine::scripting::host::ScriptHost", App, "one value for the whole application"},
    {"tessarine::settings::Settings", App, "one value for the whole application"},
    {"tessarine::welcome::thumbnails::CoverTask", App, "the one cover under way; a result for a card that is gone is dropped"},
    {"tessarine::sync::history::PreviewWriteGuard", App, "one value for the whole application"},
    {"tessarine::sync::history::ActionsState", App, "the version history's read positions of commands and actions"},
    {"tessarine::sync::history::ui::PanelMemory", App, "what the version history panel last drew, and its private engine"},
    {"tessarine::sync::assets::WorkRegistry", App, "per document session and user, for every window"},
    {"tsr_sync_ui::open::Catalog", App, "one value for the whole application"},
    {"tessarine::sync::open::Pending", App, "one value for the whole application"},
    {"tsr_sync_ui::share::Sheet", App, "one value for the whole application"},
    {"tessarine::windows::Activation", App, "one value for the whole application"},
    {"tessarine::windows::WindowTemplate", App, "one value for the whole application"},
    {"tessarine::windows::state::WindowScoped", App, "one value for the whole application"},
    {"tessarine::windows::run_status::Attention", App, "one value for the whole application"},
    {"tessarine::agent::session::State", Split, "the account is application-wide, the agent sessions are held per document session, and the panel is projected per window"},
    {"tessarine::agent::publishing::ViewerOrigin", App, "one value for the whole application"},
    {"tsr_agent::transcript::Expanded", Window, "belongs to the window in front; swapped"},
    {"tessarine::document::WindowFiles", Window, "the window's unsaved-changes question and waiting file"},
    {"tessarine::inspector::layers::Outline", Window, "belongs to the window in front; swapped"},
    {"tessarine::inspector::panel::DockMode", Window, "belongs to the window in front; swapped"},
    {"tessarine::inspector::search::InspectorSearch", Window, "belongs to the window in front; swapped"},
    {"tessarine::keyframes::KeyframeView", Window, "the keyframe dock and playhead; the copied keys are carried across windows"},
    {"tessarine::layout::Chrome", Window, "the panes, split and sheets; the application preferences inside it are carried across windows as one value"},
    {"tessarine::layout::status::Alert", Window, "the error the window's status bar came up for; swapped"},
    {"tessarine::lighttable::LightTable", Window, "belongs to the window in front; swapped"},
    {"tessarine::preview::Playback", Window, "build previews and the stage's toggles; Animate Background and Reduce Motion are carried"},
    {"tsr_scene::PreviewClock", Window, "belongs to the window in front; swapped"},
    {"tessarine::scripting::modal::ScriptModal", Window, "belongs to the window in front; swapped"},
    {"tessarine::stage::Stage", Window, "zoom, pan and the stage's modes; gestures end at rest"},
    {"tessarine::sync::comments::Review", Window, "belongs to the window in front; swapped"},
    {"tessarine::sync::history::History", Window, "the version browser; a pending request is answered when the window is back"},
    {"tsr_design::context::ContextPressing", Transient, "ends at rest or when another document becomes active"},
    {"tsr_design::form::SliderGesture", Transient, "ends at rest or when another document becomes active"},
    {"tsr_design::popover::PopoverState", Transient, "the open popover or menu is dismissed at rest, not swapped, because its root is a UI node"},
    {"tsr_design::reorder::Reorder", Transient, "ends at rest or when another document becomes active"},
    {"tsr_design::tooltip::CursorOverride", Transient, "ends at rest or when another document becomes active"},
    {"tsr_design::tooltip::TooltipState", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::agent::panel::native::Slash", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::capture::Driver", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::editor::drop::FileHover", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::editor::host::ActiveEditor", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::media_editor::MediaEditor", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::menu::context::Pending", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::picker_preview::PreviewState", Transient, "the open picker's preview; gone with its pane"},
    {"tessarine::presentation_options::Modal", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::quick_layout::Gallery", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::quick_layout::LayoutPreview", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::scripting::bridge::PreviewScene", Transient, "ends at rest or when another document becomes active"},
    {"tessarine::scripting::preview::PreviewScripts", Transient, "ends at rest or when another document becomes active"},
    {"deck_runtime::model_views::ModelFrames", Derived, "rebuilt from the active document and window"},
    {"deck_runtime::model_views::ModelViews", Derived, "rebuilt from the active document and window"},
    {"deck_runtime::slides::SlideFrame", Derived, "rebuilt from the active document and window"},
    {"deck_runtime::slides::SlideImages", Derived, "rebuilt from the active document and window"},
    {"deck_runtime::slides::SourceAssets", Derived, "rebuilt from the active document and window"},
    {"tsr_design::tokens::Theme", Derived, "rebuilt from the active document and window"},
    {"tsr_agent::settings::SettingsView", Derived, "rebuilt from the active document and window"},
    {"tessarine::sync::Credentials", Derived, "present while signed in, rebuilt from the agent session's account"},
    {"tsr_sync_ui::share::ShareDocument", Derived, "rebuilt from the active document and window"},
    {"tessarine::document::DocumentImages", Derived, "rebuilt from the active document and window"},
    {"tessarine::document::WindowDocument", Derived, "rebuilt from the active document and window"},
    {"tsr_editor_ui::style::EditorStyle", Derived, "rebuilt from the active document and window"},
    {"tessarine::engine::Engine", Derived, "converted slides, thumbnails and pictures of the active document are re-derived on a switch; fonts and theme assets are application-wide"},
    {"tessarine::export::ExportText", Derived, "rebuilt from the active document and window"},
    {"tessarine::inspector::search::SearchResults", Derived, "rebuilt from the active document and window"},
    {"tessarine::menu::MenuBar", Derived, "rebuilt from the active document and window"},
    {"tessarine::menu::MenuState", Derived, "rebuilt from the active document and window"},
    {"tessarine::menu::PublicationMenu", Derived, "rebuilt from the active document and window"},
    {"tessarine::preview3d::State", Derived, "rebuilt from the active document and window"},
    {"tessarine::preview3d::View3d", Derived, "rebuilt from the active document and window"},
    {"tessarine::windows::run_status::RunStatuses", Derived, "rebuilt from the active document and window"},
    {"tessarine::windows::tabs::NativeTabs", Derived, "rebuilt from the active document and window"},
    // This build's own resources.
    {"tessarine::engine::ClosedImages", App, "the pictures of closed document sessions, forgotten once"},
    {"tessarine::engine::MediaSyncState", App, "the media players' sync memo, keyed by document session"},
    {"tessarine::engine::ThumbnailImages", App, "the navigator thumbnails' render targets, keyed by slide id, reused at the same size"},
    {"tessarine::motion::SystemSetting", App, "the desktop's reduced-motion setting"},
    {"tessarine::project::PreviewContent", App, "the project preview's kept slides, reset when the document session changes"},
    {"tessarine::script::ExitWatch", App, "the scripted runner's read position of exit requests"},
    {"tessarine::script::RedrawWatch", App, "the scripted runner's read position of redraw requests"},
    {"tessarine::stage::WheelMemory", Transient, "a wheel gesture over the stage under way"},
    {"tessarine::stage::panel::TimelineWheel", Transient, "a wheel gesture over the timeline row under way"},
    {"tessarine::state::ActiveSessionMemo", Derived, "what the active-session sync last saw of the active document"},
    {"tessarine::windows::CloseCursors", App, "the window layer's read positions of close requests"},
    {"tsr_design::keyboard::DispatchCursor", App, "the keyboard dispatcher's read position"},
    {"tsr_design::keyboard::EngineEditFixups", App, "the keyboard dispatcher's fix-ups of engine text edits"},
    {"tsr_design::popover::InputCursors", App, "the popovers' read positions of input"},
    {"tsr_design::popover::OpenCursors", App, "the popovers' read positions of open requests"},
    {"tsr_ui_schedule::DeadlineClock", App, "the clock the wake-up deadlines are measured by"},
    {"deck_runtime::slides::DensityScratch", App, "the slide runtime's scratch lists for density changes"},
    {"deck_runtime::slides::GatherState", App, "the slide runtime's gathering memo of the slides it last saw"},
    {"tsr_scene::AnimateMemory", App, "what the scene animation keeps between frames (the last preview time, the shadow focus)"},
    {"tsr_scene::models::PauseMemory", App, "the model players' last preview time"},
    {"tsr_scene::models::Removals", App, "despawned model entities counted for pruning their files"},
    {"tsr_scene::models::MeshMaterials", App, "the glTF meshes' standard materials made from the files' materials"},
    {"deck_runtime::slides::RetiredImages", App, "replaced slide images waiting until nothing shows them"},
    {"deck_runtime::slides::CompositorState", App, "the render world's compositing state, made once"},
    {"deck_runtime::slides::SurfaceTargets", App, "render targets handed to the slide images at the next extraction"},
    {"deck_runtime::slides::StatsWindows", App, "the compositor's statistics windows"},
    {"deck_runtime::depth_planes::DepthPlanesState", App, "the entities that had depth planes when the systems last ran"},
    {"deck_runtime::camera_fx::EnvironmentRoots", App, "the folders environment pictures may come from"},
    {"deck_runtime::camera_fx::MatchState", App, "the camera effects' memo of the cameras they last matched"},
    {"deck_runtime::present::presenter::PreviewCopy", App, "what the presenter's next-step preview last copied"},
    {"deck_runtime::webcam::WebcamOpener", App, "the camera feed's opener"},
    {"deck_runtime::assets::AssetWake", App, "the deck asset loaders' shared wake-up callback"},
    {"deck_runtime::measure::FrameStats", App, "the frame time statistics"},
};

// Puts a comma and a space between names by checking whether anything has been written yet, so
// there is no separator at either end: {"a", "b"} gives "a, b" and an empty list gives an empty
// string. The result owns its characters, which lets the messages outlive the views they were made
// from.
std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Decides which names must have a row. The test looks only at the start of the full name and is
// case-sensitive: "tessarine::stage::Stage", "tsr_scene::Look" and
// "deck_runtime::slides::SlideFrame" match, while a name starting with "tessarine_" does not,
// because the first prefix includes the colons. A new library of the application under another
// prefix has to be added here; otherwise kind_of would quietly answer App for its resources and
// problems would not ask for rows.
bool own_namespace(std::string_view name) {
  return name.starts_with("tessarine::") || name.starts_with("tsr_") || name.starts_with("deck_");
}

}  // namespace

// A view of kRows, not a copy. The array has static storage, so the span and the names and reasons
// reached through it stay valid for the whole run of the program.
const std::span<const Row> TABLE{kRows};

// Has three outcomes. A name in the table gets its row's kind, so "tessarine::stage::Stage" is
// Window. A name of the application's own without a row gives nullopt, which problems reports as
// unclassified. Any other name, such as one from the engine, counts as App without needing a row.
// Callers must keep nullopt apart from App: the first means that nobody has decided yet, the
// second is an answer. Each call scans the table from the top, which suits a check better than
// work done for every event.
std::optional<ResourceKind> kind_of(std::string_view name) {
  for (const Row& row : TABLE)
    if (row.name == name) return row.kind;
  // Comes after the table search on purpose: a row always wins, so a resource from outside the
  // application can still be given a kind other than App by adding a row for it. With the two
  // steps swapped, rows for the application's own names would never be reached.
  if (own_namespace(name)) return std::nullopt;
  return App;
}

// Returns at most one line per sort of disagreement, in a fixed order: names without a kind, names
// swapped but not classified Window, and Window names that are not swapped. The resource list is
// taken by value because it is sorted and thinned out here. For registered, nullopt and an empty
// list mean different things: nullopt leaves out the two comparisons with the swapped state, while
// an empty list runs them and so reports each Window resource that is present.
std::vector<std::string> problems(std::vector<std::string_view> resources,
                                  const std::optional<std::vector<std::string_view>>& registered) {
  // Sorting has to come first, since std::unique removes only neighbouring duplicates and the
  // binary search further down needs ordered input. {"b", "a", "b"} becomes {"a", "b", "b"} and
  // then {"a", "b"}. It also makes the first message list its names alphabetically, whatever order
  // the world gave them in.
  std::ranges::sort(resources);
  resources.erase(std::unique(resources.begin(), resources.end()), resources.end());
  std::vector<std::string> lines;
  std::vector<std::string_view> unclassified;
  // Only names from the application's own namespaces can end up here, because kind_of answers App
  // for foreign ones. The views still point into the caller's names; joined copies them before
  // they leave the function.
  for (std::string_view n : resources)
    if (!kind_of(n)) unclassified.push_back(n);
  if (!unclassified.empty())
    lines.push_back("unclassified resources (add them to windows::kinds::TABLE): " + joined(unclassified));
  // Without a list of swapped resources there is nothing to compare the Window rows with, so only
  // the unclassified names found so far are returned.
  if (!registered) return lines;
  // Relies on resources still being sorted, so nothing may be appended or reordered between the
  // sort and the last use of this lambda.
  const auto present = [&](std::string_view n) { return std::ranges::binary_search(resources, n); };
  std::vector<std::string_view> not_window;
  // First direction: what is swapped must be classified Window. Names that are registered but not
  // in the world are skipped. Comparing the optional with Window is also true for nullopt, so a
  // registered name without a row appears both here and in the unclassified line. For example, a
  // registered and present "tsr_scene::Look" is reported because its row says App, while
  // "tessarine::stage::Stage" is not. Registered names are not thinned out, so one registered
  // twice is listed twice.
  for (std::string_view n : *registered)
    if (present(n) && kind_of(n) != Window) not_window.push_back(n);
  if (!not_window.empty())
    lines.push_back("swapped as window state but not classified Window: " + joined(not_window));
  // Rows of resources this build does not have yet cannot be registered:
  // only Window resources present in the world are held to it.
  std::vector<std::string_view> unregistered;
  // Second direction: a Window resource that is never swapped would carry one window's state over
  // into the next. If "tessarine::stage::Stage" is present and registered is empty, it is listed
  // here; once registered, it is not. The other kinds are not looked at, so a Split resource does
  // not need to be registered. Names come out in table order, unlike the sorted first message.
  for (const Row& row : TABLE)
    if (row.kind == Window && present(row.name) && std::ranges::find(*registered, row.name) == registered->end())
      unregistered.push_back(row.name);
  if (!unregistered.empty())
    lines.push_back("classified Window but not registered in windows::state: " + joined(unregistered));
  return lines;
}

// Collects both name lists from the world and leaves the judging to the overload above. The lists
// hold views, which are needed only until that call returns, since the resulting lines are strings
// of their own. The world is only read, so the check can be repeated at any point where its
// resources are in place.
std::vector<std::string> problems(const ecs::World& world) {
  std::optional<std::vector<std::string_view>> registered;
  // If the world has no WindowScoped resource, registered stays nullopt and the swap comparisons
  // are skipped. A WindowScoped that is present but lists nothing still sets it, so Window
  // resources in the world are then reported as not registered.
  if (const auto* r = world.get_resource<state::WindowScoped>()) registered = r->names();
  return problems(world.resource_names(), registered);
}

}  // namespace tessarine::windows::kinds
