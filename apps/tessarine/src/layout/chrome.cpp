/*
 * Derives what the window's bars show from the front document, the editor view, the stage and
 * playback, and writes it to the entities that display it. update_chrome gathers those sources
 * into a Ctx, calls prepare for the values derived from them, then asks text, visible and button
 * about the tagged entities. Writes are mostly guarded by a comparison, so a run in which nothing
 * changed leaves most components alone. The memory passed to each system carries what must last
 * between runs, such as when a status was first seen. update_context_icon works separately and
 * rebuilds the selection's icon when its name changes.
 */
#include "tessarine/layout/chrome.hpp"

#include "tessarine/code_strip.hpp"
#include "tessarine/media_editor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/slide_memo.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/sync.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/titlecase.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::layout::chrome {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using Kind = Command::Kind;

namespace {

// How long a plain status stays.
constexpr std::chrono::seconds kStatusLife{4};

std::string num(std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so the buffer cannot run out and the error code can be
  // ignored.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  return std::string(buf, end);
}

// Byte offsets where each Unicode scalar value starts.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character. "aéb" takes four bytes and gives the starts
    // 0, 1 and 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string element_label(const tsr_model::deck::Element& e) {
  using Tag = tsr_model::deck::ElementKind::Tag;
  if (e.kind.tag == Tag::Headline) return "Heading " + num(e.kind.level);
  if (e.kind.tag == Tag::List) return "Bulleted list";
  return e.kind.title();
}

std::size_t slide_count(const state::Studio& studio) { return studio->deck.slides.size(); }

std::optional<std::size_t> current_index(const state::Studio& studio) {
  // The stored index is used only when it leads to a slide, so callers need not check its range.
  if (!studio->current_slide()) return std::nullopt;
  return studio->current;
}

}  // namespace

// The limit n counts characters and includes the ellipsis. "abcdefg" at 5 becomes "abcd…", and "ab
// cdef" at 4 becomes "ab…" because the space before the ellipsis is trimmed. Text that fits is
// returned unchanged, trailing spaces included.
std::string truncate(std::string_view text, std::size_t n) {
  const auto starts = char_starts(text);
  if (starts.size() <= n) return std::string(text);
  // There are more than n starts here, so starts[n - 1] exists for n above zero. With n at zero
  // only the ellipsis is left.
  std::string head(text.substr(0, n == 0 ? 0 : starts[n - 1]));
  while (!head.empty() && is_space(head.back())) head.pop_back();
  return head + "\xE2\x80\xA6";
}

// Adds up the elements of each step, not the steps: two steps with one and three elements count as
// 4.
std::size_t build_count(const state::Studio& studio, const tsr_model::deck::Slide& slide) {
  // Counting reads the slide's animations from the store, and callers ask
  // for every slide whenever the document moves.
  static SlideMemo<std::size_t> counts;
  return counts.get(studio, slide, [&] {
    std::size_t total = 0;
    for (const auto& step : tsr_deck::steps(studio->props, slide))
      total += tsr_model::anim::Step::elements(step).size();
    return total;
  });
}

bool status_expired(std::chrono::steady_clock::time_point set_at,
                    std::chrono::steady_clock::time_point now) {
  // The comparison is strict, so a status exactly four seconds old still stays.
  return now - set_at > kStatusLife;
}

// Must run after the source fields are set and before text, visible or button, which read these
// results. Clearing first means a missing studio leaves no values from an earlier document.
void Ctx::prepare() {
  has_steps = false;
  spatial = false;
  view_3d = false;
  dirty = false;
  if (!studio) return;
  const auto* slide = (*studio)->current_slide();
  has_steps = slide && !tsr_deck::steps((*studio)->props, *slide).empty();
  spatial = tsr_deck::spatial::arrangement((*studio)->props).is_spatial();
  // The playback's 3D switch counts only while the deck's arrangement is spatial.
  view_3d = spatial && spatial_view;
  dirty = studio->dirty(editor ? editor->revision() : 0);
}

