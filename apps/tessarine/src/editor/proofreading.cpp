// Proofreading in the editor: the switches, the background checks of the
// visible blocks, the menu items of a finding and the corrections they
// send.
#include "tessarine/editor/proofreading.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "ecs/event_loop.hpp"
#include "ecs/log.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/table.hpp"
#include "tsr_proofreading/hunspell.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/text.hpp"

namespace tessarine::editor::proofreading {

namespace {

namespace doc = tsr_document_session::document;
using Command = tsr_app_commands::command::Command;

// U+FFFC in UTF-8, three bytes. valid_range refuses a range that holds it, so no correction can
// replace one.
constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

// Empty text counts as blank. U8_NEXT moves i past one code point and gives a negative value for
// malformed UTF-8, so text with broken bytes is not blank.
bool blank(std::string_view text) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The caller must keep at within the text. The end is tested first because there is no byte to
// read there. Continuation bytes have the form 10xxxxxx: in "é", stored as C3 A9, offset 1 is
// refused since A9 & C0 is 80.
bool char_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The stops must be in ascending order for the binary search.
bool contains(const std::vector<std::uint32_t>& stops, std::size_t at) {
  return std::binary_search(stops.begin(), stops.end(), static_cast<std::uint32_t>(at));
}

// Finding a [a, b) hits the clicked [s, e); an empty finding hits when it
// lies within the click.
bool hits(ByteRange d, ByteRange clicked) {
  // Both ranges are half-open. For a finding that is not empty, an empty click at 4 hits [2, 9),
  // but not [4, 9), because 4 < 4 is false.
  if (d.start == d.end) return clicked.start <= d.start && d.start <= clicked.end;
  return clicked.start < d.end && d.start < clicked.end;
}

// Either both pointers are set or neither is, so callers test just one. They point into the
// world's components and are meant for immediate use, not for keeping.
struct Shown {
  const tsr_blocks::Editor* editor = nullptr;
  const state::Studio* studio = nullptr;
};
// The open document a view shows: its editor and studio, or nothing.
Shown shown_by(const ecs::World& world, ecs::Entity view) {
  // The view can still name a document entity that is gone, so that entity is tested before its
  // components are read.
  const auto* of = world.get<ViewDocument>(view);
  if (!of || !world.is_alive(of->document)) return {};
  const auto* document = world.get<doc::EditorDocument>(of->document);
  const auto* studio = world.get<state::Studio>(of->document);
  if (!document || !studio) return {};
  return {&document->editor, studio};
}

// Without a Chrome resource nothing blocks edits. correct asks this anew for each correction.
bool sheet_blocks_edits(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome && (chrome->project_settings || chrome->light_table || chrome->export_sheet ||
                    chrome->content_lock());
}

// Only quotes and backslashes are escaped; a line break in the text is written as it is.
void quoted(std::ostream& os, std::string_view text) {
  os << '"';
  for (char c : text) {
    if (c == '"' || c == '\\') os << '\\';
    os << c;
  }
  os << '"';
}

// A finished check is kept only while everything it was made for holds.
// The geometry pass of the same frame draws what it found.
void store(ecs::World& world, const Flight& flight, std::vector<Diagnostic> found,
           const Options& options) {
  // A switch flipped while the check ran makes the result one for other settings.
  if (flight.spelling != options.spelling || flight.grammar != options.grammar) return;
  if (!world.is_alive(flight.view) || !world.has<View>(flight.view)) return;
  const Shown shown = shown_by(world, flight.view);
  // The view may have moved on to another document or session since the check began.
  if (!shown.editor || shown.studio->session().id != flight.session) return;
  const auto& blocks = shown.editor->blocks();
  // The index comes from the start of the check, so it is bounded here and the block's id is
  // compared next. If a block was inserted above, index 3 now holds a different id and the result
  // is dropped; refresh then picks the block again, because no matching result is stored for it.
  if (flight.index >= blocks.size()) return;
  const tsr_blocks::Block& block = blocks[flight.index];
  if (block.id != flight.block || !checkable(block) || block.text != *flight.text) return;
  // Written without marking the View as changed; the generation counter below records that the
  // findings are new.
  View& view = world.get_mut<View>(flight.view)->bypass_change_detection();
  // refresh erases results of blocks without a row, so none is added for such a block here.
  if (!view.rows.contains(flight.block)) return;
  const tsr_proofreading::Checks wanted{flight.spelling, flight.grammar};
  // The backend may report more than it was asked for; a kind that is switched off must not get
  // in.
  std::erase_if(found, [&](const Diagnostic& d) { return !wanted.includes(d.kind); });
  // An empty list is stored too. It marks the block as checked, and without it refresh would pick
  // the same faultless block again and again.
  view.proofreading.blocks[flight.block] = CheckedBlock{flight.text, std::move(found)};
  ++view.proofreading.generation;
}

}  // namespace

// Code, images, tables, separators and blank blocks are not proofread. refresh, store and
// valid_range all ask here, so a block that turns into code loses its findings at once.
bool checkable(const tsr_blocks::Block& block) {
  using T = tsr_blocks::BlockKind::Tag;
  const auto tag = block.kind.tag;
  if (tag == T::Code || tag == T::Image || tag == T::Table) return false;
  return !tsr_editor_ui::is_separator(block) && !blank(block.text);
}

// Tells whether a finding may be shown or replaced in the block as it is now. The order matters:
// the bounds are tested before char_boundary indexes the text and before substr cuts it.
bool valid_range(const tsr_blocks::Block& block, ByteRange range) {
  const std::string_view text = block.text;
  if (!checkable(block)) return false;
  if (range.start > range.end || range.end > text.size()) return false;
  if (!char_boundary(text, range.start) || !char_boundary(text, range.end)) return false;
  if (text.substr(range.start, range.end - range.start).find(kObjectReplacement) !=
      std::string_view::npos)
    return false;
  // A range may not split a grapheme either, such as a letter and the combining accent after it,
  // or a replacement would leave half of it behind.
  const auto stops = ui::grapheme_stops(text);
  if (!contains(stops, range.start) || !contains(stops, range.end)) return false;
  for (const tsr_blocks::Span& span : block.spans) {
    if (span.style.tag != tsr_blocks::Style::Code) continue;
    // Inline code is left alone. An empty range also touches at the edges of the span, a longer
    // one only when they overlap: with code at [4, 8), the empty range at 8 is refused, while [8,
    // 10) passes.
    const bool touches = range.start == range.end
                             ? span.range.start <= range.start && range.start <= span.range.end
                             : span.range.start < range.end && range.start < span.range.end;
    if (touches) return false;
  }
  return true;
}

// A result counts only while the block's text equals the text that was checked. An edit therefore
// makes it stale without erasing it, and undoing the edit before a new result is stored makes it
// count again. The pointer leads into the blocks map and ends with its entry.
const CheckedBlock* State::checked(const tsr_blocks::Block& block) const {
  const auto found = blocks.find(block.id);
  if (found == blocks.end() || !found->second.text || *found->second.text != block.text)
    return nullptr;
  return &found->second;
}

// checked compares text alone, so a style change goes unnoticed there. Each range is tested again
// here, which hides a finding whose words have since become inline code.
std::vector<Diagnostic> State::diagnostics(const tsr_blocks::Block& block) const {
  std::vector<Diagnostic> out;
  if (const CheckedBlock* c = checked(block))
    for (const Diagnostic& d : c->diagnostics)
      if (valid_range(block, d.range)) out.push_back(d);
  return out;
}

// The text is compared by content when both sides have one, so two separately made copies are
// equal. If either is null, the pointers are compared, and only null equals null.
bool operator==(const Correction& a, const Correction& b) {
  const bool same_text = a.text && b.text ? *a.text == *b.text : a.text == b.text;
  return a.viewport == b.viewport && a.session == b.session && a.block == b.block &&
         a.range == b.range && a.kind == b.kind && same_text && a.replacement == b.replacement;
}

// A correction without text prints the same as one with empty text.
std::ostream& operator<<(std::ostream& os, const Correction& c) {
  os << "Correction { viewport: " << c.viewport.index << 'v' << c.viewport.generation
     << ", session: " << c.session.debug() << ", block: " << c.block << ", text: ";
  quoted(os, c.text ? std::string_view(*c.text) : std::string_view());
  os << ", range: " << c.range.start << ".." << c.range.end
     << ", kind: " << (c.kind == Kind::Grammar ? "Grammar" : "Spelling") << ", replacement: ";
  quoted(os, c.replacement);
  return os << " }";
}

// An unfinished IME composition, an edited cell or an active table editor holds back checks, menu
// items and corrections. A view without a View component counts as busy, so callers need no test
// of their own.
bool input_busy(const ecs::World& world, ecs::Entity view) {
  const auto* v = world.get<View>(view);
  if (!v) return true;
  if (!v->ime_text.empty() || v->edited_cell) return true;
  const auto* table = world.get<tsr_editor_ui::table::TableEditor>(view);
  return table && table->active();
}

// Offers one finding of each kind at most, spelling before grammar. Each group is an optional
// disabled note, then the replacements, then a separator, which follows the last group too. The
// list stays empty while input is busy or when the block's result is stale.
std::vector<tsr_design::popover::MenuItem> context_items(const Checker& checker,
                                                         const ecs::World& world, ecs::Entity view,
                                                         const tsr_editor_ui::render::Row& row,
                                                         ByteRange clicked) {
  using tsr_design::popover::MenuItem;
  std::vector<MenuItem> items;
  const auto* v = world.get<View>(view);
  const Shown shown = shown_by(world, view);
  if (!v || !shown.studio || !checker.backend || input_busy(world, view)) return items;
  const CheckedBlock* checked = v->proofreading.checked(row.block);
  if (!checked) return items;
  for (const Kind kind : {Kind::Spelling, Kind::Grammar}) {
    const Diagnostic* best = nullptr;
    for (const Diagnostic& d : checked->diagnostics) {
      if (d.kind != kind || !valid_range(row.block, d.range) || !hits(d.range, clicked)) continue;
      // The shortest finding under the click wins: between [0, 20) and [5, 9) it is the second, 4
      // bytes against 20. On a tie the earlier one stays.
      if (!best || d.range.end - d.range.start < best->range.end - best->range.start) best = &d;
    }
    if (!best) continue;
    if (best->message) {
      MenuItem note;
      note.label = *best->message;
      note.disabled = true;
      items.push_back(std::move(note));
    }
    // The cut is within bounds because valid_range passed for row.block, whose text checked found
    // equal to this one.
    const std::string_view flagged =
        std::string_view(*checked->text)
            .substr(best->range.start, best->range.end - best->range.start);
    // With LoadingSpellChecker this call blocks until the dictionary has been read.
    std::vector<std::string> offered = checker.backend->suggestions(*checked->text, *best);
    // Replacing the words by themselves would change nothing.
    std::erase(offered, std::string(flagged));
    // A note with the message already fills the group, so the placeholder is needed only when
    // there is neither a message nor a suggestion.
    if (offered.empty() && !best->message) {
      MenuItem none;
      none.label = kNoSuggestions;
      none.disabled = true;
      items.push_back(std::move(none));
    }
    for (std::size_t i = 0; i < offered.size() && i < kMaxSuggestions; ++i) {
      // The correction carries the session, the block id and the whole checked text, so that
      // correct can refuse it if the document has changed while the menu was open.
      Correction c{
          view,      shown.studio->session().id, row.block.id, checked->text, best->range, kind,
          offered[i]};
      // An empty replacement deletes the flagged words; it needs a label of its own, as an empty
      // one would show nothing.
      items.push_back(MenuItem::new_(tsr_design::action::Action::message(std::move(c)),
                                     offered[i].empty() ? std::string(kDeleteText) : offered[i],
                                     ""));
    }
    items.push_back(MenuItem::separator());
  }
  return items;
}

// Each command flips a local flag, so two of the same kind in one run cancel out. The results are
// not touched here: refresh sees the new switches and drops them.
void toggle(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  bool spelling = false, grammar = false;
  if (auto* q = world.messages<Command>())
    cursor->read(*q, [&](const Command& c) {
      if (c.kind() == Command::Kind::ToggleSpelling) spelling = !spelling;
      if (c.kind() == Command::Kind::ToggleGrammar) grammar = !grammar;
    });
  if (!spelling && !grammar) return;
  auto options = world.resource_mut<Options>();
  if (!options) return;
  if (spelling) options->get().spelling = !options->read().spelling;
  if (grammar) options->get().grammar = !options->read().grammar;
}

// Runs one check at a time for all views together. The flight lives in the system's local state; a
// result is collected first, so that the next check can start in the same run.
void refresh(ecs::World& world, ecs::Local<std::optional<Flight>> flight) {
  const auto* options_resource = world.get_resource<Options>();
  const auto* checker = world.get_resource<Checker>();
  if (!options_resource || !checker || !checker->backend) return;
  // Options and backend are copied, so they stay usable while store and the loop below change the
  // world.
  const Options options = *options_resource;
  const std::shared_ptr<tsr_proofreading::Backend> backend = checker->backend;
  const Instant now = stage::ZoomClock::now(world);

  // 1. A finished check.
  if (flight->has_value()) {
    // With no answer yet, the flight stays and blocks new checks. A closed channel means that the
    // sender went away without answering; dropping the flight lets the block be picked again.
    auto got = (*flight)->receiver.try_recv();
    if (got.state == ecs::RecvState::Closed) {
      flight->reset();
    } else if (got.state == ecs::RecvState::Value) {
      // Moved out and reset before storing, so the slot is free whether store keeps the result or
      // not.
      const Flight done = std::move(**flight);
      flight->reset();
      store(world, done, std::move(*got.value), options);
    }
  }

  // 2. Each view keeps its results current and may start the next check.
  std::vector<ecs::Entity> views;
  // The entities are gathered first because the loop takes mutable access to the world.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  const std::pair<bool, bool> switches{options.spelling, options.grammar};
  for (ecs::Entity v : views) {
    if (!world.has<ViewportOf>(v) || world.has<stage_text::Draft>(v)) continue;
    auto view_mut = world.get_mut<View>(v);
    if (!view_mut || view_mut->read().on_stage) continue;
    // This runs over the views again and again; marking them changed each time would make change
    // detection useless to others.
    View& view = view_mut->bypass_change_detection();
    State& state = view.proofreading;
    // Findings made under other switches are all dropped, and the new generation tells that they
    // are gone.
    if (state.checks != switches) {
      state.checks = switches;
      state.blocks.clear();
      ++state.generation;
    } else {
      // Keeps the map from growing with every block ever scrolled past.
      std::erase_if(state.blocks,
                    [&](const auto& entry) { return !view.rows.contains(entry.first); });
    }

    // Cleaning up above happens even while a check is out. A check started for one view also stops
    // the views after it in this loop.
    if (flight->has_value() || (!options.spelling && !options.grammar) || input_busy(world, v))
      continue;
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host || host->max_x - host->min_x <= 1) continue;
    const Shown shown = shown_by(world, v);
    if (!shown.editor) continue;
    const tsr_blocks::Editor& editor = *shown.editor;

    // Every edit pushes the next check a pause further.
    if (!state.pending || state.pending->first != editor.revision())
      state.pending = std::pair{editor.revision(), now + kTypingPause};

    const auto& blocks = editor.blocks();
    // The range is half-open, and the loop is also bounded by the block count in case the heights
    // cover more blocks than the document has.
    const auto [first, last] = view.heights.visible(view.scroll, view.viewport_height, 0);
    std::optional<std::size_t> picked;
    for (std::size_t i = first; i < last && i < blocks.size(); ++i) {
      const tsr_blocks::Block& block = blocks[i];
      // checked gives null both for a block never checked and for one edited since, so the first
      // visible block of either sort is taken.
      if (view.rows.contains(block.id) && checkable(block) && !state.checked(block)) {
        picked = i;
        break;
      }
    }
    if (!picked) continue;
    // The deadline asks for a frame when the pause ends; otherwise nothing here would bring
    // refresh back if the user simply stops typing.
    if (now < state.pending->second) {
      if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>())
        deadlines->request(state.pending->second);
      continue;
    }

