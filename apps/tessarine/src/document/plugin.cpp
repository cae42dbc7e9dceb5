/*
 * Runs the file side of each frame: commands, delivered files, dialogs, background jobs, autosave
 * and the review of unsaved documents before quitting. `handle_files` collects the frame's file
 * commands, builds a `Ctx` for each open document and lets the controller work through it;
 * commands and delivered files go to the active document. Window closes and the exit are gathered
 * during that loop and sent after it. `DocumentPlugin::build` registers the systems and their
 * order, with `open_windows` directly after `handle_files` so that queued windows are picked up in
 * the same frame.
 */
#include "tessarine/document/plugin.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "ecs/event_loop.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/document/pictures_load.hpp"
#include "tessarine/document/processes.hpp"
#include "tessarine/document/review.hpp"
#include "tessarine/document/unsaved.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::document {

namespace {

using tsr_app_commands::command::Command;
using CommandKind = Command::Kind;
namespace session = tsr_document_session::document;

// What the rest of the frame sees of a studio: compared before and after
// the file work so the studio is marked changed only when it changed.
auto fingerprint(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  // `make_tuple` copies the values, so the earlier fingerprint stays as it was while the studio
  // changes. The session id must remain first: `handle_files` reads it by position to notice a
  // replaced document.
  return std::make_tuple(studio->id, editor.revision(), studio->props.revision(), studio->status,
                         studio->status_error, studio->status_at, studio->path, studio->saved,
                         studio.media.revision, studio.media.changes, studio.media.saved_changes,
                         studio->assets.len());
}

// An explicit selection wins if its block index is still in range. Otherwise the first image or
// video in the first block of the current element is taken.
std::optional<EmbedTarget> media_target(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  const auto& blocks = editor.blocks();
  if (const auto& selected = studio->media_selection; selected && selected->block < blocks.size()) {
    // The target holds ids, not positions, because a dialog's answer arrives in a later frame,
    // when the blocks may have moved.
    return EmbedTarget{studio->id, blocks[selected->block].id, selected->embed};
  }
  const auto* element = studio->current_element();
  if (!element || element->blocks.start >= blocks.size()) return std::nullopt;
  const auto& block = blocks[element->blocks.start];
  for (const auto& embed : block.embeds) {
    const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value);
    if (embed.kind.is<tsr_blocks::EmbedKind::Image>() || (media && media->kind == tsr_blocks::MediaKind::Video))
      return EmbedTarget{studio->id, block.id, embed.id};
  }
  return std::nullopt;
}

// Finds the first chart in the first block of the current element. Unlike `media_target` it does
// not look at the media selection.
std::optional<EmbedTarget> chart_target(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  const auto& blocks = editor.blocks();
  const auto* element = studio->current_element();
  if (!element || element->blocks.start >= blocks.size()) return std::nullopt;
  const auto& block = blocks[element->blocks.start];
  for (const auto& embed : block.embeds) {
    if (embed.kind.is<tsr_blocks::EmbedKind::Chart>()) return EmbedTarget{studio->id, block.id, embed.id};
  }
  return std::nullopt;
}

