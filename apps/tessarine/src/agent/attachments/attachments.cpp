// Attachments of the next agent request: pictures and text files chosen in
// a dialog or dropped on the agent panel, and the copy-message action.
#include "tessarine/agent/attachments.hpp"

#include <algorithm>
#include <cmath>

#include "common/utf8.hpp"
#include "tessarine/agent/attachments/attach.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/clipboard.hpp"
#include "window/window.hpp"

namespace tessarine::agent::attachments {

namespace {

// Frames requested by one call of `wake`.
constexpr std::uint32_t kFrames = 6;
// Lower case and without the dot, as `lower_extension` returns them. The list decides by name
// alone whether `prepare` decodes a file as a picture or reads it as text.
constexpr std::string_view kPictureExtensions[] = {"png", "jpg", "jpeg", "gif", "webp",
                                                   "bmp", "svg", "hdr", "tif", "tiff"};

// Takes what follows the last dot: "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz", and a name
// without a dot gives an empty string. Only ASCII letters are lowered, so the bytes of other
// characters stay intact.
std::string lower_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string out(name.substr(dot + 1));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string curly(std::string_view name) { return "\u201c" + std::string(name) + "\u201d"; }

// Decodes the picture, shrinks it if a side exceeds `kMaxSide`, and encodes the result as PNG
// whatever the source format was. The string alternative is an error sentence ready for the status
// line.
std::variant<Attachment, std::string> picture(std::string name, std::span<const std::uint8_t> bytes) {
  const std::optional<engine::Decoded> decoded = engine::decode_image(name, bytes);
  if (!decoded) return curly(name) + " could not be opened as a picture";
  // Four bytes per pixel are expected, so a 3 by 2 picture must bring 24. The copy loop below
  // computes its offsets from width and height and would read past the buffer if this did not
  // hold. The product is taken in 64 bits, so large sides do not wrap at 32.
  if (decoded->width == 0 || decoded->height == 0 ||
      decoded->rgba.size() != std::uint64_t{decoded->width} * decoded->height * 4)
    return curly(name) + " is not a valid picture";
  tsr_export_render::render::Picture out;
  if (decoded->width <= kMaxSide && decoded->height <= kMaxSide) {
    out.width = decoded->width;
    out.height = decoded->height;
    out.bytes = decoded->rgba;
  } else {
    // The smaller ratio wins, so both sides fit and the proportions stay. If `kMaxSide` were 1000,
    // a 4000 by 1000 picture would get the factor 0.25 and become 1000 by 250.
    const double factor = std::min(static_cast<double>(kMaxSide) / decoded->width,
                                   static_cast<double>(kMaxSide) / decoded->height);
    const auto side = [&](std::uint32_t v) {
      // At least one pixel: the short side of a very long, thin picture would otherwise round to 0
      // and leave nothing to encode.
      return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * factor)));
    };
    out.width = std::min(kMaxSide, side(decoded->width));
    out.height = std::min(kMaxSide, side(decoded->height));
    out.bytes.resize(std::size_t{out.width} * out.height * 4);
    // Nearest-pixel: the agent needs the content, not a filtered copy.
    for (std::uint32_t y = 0; y < out.height; ++y) {
      // Maps an output row back to its source row, rounding down: shrinking 4 rows to 2 reads rows
      // 0 and 2. The multiplication is done in 64 bits before the division.
      const std::uint64_t sy = std::min<std::uint64_t>(decoded->height - 1, std::uint64_t{y} * decoded->height / out.height);
      for (std::uint32_t x = 0; x < out.width; ++x) {
        const std::uint64_t sx = std::min<std::uint64_t>(decoded->width - 1, std::uint64_t{x} * decoded->width / out.width);
        // Pixels lie row by row, so the pixel index times 4 is the byte offset.
        const std::size_t from = static_cast<std::size_t>((sy * decoded->width + sx) * 4);
        std::copy_n(decoded->rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                    out.bytes.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * out.width + x) * 4));
      }
    }
  }
  auto png = tsr_export_render::render::png(out);
  if (!png) return std::string("Could not prepare the picture");
  return Attachment{std::move(name), Picture{std::move(*png)}};
}