    const tsr_blocks::Block& block = blocks[*picked];
    // The check may outlast the next edit, so it gets a copy of its own. The flight, the stored
    // result and the corrections share this one string.
    auto text = std::make_shared<const std::string>(block.text);
    auto [sender, receiver] = ecs::channel<std::vector<Diagnostic>>();
    std::optional<ecs::EventLoopProxy> proxy;
    if (const auto* p = world.get_resource<ecs::EventLoopProxy>(); p && *p) proxy = *p;
    flight->emplace(Flight{std::move(receiver), v, text, shown.studio->session().id, *picked,
                           block.id, options.spelling, options.grammar});
    // The callback may run on another thread, as load hands on waiting checks from the loader, or
    // within this very call. It therefore touches only its copies of the sender and the proxy,
    // never the world.
    backend->check(*text, options.checks(), [sender, proxy](std::vector<Diagnostic> found) mutable {
      (void)sender.try_send(std::move(found));
      // Wakes the event loop so that refresh gets to run and collect the result.
      if (proxy) (void)proxy->wake();
    });
  }
}

// Applies corrections one by one, testing each against the world as the previous one left it. One
// that no longer fits is dropped without a message.
void correct(ecs::World& world, ecs::Local<ecs::MessageCursor<Correction>> cursor) {
  std::vector<Correction> corrections;
  if (auto* q = world.messages<Correction>())
    cursor->read(*q, [&](const Correction& c) { corrections.push_back(c); });
  // The messages have been read by now, so corrections sent during a presentation are discarded,
  // not applied later.
  if (corrections.empty() || world.contains_resource<engine::Presenting>()) return;
  const auto* options = world.get_resource<Options>();
  for (const Correction& c : corrections) {
    if (!options || sheet_blocks_edits(world) || !options->includes(c.kind) || !c.text) continue;
    const auto* active = world.get_resource<host::ActiveEditor>();
    if (!active || active->view != c.viewport || !world.is_alive(c.viewport)) continue;
    if (input_busy(world, c.viewport)) continue;
    const auto* of = world.get<ViewDocument>(c.viewport);
    if (!of || !shown_by(world, c.viewport).editor) continue;
    const ecs::Entity document = of->document;
    // The Studio can be read without a test because shown_by found one on this document just
    // above.
    if (world.get<state::Studio>(document)->session().id != c.session) continue;
    tsr_blocks::Editor& editor = world.get_mut<doc::EditorDocument>(document)->get().editor;
    const auto& blocks = editor.blocks();
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const tsr_blocks::Block& b) { return b.id == c.block; });
    // The whole text must match, not just the flagged words. Two corrections for "teh teh" in one
    // run show why: after the first the text is "the teh", so the second is skipped, and byte
    // ranges made for the old text are never used on the new.
    if (at == blocks.end() || at->text != *c.text || !valid_range(*at, c.range)) continue;
    const auto index = static_cast<std::size_t>(at - blocks.begin());

    // A correction is an undo step of its own, never merged into typing.
    if (editor.undo_group_is_open()) editor.end_undo_group();
    editor.break_undo_run();
    editor.replace_range(tsr_blocks::Position{index, c.range.start},
                         tsr_blocks::Position{index, c.range.end}, c.replacement);
    // Broken again afterwards, so that typing which follows does not join the correction.
    editor.break_undo_run();
    auto& studio = world.get_mut<state::Studio>(document)->get();
    // The studio is brought in line with the edited blocks before the session is told of the edit.
    studio.rederive(editor);
    studio.session().text_edited();
    View& view = world.get_mut<View>(c.viewport)->get();
    // A Backspace after the correction must not undo an earlier input rule.
    view.input_rules.clear();
    view.vertical_goal.reset();
    view.reveal_pending = true;
    world.get_mut<state::Studio>(document)->get().follow_editor_selection();
  }
}