// Carries out one command for the document in `ctx`. Kinds that `take_quit` or
// `export_destination` deal with fall through to the default and do nothing here.
void command(Ctx& ctx, const Command& c) {
  switch (c.kind()) {
    case CommandKind::NewDocument: ctx.request(FileRequest::NewDocument); return;
    case CommandKind::Load: ctx.request(FileRequest::Open); return;
    case CommandKind::ImportMarkdown: ctx.request(FileRequest::ImportMarkdown); return;
    case CommandKind::OpenRecent: {
      // A command without an index payload stands for entry 0.
      const auto* index = c.get<tsr_app_commands::command::payload::Index>();
      ctx.request(FileRequest::OpenRecent, index ? index->index : 0);
      return;
    }
    case CommandKind::Save: ctx.save(std::nullopt); return;
    case CommandKind::ConfirmSave:
      // The exchange clears the question before acting on it, so a second confirmation in the same
      // frame finds nothing to repeat.
      if (auto pending = std::exchange(ctx.window_files.pending_request, std::nullopt)) ctx.save(pending);
      return;
    case CommandKind::ConfirmDiscard:
      if (auto pending = std::exchange(ctx.window_files.pending_request, std::nullopt))
        ctx.perform(pending->kind, pending->argument);
      return;
    case CommandKind::ConfirmCancel:
      // Cancelling the question of a quit gives up the whole review, not just this document's
      // part. Other questions leave the review alone.
      if (ctx.window_files.pending_request && ctx.window_files.pending_request->kind == FileRequest::Quit)
        ctx.files.quit_review.abandon();
      ctx.window_files.pending_request.reset();
      // The file that was waiting for the answer is dropped as well; otherwise it would still be
      // held after the user said no.
      ctx.window_files.pending_file.reset();
      return;
    case CommandKind::SaveAs:
      // With managed documents no dialog is shown: the copy goes to a new path made from the
      // title, so "Talk" becomes "Talk copy".
      if (!edition::managed_documents()) {
        ctx.ask(DialogPurpose::save(std::nullopt));
      } else if (auto path = edition::new_managed_path(ctx.studio->title() + " copy")) {
        ctx.export_copy(*path, false, true);
      } else {
        ctx.say("Could not duplicate: " + path.error(), true);
      }
      return;
    case CommandKind::ExportCopy: ctx.ask(DialogPurpose::of(DialogPurpose::Kind::ExportCopy)); return;
    case CommandKind::Export: ctx.ask(DialogPurpose::of(DialogPurpose::Kind::ExportMarkdown)); return;
    case CommandKind::ClearRecents: ctx.files.recent.clear(); return;
    case CommandKind::ReplaceMedia:
      // Without an image or video to replace, the command ends quietly and no dialog opens.
      if (auto target = media_target(ctx.studio, ctx.editor))
        ctx.ask(DialogPurpose::embed(DialogPurpose::Kind::Media, *target));
      return;
    case CommandKind::ImportChartData:
      if (auto target = chart_target(ctx.studio, ctx.editor))
        ctx.ask(DialogPurpose::embed(DialogPurpose::Kind::ChartData, *target));
      return;
    case CommandKind::ChooseImage: {
      const auto* target = c.get<tsr_app_commands::command::ImageFor>();
      if (!target) return;
      // The place for an inline picture is worked out now, from the current editor state, and
      // travels with the dialog.
      if (target->kind == tsr_app_commands::command::ImageFor::Inline) {
        ctx.ask(DialogPurpose::inline_picture(inline_place(ctx.studio, ctx.editor)));
      } else {
        ctx.ask(DialogPurpose::picture(*target));
      }
      return;
    }
    case CommandKind::Insert: {
      const auto* kind = c.get<tsr_app_commands::command::InsertKind>();
      if (!kind) return;
      using IK = tsr_app_commands::command::InsertKind;
      using PK = DialogPurpose::Kind;
      // At most one of these three tests matches. Other insert kinds ask nothing and are filtered
      // out by `is_file_command` beforehand.
      if (kind->kind == IK::Image) ctx.ask(DialogPurpose::picture({}));
      if (kind->kind == IK::Video) ctx.ask(DialogPurpose::media_file(PK::Video, ctx.studio->id));
      if (kind->kind == IK::Model) ctx.ask(DialogPurpose::media_file(PK::Model, ctx.studio->id));
      return;
    }
    case CommandKind::CloseWindow:
      // A close is ignored while a question, a dialog or an open is still unsettled for this
      // document.
      if (ctx.window_files.pending_request || ctx.jobs.dialog || ctx.jobs.open) return;
      // A save that is already running is allowed to finish, and the close is attached as its
      // follow-up. Otherwise a document with changes gets a question, and an unchanged one closes
      // directly.
      if (ctx.jobs.save) {
        ctx.jobs.save->follow_up = Request{FileRequest::CloseWindow, 0};
      } else if (ctx.studio.dirty(ctx.editor.revision())) {
        ctx.window_files.pending_request = Request{FileRequest::CloseWindow, 0};
      } else {
        ctx.perform(FileRequest::CloseWindow);
      }
      return;
    default: return;
  }
}

