/*
 * Builds menu entries from a `MenuState` and decides which of them are enabled. `MenuState::item`
 * joins a title and a command with its shortcut and the result of `available`; the builder
 * functions then narrow that with `when`, mark it with `check` and nest it in submenus. `MenuBar`
 * flattens the finished tree to look items up by path or to list their shortcuts. The builders
 * return fresh vectors, so a change of state shows only once they run again.
 */
#include <algorithm>
#include <cctype>

#include "tessarine/layout.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/menu.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::menu {

namespace cmd = tsr_app_commands::command;
namespace payloads = tsr_app_commands::payloads;
using Kind = Command::Kind;
using IK = cmd::InsertKind;
using CC = tsr_app_commands::walkthrough::CodeCommand;

// Can only narrow: an item that `available` turned off stays off whatever the condition, and
// chained calls must all hold. It works on an rvalue and moves it on, so it can follow `item`
// directly.
Item Item::when(bool condition) && {
  enabled = enabled && condition;
  return std::move(*this);
}
Item Item::check(bool flag) && {
  checked = flag;
  return std::move(*this);
}

// A submenu is stored as a vector holding one `Menu`, which lets `Entry` contain the type that
// itself contains entries.
Entry Entry::submenu(Menu menu) { return Entry{std::vector<Menu>{std::move(menu)}}; }
// Gives null for the other kinds of entry and for an empty vector. The pointer refers into this
// entry, so it must not outlive or survive a change to it.
const Menu* Entry::menu() const {
  const auto* m = std::get_if<std::vector<Menu>>(&v);
  return m && !m->empty() ? &m->front() : nullptr;
}
bool operator==(const Entry& a, const Entry& b) { return a.v == b.v; }

Flavor current_flavor() { return Flavor::InWindow; }

std::string WindowItem::label() const { return mark ? title + " \u2014 " + *mark : title; }

// The checks run from the most restrictive state down, and the first that applies decides. With no
// document window or while presenting, only the listed commands pass; later checks are never
// reached. Otherwise a command is allowed unless something below refuses it.
bool MenuState::available(const Command& c) const {
  const Kind k = c.kind();
  if (no_document_window) {
    switch (k) {
      case Kind::Load:
      case Kind::BrowseDocuments:
      case Kind::ImportMarkdown:
      case Kind::OpenShared:
      case Kind::OpenOfflineCopy:
      case Kind::RefreshShared:
      case Kind::ClearRecents:
      case Kind::NewDocument:
      case Kind::Quit:
      case Kind::UserGuide:
      case Kind::Settings:
        return true;
      // The index must still name an entry: with 3 recents, 2 is accepted and 3 is refused. A
      // command without an index payload is refused too.
      case Kind::OpenRecent: {
        const auto* index = c.get<cmd::payload::Index>();
        return index && index->index < recents.size();
      }
      case Kind::CloseFocusedWindow:
        return other_window_focused;
      default:
        return false;
    }
  }
  if (presenting) {
    switch (k) {
      case Kind::Quit:
      case Kind::CloseFocusedWindow:
      case Kind::ToggleFullScreen:
      case Kind::SetAppearance:
      case Kind::PlayCurrent:
      case Kind::SetPresentationFramerate:
        return true;
      default:
        return false;
    }
  }
  // Passing the welcome check isn't final; the command still goes through the checks below.
  if (welcome && !layout::Chrome::welcome_allows(c)) return false;
  if (k == Kind::OpenRecent) {
    const auto* index = c.get<cmd::payload::Index>();
    return index && index->index < recents.size();
  }
  // Content edits are off while project settings or the export sheet is open. In the light table
  // only those that arrange slides remain. Commands that don't edit content skip this block.
  if (c.edits_content()) {
    if (project_settings || export_sheet) return false;
    if (light_table) return c.arranges_slides();
  }
  return true;
}

// The shortcut and the enabled flag are worked out from `command` before it is moved into the
// item, so the move has to stay last.
Item MenuState::item(std::string title, Command command) const {
  Item i;
  i.title = std::move(title);
  i.shortcut = actions::shortcuts::shortcut_of(command, is_mac);
  i.enabled = available(command);
  i.command = std::move(command);
  return i;
}

