/*
 * Shows the active document's file in the desktop's file manager, first over D-Bus with the file
 * selected, and failing that by opening its folder with xdg-open. handle takes the command, starts
 * a child and returns without waiting; later runs look at the children listed in RevealState and
 * read their exit status. A failed D-Bus call is replaced by an opener in the same list, and a
 * failed opener sets a failure status on the document it was started for.
 */
#include "tessarine/platform/reveal.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/launch.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::platform::reveal {

using tsr_app_commands::command::Command;

namespace {

// How often a running opener is looked at.
constexpr auto kPoll = std::chrono::milliseconds(100);

// The document may have been closed while the opener ran, so it is checked before its status is
// set.
void fail(ecs::World& world, ecs::Entity document) {
  if (!world.is_alive(document)) return;
  if (auto studio = world.get_mut<state::Studio>(document)) (*studio)->session().set_status(kFailed, true);
}

}  // namespace

// Normalises by text alone, without following symbolic links: "/home/a/../b/notes.md" gives
// "/home/b". If the current directory cannot be read, the path is used as given.
std::filesystem::path folder_of(const std::filesystem::path& file) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(file, error);
  if (error) absolute = file;
  return absolute.lexically_normal().parent_path();
}

namespace {

// Standard output on /dev/null as well: a file manager's chatter has no
// reader. The environment loses the cloud credentials like every child's.
std::expected<int, std::string> spawn(const std::vector<std::string>& args) { return common::spawn(args); }

}  // namespace

std::expected<int, std::string> start(const std::filesystem::path& folder) {
  // The folder is one argument of its own: no shell reads it.
  return spawn({"xdg-open", folder.string()});
}

// Percent-encodes every byte outside the unreserved set and "/", so a UTF-8 "é" becomes %C3%A9.
// The apostrophe is encoded as well, which show_items_arguments relies on.
std::string file_uri(const std::filesystem::path& file) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(file, error);
  if (error) absolute = file;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : absolute.lexically_normal().string()) {
    // Bytes above 127 are negative where char is signed, and the shift below would then index
    // before the start of kHex. A space is 0x20, which gives digits 2 and 0: "%20".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The URI list is a GVariant text that gdbus parses, an array with one quoted string. file_uri
// leaves no apostrophe in the path, so the quote cannot end early. The last, empty argument is the
// startup id of ShowItems.
std::vector<std::string> show_items_arguments(const std::filesystem::path& file) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + file_uri(file) + "']",
          ""};
}

// A pid here means only that gdbus was started. Whether a file manager answered shows in its exit
// status, which handle reads.
std::expected<int, std::string> start_show_items(const std::filesystem::path& file) {
  return spawn(show_items_arguments(file));
}

void handle(ecs::World& world, ecs::Local<RevealState> state) {
  namespace doc = tsr_document_session::document;
  bool wanted = false;
  if (auto* queue = world.messages<Command>()) {
    // The whole queue is read, so several requests waiting together lead to one reveal and none is
    // left for a later run.
    state->cursor.read(*queue, [&](const Command& c) {
      wanted = wanted || c.kind() == Command::Kind::RevealInFinder;
    });
  }
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (wanted && chrome && chrome->covers(Command(Command::Kind::RevealInFinder))) wanted = false;
  if (wanted) {
    const auto entity = doc::active_document_entity(world);
    const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
    if (studio && (*studio)->path) {
      const std::filesystem::path& file = *(*studio)->path;
      if (auto pid = start_show_items(file)) {
        // The folder is stored as the fallback for a failed call. An xdg-open entry has none, so
        // its failure is reported instead of being tried again.
        state->running.push_back({*pid, *entity, folder_of(file)});
      } else if (auto opener = start(folder_of(file))) {
        state->running.push_back({*opener, *entity, std::nullopt});
      } else {
        fail(world, *entity);
      }
    }
  }
  if (state->running.empty()) return;
  std::vector<RevealState::Running> still;
  std::vector<ecs::Entity> failed;
  for (const auto& r : state->running) {
    int status = 0;
    // WNOHANG keeps the frame from blocking. This call also reaps the child, so an entry must stay
    // in the list until it has exited or it would remain a zombie.
    const pid_t done = waitpid(r.pid, &status, WNOHANG);
    if (done == 0) {
      still.push_back(r);
    } else if (done == r.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      // No file manager answered on the bus: the folder opens instead.
      if (r.fallback) {
        if (auto opener = start(*r.fallback)) {
          still.push_back({*opener, r.document, std::nullopt});
          continue;
        }
      }
      failed.push_back(r.document);
    }
    // Any other answer: the child is gone without a status to read.
  }
  state->running = std::move(still);
  const bool waiting = !state->running.empty();
  for (ecs::Entity document : failed) fail(world, document);
  if (waiting) {
    // Asks for another pass in 100 ms, so that the end of a child is noticed even when no input
    // wakes the interface.
    if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>())
      (*deadlines)->request(std::chrono::steady_clock::now() + kPoll);
  }
}

}  // namespace tessarine::platform::reveal