// Every open document as the quit review orders them.
std::vector<ReviewEntry> review_entries(const ecs::World& world, std::span<const OpenDocument> open,
                                        std::optional<ecs::Entity> active) {
  std::vector<ReviewEntry> entries;
  const auto* activation = world.get_resource<windows::Activation>();
  for (const OpenDocument& record : open) {
    ReviewEntry entry{record.entity, false, active == record.entity, record.window, std::nullopt};
    const auto* studio = world.get<state::Studio>(record.entity);
    const auto* doc = world.get<session::EditorDocument>(record.entity);
    const auto* jobs = world.get<DocumentFiles>(record.entity);
    // A document whose save is still running also counts as needing a save, since that save has
    // not finished yet.
    entry.needs_saving =
        (studio && doc && studio->dirty(doc->editor.revision())) || (jobs && jobs->save);
    if (activation && record.window) {
      // The position is the window's index in the activation order: with order A, B, C, window C
      // gets 2. A window that is not listed keeps an empty position.
      const auto& order = activation->order;
      if (const auto at = std::ranges::find(order, *record.window); at != order.end())
        entry.position = static_cast<std::size_t>(at - order.begin());
    }
    entries.push_back(entry);
  }
  return entries;
}

// On Linux the `Quit` command reviews the unsaved documents and then ends
// the run. A tab close reviews the windows of the front window's tab group;
// X11 has no window tabs, so none is found. A quit asked by the window
// system during a tab-close review is refused at once.
void take_quit(const ecs::World& world, Files& files, std::span<const Command> commands,
               std::span<const OpenDocument> open, std::optional<ecs::Entity> active) {
  const bool asked =
      std::ranges::any_of(commands, [](const Command& c) { return c.kind() == CommandKind::Quit; });
  const bool tab_close = std::ranges::any_of(
      commands, [](const Command& c) { return c.kind() == CommandKind::CloseTabbedWindow; });
  std::optional<std::vector<ecs::Entity>> group;
  // Without a tab group for the primary window, `group` stays empty and the command starts no
  // review.
  if (tab_close) {
    const auto* tabs = world.get_resource<windows::tabs::NativeTabs>();
    const auto primary = windows::primary_window(world);
    if (tabs && primary)
      if (const auto* g = tabs->group_of(*primary)) group = g->windows;
  }
  // A request already made by the system is kept; the command fills the field only when it is
  // empty.
  if (asked && !files.quit_for_the_system) files.quit_for_the_system = QuitAsk::Command;
  // Taking the value out makes one request start one review, rather than again in each frame.
  const auto quit = std::exchange(files.quit_for_the_system, std::nullopt);
  // An active review passes this test even when nothing new was asked, so it is given fresh
  // entries each frame.
  if (!quit && !group && !files.quit_review.active) return;
  const ReviewJoin join = start_review(files.quit_review, quit, group, review_entries(world, open, active));
  // The system waits for an answer to its request, so a refusal is sent straight away.
  if (join.refuse_system) (void)inbox::answer_quit(false);
}

// The destination dialog of the export sheet's format, unless the export
// cannot start (the export's own command handling says why).
void export_destination(Ctx& ctx, const ecs::World& world) {
  const auto* exporting = world.get_resource<export_::Export>();
  if (!exporting) return;
  const auto ask = exporting->ask();
  if (!ask) return;
  // A document without an export slot counts as having no export running.
  const auto* slot = world.get<export_::DocumentExport>(ctx.document);
  if (exporting->problem(ctx.studio, slot && slot->running())) return;
  // This kind is the Markdown export. It closes the sheet before asking and uses the sheet's
  // Markdown options; the other kinds go through `export_to`.
  if (ask->kind() == platform::Ask::Export) {
    if (ctx.chrome) ctx.chrome->set_export_sheet(false);
    ctx.ask(DialogPurpose::markdown_export(exporting->options.markdown));
    return;
  }
  ctx.ask(DialogPurpose::export_to(*ask));
}

// These three answers are the commands that still get through while a question is open.
bool confirms(CommandKind kind) {
  return kind == CommandKind::ConfirmSave || kind == CommandKind::ConfirmDiscard ||
         kind == CommandKind::ConfirmCancel;
}

}  // namespace

