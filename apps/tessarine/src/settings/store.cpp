// The settings resource's life: reading the file once at start-up, handing
// its values to the resources that own them, mirroring those back every
// frame, and writing the file (merged with what other processes wrote)
// only in a frame in which something differs from what was last stored.
#include <algorithm>

#include "tessarine/settings/systems.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "window/input.hpp"

namespace tessarine::settings {

namespace {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;
using Kind = tsr_app_commands::command::Command::Kind;

// text_of goes the other way. For paths that are valid UTF-8 the two give back the same text,
// which lets recent lists be compared as strings.
std::vector<std::filesystem::path> paths_of(std::span<const std::string> texts) {
  std::vector<std::filesystem::path> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

// Bytes that are not UTF-8 become U+FFFD, so the file stays valid JSON.
std::string text_of(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte's top bits give the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3,
    // 0xF0 gives 4. A stray continuation byte such as 0x80 gives 0 and is rejected.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length is checked against the end first, so a sequence cut off at the end of the path is
    // refused before its missing bytes are read.
    bool ok = n != 0 && i + n <= bytes.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
    // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids.
    if (ok && n == 2) ok = c >= 0xC2;
    if (ok && n == 3) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      // After 0xE0 a second byte below 0xA0 is an overlong form; after 0xED one from 0xA0 up
      // encodes a surrogate.
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      // After 0xF0 a second byte below 0x90 is overlong. Leads above 0xF4, and 0xF4 followed by
      // 0x90 or more, lie past U+10FFFF.
      ok = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(bytes, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so the next one is tried as a new start. The bytes E2 82 41 give
      // two replacement characters and then "A"; the valid letter is not swallowed.
      ++i;
    }
  }
  return out;
}

// The caller owns the holder because the returned pointer refers to what the Mut inside it gives
// access to. The pointer must not be used after the holder is gone. Null means no active document
// or no Studio on it.
state::Studio* active_studio(ecs::World& world, std::optional<ecs::Mut<state::Studio>>& holder) {
  const auto entity = doc::active_document_entity(world);
  if (!entity) return nullptr;
  holder = world.get_mut<state::Studio>(*entity);
  return holder ? &holder->get() : nullptr;
}

// The read-only twin, used for the per-frame looks at the studio so that they take no mutable
// access.
const state::Studio* active_studio(const ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  return entity ? world.get<state::Studio>(*entity) : nullptr;
}

}  // namespace

// The stamp never goes down: after a visit at 50, one at 30 leaves 50. A new key starts at 0 and
// takes the given stamp.
void Settings::visit_comments(const std::string& key, std::uint64_t stamp) {
  auto& entry = prefs.comment_visits[key];
  entry = std::max(entry, stamp);
}

// A key that was never visited reads as 0. The lookup uses find, so asking does not add an entry
// to the preferences.
std::uint64_t Settings::comments_visited(const std::string& key) const {
  const auto it = prefs.comment_visits.find(key);
  return it == prefs.comment_visits.end() ? 0 : it->second;
}

std::string Settings::describe() const {
  const std::string_view state =
      !surface ? "closed" : std::holds_alternative<DialogSurface>(*surface) ? "dialog" : "window";
  const auto on = [](bool b) { return b ? "on" : "off"; };
  std::string out = "settings ";
  out += state;
  out += " \u00b7 appearance " + std::string(tsr_app_commands::payloads::id(prefs.appearance));
  out += " \u00b7 interface text " + std::string(id(prefs.interface_text_size));
  out += std::string(" \u00b7 vim ") + on(prefs.vim);
  out += std::string(" \u00b7 animate backgrounds ") + on(prefs.animate_background);
  out += " \u00b7 presenter window " + std::string(id(prefs.presenter_window));
  out += " \u00b7 reduce motion " + std::string(tsr_design::motion::id(prefs.reduce_motion));
  out += std::string(" \u00b7 gray toolbar icons ") + on(prefs.gray_toolbar_icons);
  out += persist ? " \u00b7 stored" : " \u00b7 not stored (scripted run)";
  return out;
}

// Hands the file's values to the live resources. Vim and the presenter window belong to a view and
// a document that may not exist yet, so they wait in loaded until apply_loaded can place them.
// Without a file the defaults are handed out in the same way.
void load(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings || !settings->persist) return;
  const auto text = platform::native::load_settings();
  const Prefs read = text ? Prefs::from_json(*text) : Prefs{};
  if (auto chrome = world.resource_mut<layout::Chrome>()) {
    (*chrome)->appearance = read.appearance;
    (*chrome)->autocomplete = read.autocomplete;
    (*chrome)->navigator_aligned = read.align_navigator;
  }
  if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->animate_background = read.animate_background;
  if (auto motion = world.resource_mut<tsr_design::motion::Motion>()) (*motion)->preference = read.reduce_motion;
  if (auto files = world.resource_mut<document::Files>()) (*files)->recent = paths_of(read.recent);
  // From here on come the values that Settings keeps itself. At the end the same record becomes
  // both stored, the baseline for later writes, and loaded, which holds store back.
  auto live = world.resource_mut<Settings>();
  Prefs& prefs = (*live)->prefs;
  prefs.gray_toolbar_icons = read.gray_toolbar_icons;
  prefs.interface_text_size = read.interface_text_size;
  prefs.ai = read.ai;
  prefs.ai_unread = read.ai_unread;
  // Loading runs once a process, so this is said once.
  if (read.ai_unread)
    if (const auto failed = tsr_agent::Preferences::read(*read.ai_unread); !failed)
      ecs::log::warn("The AI settings could not be read (" + failed.error().message + "); the defaults are in use.");
  prefs.webcam = read.webcam;
  prefs.comment_visits = read.comment_visits;
  prefs.presenter_layout = read.presenter_layout;
  prefs.presentation_framerate = read.presentation_framerate;
  (*live)->stored = read;
  (*live)->loaded = read;
}