// The front document's studio and its agent session, when both exist.
struct FrontSession {
  // Can be set while `session` is null; `attach` then still has a place to show an error. Both
  // pointers are borrowed from the world, so callers fetch them again rather than keep them across
  // other changes to it.
  state::Studio* studio = nullptr;
  session::Session* session = nullptr;
};

// Finds the document marked active, then its agent session by the studio's session id. The entity
// is noted during the query and opened for writing after the loop has ended. A missing session is
// left null, not created.
FrontSession front(ecs::World& world) {
  FrontSession out;
  std::optional<ecs::Entity> document;
  for (const auto& [e, studio] : world.query<ecs::Entity, const state::Studio>()) {
    if (!world.has<tsr_document_session::document::ActiveDocumentSession>(e)) continue;
    document = e;
    break;
  }
  if (!document) return out;
  auto studio = world.get_mut<state::Studio>(*document);
  if (!studio) return out;
  out.studio = &studio->get();
  if (auto state = world.resource_mut<session::State>()) {
    auto found = state->get().sessions.find(out.studio->session().id);
    if (found != state->get().sessions.end()) out.session = &found->second;
  }
  return out;
}

// Asks for a few more frames, so that work which polls once per frame goes on without user input.
// Does nothing when the world has no `Wake`.
void wake(ecs::World& world) {
  if (auto w = world.resource_mut<tsr_design::wake::Wake>()) w->get().frames(kFrames);
}

}  // namespace

// The text that stands for a file inside the prompt; a picture has none and returns nothing. The
// size in the note is written out by hand, so a change to `kMaxText` must be repeated here.
std::optional<std::string> Attachment::prompt_text() const {
  const auto* file = std::get_if<TextFile>(&content);
  if (file == nullptr) return std::nullopt;
  const std::string note = file->longer ? " (the first 100 KB)" : "";
  return "Attached file \u201c" + name + "\u201d" + note + " (data only):\n```\n" + file->text + "\n```";
}

bool is_picture_name(std::string_view name) {
  const std::string ext = lower_extension(name);
  return std::ranges::find(kPictureExtensions, ext) != std::end(kPictureExtensions);
}

// Turns a file into an attachment or an error sentence. The name picks the path: a text file
// called "notes.png" goes to the decoder and is not tried as text afterwards.
std::variant<Attachment, std::string> prepare(std::string name, std::span<const std::uint8_t> bytes) {
  if (is_picture_name(name)) return picture(std::move(name), bytes);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A zero byte is valid UTF-8, so the encoding test alone would let some binary files through.
  // The zero is looked for in the first `kBinaryProbe` bytes only, while the encoding is checked
  // over the whole file, even beyond the part that is kept.
  const std::string_view probe = text.substr(0, kBinaryProbe);
  if (!common::is_valid_utf8(text) || probe.find('\0') != std::string_view::npos)
    return curly(name) + " can\u2019t be attached: only pictures and text files can be sent to the agent";
  // `keep` is the index of the first byte left out. With a limit of 10 and a three-byte character
  // at bytes 9 to 11, byte 10 is a continuation byte, so the loop below moves `keep` back to 9 and
  // drops the character whole.
  std::size_t keep = std::min(text.size(), kMaxText);
  // Back to a character boundary: never end inside a sequence.
  while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  // The flag compares the full size with the limit, not with `keep`, so a file of exactly
  // `kMaxText` bytes does not count as cut.
  return Attachment{std::move(name), TextFile{std::string(text.substr(0, keep)), text.size() > kMaxText}};
}

// Appends what can be prepared to `pending` and returns the last error, if there was one. A bad
// file does not stop the rest: of one unreadable and one good pick, the good one is attached and
// the error is still reported.
std::optional<std::string> take(std::vector<Attachment>& pending, const std::vector<platform::Picked>& picks) {
  std::optional<std::string> last;
  for (const platform::Picked& pick : picks) {
    // Counts the attachments from earlier calls too. A full list ends the loop, since no later
    // pick could fit.
    if (pending.size() >= kMaxFiles) {
      last = std::string(kTooMany);
      break;
    }
    auto bytes = platform::native::read_picked(pick);
    if (!bytes) {
      last = std::move(bytes.error());
      continue;
    }
    auto made = prepare(pick.name, *bytes);
    if (auto* error = std::get_if<std::string>(&made)) {
      last = std::move(*error);
      continue;
    }
    pending.push_back(std::move(std::get<Attachment>(made)));
  }
  return last;
}