// This list decides what `handle_files` collects, so a kind handled in `command` but missing here
// would have no effect. `ExportRun`, `Quit` and `CloseTabbedWindow` are listed although other
// functions handle them.
bool is_file_command(const Command& c) {
  switch (c.kind()) {
    case CommandKind::NewDocument:
    case CommandKind::Load:
    case CommandKind::ImportMarkdown:
    case CommandKind::OpenRecent:
    case CommandKind::Save:
    case CommandKind::ConfirmSave:
    case CommandKind::ConfirmDiscard:
    case CommandKind::ConfirmCancel:
    case CommandKind::SaveAs:
    case CommandKind::ExportCopy:
    case CommandKind::Export:
    case CommandKind::ExportRun:
    case CommandKind::ClearRecents:
    case CommandKind::ReplaceMedia:
    case CommandKind::ImportChartData:
    case CommandKind::CloseWindow:
    case CommandKind::Quit:
    case CommandKind::CloseTabbedWindow:
    case CommandKind::ChooseImage: return true;
    case CommandKind::Insert: {
      const auto* kind = c.get<tsr_app_commands::command::InsertKind>();
      using IK = tsr_app_commands::command::InsertKind;
      // Insert counts as a file command just for the kinds that need a file dialog. A missing
      // payload does not count.
      return kind && (kind->kind == IK::Image || kind->kind == IK::Video || kind->kind == IK::Model);
    }
    default: return false;
  }
}