// For Crumb and Context the flag picks the slide as the subject; otherwise it is the selection.
// Without a studio every label is empty.
std::string Ctx::text(LblKind kind, bool flag) const {
  if (!studio) return {};
  const auto& session = **studio;
  const std::size_t count = slide_count(*studio);
  const auto index = current_index(*studio);
  const auto* slide = session.current_slide();
  const auto grouped = session.active_group();
  const auto* element = session.current_element();
  switch (kind) {
    case LblKind::Title:
      return truncate(session.title(), 40);
    case LblKind::BlockKind: {
      const std::size_t block = editor ? editor->cursor().block : 0;
      // The cursor can lie past the last block, for example when there are no blocks, so the index
      // is checked before use.
      if (!editor || block >= editor->blocks().size()) return "Paragraph";
      return toolbar::kind_name(editor->blocks()[block].kind);
    }
    case LblKind::SlideCount:
      return num(count);
    case LblKind::SlideNumber:
      return index ? num(*index + 1) : std::string();
    case LblKind::SlideOf:
      // A deck with slides but no current one reads "Slide 1".
      return count == 0 ? "No slides" : "Slide " + num(index.value_or(0) + 1);
    case LblKind::OfCount:
      return " of " + num(count);
    case LblKind::Zoom:
      // The floor at zero matters because a negative number would wrap to a huge one in the
      // unsigned cast. A zoom of 0.756 reads "76 %".
      return num(static_cast<std::uint64_t>(std::lround(std::max(zoom, 0.0f) * 100))) + " %";
    case LblKind::Crumb: {
      if (flag) return index ? "Slide " + num(*index + 1) : std::string("Slide");
      // The more specific case is tried first: an active group, then several selected elements,
      // then a single one. Context below follows the same order, so both labels describe the same
      // subject.
      if (grouped) return tsr_model::groups::label(session.props, *grouped).value_or("Group");
      if (const auto selected = session.selected(); selected.size() > 1)
        return num(selected.size()) + " Elements";
      return element ? element_label(*element) : std::string("Element");
    }
    case LblKind::Context: {
      if (flag) return slide ? truncate(slide->title(), 80) : std::string();
      if (grouped && slide) {
        const auto ids = session.slide_elements();
        std::size_t members = 0;
        for (std::uint64_t id : tsr_model::groups::members(ids, session.props, *grouped)) {
          (void)id;
          ++members;
        }
        const auto layout = tsr_model::groups::layout_of(session.props, *grouped);
        const std::string n = num(members) + " elements";
        return layout ? tsr_model::titlecase(tsr_model::groups::id(*layout)) + " \xC2\xB7 " + n : n;
      }
      if (const auto selected = session.selected(); selected.size() > 1) {
        std::string names;
        for (std::uint64_t id : selected) {
          // Selected ids that the slide does not have are left out of the list.
          if (const auto* e = session.slide_element(id)) {
            if (!names.empty()) names += ", ";
            names += e->name(session.props);
          }
        }
        return truncate(names, 80);
      }
      return element ? truncate(element->name(session.props), 80) : std::string();
    }
    case LblKind::GroupCrumb: {
      const auto group = session.current_group();
      return group ? tsr_model::groups::label(session.props, *group).value_or("Group")
                   : std::string("Group");
    }
    case LblKind::ElementCrumb:
      return element ? element_label(*element) : std::string("Element");
    case LblKind::Summary: {
      // The totals walk every slide, and the label is asked for every frame:
      // they are kept while the document's deck and store stand still.
      struct Totals {
        // Session id, derived revision, store revision and slide count together stand for the
        // document's state. A change that moves none of them would leave the old totals on show.
        std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::size_t> key;
        std::size_t elements = 0, builds = 0;
      };
      // Holds one document's totals at a time, so switching documents recounts them.
      static std::optional<Totals> kept;
      const auto key = std::tuple{session.id.value, session.derived_revision, session.props.revision(),
                                  session.deck.slides.size()};
      if (!kept || kept->key != key) {
        Totals totals{key};
        for (const auto& s : session.deck.slides) {
          totals.elements += s.elements.size();
          totals.builds += build_count(*studio, s);
        }
        kept = totals;
      }
      return truncate(session.title(), 40) + " \xC2\xB7 " + num(count) + " slides \xC2\xB7 " +
             num(kept->elements) + " elements \xC2\xB7 " + num(kept->builds) + " builds";
    }
    case LblKind::VimMode:  // the vim engine names its modes in capitals
      return vim_mode;
    case LblKind::Cursor: {
      if (!editor) return "Ln 1, Col 1";
      const auto caret = editor->cursor();
      const auto& blocks = editor->blocks();
      std::size_t column = 1;
      if (caret.block < blocks.size()) {
        const std::string_view text = blocks[caret.block].text;
        // An offset past the text or inside a character cannot be counted in characters, so the
        // byte offset is used. In "éa", offset 3 gives column 3, while offset 1 falls inside the é
        // and gives column 2 by bytes.
        if (caret.offset > text.size() ||
            (caret.offset < text.size() &&
             (static_cast<unsigned char>(text[caret.offset]) & 0xC0) == 0x80)) {
          column = caret.offset + 1;
        } else {
          column = char_starts(text.substr(0, caret.offset)).size() + 1;
        }
      }
      return "Ln " + num(caret.block + 1) + ", Col " + num(column);
    }
    case LblKind::Position:
      return count == 0 ? "No slides" : "Slide " + num(index.value_or(0) + 1) + " of " + num(count);
    case LblKind::Status:
      return std::string(status);
    case LblKind::Issues:
      return issues == 1 ? std::string("1 issue") : num(issues) + " issues";
    case LblKind::Builds: {
      // No current slide reads as "0 builds".
      const std::size_t n = slide ? build_count(*studio, *slide) : 0;
      return n == 1 ? std::string("1 build") : num(n) + " builds";
    }
    case LblKind::SaveState:
      return dirty ? "Edited" : "Saved";
  }
  return {};
}