// Meant to be called repeatedly: it returns with loaded untouched until an active document with an
// editor and an active view with EditorVim both exist.
void apply_loaded(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings || !settings->loaded) return;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.get<doc::EditorDocument>(*entity)) return;
  const auto* active = world.get_resource<editor::host::ActiveEditor>();
  if (!active || !active->view || !world.get<tsr_editor_ui::EditorVim>(*active->view)) return;
  // Taking the value out makes the rest run once per load. It also releases store and
  // follow_stored_recents, which do nothing while loaded is set.
  const Prefs loaded = *std::exchange(world.resource_mut<Settings>()->get().loaded, std::nullopt);
  if (world.get<tsr_editor_ui::EditorVim>(*active->view)->adapter.enabled() != loaded.vim) {
    auto vim = world.get_mut<tsr_editor_ui::EditorVim>(*active->view);
    auto document = world.get_mut<doc::EditorDocument>(*entity);
    (*vim)->adapter.set_enabled((*document)->editor, loaded.vim);
  }
  // Turning vim on brings the status bar with it; with vim off the bar keeps its state.
  if (loaded.vim)
    if (auto chrome = world.resource_mut<layout::Chrome>(); chrome && !(*chrome).read().status_bar)
      (*chrome)->status_bar = true;
  if (const auto* studio = world.get<state::Studio>(*entity); studio && (*studio)->presenter != loaded.presenter_window)
    (**world.get_mut<state::Studio>(*entity))->presenter = loaded.presenter_window;
}

// Both queues are read before the early returns, so the cursors in memory move on and a message is
// not acted on again in a later frame.
void requests(ecs::World& world, ecs::Local<RequestsMemory> memory) {
  bool account = false;
  if (const auto* queue = world.messages<OpenAccount>())
    memory->accounts.read(*queue, [&](const OpenAccount&) { account = true; });
  std::vector<Command> commands;
  if (const auto* queue = world.messages<Command>())
    memory->commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Kind::Settings || c.kind() == Kind::SetPresentationFramerate) commands.push_back(c);
    });
  if (!account && commands.empty()) return;
  auto settings = world.resource_mut<Settings>();
  if (!settings) return;
  // Writes go past change detection and set_changed is called at the end only if something
  // changed. A frame rate command that repeats the current limit therefore leaves the resource
  // unmarked.
  Settings& s = settings->bypass_change_detection();
  bool changed = false;
  if (account) {
    s.tab = Tab::Account;
    s.requested = true;
    s.raise = true;
    changed = true;
  }
  bool asked = false;
  for (const auto& c : commands) {
    if (c.kind() == Kind::Settings) {
      asked = true;
    } else if (const auto* limit = c.get<tsr_app_commands::presentation::FrameRateLimit>();
               limit && *limit != s.prefs.presentation_framerate) {
      s.prefs.presentation_framerate = *limit;
      changed = true;
    }
  }
  if (asked) {
    // The order matters: raise takes the old value of requested. The first request opens the
    // settings without raising, and a further one while they are already requested raises them.
    s.raise = s.requested;
    s.requested = true;
    changed = true;
  }
  if (changed) settings->set_changed();
}