namespace {

// Reading the dictionary takes a tenth of a second or more, which the first
// frame would wait for: it loads on a thread of its own. Checks asked for
// meanwhile are handed on once it is there; suggestions and completions,
// which only a user asks for, wait for it. A dictionary that could not be
// built after all finds nothing, and a warning says why.
class LoadingSpellChecker final : public tsr_proofreading::Backend, public tsr_proofreading::CompletionBackend {
 public:
  // The thread starts in the body, when all members are initialised, since load uses them at once.
  LoadingSpellChecker() {
    try {
      loader_ = std::thread([this] { load(); });
    } catch (const std::system_error&) {
      load();  // without a thread to spare, the start waits for it
    }
  }
  // The loader works on this object, so it must end first. The wait includes the checks it hands
  // on after loading.
  ~LoadingSpellChecker() override {
    if (loader_.joinable()) loader_.join();
  }
  LoadingSpellChecker(const LoadingSpellChecker&) = delete;
  LoadingSpellChecker& operator=(const LoadingSpellChecker&) = delete;

  // A queued check copies the text, as the view need not outlive the call. Once loaded, the check
  // is forwarded after the lock is released, so neither the checker nor the callback runs under
  // the mutex.
  void check(std::string_view text, tsr_proofreading::Checks wanted, tsr_proofreading::CheckDone done) override {
    {
      std::lock_guard lock(mutex_);
      if (!loaded_) {
        waiting_.push_back(Job{std::string(text), wanted, std::move(done)});
        return;
      }
    }
    forward(text, wanted, std::move(done));
  }