// Takes exclusive access to the world and goes through stages that depend on each other: collect
// commands, list documents, start or continue a review, serve each document, then send closes and
// the exit.
void handle_files(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>()) {
    const auto* chrome = world.get_resource<layout::Chrome>();
    // The commands are copied out so that no reference to the queue is held while the world
    // changes. Those that the chrome covers are dropped here and do not come back in a later
    // frame.
    cursor->read(*queue, [&](const Command& c) {
      if (is_file_command(c) && !(chrome && chrome->covers(c))) commands.push_back(c);
    });
  }
  Files* files = world.get_resource<Files>();
  if (!files) return;
  world.init_resource<WindowFiles>();

  std::vector<ecs::Entity> entities;
  std::vector<OpenDocument> open;
  for (const auto& [entity, doc, studio] :
       world.query<ecs::Entity, const session::EditorDocument, const state::Studio>()) {
    (void)doc;
    // The entities are noted first and `DocumentFiles` is inserted after the query, because adding
    // components while iterating would change the storage being walked.
    entities.push_back(entity);
    const auto* shown = world.get<windows::ShownIn>(entity);
    OpenDocument record{studio->path, entity,
                        shown ? std::optional<ecs::Entity>(shown->window) : std::nullopt};
    // A shared document also records its document and account, which lets `already_open` find it
    // from an invitation.
    if (studio.sync && studio.sync->is_shared()) {
      record.shared_document = studio.sync->binding.document;
      record.shared_account = studio.sync->replica_account();
    }
    open.push_back(std::move(record));
  }
  for (ecs::Entity e : entities)
    if (!world.has<DocumentFiles>(e)) world.insert(e, DocumentFiles{});
  std::size_t dialogs = 0;
  for (ecs::Entity e : entities)
    if (const auto* jobs = world.get<DocumentFiles>(e); jobs && jobs->dialog) ++dialogs;
  // Further windows of this process, or processes of their own.
  const bool in_process = world.get_resource<windows::Activation>() && windows::in_process();
  const bool separate = processes::separate();

  const auto active = session::active_document_entity(world);
  // The review is started before the documents are served, so `review_step` can act on it in the
  // same frame.
  take_quit(world, *files, commands, open, active);
  files->quit_review.keep_open(entities);
  WindowFiles& window_files = *world.get_resource<WindowFiles>();
  bool exit = false;

  std::function<void()> waker;
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy)
    waker = [proxy = *proxy] { (void)proxy.wake(); };
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  // The schedule's clock is preferred, so that autosave follows the same time as the deadlines;
  // the steady clock stands in when there is none.
  const Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
  const bool can_close = world.messages<windows::CloseDocumentWindow>() != nullptr;
  std::vector<ecs::Entity> closes;
  bool busy = false;

  for (ecs::Entity e : entities) {
    auto doc = world.get_mut<session::EditorDocument>(e);
    auto studio = world.get_mut<state::Studio>(e);
    auto jobs = world.get_mut<DocumentFiles>(e);
    if (!doc || !studio || !jobs) continue;
    // Change detection is bypassed because merely looking at a document must not mark it as
    // changed. The marks are set by hand below, after comparing with the state before the work.
    tsr_blocks::Editor& editor = doc->bypass_change_detection().editor;
    state::Studio& s = studio->bypass_change_detection();
    DocumentFiles& j = jobs->bypass_change_detection();
    const bool is_active = active && *active == e;
    const auto* shown = world.get<windows::ShownIn>(e);
    const std::optional<ecs::Entity> window = shown ? std::optional<ecs::Entity>(shown->window) : std::nullopt;
    // A document in a window that is not live works with the question and
    // waiting file that window keeps.
    WindowFiles parked;
    std::optional<ecs::Entity> kept_in;
    if (!is_active && window) {
      if (auto state = world.get_mut<windows::state::WindowState>(*window)) {
        // The state is taken out of the window while this document is worked on and put back at
        // the end of the round if it still holds something.
        if (auto kept = state->bypass_change_detection().take<WindowFiles>()) parked = std::move(*kept);
        // Set even when the window kept nothing, since the work below may raise a question that
        // has to be stored there.
        kept_in = window;
      }
    }
    const auto before = fingerprint(s, editor);
    const auto editor_before = editor.revision();

    platform::Dialog::Poll answer;
    if (j.dialog) answer = j.dialog->second.poll();
    // Lets `Ctx` tell whether some other document has a dialog open. With a single dialog still
    // waiting, its own, 1 > 1 is false; with two in total, 2 > 1 is true.
    const std::size_t own = j.dialog && !answer.ready ? 1 : 0;
    std::function<void()> close;
    // Closing only notes the window. The message is written after the loop, when no document is
    // being worked on any more.
    if (can_close && window) close = [&closes, w = *window] { closes.push_back(w); };
    Ctx ctx{open,
            waker,
            window,
            e,
            *files,
            j,
            is_active ? window_files : parked,
            editor,
            s,
            is_active ? world.get_resource<layout::Chrome>() : nullptr,
            is_active ? world.get_resource<preview::Playback>() : nullptr,
            [&exit] { exit = true; },
            is_active,
            dialogs > own,
            in_process,
            separate,
            std::move(close)};
    auto exports = world.get_mut<export_::DocumentExport>(e);
    if (exports) ctx.exports = &exports->bypass_change_detection();
    // Delivered files are held back while a question is open, as another request could replace
    // what the user is being asked about.
    if (is_active && !ctx.window_files.pending_request) {
      while (!ctx.window_files.pending_file && !j.dialog && !j.open && !files->incoming.empty()) {
        platform::Picked picked = std::move(files->incoming.front());
        files->incoming.pop_front();
        // Only the first delivered file opens when none can open elsewhere.
        if (!in_process && !separate) files->incoming.clear();
        // Read before the request, which may itself change whether this window has content.
        const bool content = ctx.occupied();
        // Tells whether this file is the last one to hand out now. With three files and an
        // occupied window, each can go to a window of its own in one frame; with an empty window
        // the first one opens here and the rest wait.
        const bool last = in_process ? (window && !content) : !(separate && content);
        ctx.window_files.pending_file = std::move(picked);
        ctx.request(FileRequest::OpenQueued);
        if (last) break;
      }
      if (j.waiting) {
        // The slot is emptied before the request runs, so the request is free to wait again.
        const Request waiting = *std::exchange(j.waiting, std::nullopt);
        ctx.request(waiting.kind, waiting.argument);
      }
    }
    // Runs for inactive documents too, so their dialogs and background jobs finish while another
    // window is in front.
    ctx.poll(std::move(answer));
    // Comes before the commands, so a question raised by the review already holds back the
    // commands of this frame.
    if (is_active) review_step(ctx);
    if (is_active) {
      for (const Command& c : commands) {
        // Tested for each command, because an earlier one may have raised the question: a close of
        // a changed document followed by a save leaves the close question standing and skips the
        // save.
        if (ctx.window_files.pending_request && !confirms(c.kind())) continue;
        if (c.kind() == CommandKind::ExportRun) {
          export_destination(ctx, world);
          continue;
        }
        command(ctx, c);
      }
    }
    // Each document autosaves, active or not. The time it returns is requested as a deadline, so
    // that a frame happens then even without input.
    if (const auto due = ctx.autosave(now)) {
      if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>()) (*deadlines)->request(*due);
    }
    busy = busy || j.dialog || j.open || j.save || j.copy;
    if (fingerprint(s, editor) != before) studio->set_changed();
    // A different session id means that a document was installed. The sheets and the preview were
    // changed through plain pointers, so they are marked here.
    if (is_active && s->id != std::get<0>(before)) {
      // An installed document closed the sheets and restarted the preview.
      if (auto chrome = world.resource_mut<layout::Chrome>()) chrome->set_changed();
      if (auto playback = world.resource_mut<preview::Playback>()) playback->set_changed();
    }
    if (editor.revision() != editor_before) doc->set_changed();
    // Nothing is put back when both fields are empty, which leaves the window without a kept
    // entry.
    if (kept_in && (parked.pending_request || parked.pending_file)) {
      if (auto state = world.get_mut<windows::state::WindowState>(*kept_in)) state->get().put(std::move(parked));
    }
  }
  // Runs once all documents have had their turn, so it sees the answers and saves of this frame.
  // Its closes join those asked for by the documents.
  if (auto end = end_review(files->quit_review, files->scripted)) {
    exit = exit || end->exit;
    closes.insert(closes.end(), end->close.begin(), end->close.end());
    if (end->answer_system) (void)inbox::answer_quit(*end->answer_system);
    if (end->exit_after_answer) files->exit_after_answer = true;
  }
  // A scripted run ends by its own exit once the refusal has been delivered.
  if (files->exit_after_answer && !inbox::system_waits_for_answer()) {
    files->exit_after_answer = false;
    exit = true;
  }
  {
    // Worked out after the loop, so a save or edit made in this frame is already reflected in what
    // the inbox is told.
    bool review = false;
    for (const auto& entry : review_entries(world, open, active)) review = review || entry.needs_saving;
    inbox::needs_review(review);
  }
  for (ecs::Entity w : closes) world.write_message(windows::CloseDocumentWindow{w});
  if (exit) world.write_message(ecs::AppExit::success());
  // Frames keep coming while dialogs, file jobs and new windows are polled,
  // and while a review waits for its next window to come forward.
  const bool review_waits = (files->quit_review.active && !files->quit_review.current) || files->exit_after_answer;
  if (busy || review_waits || !files->window_opens.empty() || !files->queued.empty())
    world.write_message(ecs::RequestRedraw{});
}