std::string label_of(const std::optional<Shortcut>& shortcut, bool is_mac) {
  return shortcut ? shortcut->label(is_mac) : std::string();
}

namespace {

// Walks depth first in menu order, copying each item under its full path: with prefix "Arrange",
// an item "Left" in the submenu "Align" is listed as "Arrange > Align > Left". Entries that are
// neither items nor submenus are skipped.
void walk_items(const Menu& menu, const std::string& prefix,
                std::vector<std::pair<std::string, Item>>& out) {
  for (const Entry& e : menu.entries) {
    if (const Item* i = e.item()) {
      out.emplace_back(prefix + " > " + i->title, *i);
    } else if (const Menu* m = e.menu()) {
      walk_items(*m, prefix + " > " + m->title, out);
    }
  }
}

// Here the path names only the enclosing menus, with the item title kept separately, unlike
// `walk_items`. Items without a shortcut leave no label.
void walk_labels(const Menu& menu, const std::string& path, bool is_mac,
                 std::vector<ShortcutLabel>& out) {
  for (const Entry& e : menu.entries) {
    if (const Item* i = e.item()) {
      if (i->shortcut) out.push_back({path, i->title, i->shortcut->label(is_mac)});
    } else if (const Menu* m = e.menu()) {
      // Standard items carry no `Item` and so no shortcut to ask for. Their labels are written out
      // below, and only on a Mac.
      walk_labels(*m, path + " \u203A " + m->title, is_mac, out);
    } else if (const auto* s = std::get_if<StandardItem>(&e.v); s && is_mac) {
      if (*s == StandardItem::Hide) out.push_back({path, "Hide Tessarine", "\u2318H"});
      if (*s == StandardItem::HideOthers) out.push_back({path, "Hide Others", "\u2325\u2318H"});
      if (*s == StandardItem::Minimize) out.push_back({path, "Minimize", "\u2318M"});
    }
  }
}

// One path piece as compared: trimmed, trailing "…" then "..." dropped,
// lowercased.
std::string piece(std::string_view p) {
  while (!p.empty() && std::isspace(static_cast<unsigned char>(p.front()))) p.remove_prefix(1);
  while (!p.empty() && std::isspace(static_cast<unsigned char>(p.back()))) p.remove_suffix(1);
  // The character takes three bytes in UTF-8, so its whole size is removed at once. "Add Effect…"
  // and "add effect" both end up as "add effect".
  constexpr std::string_view ellipsis = "\u2026";
  while (p.ends_with(ellipsis)) p.remove_suffix(ellipsis.size());
  while (p.ends_with("...")) p.remove_suffix(3);
  std::string out(p);
  // Works byte by byte. The cast to unsigned char is required, because `tolower` has undefined
  // behaviour for negative values, which bytes of non-ASCII text can be.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Spacing around ">" doesn't matter: "Arrange>Align" and "Arrange > Align" both give {"arrange",
// "align"}. The result has at least one piece, so an empty path gives one empty string rather than
// an empty list.
std::vector<std::string> pieces(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = path.find('>', start);
    out.push_back(piece(
        path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    // The last piece has no ">" after it, so it is pushed before the loop ends.
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, Item>> MenuBar::items() const {
  std::vector<std::pair<std::string, Item>> out;
  for (const Menu& m : menus) walk_items(m, m.title, out);
  return out;
}

// Rebuilds and flattens the whole bar on each call, then compares piece by piece, so the path must
// be complete from the top-level title. If two items share a path the first in menu order wins.
// The caller gets a copy, and changing it doesn't affect the bar.
std::optional<Item> MenuBar::find(std::string_view path) const {
  const auto want = pieces(path);
  for (auto& [p, item] : items()) {
    if (pieces(p) == want) return item;
  }
  return std::nullopt;
}

std::vector<ShortcutLabel> MenuBar::shortcut_labels(bool is_mac) const {
  std::vector<ShortcutLabel> out;
  for (const Menu& m : menus) walk_labels(m, m.title, is_mac, out);
  return out;
}

// --- Entry builders.

namespace {

// Short wrappers that keep the entry lists below readable as tables; `sub` takes ownership of its
// entries.
Entry E(Item i) { return Entry::from(std::move(i)); }
Entry sep() { return Entry::separator(); }
Entry sub(std::string title, std::vector<Entry> entries) {
  return Entry::submenu(Menu(std::move(title), std::move(entries)));
}

}  // namespace

std::vector<Entry> guide_entries(const MenuState& s) {
  // The three toggles show their current state as a check mark, while clearing needs at least one
  // guide to exist.
  return {E(s.item("Rulers", Kind::ToggleRulers).check(s.rulers)),
          E(s.item("Guides", Kind::ToggleGuides).check(s.guides)),
          E(s.item("Snap", Kind::ToggleSnap).check(s.snap)),
          E(s.item("Clear Guides", Kind::ClearGuides).when(s.has_guides))};
}

std::vector<Entry> picture_entries(const MenuState& s) {
  const auto& f = s.framing;
  // Reset Crop is also enabled during cropping when no crop is stored yet, so it doesn't wait for
  // the crop to be committed.
  return {E(s.item("Crop", Kind::Crop).when(f.can_frame).check(f.cropping)),
          E(s.item("Reset Crop", Kind::ResetCrop).when(f.can_frame && (f.has_crop || f.cropping))),
          E(s.item("Remove Mask", Kind::RemoveMask).when(f.has_mask))};
}

std::vector<Entry> style_entries(const MenuState& s) {
  const bool el = s.element.has_value();
  // Pasting needs both a target element and a style copied earlier; copying needs only the
  // element.
  return {E(s.item("Copy Style", Kind::CopyStyle).when(el && !s.presenting)),
          E(s.item("Paste Style", Kind::PasteStyle).when(el && s.style_copied))};
}

// The slide index may be past the end, for instance when there are no slides. The same entries are
// still returned, with those that act on the slide disabled.
std::vector<Entry> slide_entries(const MenuState& s, std::uint64_t slide) {
  const std::uint64_t count = s.slide_count();
  // Guards the read of `skipped[at]` below through short-circuiting, so the vector isn't indexed
  // with a slide out of range.
  const bool in = slide < count;
  const std::size_t at = static_cast<std::size_t>(slide);
  // Deleting needs a second slide, so the last one can't be removed here. With 3 slides, index 0
  // can't move up and index 2 can't move down, since 2 + 1 < 3 fails. The target for moving up
  // stays 0 at index 0, because `at - 1` on an unsigned value would wrap to a huge number.
  return {E(s.item("New Slide", Kind::NewSlide)),
          E(s.item("Duplicate Slide", Command::DuplicateSlide(at)).when(in)),
          E(s.item("Delete Slide", Command::DeleteSlide(at)).when(count > 1 && in)),
          sep(),
          E(s.item("Skip Slide", Command::SkipSlide(at)).when(in).check(in && s.skipped[at])),
          sep(),
          E(s.item("Move Slide Up", Command::MoveSlide(at, at == 0 ? 0 : at - 1))
                .when(in && slide != 0)),
          E(s.item("Move Slide Down", Command::MoveSlide(at, at + 1)).when(slide + 1 < count))};
}

// `with_slide` puts a slide entry and a separator in front; the rest of the list is the same for
// both kinds of caller.
std::vector<Entry> insert_entries(const MenuState& s, bool with_slide) {
  std::vector<Entry> out;
  if (with_slide) {
    out.push_back(E(s.item("Slide", Kind::InsertSlide)));
    out.push_back(sep());
  }
  const std::pair<const char*, IK::Kind> blocks[] = {
      {"Heading", IK::Heading}, {"Paragraph", IK::Paragraph}, {"Bulleted list", IK::List},
      {"Quote", IK::Quote},     {"Code", IK::Code},           {"Table", IK::Table},
      {"Image", IK::Image}};
  for (const auto& [title, kind] : blocks) out.push_back(E(s.item(title, Command::Insert(kind))));
  // The toolbar's lists, so the two Insert menus and the palette agree.
  std::vector<Entry> shapes;
  for (const auto& [kind, title] : layout::toolbar::shape_inserts())
    shapes.push_back(E(s.item(title, Command::Insert(kind))));
  out.push_back(sub("Shape", std::move(shapes)));
  std::vector<Entry> charts;
  for (const auto& [kind, title] : layout::toolbar::chart_inserts())
    charts.push_back(E(s.item(title, Command::Insert(kind))));
  out.push_back(sub("Chart", std::move(charts)));
  out.push_back(sep());
  const std::pair<const char*, IK::Kind> media[] = {
      {"Video", IK::Video},           {"Webcam", IK::Webcam},    {"Window Capture", IK::Window},
      {"Screen Capture", IK::Screen}, {"Web page", IK::Webpage}, {"3D Object", IK::Model}};
  for (const auto& [title, kind] : media) out.push_back(E(s.item(title, Command::Insert(kind))));
  // Two separate conditions: without shared comments the entry and its separator are absent, while
  // with them the entry is shown but disabled until `can_comment` holds.
  if (s.comments_shared) {
    out.push_back(sep());
    out.push_back(E(s.item("Comment", Command::Comment(payloads::CommentAction::Kind::Add))
                        .when(s.can_comment)));
  }
  return out;
}

// With no element selected the full list is still built, disabled and unchecked, so the menu keeps
// its shape as the selection changes. Text formatting also needs the element to be text.
std::vector<Entry> element_entries(const MenuState& s) {
  const auto& el = s.element;
  const bool text = el && el->is_text;
  std::vector<Entry> out{
      E(s.item("Bold", Kind::Bold).when(text).check(el && el->bold)),
      E(s.item("Italic", Kind::Italic).when(text).check(el && el->italic)),
      E(s.item("Underline", Kind::Underline).when(text).check(el && el->underline)),
      E(s.item("Strikethrough", Kind::Strikethrough).when(text).check(el && el->strikethrough)),
      E(s.item("Inline Code", Kind::InlineCode).when(text).check(el && el->inline_code))};
  const std::pair<const char*, Kind> styles[] = {
      {"Heading 1", Kind::H1},   {"Heading 2", Kind::H2},       {"Heading 3", Kind::H3},
      {"Heading 4", Kind::H4},   {"Heading 5", Kind::H5},       {"Heading 6", Kind::H6},
      {"Paragraph", Kind::Text}, {"Bulleted List", Kind::List}, {"Quote", Kind::Quote},
      {"Code", Kind::Code}};
  std::vector<Entry> block;
  for (const auto& [title, kind] : styles) {
    // At most one style is checked, the one whose command equals the element's own block command;
    // none is checked if the element has no such command.
    const bool on = el && el->block_command && *el->block_command == Command(kind);
    block.push_back(E(s.item(title, kind).when(text).check(on)));
  }
  out.push_back(sub("Block Style", std::move(block)));
  out.push_back(sep());
  out.push_back(E(s.item("Add Effect\u2026", Kind::AddEffect).when(el.has_value())));
  using tsr_model::anim::Phase;
  // The 0 only fills the command when nothing is selected. `phase` is then false for all three
  // previews, so those entries are disabled.
  const std::uint64_t id = el ? el->id : 0;
  // The positions in `phases` must match the entries below: 0 for In, 1 for Emphasis, 2 for Out.
  // The test on `el` comes first, so an empty optional isn't read.
  const auto phase = [&](std::size_t i) { return el && el->phases[i]; };
  out.push_back(sub("Preview Animation",
                    {E(s.item("Animate In", Command::Preview(id, Phase::In)).when(phase(0))),
                     E(s.item("Emphasis", Command::Preview(id, Phase::Emphasis)).when(phase(1))),
                     E(s.item("Animate Out", Command::Preview(id, Phase::Out)).when(phase(2)))}));
  return out;
}

// Without a code state each entry is still listed but disabled. The flags worked out first all
// test `c` before reading it, so they are false in that case.
std::vector<Entry> code_entries(const MenuState& s) {
  const auto& c = s.code;
  const bool on = c.has_value();
  // Adds the code-state requirement to each entry made through it, so the calls below pass only
  // their extra condition.
  const auto w = [&](const char* title, CC command, bool cond = true) {
    return E(s.item(title, Command::Walkthrough(command)).when(on && cond));
  };
  const bool editing = c && c->editing;
  const bool connecting = c && c->connecting;
  const bool steps = c && c->step_count != 0;
  const bool reached = c && c->reached != 0;
  std::vector<Entry> out;
  // One slot holds either entry, so both the title and the command change with `editing`. Code
  // that looks entries up by title has to expect either one.
  out.push_back(editing ? w("Done Editing Steps", CC(CC::Kind::Done))
                        : w("Edit Steps", CC::Edit()));
  // Moving between steps needs at least one step, but not a further one in that direction: both
  // entries stay enabled on the first and last step.
  out.push_back(w("Next Step", CC(CC::Kind::NextState), steps));
  out.push_back(w("Previous Step", CC(CC::Kind::PrevState), steps));
  out.push_back(sep());
  out.push_back(w("Appears on This Step", CC(CC::Kind::Introduce)));
  out.push_back(w("Appears on a New Step", CC(CC::Kind::IntroduceNew)));
  out.push_back(w("Replaces a Placeholder Before", CC(CC::Kind::ReplaceEarlier)));
  out.push_back(w("Replace Earlier With\u2026", CC(CC::Kind::ReplaceEarlierWith)));
  out.push_back(w("Add Step", CC(CC::Kind::AddStep)));
  out.push_back(w("Snapshot Code", CC(CC::Kind::Snapshot)));
  using tsr_model::walkthrough::ChunkMode;
  out.push_back(
      sub("Build Up Automatically", {w("By Top-Level Block", CC::Generate(ChunkMode::Blocks)),
                                     w("By Statement", CC::Generate(ChunkMode::Statements)),
                                     w("By Paragraph", CC::Generate(ChunkMode::Paragraphs)),
                                     w("By Line", CC::Generate(ChunkMode::Lines))}));
  out.push_back(sep());
  {
    // The title tells the user which half of the action comes next, while the command is the same
    // for both.
    Item arrow =
        s.item(connecting ? "Arrow To Here" : "Arrow", Command::Walkthrough(CC(CC::Kind::Connect)))
            .when(on);
    // `check` is skipped without a code state, which leaves the item's default for `checked`
    // untouched instead of storing false.
    if (on) arrow = std::move(arrow).check(connecting);
    out.push_back(E(std::move(arrow)));
  }
  using tsr_model::walkthrough::MarkKind;
  for (const MarkKind k : {MarkKind::Highlight, MarkKind::Label, MarkKind::Bracket, MarkKind::Badge,
                           MarkKind::Inline, MarkKind::Strike}) {
    out.push_back(
        E(s.item(std::string(tsr_model::walkthrough::title(k)), Command::Walkthrough(CC::Mark(k)))
              .when(on)));
  }
  out.push_back(sep());
  out.push_back(w("Expand Selection", CC(CC::Kind::ExpandSelection)));
  out.push_back(sep());
  // Both spotlight entries depend on `reached` being non-zero, not on whether a spotlight is
  // currently set.
  out.push_back(w("Spotlight Selection", CC(CC::Kind::Focus), reached));
  out.push_back(w("Clear Spotlight", CC(CC::Kind::ClearFocus), reached));
  return out;
}

// Conditions come from three different counts: everything selected for grouping, only unlocked
// elements for aligning and distributing, and the elements on the slide for stacking order.
std::vector<Entry> arrange_entries(const MenuState& s) {
  using tsr_model::arrange::Align;
  using tsr_model::arrange::Axis;
  using tsr_model::arrange::ZMove;
  const auto& el = s.element;
  const bool cur = el.has_value();
  // Grouping takes two or more selected elements. Ungrouping looks only at the current element,
  // and `cur` has to be tested before `el` is read.
  std::vector<Entry> out{E(s.item("Group", Kind::Group).when(s.selected_count > 1)),
                         E(s.item("Ungroup", Kind::Ungroup).when(cur && el->grouped)), sep()};
  std::vector<Entry> align;
  for (const Align a :
       {Align::Left, Align::Center, Align::Right, Align::Top, Align::Middle, Align::Bottom}) {
    // Separates the three horizontal alignments from the three vertical ones. It relies on Top
    // coming first among the vertical ones in the list above.
    if (a == Align::Top) align.push_back(sep());
    // A single unlocked element is enough to align, whereas distributing below takes at least
    // three.
    align.push_back(E(s.item(std::string(tsr_model::arrange::title(a)), Command::AlignElements(a))
                          .when(s.unlocked_selected != 0)));
  }
  out.push_back(sub("Align", std::move(align)));
  out.push_back(sub("Distribute", {E(s.item("Horizontally", Command::Distribute(Axis::Horizontal))
                                         .when(s.unlocked_selected > 2)),
                                   E(s.item("Vertically", Command::Distribute(Axis::Vertical))
                                         .when(s.unlocked_selected > 2))}));
  out.push_back(sep());
  // Order means nothing for an element alone on its slide, so a second one must exist. The
  // position in the stack isn't checked: Bring-to-front style entries stay enabled for the topmost
  // element.
  const bool stack = cur && s.slide_element_count > 1;
  for (const ZMove m : {ZMove::Front, ZMove::Forward, ZMove::Backward, ZMove::Back}) {
    out.push_back(
        E(s.item(std::string(tsr_model::arrange::title(m)), Command::Order(m)).when(stack)));
  }
  out.push_back(sep());
  out.push_back(E(s.item("Lock", Command::Lock(std::nullopt)).when(cur).check(cur && el->locked)));
  // The title names the action to take, so a hidden element offers "Show Element". With nothing
  // selected it reads "Hide Element" and is disabled.
  out.push_back(
      E(s.item(cur && el->hidden ? "Show Element" : "Hide Element", Command::Hide(std::nullopt))
            .when(cur)));
  out.push_back(sep());
  using BA = cmd::BlockAlign;
  // Automatic stands for having no alignment set, so it is checked exactly when the element's
  // `alignment` is empty. An empty value equals none of the three choices added below, which keeps
  // the checks exclusive.
  std::vector<Entry> layout{
      E(s.item("Automatic", Command::Align(std::nullopt)).when(cur).check(cur && !el->alignment))};
  for (const BA a : {BA::Left, BA::Center, BA::Right}) {
    layout.push_back(E(s.item(std::string(cmd::title(a)), Command::Align(a))
                           .when(cur)
                           .check(cur && el->alignment == a)));
  }
  out.push_back(sub("Layout Alignment", std::move(layout)));
  return out;
}

// Marks the entry equal to the current limit. No condition is added here, so whether the rates are
// enabled rests on `available` alone, which allows them while presenting.
Entry framerate_menu(const MenuState& s) {
  using tsr_app_commands::presentation::FrameRateLimit;
  const std::pair<const char*, FrameRateLimit> rates[] = {{"Off", FrameRateLimit::Off},
                                                          {"24 fps", FrameRateLimit::Fps24},
                                                          {"25 fps", FrameRateLimit::Fps25},
                                                          {"30 fps", FrameRateLimit::Fps30},
                                                          {"60 fps", FrameRateLimit::Fps60}};
  std::vector<Entry> items;
  for (const auto& [title, rate] : rates) {
    items.push_back(
        E(s.item(title, Command::SetPresentationFramerate(rate)).check(s.frame_rate == rate)));
  }
  return sub("Limit Frame Rate", std::move(items));
}

// Copies entries in the order of `titles`, not of `entries`, so callers can rearrange a list.
// Titles must match exactly, including case and a trailing "…", unlike in `MenuBar::find`. A title
// with no match is silently skipped: {"Paste Style", "Crop"} on the style entries yields just
// Paste Style. Separators never match.
std::vector<Entry> pick(const std::vector<Entry>& entries, const std::vector<std::string>& titles) {
  std::vector<Entry> out;
  for (const auto& t : titles) {
    for (const Entry& e : entries) {
      const Item* i = e.item();
      const Menu* m = e.menu();
      if ((i && i->title == t) || (m && m->title == t)) {
        out.push_back(e);
        // Only the first entry with a given title is taken, though a title listed twice in
        // `titles` is copied twice.
        break;
      }
    }
  }
  return out;
}

}  // namespace tessarine::menu