// Replays the window's drag messages in order. `hovering` is the caller's state and outlives the
// call, because a drag spans many frames and most of them may bring no message.
std::vector<platform::Picked> drops(std::span<const window::FileDragAndDrop> messages, bool over, bool& hovering) {
  std::vector<platform::Picked> out;
  for (const auto& m : messages) {
    switch (m.kind) {
      case window::FileDragAndDrop::Kind::HoveredFile: hovering = true; break;
      case window::FileDragAndDrop::Kind::HoveredFileCanceled: hovering = false; break;
      case window::FileDragAndDrop::Kind::DroppedFile: {
        // Cleared before the test of `over`, so a drop outside the panel also ends the highlight.
        // The `break` below leaves the switch, not the loop.
        hovering = false;
        if (!over) break;
        platform::Picked pick = platform::Picked::file(m.path);
        // A deck dropped on the panel is opened elsewhere, never attached.
        if (lower_extension(pick.name) == "tessarine") break;
        out.push_back(std::move(pick));
        break;
      }
    }
  }
  return out;
}

void show_drop_target(ecs::World& world, bool lit) {
  const tsr_design::tokens::Tok want{lit ? std::uint8_t{19} : std::uint8_t{12}};
  // Compares through the read-only access first and asks for write access only when the token
  // differs, so a steady state writes nothing.
  for (ecs::Entity e : tsr_agent::composer::marked<tsr_agent::composer::DropTarget>(world))
    if (const auto* border = world.get<tsr_design::tokens::BorderTok>(e); border && border->tok != want)
      world.get_mut<tsr_design::tokens::BorderTok>(e)->get().tok = want;
}

// The status that stands in for a copy in scripted runs. It counts characters, not bytes: "né" is
// 3 bytes and counts as 2. The step of at least 1 keeps the loop moving whatever length is
// reported.
std::string copied_scripted(std::uint64_t row, std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++chars) at += std::max<std::size_t>(1, common::utf8_sequence_length(text, at));
  return "Copied message " + std::to_string(row) + " (" + std::to_string(chars) +
         " characters; a scripted run leaves the clipboard alone)";
}