bool Ctx::visible(VisKind kind, bool flag) const {
  // Without a document only the unconditional parts show; even the vim and issue parts hide.
  if (!studio) return kind == VisKind::Always;
  const auto& session = **studio;
  const auto* slide = session.current_slide();
  switch (kind) {
    case VisKind::Dirty:
    case VisKind::Unsaved:
      return dirty;
    case VisKind::Saved:
      return !dirty;
    case VisKind::BuildControls:
      return build_controls;
    // With the code animations sheet open the strip is the code step strip.
    case VisKind::StageStrip:
      return chrome && chrome->code_animations ? code_strip::shown(session) : build_controls;
    // A code element stops counting once a group has been entered.
    case VisKind::CodeElement: {
      const auto* e = session.current_element();
      return !session.entered_group && e && e->kind.tag == tsr_model::deck::ElementKind::Code;
    }
    case VisKind::HasBuilds:
      return has_steps;
    case VisKind::Skipped:
      return slide && navigator::filter::is_skipped(session, session.current);
    case VisKind::VideoMedia:
    case VisKind::ImageMedia: {
      // The media editor's own rule decides which element its controls edit.
      const auto id = media_editor::selected(*studio, cropping);
      const auto* e = id ? session.slide_element(*id) : nullptr;
      if (e == nullptr) return false;
      return kind == VisKind::VideoMedia ? e->kind.tag == tsr_model::deck::ElementKind::Media
                                         : e->kind.tag == tsr_model::deck::ElementKind::Image;
    }
    case VisKind::Subject:
    case VisKind::SubjectBody:
      // The flag again chooses between the slide and the current element.
      return flag ? slide != nullptr : session.current_element() != nullptr;
    case VisKind::Vim:
      return vim;
    case VisKind::Always:
      return true;
    case VisKind::StatusError:
      return session.status_error && !session.status.empty();
    case VisKind::InGroup:
      return session.current_group().has_value();
    case VisKind::NoGroup:
      return !session.current_group().has_value();
    case VisKind::HasIssues:
      return issues != 0;
  }
  return false;
}