// Prepares fixed dialog answers for a screenshot run. A start of "talk.md" gives "talk.tessarine"
// for saving and opening and "talk.md" for the export.
void answer_for_shots(Files& files, const std::optional<std::filesystem::path>& start) {
  std::filesystem::path deck = start.value_or(platform::native::absolute("tessarine.tessarine"));
  deck.replace_extension("tessarine");
  std::filesystem::path markdown = deck;
  markdown.replace_extension("md");
  files.answer(platform::Ask::Save, deck);
  files.answer(platform::Ask::Export, markdown);
  files.answer(platform::Ask::Open, deck);
}

// Sets up the resources first and the systems after them. `Files` is completed before it is moved
// into the app, so the prepared answers have to be added before that point.
void DocumentPlugin::build(ecs::App& app) {
  const char* autosave = std::getenv("TESSARINE_AUTOSAVE");
  // The environment variable has an effect only in a scripted run; an interactive run passes no
  // value.
  Files files =
      Files::make(scripted_, scripted_ && autosave ? std::optional<std::string_view>(autosave) : std::nullopt);
  if (platform::flag("shots")) answer_for_shots(files, platform::native::env_document());
  // Each document window keeps its own question and waiting file.
  windows::state::window_resource<WindowFiles>(app, [] { return WindowFiles{}; });
  windows::state::describe_kept<WindowFiles>(app, &document::describe_kept);
  app.insert_resource(std::move(files));
  app.init_resource<WindowFiles>();
  app.init_resource<WindowDocument>();
  // A new studio gets its `DocumentFiles` along with it. `handle_files` still adds the component
  // where it is missing.
  app.register_required_components<state::Studio, DocumentFiles>();
  using tsr_ui_schedule::UiPhase;
  // The file commands run between the window manager's close requests and
  // the window closes, so that a close with nothing to ask takes effect in
  // the next frame.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::document::handle_files", &handle_files)
                                              .after("tessarine::windows::close_buttons")
                                              .before("tessarine::windows::take_closes"),
                                          ecs::system("tessarine::document::open_windows", &open_windows))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  app.add_systems(ecs::Update, ecs::system("tessarine::document::sync_window", &sync_window)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  add_picture_systems(app);
  add_unsaved_systems(app);
  // Placed after `handle_files` so that it follows the review as this frame left it.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::windows::follow_quit_review", &windows::follow_quit_review)
                      .after("tessarine::document::handle_files"));
}

}  // namespace tessarine::document