  std::vector<std::string> suggestions(std::string_view text,
                                       const tsr_proofreading::Diagnostic& diagnostic) override {
    auto* spelling = wait();
    return spelling ? spelling->suggestions(text, diagnostic) : std::vector<std::string>{};
  }

  std::vector<std::string> complete_word(std::string_view text, tsr_proofreading::ByteRange range) override {
    auto* spelling = wait();
    return spelling ? spelling->complete_word(text, range) : std::vector<std::string>{};
  }

 private:
  struct Job {
    std::string text;
    tsr_proofreading::Checks wanted;
    tsr_proofreading::CheckDone done;
  };

  void load() {
    auto created = tsr_proofreading::hunspell::SpellChecker::create();
    if (!created) ecs::log::warn("tessarine: proofreading is off: " + created.error());
    std::vector<Job> waiting;
    {
      // The checker, the flag and the queue change under one lock. A check is thus either queued
      // before the swap and handed on below, or sees loaded_ and goes straight through; none is
      // left behind.
      std::lock_guard lock(mutex_);
      if (created) spelling_ = std::move(*created);
      loaded_ = true;
      waiting.swap(waiting_);
    }
    loaded_changed_.notify_all();
    // Runs after a failed load too: each job then gets an empty answer, and the flight waiting for
    // it can end.
    for (Job& job : waiting) forward(job.text, job.wanted, std::move(job.done));
  }