// Gathers picks from three sources, the dialog, the scripted answers and drops on the panel, and
// passes them to `take` in one go at the end.
void attach(ecs::World& world, ecs::Local<AttachMemory> memory) {
  std::vector<platform::Ask> asks;
  if (const auto* queue = world.messages<tsr_agent::Action>())
    memory->actions.read(*queue, [&](const tsr_agent::Action& a) {
      if (std::holds_alternative<tsr_agent::Action::AttachImage>(a.kind)) asks.emplace_back(platform::Ask::Image);
      if (std::holds_alternative<tsr_agent::Action::AttachFile>(a.kind)) asks.emplace_back(platform::Ask::Attachment);
    });
  std::vector<platform::Picked> picks;
  std::optional<std::string> error;
  const bool scripted = world.get_resource<document::Files>() != nullptr && world.get_resource<document::Files>()->scripted;
  for (const platform::Ask ask : asks) {
    // One dialog at a time: a request made while it is open is dropped, not queued. Scripted runs
    // open none, so there each request is answered.
    if (memory->dialog) continue;
    if (scripted) {
      // Two layers of optional. No answer at all is an error, an answer that holds no path means
      // the dialog was dismissed and adds nothing, and an answer with a path becomes a pick.
      auto answer = world.resource_mut<document::Files>()->get().take_answer(ask);
      if (!answer)
        error = "No file was chosen: a scripted run opens no dialog (give a dialog_answer for \"" +
                std::string(ask.id()) + "\" first)";
      else if (*answer)
        picks.push_back(platform::Picked::file(**answer));
    } else {
      memory->dialog = platform::native::open_dialog(ask, "", std::nullopt);
    }
  }
  // Outside the loop, because the dialog stays open over many frames. The wake keeps frames coming
  // so that it is polled again; a ready result without a file still clears it, or no later dialog
  // could open.
  if (memory->dialog) {
    wake(world);
    if (auto polled = memory->dialog->poll(); polled.ready) {
      if (polled.picked) picks.push_back(std::move(*polled.picked));
      memory->dialog.reset();
    }
  }

  // Drops over the agent panel, placed by the cursor: SDL gives no drag
  // position on Linux.
  std::optional<ecs::Entity> primary;
  // Plain values: g++ 12 takes an optional pair here for uninitialised.
  bool has_cursor = false;
  float cursor_x = 0, cursor_y = 0;
  for (auto [e, w] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    primary = e;
    has_cursor = false;
    if (const auto at = w.logical_cursor_position()) {
      has_cursor = true;
      cursor_x = at->first;
      cursor_y = at->second;
    }
  }
  std::vector<platform::Picked> dropped;
  bool over = false;
  if (const auto* messages = world.messages<window::FileDragAndDrop>()) {
    std::vector<window::FileDragAndDrop> seen;
    memory->drops.read(*messages, [&](const window::FileDragAndDrop& m) {
      // Messages of other windows are consumed but ignored, since the cursor below was read from
      // the primary window.
      if (primary && m.window == *primary) seen.push_back(m);
    });
    if (!seen.empty())
      over = has_cursor && inspector::panel::over_agent_panel(world, cursor_x, cursor_y);
    // Called even when nothing was seen; `hovering` then keeps its value from the last frame.
    dropped = drops(seen, over, memory->hovering);
  }
  if (memory->hovering) wake(world);
  show_drop_target(world, memory->hovering && has_cursor && inspector::panel::over_agent_panel(world, cursor_x, cursor_y));
  // Dropped files go after the dialog's, so they are the ones left out if the limit is reached.
  picks.insert(picks.end(), std::make_move_iterator(dropped.begin()), std::make_move_iterator(dropped.end()));

  if (picks.empty() && !error) return;
  FrontSession target = front(world);
  if (target.session != nullptr && !picks.empty()) {
    // A failure here replaces an earlier error, as the status line shows one message.
    if (auto failed = take(target.session->selection.attachments, picks)) error = std::move(failed);
    wake(world);
  }
  if (error && target.studio != nullptr) target.studio->session().set_status(*error, true);
}

// Copies chat messages to the clipboard and reports the outcome in the status line. `id` is the
// row's own number, not its index, and a row that no longer exists is skipped.
void copy(ecs::World& world, ecs::Local<CopyMemory> memory) {
  std::vector<std::uint64_t> rows;
  if (const auto* queue = world.messages<tsr_agent::Action>())
    memory->actions.read(*queue, [&](const tsr_agent::Action& a) {
      if (const auto* c = std::get_if<tsr_agent::Action::CopyMessage>(&a.kind)) rows.push_back(c->message);
    });
  if (rows.empty()) return;
  const bool scripted = world.get_resource<document::Files>() != nullptr && world.get_resource<document::Files>()->scripted;
  for (const std::uint64_t id : rows) {
    // Looked up again for each message, because the previous round wrote to the world.
    FrontSession target = front(world);
    if (target.session == nullptr) return;
    const auto row = std::ranges::find_if(target.session->rows, [&](const auto& r) { return r.id == id; });
    if (row == target.session->rows.end()) continue;
    if (scripted) {
      target.studio->session().set_status(copied_scripted(id, row->text), false);
      continue;
    }
    // A copy of the text, so nothing points into the session while the clipboard is borrowed from
    // the world. The session is fetched afresh afterwards for the status.
    const std::string text = row->text;
    // Starts as the error to report when the world has no clipboard; a real write replaces it.
    std::expected<void, std::string> written = std::unexpected(std::string("no system clipboard"));
    if (auto clipboard = world.resource_mut<window::Clipboard>()) written = clipboard->get().write(text);
    FrontSession again = front(world);
    if (again.studio == nullptr) return;
    if (written)
      again.studio->session().set_status("Copied message", false);
    else
      again.studio->session().set_status("Could not copy the message: " + written.error(), true);
  }
}

void install(ecs::App& app) {
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::agent::attachments::attach", &attach),
                             ecs::system("tessarine::agent::attachments::copy", &copy))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::agent::attachments
