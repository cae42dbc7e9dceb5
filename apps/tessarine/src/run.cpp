#include "tessarine/run.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "deck_runtime/model_views.hpp"
#include "deck_runtime/platform.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_sources/capture.hpp"
#include "ecs/log.hpp"
#include "ecs/plugins.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/font_picker.hpp"
#include "tessarine/picker_preview.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/acp.hpp"
#include "tessarine/agent/session/harness.hpp"
#include "tessarine/agent/mcp/server.hpp"
#include "tsr_agent/acp_turn.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/code_animations.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/desktop.hpp"
#include "tessarine/desktop/forward.hpp"
#include "tessarine/desktop/plugin.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/document/load_file.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/document/plugin.hpp"
#include "tessarine/document/processes.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/motion.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/project.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tessarine/open_deck.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/preview/timeline.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/shots.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/theme_previews.hpp"
#include "tessarine/theme_stills.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/scripting/plugin.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/overlay.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/share.hpp"
#include "tessarine/welcome.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tessarine/hud.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "ui/plugin.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace tessarine {

namespace {

namespace platform = tessarine::platform;
using deck_runtime::platform::option;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::uint32_t> side(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

WindowSize window_size(std::optional<std::string_view> value) {
  if (!value) return {};
  const std::size_t x = value->find('x');
  if (x == std::string_view::npos) return {};
  const auto width = side(value->substr(0, x));
  const auto height = side(value->substr(x + 1));
  if (!width || !height) return {};
  return {*width, *height};
}

window::Window window(bool steady_frames, std::span<const std::string> args) {
  window::Window w;
  w.title = "Tessarine";
  const auto value = option(args, "window-size");
  const WindowSize size = window_size(value ? std::optional<std::string_view>(*value) : std::nullopt);
  w.resolution = window::WindowResolution{};
  w.resolution.scale_factor = 1.0f;
  w.resolution.set_physical(size.width, size.height);
  w.resize_constraints.min_width = 960;
  w.resize_constraints.min_height = 600;
  w.ime_enabled = true;
  if (steady_frames) w.present_mode = gpu::PresentMode::AutoNoVsync;
  platform::native::configure_window(w);
  return w;
}

StartUp start_up(std::span<const std::string> args) {
  StartUp s;
  const bool has_script = option(args, "script").has_value();
  s.fixed_step = platform::flag(args, "fast") || (has_script && !platform::flag(args, "realtime"));
  s.asset_root = platform::native::asset_root();
  s.smoke = platform::flag(args, "smoke");
  const bool make_3d = platform::flag(args, "make-3d");
  const bool sample = demo::studio_sample(args).has_value();
  const bool shots = !has_script && option(args, "shots").has_value();
  s.automated = sample || has_script || s.smoke || make_3d || shots;
  s.new_deck_flag = !s.automated && platform::flag(args, "new");
  s.loads_start_document = !s.automated || (has_script && !sample && !s.smoke && !make_3d);
  const char* env_file = std::getenv("TESSARINE_FILE");
  s.start_document = platform::native::env_document(
      args, env_file ? std::optional<std::string_view>(env_file) : std::nullopt);
  return s;
}

tsr_model::file::Document first_document(const StartUp& start) {
  tsr_model::file::Document first = document::new_deck();
  if (start.smoke) {
    first.document = tsr_blocks::Editor::demo(1000);
    first.props = tsr_model::props::Props{};
    first.assets = {};
  } else if (start.automated) {
    first.document = tsr_blocks::Editor::create(demo::blocks());
    first.props = demo::props(first.document.blocks());
    first.assets = {};
  }
  return first;
}

void assemble(ecs::App& app, const StartUp& start, std::span<const std::string> args, tsr_blocks::Editor editor,
              state::Studio studio, std::optional<script::Script> script) {
  namespace doc = tsr_document_session::document;
  const bool steady_frames = start.fixed_step;

  // 1. The engine's plugins, the primary window among them. Closing is the
  // application's business: windows stay when asked to close and closing
  // them never ends the run by itself.
  app.add_plugins(ecs::TaskPoolPlugin{});
  app.add_plugins(ecs::TimePlugin{});
  app.add_plugins(ecs::FrameCountPlugin{});
  app.add_plugins(ecs::RenderPlugin{});
  app.add_plugins(window::InputPlugin{});
  window::WindowPlugin windows(window(steady_frames, args));
  windows.close_when_requested = false;
  windows.exit_condition = window::WindowPlugin::ExitCondition::DontExit;
  app.add_plugins(windows);
  // SIGTERM and SIGINT ask to quit like the window system would, so unsaved
  // documents are reviewed first.
  window::SdlWindowPlugin sdl;
  sdl.quit_on_signals = true;
  app.add_plugins(sdl);
  app.add_plugins(ui::UiPlugin{});
  app.add_plugins(ui::PickingPlugin{});
  app.add_plugins(ui::InputFocusPlugin{});
  // Every text field of the window types through this widget.
  app.add_plugins(ui::EditableTextPlugin{});
  app.add_plugins(render3d::Render3dPlugin{});
  // The scene's models and textures load from the asset root.
  app.add_plugins(render3d::AssetServerPlugin(start.asset_root));

  // 4. Focused input: the keyboard (with each key's own modifiers), then the wheel.
  app.add_systems(ecs::PreUpdate, ecs::chain(ecs::system("tsr_design::keyboard::dispatch_keyboard_input",
                                                        &tsr_design::keyboard::dispatch_keyboard_input),
                                             ecs::system("ui::dispatch_mouse_wheel", &ui::dispatch_mouse_wheel))
                                      .in_set(ui::InputFocusSystems::dispatch()));

  // 5. Frames only on events, or continuous for the smoke run.
  app.insert_resource(start.smoke ? ecs::EventLoopSettings::game() : ecs::EventLoopSettings::desktop_app());

  // 6. The clear colour: the light page colour.
  const ui::Color page = tsr_design::tokens::tok(tsr_design::tokens::Tok(2), false);
  app.insert_resource(window::ClearColor{gpu::Color{page.r, page.g, page.b, page.a}});
  tsr_app_commands::command::add_messages(app);

  // 7. Every entity with an editor document has a studio.
  app.register_required_components<doc::EditorDocument, state::Studio>();

  // 8. The first document entity, spawned directly.
  const ecs::Entity first = app.world().spawn(doc::EditorDocument{std::move(editor)});

  // 9.
  app.add_plugins(tsr_design::TsrDesignPlugin{});

  // 10. The slide surfaces: the live preview's slide is composited there.
  app.add_plugins(deck_runtime::slides::SlidePlugin{});
  // Model layers render offscreen into their own images.
  app.add_plugins(deck_runtime::model_views::ModelViewsPlugin{});
  // The presentation runtime: a `Presentation` resource starts a show.
  app.add_plugins(deck_runtime::present::PresentPlugin(true));

  // 11. The first studio on the first document entity.
  app.world().insert(first, std::move(studio));
  (void)doc::activate_document(app.world(), first);
  // Document windows: the primary window is adopted as document window 1,
  // later windows start from its description.
  app.insert_resource(windows::WindowTemplate{window(steady_frames, args)});
  app.add_plugins(windows::WindowsPlugin{});

  // 12. The UI plugins.
  app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  app.add_plugins(state::DocumentSessionPlugin{});
  // Every document's collaboration state: mirror, history, room and relay.
  app.add_plugins(sync::SyncPlugin{});
  app.add_plugins(sync::comments::CommentsPlugin{});
  app.add_plugins(sync::history::HistoryPlugin{});
  // The quick layout gallery under the editor panel's Layout button.
  app.add_plugins(quick_layout::LayoutPlugin{});
  // The window's frame (its start-up system spawns the UI camera) and the
  // stage in it.
  app.add_plugins(layout::ShellPlugin{});
  // The editor panel in the shell's editor column, and the editor host's
  // systems in their phases.
  app.add_plugins(editor::BlockEditorPlugin{});
  app.add_plugins(navigator::NavigatorPlugin{});
  app.add_plugins(lighttable::LightTablePlugin{});
  app.add_plugins(stage::StagePlugin{});
  app.add_plugins(actions::CommandPlugin{});
  // Inspector edits, actions and their undo groups.
  app.add_plugins(inspector::InspectorPlugin{});
  // The preview's playback and its timeline row.
  app.add_plugins(preview::PreviewPlugin{});
  // The engine bridge: the engine resource and the current slide's conversion.
  app.add_plugins(engine::EngineUiPlugin{});
  // The keyframe timeline's view, commands, playback, rehearsal and sample.
  app.add_plugins(keyframes::KeyframePlugin{});
  // The Code Animations sheet over the window's editor and preview.
  app.add_plugins(code_animations::CodeAnimationsPlugin{});

  // 13. The second group.
  app.add_plugins(motion::MotionPlugin(!start.automated));
  // The presenting overlay with the one chain of presenting systems and
  // the presentation's 3D scene.
  app.add_plugins(hud::PresentationUiPlugin{});
  // Scripts while presenting, with their hold on the 3D scene.
  app.add_plugins(scripting::ScriptingPlugin{});
  // The media editor's sheet over the document window.
  app.add_plugins(media_editor::MediaEditorPlugin{});
  // The "Present Fullscreen" options sheet and the display entities.
  app.add_plugins(presentation_options::PresentationOptionsPlugin{});
  app.add_plugins(project::ProjectPlugin{});
  // The preferences file and the settings window; automated runs keep
  // their hands off the file unless TESSARINE_SETTINGS names one.
  app.add_plugins(settings::SettingsPlugin(!start.automated || platform::native::settings_override()));
  // The agent: one session per document, its events and tool calls.
  app.add_plugins(agent::AgentPlugin(!start.automated));
  // The capture picker: the windows and displays to capture and their
  // listing thread.
  app.add_plugins(capture::CapturePickerPlugin{});
  // The font pickers' families and samples, and the live previews inside
  // the animation, transition, layout, background and effect pickers.
  app.add_plugins(font_picker::FontPickerPlugin{});
  app.add_plugins(picker_preview::PickerPreviewPlugin{});
  // The share sheet and the share flow of the front document.
  app.add_plugins(sync::share::SharePlugin{});
  app.add_plugins(sync::open::OpenPlugin{});
  // Avatars, the participants menu, the link text and collaborators on the stage.
  app.add_plugins(sync::overlay::OverlayPlugin{});

  // Consent: Linux has no system prompt, and each kind is asked for only
  // from the user's own acts (the camera: Start Preview, Present with the
  // webcam overlay, Retry camera; the screen: the capture picker's "Allow
  // Screen Recording…"), so the act itself is the answer. Scripted runs
  // install no prompt: no script step grants either.
  if (!start.automated)
    deck_sources::capture::set_permission_prompt(
        [](deck_sources::capture::ConsentKind) { return deck_sources::capture::Permission::Granted; });

  // 14.
  if (start.automated) tsr_document_session::ignore_displays();

  // 16. The welcome screen, shown at start without a start document or
  // "--new", in automated runs only on "--welcome".
  welcome::install(app, welcome::shown_at_start(start.automated, platform::flag(args, "welcome"),
                                                platform::flag(args, "new"), start.start_document.has_value()));

  // 15. The smoke run's reduced chrome: the editor gets the window's width.
  if (start.smoke) {
    if (auto chrome = app.world().resource_mut<layout::Chrome>()) {
      layout::Chrome& c = chrome->get();
      c.navigator = false;
      c.navigator_choice = false;
      c.inspector = false;
      c.inspector_split = 0.9f;
    }
  }

  // 18. The desktop's double-click time, for interactive runs.
  if (!start.automated) {
    if (const auto interval = desktop::double_click_interval()) {
      if (auto settings = app.world().resource_mut<ui::PickingSettings>()) (*settings)->multi_click_interval = *interval;
    }
  }

  // 23. Fixed steps of one sixtieth of a second.
  if (steady_frames) app.insert_resource(ecs::TimeUpdateStrategy::steady_frames());

  // The document files: scripted answers, recent documents and every
  // document's file jobs.
  app.add_plugins(document::DocumentPlugin(start.automated));
  // Quit requests, handed-over documents, modifier keys and the window sync.
  app.add_plugins(desktop::DesktopPlugin(start.automated));
  // Exporting and printing, and every document's export slot.
  app.add_plugins(export_::ExportPlugin{});
  app.add_plugins(export_::DocumentExportPlugin{});
  // Every document's live presenting room.
  app.add_plugins(agent::live::LiveRemotePlugin{});

  // 24. A scripted run: frames without pause, and the runner's systems.
  if (script) {
    app.insert_resource(ecs::EventLoopSettings{ecs::UpdateMode::continuous(), ecs::UpdateMode::continuous()});
    script::install(app, std::move(*script));
  }
}

namespace {

// Starts work on a thread of its own; without a thread to spare it is left
// to whoever needs it first.
std::jthread ahead(void (*work)()) {
  try {
    return std::jthread(work);
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

std::uint8_t run(std::span<const std::string> given) {
  // Documents from the desktop may come as file URIs.
  const std::vector<std::string> local = desktop::forward::local_arguments(given);
  const std::span<const std::string> args = local;
  // 1. The headless agent run.
  if (const std::optional<std::uint8_t> code = agent::session::harness::from_args(args)) return *code;
  // 2. The MCP bridge.
  if (args.size() > 1 && args[1] == agent::acp::kBridgeFlag) {
    // The endpoint is the only secret: agents pass it in the environment,
    // where other users cannot read it; an argument still works.
    std::string endpoint;
    if (args.size() > 2) {
      endpoint = args[2];
    } else if (const char* given = std::getenv(std::string(tsr_agent::acp::kEndpointVariable).c_str());
               given != nullptr && *given != '\0') {
      endpoint = given;
    } else {
      line(stderr, "Missing Tessarine MCP endpoint");
      return 2;
    }
    auto bridged = agent::mcp::stdio_bridge(endpoint);
    if (!bridged) {
      line(stderr, agent::mcp::redacted(bridged.error()));
      return 2;
    }
    return 0;
  }
  // 3.
  desktop::set_app_name();
  // 4. The automation script.
  auto script = script::Script::from_args(args);
  if (!script) {
    line(stderr, "TSR_SCRIPT_RESULT fail: " + script.error());
    return 2;
  }
  // 6. Theme previews: the flat pictures first, then the spatial themes'
  // stills in a window.
  std::optional<theme_stills::Stills> stills;
  if (const auto folder = theme_previews::from_args(args)) {
    tsr_deck::theme_assets::register_fonts();
    const auto written = theme_previews::generate(*folder);
    if (!written) {
      line(stderr, "theme previews: " + written.error());
      return 1;
    }
    line(stdout, "wrote " + std::to_string(*written) + " theme previews to " + folder->string());
    stills = theme_stills::Stills::create(*folder);
    if (!stills) return 0;
  }
  StartUp start = start_up(args);

  // 7. One interactive instance: documents and links for a new process go
  // to the one already running, and this process ends.
  std::optional<std::filesystem::path> socket;
  if (!start.automated && !document::processes::separate()) {
    desktop::forward::Handoff handoff;
    std::error_code error;
    if (start.start_document && std::filesystem::is_regular_file(*start.start_document, error))
      handoff.paths.push_back(*start.start_document);
    handoff.links = desktop::forward::links_of(args);
    if (auto folder = desktop::forward::socket_folder()) {
      socket = desktop::forward::socket_in(*folder);
      if (!handoff.empty()) {
        const auto sent = desktop::forward::send(*socket, handoff);
        if (sent && *sent) return 0;
        if (!sent) {
          ecs::log::warn("tessarine: documents are not handed to the running instance: " + sent.error());
          socket.reset();
        }
      }
    } else {
      ecs::log::warn("tessarine: documents are not handed between instances: " + folder.error());
    }
  }

  // What the first frame needs whatever the document is made on workers
  // meanwhile: the fallback fonts, the compositor's vertex shader and the
  // toolbar's icons. Each is made once a process, and whoever asks for one
  // before it is ready waits for it.
  const std::jthread fallback_fonts = ahead([] { (void)open::load_fallback_fonts(); });
  const std::jthread quad_shader = ahead([] { deck_comp::compositor::prepare_shaders(); });
  const std::jthread toolbar_icons = ahead([] { (void)layout::toolbar::icons::builtin_pixels(); });

  // 8. The first document. The demo decks, samples and the Make 3D deck
  // are not built into this build's start-up: those runs start on the new
  // deck, still automated.
  tsr_model::file::Document first = stills ? stills->document() : first_document(start);

  // 10. The first studio.
  auto studio = state::Studio::create(std::move(first.props));
  if (!studio) {
    line(stderr, studio.error());
    return 1;
  }
  (*studio)->assets = std::move(first.assets);
  if (start.new_deck_flag) (*studio)->set_status("New deck", false);

  // 11. The start document: an existing file is loaded into the first
  // document; a document file that does not exist yet becomes the path a
  // save would write. One that cannot be opened is said on standard error
  // too: the window may be slow to show, or not show at all.
  if (start.start_document) {
    auto loaded = document::load_start_document(*start.start_document, start.loads_start_document,
                                                first.document, *studio);
    if (!loaded) line(stderr, loaded.error());
  }

  // 13, 14. The application and its event loop.
  ecs::App app;
  // 12. A start document read from a document file heads the recent documents.
  std::optional<std::filesystem::path> remembered;
  if ((*studio)->path && (*studio).media.path) remembered = (*studio)->path;
  assemble(app, start, args, std::move(first.document), std::move(*studio), std::move(*script));
  if (remembered) {
    app.add_systems(ecs::PostStartup, "tessarine::run_editor", [path = *remembered](ecs::World& world) {
      if (auto files = world.resource_mut<document::Files>()) document::remember((*files)->recent, path);
    });
  }
  if (stills) {
    app.insert_resource(std::move(*stills));
    theme_stills::plugin(app);
  }
  // The screenshot tour, unless a script drives the run.
  if (!option(args, "script"))
    if (auto tour = shots::Shots::from_args(args)) shots::install(app, std::move(*tour));
  if (!app.world().get_resource<window::RenderDevice>()) {
    line(stderr, "Tessarine: no window could be opened (is a display available?)");
    return 1;
  }
  std::unique_ptr<desktop::forward::Listener> listener;
  if (socket) {
    auto listening = desktop::forward::Listener::listen(*socket, [](desktop::forward::Handoff h) {
      document::inbox::deliver(std::move(h.paths), h.links);
    });
    if (listening) {
      listener = std::move(*listening);
    } else {
      ecs::log::info("tessarine: this instance takes no handed-over documents: " + listening.error());
    }
  }
  return app.run();
}

std::uint8_t run() { return run(deck_runtime::platform::process_arguments()); }

}  // namespace tessarine