// Returns selected first and disabled second, the order update_chrome unpacks. It dereferences
// chrome without a check, so that pointer must be set; the studio and the editor may be null.
std::pair<bool, bool> Ctx::button(const Btn& btn) const {
  const Chrome& c = *chrome;
  const std::size_t count = studio ? slide_count(*studio) : 0;
  const std::size_t index = studio ? (*studio)->current : 0;
  // With no slides this is 0 + 1 >= 0, so the buttons that need a following slide are disabled
  // there too.
  const bool last = index + 1 >= count;
  switch (btn.kind) {
    case BtnKind::Navigator:
      return {c.navigator, false};
    case BtnKind::Inspector:
      return {c.inspector, false};
    case BtnKind::Preview:
      return {c.preview, false};
    case BtnKind::ProjectSettings:
      return {c.project_settings, false};
    case BtnKind::LightTable:
      return {c.light_table, false};
    case BtnKind::Keyframes:
      return {keyframes, false};
    case BtnKind::Undo:
    case BtnKind::Redo: {
      if (!studio) return {false, true};
      const auto& props = (*studio)->props;
      const bool undo = btn.kind == BtnKind::Undo;
      // While the project settings are open their own history decides, ahead of the document's.
      if (c.project_settings) {
        const auto [can_undo, can_redo] = c.project_history_state(*studio);
        return {false, !(undo ? can_undo : can_redo)};
      }
      // When sync reports a history, its answer replaces the local one entirely. Otherwise either
      // the editor or the property store having something to undo is enough.
      if (const auto shared = sync::history_available(*studio)) return {false, !(undo ? shared->undo : shared->redo)};
      const bool can = undo ? (editor && editor->can_undo()) || props.can_undo()
                            : (editor && editor->can_redo()) || props.can_redo();
      return {false, !can};
    }
    case BtnKind::Command: {
      // A covered command is disabled before its own state is looked at.
      if (c.covers(btn.command)) return {false, true};
      if (btn.command.kind() == Kind::InlineLink) {
        const auto link = editor ? tessarine::editor::link::target(*editor) : std::nullopt;
        // Any link target enables the button, but it lights up only when the target already has a
        // url.
        return {link && link->url, !link};
      }
      if (const auto style = btn.command.inline_style())
        return {editor && tessarine::editor::inline_format::caret_styled(*editor, *style), false};
      return {false, false};
    }
    case BtnKind::InsertMenu:
      return {false, c.covers(Command(Kind::InsertMenu))};
    case BtnKind::Cables:
      return {c.editor_cables && c.preview, !c.preview};
    case BtnKind::TransitionPreview:
      return {false, last};
    case BtnKind::BuildsPanel:
      return {false, !has_steps};
    case BtnKind::PlayBuilds:
      return {false, !has_steps};
    case BtnKind::PrevSlide:
      return {false, index == 0};
    case BtnKind::NextSlide:
      return {false, last};
    case BtnKind::ZoomIn:
      // At these limits the zoom label already reads "400 %" and "10 %", since 399.9 and 10.1
      // round to those numbers.
      return {false, zoom >= 3.999f};
    case BtnKind::ZoomOut:
      return {false, zoom <= 0.101f};
    case BtnKind::Fit:
      return {fit, false};
    // A background moves in the 3D view or when the slide has a
    // procedural one.
    case BtnKind::AnimatedBackground: {
      const bool available = view_3d || procedural;
      // A background that is switched on but cannot move shows as disabled and not as selected.
      return {animate_background && available, !available};
    }
    case BtnKind::View3d:
      return {view_3d, !spatial};
    case BtnKind::ProjectScene:
      return {c.project_3d && spatial, !spatial};
    case BtnKind::ProjectBackground: {
      const bool available = (c.project_scene() && spatial) || procedural;
      return {c.project_animate_background && available, !available};
    }
  }
  return {false, false};
}