  // The condition is tested before sleeping, so a load that finished earlier is not missed. Gives
  // null when the dictionary could not be built; otherwise the pointer holds as long as this
  // object.
  tsr_proofreading::hunspell::SpellChecker* wait() {
    std::unique_lock lock(mutex_);
    loaded_changed_.wait(lock, [&] { return loaded_; });
    return spelling_.get();
  }

  // Only called once loaded, when `spelling_` no longer changes.
  void forward(std::string_view text, tsr_proofreading::Checks wanted, tsr_proofreading::CheckDone done) {
    if (spelling_) {
      spelling_->check(text, wanted, std::move(done));
    } else if (done) {
      done({});
    }
  }

  // Guards loaded_, waiting_ and the one assignment of spelling_.
  std::mutex mutex_;
  std::condition_variable loaded_changed_;
  bool loaded_ = false;
  std::unique_ptr<tsr_proofreading::hunspell::SpellChecker> spelling_;
  std::vector<Job> waiting_;
  std::thread loader_;
};

}  // namespace

// A Checker placed in the world beforehand takes precedence over the dictionary. It is copied,
// because the other overload inserts the resource again.
void plugin(ecs::App& app) {
  if (const auto* given = app.world().get_resource<Checker>()) {
    plugin(app, Checker(*given));
    return;
  }
  // Without a usable dictionary nothing is registered, as the menus show.
  if (auto usable = tsr_proofreading::hunspell::SpellChecker::available(); !usable) {
    plugin(app, std::unexpected(usable.error()));
    return;
  }
  plugin(app, Checker::of(std::make_shared<LoadingSpellChecker>()));
}

// After an error neither resources nor systems are added, so the rest of the program can tell from
// the absent Checker that proofreading is off.
void plugin(ecs::App& app, std::expected<Checker, std::string> checker) {
  if (!checker) {
    ecs::log::warn("tessarine: proofreading is off: " + checker.error());
    return;
  }
  app.world().insert_resource(std::move(*checker));
  app.world().insert_resource(Options{});
  app.add_message<Correction>();
  tsr_design::wake::wake_on<Correction>(app);
  using tsr_ui_schedule::UiPhase;
  // Placed after the reset of replaced documents, so a correction is tested against the document
  // that is there now, and before IME input can change the text.
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::proofreading::correct", &correct)
                                   .in_set(tsr_ui_schedule::set(UiPhase::EditorInput))
                                   .after("tessarine::editor::host::reset_replaced_documents")
                                   .before("tessarine::editor::input::ime"));
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::proofreading::toggle", &toggle)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // Needs the rows of this frame: refresh erases results and picks blocks by view.rows.
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::proofreading::refresh", &refresh)
                                   .in_set(tsr_ui_schedule::set(UiPhase::EditorRender))
                                   .after("tessarine::editor::render::sync_rows"));
}

}  // namespace tessarine::editor::proofreading