// Picks up the recent list another process may have written, at the moment a window gains focus.
// Only the recent list is taken over; other differences in the file are left alone here.
void follow_stored_recents(ecs::World& world, ecs::Local<FocusMemory> memory) {
  bool gained = false;
  if (const auto* queue = world.messages<window::WindowFocused>())
    memory->focus.read(*queue, [&](const window::WindowFocused& m) { gained = gained || m.focused; });
  if (!gained) return;
  const auto* settings = world.get_resource<Settings>();
  if (!settings || !settings->persist || settings->loaded || !settings->stored) return;
  const auto text = platform::native::load_settings();
  if (!text) return;
  const Prefs read = Prefs::from_json(*text);
  // The comparison is with what was last stored, not with the live list, so files opened here
  // since then are kept when the file itself has not moved on.
  if (read.recent == settings->stored->recent) return;
  // The baseline and the live list change together. If only the live list did, store would see a
  // difference and write the file again.
  world.resource_mut<Settings>()->get().stored->recent = read.recent;
  if (auto files = world.resource_mut<document::Files>()) (*files)->recent = paths_of(read.recent);
}

// Starts from the given preferences and overlays what the live resources hold. A missing resource
// leaves its field as given, and fields without another owner, such as webcam, pass straight
// through. Vim is read from the active view and counts as off when there is none.
Prefs current_prefs(const ecs::World& world, const Prefs& prefs) {
  Prefs now = prefs;
  if (const auto* chrome = world.get_resource<layout::Chrome>()) {
    now.appearance = chrome->appearance;
    now.autocomplete = chrome->autocomplete;
    now.align_navigator = chrome->navigator_aligned;
  }
  const auto* active = world.get_resource<editor::host::ActiveEditor>();
  const auto* vim = active && active->view ? world.get<tsr_editor_ui::EditorVim>(*active->view) : nullptr;
  now.vim = vim != nullptr && vim->adapter.enabled();
  if (const auto* playback = world.get_resource<preview::Playback>()) now.animate_background = playback->animate_background;
  if (const auto* studio = active_studio(world)) now.presenter_window = (*studio)->presenter;
  if (const auto* motion = world.get_resource<tsr_design::motion::Motion>()) now.reduce_motion = motion->preference;
  if (const auto* files = world.get_resource<document::Files>()) {
    now.recent.clear();
    for (const auto& path : files->recent) now.recent.push_back(text_of(path));
  }
  return now;
}

// Mirrors the live values into prefs, then writes the file if they differ from stored.
void store(ecs::World& world, ecs::Local<StoreMemory> memory) {
  const auto* settings = world.get_resource<Settings>();
  // Until apply_loaded has run, the editor and studio do not yet hold the file's values, and
  // mirroring them now would overwrite the loaded preferences.
  if (!settings || settings->loaded) return;
  if (const auto* studio = active_studio(world)) {
    const std::uint64_t session = (*studio)->id.value;
    const auto before = std::exchange(memory->session, session);
    // When another document becomes active, its studio takes over the preferred presenter window.
    // This has to come before current_prefs, which would otherwise read the new studio's value as
    // the user's choice. The first studio seen only has its id recorded.
    if (before && *before != session && (*studio)->presenter != settings->prefs.presenter_window) {
      const auto wanted = settings->prefs.presenter_window;
      std::optional<ecs::Mut<state::Studio>> holder;
      if (auto* live = active_studio(world, holder)) (*live)->presenter = wanted;
    }
  }
  const Prefs now = current_prefs(world, settings->prefs);
  if (!(settings->prefs == now)) world.resource_mut<Settings>()->get().prefs = now;
  settings = world.get_resource<Settings>();
  // Tested after the mirroring, so a run that does not persist still has up-to-date prefs in
  // memory.
  if (!settings->persist) return;
  if (settings->stored && *settings->stored == now) return;
  // The merge gets three states: the file as it is now, what this process last stored, and the
  // current values. With nothing stored yet, base equals now.
  const Prefs base = settings->stored ? *settings->stored : now;
  const auto file = platform::native::load_settings();
  const Merged merged = merge_for_store(file, base, now);
  std::optional<std::string> failure;
  if (merged.text) {
    if (auto written = platform::native::save_settings(*merged.text); !written) failure = written.error();
  } else {
    const auto path = platform::native::settings_path();
    failure = (path ? path->string() : std::string()) + " is not a settings file; it was left unchanged";
  }
  if (failure) {
    std::optional<ecs::Mut<state::Studio>> holder;
    if (auto* studio = active_studio(world, holder))
      (*studio)->set_status("The settings could not be stored: " + *failure, true);
  }
  // Set after a failure as well, so a write that fails is reported once and tried again when a
  // preference next changes, not on each frame. The bookkeeping itself does not mark Settings as
  // changed.
  world.resource_mut<Settings>()->bypass_change_detection().stored = now;
}

}  // namespace tessarine::settings