namespace {

template <class C>
void write_if(ecs::World& world, ecs::Entity e, C value) {
  // Comparing first keeps an unchanged component from being marked as changed on every run.
  const C* have = world.get<C>(e);
  if (!have || !(*have == value)) world.insert(e, std::move(value));
}

void set_text(ecs::World& world, ecs::Entity e, std::string text) {
  // An eliding label is compared by its full text, because what it displays may be a shortened
  // form. The change goes through its set method, and Text is left alone.
  if (auto elide = world.get_mut<tsr_design::elide::Elide>(e)) {
    if (elide->read().full() != text) (*elide)->set(std::move(text));
    return;
  }
  if (auto t = world.get_mut<ui::Text>(e)) {
    if (t->read().text != text) (*t)->text = std::move(text);
  } else {
    world.insert(e, ui::Text{std::move(text)});
  }
}

void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  auto node = world.get_mut<ui::Node>(e);
  if (!node) return;
  const ui::Display want = shown ? ui::Display::Flex : ui::Display::None;
  // read() is used for the comparison, so the node is opened for writing only when the display
  // really differs.
  if (node->read().display != want) (*node)->display = want;
}

// Returns the background first and the text colour second. Input is checked first, so a view that
// takes no keys stays neutral in every mode. Matching by prefix lets a longer name such as "VISUAL
// LINE" count as VISUAL.
std::pair<Tok, Tok> vim_colours(bool takes_input, std::string_view mode) {
  if (!takes_input) return {Tok(5), Tok(16)};
  if (mode.starts_with("INSERT")) return {Tok(43), Tok(42)};
  if (mode.starts_with("VISUAL")) return {Tok(45), Tok(44)};
  if (mode.starts_with("REPLACE")) return {Tok(38), Tok(34)};
  return {Tok(5), Tok(14)};
}

void set_tok(ecs::World& world, ecs::Entity e, Tok tok, bool background) {
  if (background) {
    write_if(world, e, tokens::Bg{tok});
  } else {
    write_if(world, e, tokens::Fg{tok});
  }
}

}  // namespace

// Sources are read first and written out afterwards, since every later step depends on the
// finished Ctx. Most missing resources merely leave their fields at the defaults, but without a
// Chrome nothing is updated.
void update_chrome(ecs::World& world, ecs::Local<ChromeMemory> memory) {
  namespace doc = tsr_document_session::document;
  const auto* chrome = world.get_resource<Chrome>();
  if (!chrome) return;
  const auto entity = doc::active_document_entity(world);
  const doc::EditorDocument* document = entity ? world.get<doc::EditorDocument>(*entity) : nullptr;

  // 1. The active editor view: vim off, no input and no hint without one.
  Ctx ctx;
  std::string hint;
  if (const auto* active = world.get_resource<editor::host::ActiveEditor>();
      active && active->view && world.is_alive(*active->view)) {
    if (const auto* vim = world.get<tsr_editor_ui::EditorVim>(*active->view)) {
      ctx.vim = vim->adapter.enabled();
      ctx.vim_mode = vim->adapter.mode();
    }
    if (const auto* host = world.get<tsr_editor_ui::EditorHost>(*active->view)) ctx.takes_input = host->accepts_input;
    if (const auto* status = world.get<tsr_editor_ui::EditorStatus>(*active->view)) hint = status->text;
  }

  // 2. A plain status expires 4 s after it was set, counted in app time
  // from the first frame that has it.
  if (entity) {
    if (auto studio = world.get_mut<state::Studio>(*entity)) {
      const auto& s = studio->read().session();
      if (!s.status.empty() && !s.status_error && s.status_at) {
        const auto* time = world.get_resource<ecs::Time>();
        bool expired = false;
        if (time) {
          const double now = time->elapsed_secs();
          // A different set time means a new status, so its clock starts now; the same one keeps
          // its first sighting. First seen at 10.0 s, a status is cleared once the time passes
          // 14.0 s.
          if (memory->status_set_at != s.status_at) {
            memory->status_set_at = s.status_at;
            memory->status_seen_at = now;
          }
          expired = std::chrono::duration<double>(now - memory->status_seen_at) > kStatusLife;
        } else {
          // Without app time the age is taken from the steady clock and the moment the status was
          // set.
          expired = status_expired(*s.status_at, std::chrono::steady_clock::now());
        }
        if (expired) {
          (*studio)->session().status.clear();
          (*studio)->session().status_at.reset();
          memory->status_set_at.reset();
        }
      }
    }
  }
  // Fetched after the expiry step, so the status label already sees a cleared status in this run.
  const state::Studio* studio = entity ? world.get<state::Studio>(*entity) : nullptr;

  ctx.studio = studio;
  ctx.editor = document ? &document->editor : nullptr;
  ctx.chrome = chrome;
  // 3. The session's status, else the editor view's hint.
  ctx.status = studio && !(*studio)->status.empty() ? std::string_view((*studio)->status) : std::string_view(hint);
  if (const auto* stage = world.get_resource<stage::Stage>()) {
    ctx.zoom = stage->scale;
    ctx.fit = !stage->zoomed();
    ctx.cropping = stage->crop.has_value();
  }
  if (const auto* playback = world.get_resource<preview::Playback>()) {
    ctx.build_controls = playback->has_build_controls();
    ctx.spatial_view = playback->spatial_view;
    ctx.animate_background = playback->animate_background;
  }
  // 4. The issues of the current slide and the deck.
  if (const auto* engine = world.get_resource<engine::Engine>()) {
    const auto* slide = studio ? (*studio)->current_slide() : nullptr;
    ctx.issues = engine->issue_count(slide ? std::optional(slide->key) : std::nullopt);
    ctx.procedural = engine->has_animated_background();
  }
  if (const auto* view = world.get_resource<keyframes::KeyframeView>()) ctx.keyframes = view->open;
  ctx.prepare();
  // Compared before the memory is overwritten, because the label loop needs to know whether the
  // count moved since the last run.
  const bool issues_changed = memory->issues != ctx.issues;
  memory->issues = ctx.issues;

  // 5. Labels.
  std::vector<std::pair<ecs::Entity, Lbl>> labels;
  // Entities are copied out before any write, as set_text may insert a component and so alter what
  // the query is walking over. The later steps collect first for the same reason.
  for (const auto& [e, l] : world.query<ecs::Entity, const Lbl>()) labels.emplace_back(e, l);
  for (const auto& [e, l] : labels) {
    // The issues label is skipped while the count stands still, unless its Text was added since
    // the last run: a new label still needs its first value.
    if (l.kind == LblKind::Issues && !issues_changed) {
      const auto* ticks = world.component_ticks<ui::Text>(e);
      if (ticks && ticks->added <= world.last_change_tick()) continue;
    }
    set_text(world, e, ctx.text(l.kind, l.flag));
  }
  // 6. Context tooltips.
  std::vector<std::pair<ecs::Entity, bool>> tips;
  for (const auto& [e, t] : world.query<ecs::Entity, const CtxTip>()) tips.emplace_back(e, t.flag);
  for (const auto& [e, flag] : tips) {
    const std::string text = ctx.text(LblKind::Context, flag);
    const auto* have = world.get<tsr_design::tooltip::Tooltip>(e);
    if (!have || have->label != text) world.insert(e, tsr_design::tooltip::Tooltip::new_(text));
  }
  // 7. Crumb selection.
  const bool grouped = studio && (*studio)->active_group().has_value();
  for (const auto& [e, l] : labels) {
    // Labels that are also buttons get their Selected from the button step below; writing it here
    // too would make the two steps overwrite each other.
    if (world.has<Btn>(e)) continue;
    if (l.kind == LblKind::GroupCrumb) write_if(world, e, tokens::Selected{grouped});
    if (l.kind == LblKind::ElementCrumb) write_if(world, e, tokens::Selected{!grouped});
  }
  // 8. Vim colours by mode, neutral while the view takes no keys.
  const auto [pill, label] = vim_colours(ctx.takes_input, ctx.vim_mode);
  std::vector<ecs::Entity> pills;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<VimPill>>()) pills.push_back(e);
  for (ecs::Entity e : pills) set_tok(world, e, pill, true);
  const bool error = studio && (*studio)->status_error && !(*studio)->status.empty();
  for (const auto& [e, l] : labels) {
    // Labels with a background of their own keep their text colour.
    if (world.has<tokens::Bg>(e)) continue;
    if (l.kind == LblKind::VimMode) set_tok(world, e, label, false);
    if (l.kind == LblKind::Status) set_tok(world, e, error ? Tok(34) : Tok(15), false);
  }
  // 9. Visibility.
  std::vector<std::pair<ecs::Entity, Vis>> shown;
  for (const auto& [e, v] : world.query<ecs::Entity, const Vis>()) shown.emplace_back(e, v);
  for (const auto& [e, v] : shown) {
    // These columns are left out even when they carry a Vis, so their display is not decided here.
    if (world.has<NavColumn>(e) || world.has<InspectorDock>(e) || world.has<EditorColumn>(e) ||
        world.has<StageColumn>(e)) {
      continue;
    }
    set_display(world, e, ctx.visible(v.kind, v.flag));
  }
  // 10, 11. Button states, then the glyphs inside them.
  std::vector<std::pair<ecs::Entity, Btn>> buttons;
  // An entity with GlyphOf is coloured as part of its button, so it does not count as a button
  // itself.
  for (const auto& [e, b] : world.query<ecs::Entity, const Btn, ecs::Without<GlyphOf>>())
    buttons.emplace_back(e, b);
  std::vector<std::pair<ecs::Entity, bool>> selected;
  for (const auto& [e, b] : buttons) {
    const auto [on, off] = ctx.button(b);
    write_if(world, e, tokens::Selected{on});
    write_if(world, e, tokens::Disabled{off});
    selected.emplace_back(e, on);
  }
  std::vector<std::pair<ecs::Entity, ecs::Entity>> glyphs;
  for (const auto& [e, g] :
       world.query<ecs::Entity, const GlyphOf, ecs::Without<Lbl>, ecs::Without<tokens::Bg>>()) {
    glyphs.emplace_back(e, g.button);
  }
  for (const auto& [e, button] : glyphs) {
    const auto it = std::find_if(selected.begin(), selected.end(),
                                 [&](const auto& s) { return s.first == button; });
    // A glyph takes the highlight from its button's state computed just above. One whose button is
    // not in the list gets the plain colour.
    set_tok(world, e, it != selected.end() && it->second ? Tok(23) : Tok(15), false);
  }
}

void update_context_icon(ecs::World& world, ecs::Local<IconMemory> memory) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  const state::Studio* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  // The name that stays when there is no document or nothing is selected. An active group takes
  // precedence over the current element.
  std::string icon = "cursor";
  if (studio && (*studio)->active_group()) {
    icon = "layers";
  } else if (const auto* e = studio ? (*studio)->current_element() : nullptr) {
    using Tag = tsr_model::deck::ElementKind::Tag;
    switch (e->kind.tag) {
      case Tag::Headline:
        icon = "heading";
        break;
      case Tag::Paragraph:
        icon = "text";
        break;
      case Tag::List:
        icon = "list";
        break;
      case Tag::Quote:
        icon = "quote";
        break;
      case Tag::Code:
        icon = "code";
        break;
      case Tag::Image:
        icon = "image";
        break;
      case Tag::Table:
        icon = "table";
        break;
      case Tag::Media:
        icon = "play";
        break;
      case Tag::Shape:
        icon = "shape";
        break;
      case Tag::Chart:
        icon = "chart";
        break;
    }
  }
  std::vector<ecs::Entity> holders;
  for (const auto& [e, holder] : world.query<ecs::Entity, ecs::Ref<ContextIcon>>()) {
    // A holder added after the last icon change has no icon yet, so it is filled even though the
    // name is the same.
    if (memory->icon != icon || holder.is_added()) holders.push_back(e);
  }
  for (ecs::Entity e : holders) {
    // The children are copied first because despawning them changes the list being walked.
    const std::vector<ecs::Entity> old(world.children(e).begin(), world.children(e).end());
    for (ecs::Entity c : old) world.despawn(c);
    // The old icon is already gone here, so a name without a known icon leaves the holder empty.
    if (const auto i = tsr_design::icons::Icon::from_name(icon))
      tsr_design::icons::spawn_icon(world, e, *i, Tok(15), 16);
  }
  // Stored after the loop, since each holder is compared with the previous name.
  memory->icon = icon;
}

}  // namespace tessarine::layout::chrome
