// The document's sections of the report: slides, the current element, the
// stack and its groups, status, issues, form values, an open menu and the
// blocks.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "dump_sections.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/stage/crop.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_deck/chart.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/parts.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::dump {

namespace {

using ecs::Entity;
using ecs::World;
namespace deck = tsr_model::deck;
namespace props = tsr_model::props;

// Degrees in one radian. Frame rotations are in radians, so 1.5708 prints as 90.0°.
constexpr double kDegrees = 57.29578;

// Ids 3 and 7 give "[3, 7]"; an empty list gives "[]".
std::string id_list(const std::vector<std::uint64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i > 0 ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

std::string text_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? ", " : "") + literal(texts[i]);
  return out + "]";
}

// The converted current slide's map, when the engine holds one for it.
const tsr_deck::SlideMap* current_map(const World& world, const deck::Slide* slide) {
  // Null means there is no drawn geometry for this slide, and callers leave those parts out. The
  // pointer leads into the Engine resource, so it must not be kept beyond a change to the engine.
  const auto* engine = world.get_resource<engine::Engine>();
  if (!engine || !slide || !engine->current_slide) return nullptr;
  const tsr_deck::SlideMap& map = engine->current_slide->second;
  return map.slide == slide->key ? &map : nullptr;
}

// The switch has no default, so a compiler that checks enum switches can point out a Tag added
// later. The return after it covers a value that matches no case.
std::string_view block_kind_name(const tsr_blocks::BlockKind& kind) {
  using Tag = tsr_blocks::BlockKind::Tag;
  switch (kind.tag) {
    case Tag::Paragraph:
      return "Paragraph";
    case Tag::Heading:
      return "Heading";
    case Tag::Quote:
      return "Quote";
    case Tag::Code:
      return "Code";
    case Tag::ListItem:
      return "ListItem";
    case Tag::NumberedList:
      return "NumberedList";
    case Tag::Task:
      return "Task";
    case Tag::Toggle:
      return "Toggle";
    case Tag::Image:
      return "Image";
    case Tag::Table:
      return "Table";
  }
  return "Paragraph";
}

// Both editor and map may be null: without the editor the text is empty, without the map the frame
// line is left out. With no current element a single "element none" takes the place of all these
// lines.
void element_lines(const state::Studio& studio, const tsr_blocks::Editor* editor,
                   const tsr_deck::SlideMap* map, std::string& out) {
  const auto& session = *studio;
  const deck::Element* element = session.current_element();
  if (!element) {
    out += "element none\n";
    return;
  }
  std::string text;
  // The text is that of the element's first block only. The bounds check covers an editor that
  // holds fewer blocks than the element's range expects.
  if (editor && element->blocks.start < editor->blocks().size())
    text = editor->blocks()[element->blocks.start].text;
  out += "element " + std::to_string(element->id) + " " + std::string(element->kind.debug_text()) +
         " " + quoted(text, 50) + " · selected " + id_list(session.selected()) + "\n";

  if (element->kind.tag == deck::ElementKind::Shape) {
    out += "shape " + deck::shape_of(session.props, *element) + "\n";
  } else if (element->kind.tag == deck::ElementKind::Chart) {
    const tsr_deck::chart::Data data = tsr_deck::chart::element_data(session.props, *element);
    std::vector<std::string> series;
    for (const auto& s : data.series) series.push_back(s.name);
    const deck::Slide* slide = session.current_slide();
    // The parts are counted for the slide that is current, named by its key; without a current
    // slide the key is left empty.
    const std::size_t parts =
        tsr_deck::part_count_on(session.props, *element, std::nullopt,
                                slide ? std::optional<std::uint64_t>(slide->key) : std::nullopt);
    out += "chart " + deck::chart_type(session.props, element->id) + " · series " +
           text_list(series) + " · categories " + text_list(data.categories) + " · build parts " +
           std::to_string(parts) + "\n";
  }

  if (map)
    if (const tsr_deck::ElementMap* entry = map->element(element->id)) {
      // Size and scale are printed apart here, while the stack lines below multiply them. An
      // element of width 200 at scale 0.5 reads as size 200 here and as 100 in the stack.
      const auto& f = entry->frame;
      out += "element frame centre " + fixed(f.position.x, 0) + "," + fixed(f.position.y, 0) +
             " size " + fixed(f.size.x, 0) + "x" + fixed(f.size.y, 0) + " scale " +
             fixed(f.scale.x, 2) + "x" + fixed(f.scale.y, 2) + " rotation " +
             fixed(f.rotation * kDegrees, 1) + "°\n";
    }
  for (const auto& line : stage::crop::describe_element(studio, element->id)) out += line + "\n";
}

// Lists what was drawn: the order and geometry come from the map, the names and flags from the
// slide and its props. The map must belong to that same slide, which current_map checks for the
// caller.
void stack_lines(const World& world, const state::Studio& studio, const deck::Slide& slide,
                 const tsr_deck::SlideMap& map, std::string& out) {
  const auto& session = *studio;
  const std::vector<std::uint64_t> selected = session.selected();
  out +=
      "stack " + std::to_string(map.elements.size()) + " (back to front; centre, size as drawn):\n";
  for (const tsr_deck::ElementMap& entry : map.elements) {
    std::string name;
    // Map entries carry only an id, so the name is looked up in the slide. An entry with no
    // matching element is still listed, with an empty name.
    for (const deck::Element& e : slide.elements)
      if (e.id == entry.id) name = e.name(session.props);
    const auto& f = entry.frame;
    std::vector<std::string> tags;
    // Only keys that have a value give a tag, so an element without a z value shows no "z=" at
    // all.
    for (const std::string_view key : {"z", "width", "height"})
      if (const auto value = session.props.get(props::Target::element(entry.id), key))
        tags.push_back(std::string(key) + "=" + value->display());
    if (tsr_model::arrange::is_locked(session.props, entry.id)) tags.emplace_back("locked");
    for (auto& flag : stage::crop::flags(studio, entry.id)) tags.push_back(std::move(flag));
    if (!tsr_model::arrange::is_visible(session.props, entry.id)) tags.emplace_back("hidden");
    if (tsr_model::arrange::is_free(session.props, entry.id)) tags.emplace_back("free");
    if (std::find(selected.begin(), selected.end(), entry.id) != selected.end())
      tags.emplace_back("selected");
    std::string joined;
    for (const auto& t : tags) joined += (joined.empty() ? "" : " ") + t;
    // A negative scale mirrors the element; fabs keeps the printed size positive. Width 200 at
    // scale -0.5 prints as 100.
    out += "  " + std::to_string(entry.id) + " " + quoted(name, 28) + " centre " +
           fixed(f.position.x, 0) + "," + fixed(f.position.y, 0) + " size " +
           fixed(f.size.x * std::fabs(f.scale.x), 0) + "x" +
           fixed(f.size.y * std::fabs(f.scale.y), 0) + " rotation " +
           fixed(f.rotation * kDegrees, 1) + "° " + joined + "\n";
  }
  describe_groups(world, studio, out);
}

// The ids a laid-out group lays out, found depth first in the flow.
std::optional<std::vector<std::uint64_t>> laid_out(const std::vector<tsr_model::groups::Flow>& flow,
                                                   std::uint64_t group) {
  // Returns the direct children only, in flow order, with a nested group as a single id. If group
  // 10 holds element 1 and group 11, and 11 holds element 2, then asking for 10 gives 1 and 11,
  // and asking for 11 gives 2. An empty list means a group with nothing in it, while nullopt means
  // that the flow has no such group.
  for (const auto& item : flow) {
    if (item.kind != tsr_model::groups::Flow::Group) continue;
    if (item.id == group) {
      std::vector<std::uint64_t> ids;
      for (const auto& child : item.items) ids.push_back(child.id);
      return ids;
    }
    if (auto found = laid_out(item.items, group)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Writes nothing without a current slide or when the slide has no groups, so the heading never
// stands alone.
void describe_groups(const World& world, const state::Studio& studio, std::string& out) {
  namespace groups = tsr_model::groups;
  const auto& session = *studio;
  const deck::Slide* slide = session.current_slide();
  if (!slide) return;
  const std::vector<std::uint64_t> ids = slide->group_member_ids(session.props);
  const groups::Tree tree(session.props, ids);
  // Front to back: the top level's children as a stack, each taken from its
  // end and replaced by its own children.
  std::vector<std::uint64_t> stack = tree.children(std::nullopt);
  std::vector<std::uint64_t> found;
  // The last child is taken first, and its own children go on top of the stack, so a group is
  // followed by the groups inside it before its earlier siblings. With top level A, B and a group
  // C inside B, found becomes B, C, A.
  while (!stack.empty()) {
    const std::uint64_t id = stack.back();
    stack.pop_back();
    if (groups::is_group(id)) found.push_back(id);
    for (const std::uint64_t child : tree.children(id)) stack.push_back(child);
  }
  if (found.empty()) return;
  const std::vector<groups::Flow> flow = groups::flow(session.props, ids);
  const tsr_deck::SlideMap* map = current_map(world, slide);
  const auto active = session.active_group();

  out += "groups " + std::to_string(found.size()) +
         " (a container's box as drawn, with the children it lays out; a folder's bounds):\n";
  for (const std::uint64_t g : found) {
    // A group with a layout is a container that arranges its children; one without is reported as
    // a folder.
    const auto layout = groups::layout_of(session.props, g);
    std::string line = "  group " + std::to_string(g) + " " +
                       quoted(groups::label(session.props, g).value_or("Group"), 28) + " " +
                       std::string(layout ? groups::id(*layout) : "folder");
    // The box is missing when the engine has no map for this slide, or when the map has no entry
    // for this group; both read as "not drawn".
    const tsr_deck::ElementMap* box = map ? map->group(g) : nullptr;
    if (box) {
      const auto& f = box->frame;
      line += " · centre " + fixed(f.position.x, 0) + "," + fixed(f.position.y, 0) + " size " +
              fixed(f.size.x, 0) + "x" + fixed(f.size.y, 0);
    } else {
      line += " · not drawn";
    }
    // The flow gives the children in the order they are laid out. A group that the flow does not
    // contain falls back to its children in the tree.
    const auto children = laid_out(flow, g);
    line += std::string(" · ") + (layout ? "children" : "members") + " " +
            id_list(children ? *children : tree.children(g));
    std::vector<std::string> parts;
    if (const auto parent = groups::group_of(session.props, g))
      parts.push_back("in=" + std::to_string(*parent));
    // The order of these keys is the order in the report. A key without a value is left out, so a
    // line shows only what is set.
    for (const std::string_view key :
         {"gap", "padding", "align", "justify", "sizing", "width", "height", "x", "y", "fill.kind",
          "fill.color", "fill.color2", "border-color", "border-width", "rounded", "opacity",
          "blend", "animate-in", "animate-out"})
      if (const auto value = session.props.get(props::Target::element(g), key))
        parts.push_back(std::string(key) + "=" + value->display());
    if (tsr_model::arrange::is_locked(session.props, g)) parts.emplace_back("locked");
    if (!tsr_model::arrange::is_visible(session.props, g)) parts.emplace_back("hidden");
    if (active == g) parts.emplace_back("inspected");
    if (!parts.empty()) {
      line += " ·";
      for (const auto& p : parts) line += " " + p;
    }
    out += line + "\n";
  }
}

// The slide and element lines are written even without a converted slide; the stack and the groups
// need the engine's map and are then missing.
void describe_slides(const World& world, const state::Studio& studio,
                     const tsr_blocks::Editor* editor, std::string& out) {
  const auto& session = *studio;
  const auto& slides = session.deck.slides;
  const std::size_t current = session.current;
  // The current index counts from zero: index 2 of five slides prints as "slide 3/5". An index
  // past the end gives an empty title instead of reading outside the deck, so an empty deck at
  // index 0 prints "slide 1/0".
  out += "slide " + std::to_string(current + 1) + "/" + std::to_string(slides.size()) + " " +
         quoted(current < slides.size() ? slides[current].title() : std::string(), 60) + "\n";
  std::string titles;
  for (std::size_t i = 0; i < slides.size(); ++i)
    titles += (i > 0 ? " | " : "") + quoted(slides[i].title(), 24);
  out += "slides " + titles + "\n";

  const deck::Slide* slide = session.current_slide();
  const tsr_deck::SlideMap* map = current_map(world, slide);
  element_lines(studio, editor, map, out);
  // The groups are written at the end of stack_lines, so they too depend on the map.
  if (slide && map) stack_lines(world, studio, *slide, *map, out);
}

void describe_rulers(const World& world, const state::Studio* studio, std::string& out) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  const layout::Chrome defaults;
  // Without the Chrome resource the switches are reported with their default values.
  const layout::Chrome& c = chrome != nullptr ? *chrome : defaults;
  // Guides are listed as whole numbers with spaces between them, whether or not they are shown.
  // Without a studio both lists are empty, so the brackets still appear.
  const auto list = [&](tsr_model::arrange::Axis axis) {
    std::string text;
    if (studio == nullptr) return text;
    for (const float g : tsr_model::arrange::guides((*studio)->props, axis))
      text += (text.empty() ? "" : " ") + fixed(g, 0);
    return text;
  };
  out += std::string("rulers ") + (c.rulers ? "on" : "off") + " \u00b7 guides " +
         (c.guides ? "shown" : "hidden") + " \u00b7 vertical [" +
         list(tsr_model::arrange::Axis::Vertical) + "] \u00b7 horizontal [" +
         list(tsr_model::arrange::Axis::Horizontal) + "] \u00b7 snap " + (c.snap ? "on" : "off") + "\n";
}

void describe_status(const state::Studio& studio, std::string& out) {
  // An empty status writes no line, in contrast to the issues, whose count is written even at
  // zero.
  if (studio->status.empty()) return;
  out += "status " + quoted(studio->status, 100) + (studio->status_error ? " (error)" : "") + "\n";
}

void describe_issues(const World& world, const state::Studio* studio, std::string& out) {
  std::vector<tsr_deck::Warning> warnings;
  if (const auto* engine = world.get_resource<engine::Engine>()) {
    // Without a current slide the engine is asked with no key. Without an engine the list stays
    // empty and the report says "issues 0".
    const deck::Slide* slide = studio ? (*studio)->current_slide() : nullptr;
    warnings = engine->issues(slide ? std::optional<std::uint64_t>(slide->key) : std::nullopt);
  }
  out += "issues " + std::to_string(warnings.size()) + "\n";
  for (const auto& w : warnings) out += "  - " + w.display() + "\n";
}

void describe_menus(const World& world, std::string& out) {
  const auto* bar = world.get_resource<tessarine::menu::MenuBar>();
  if (!bar) return;
  const auto* state = world.get_resource<tessarine::menu::MenuState>();
  // A missing MenuState counts as not being on a Mac, which decides how the shortcuts are
  // labelled.
  const bool is_mac = state && state->is_mac;
  const auto flavor = tessarine::menu::current_flavor();
  const auto items = bar->items();
  out += "\n## menus (" + std::to_string(items.size()) + " items; " +
         (tessarine::menu::native(flavor) ? "the system's menu bar" : "the toolbar's menu button") + ")\n";
  for (const auto& [path, item] : items) {
    out += path;
    if (item.shortcut) out += "  " + item.shortcut->label(is_mac);
    // The check mark has three states: an item that cannot be checked has no value and no box,
    // false prints an empty box and true a ticked one.
    if (item.checked) out += *item.checked ? "  [x]" : "  [ ]";
    if (!item.enabled) out += "  disabled";
    out += "\n";
  }
}

void describe_form_values(const World& world, std::string& out) {
  // Forms are read through their bound controls: each shows one field of
  // the nearest form values.
  std::set<std::pair<std::string, std::string>> pairs;
  // The set sorts the lines by key, so the report does not depend on storage order. Two controls
  // with the same key and text collapse into one line, while the same key with different texts
  // keeps both, and the heading counts what is left.
  if (const auto* bound = world.storage_if<tsr_design::form::Bound>()) {
    const tsr_design::form::spec::ValueLookup lookup{world};
    // Entities and values are parallel arrays: the same index gives a control and the field it is
    // bound to.
    for (std::size_t i = 0; i < bound->entities.size(); ++i) {
      const std::string_view key = bound->values[i].key.as_str();
      const tsr_design::form::spec::Shown shown = lookup.for_entity(bound->entities[i]).get(key);
      // A field with neither a value nor mixed values is skipped, so it is not counted either.
      if (!shown.value && !shown.mixed) continue;
      pairs.emplace(std::string(key), shown.text() + (shown.is_own() ? "" : " (inherited)"));
    }
  }
  out += "\n## form values (" + std::to_string(pairs.size()) + ")\n";
  for (const auto& [key, text] : pairs) out += key + " = " + quoted(text, 80) + "\n";
}

// Prints the items depth first, each level indented by two more spaces. Submenus are written out
// in full beneath their parent, whether or not they are open on screen.
void open_menu::rows(const std::vector<tsr_design::popover::MenuItem>& items, std::size_t depth,
                     std::string& out) {
  for (const auto& item : items) {
    std::string line(depth * 2, ' ');
    line += item.label == "-" ? std::string("---") : item.label;
    if (!item.shortcut.empty()) line += "  " + item.shortcut;
    if (item.checked) line += "  [x]";
    if (item.disabled) line += "  disabled";
    if (!item.children.empty()) line += "  ▸";
    out += line + "\n";
    rows(item.children, depth + 1, out);
  }
}

void describe_open_menu(const World& world, std::string& out) {
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const std::vector<tsr_design::popover::MenuItem>* items = popover ? popover->menu() : nullptr;
  if (!items) return;
  // Counts the top level only and leaves out separators. A menu of two items, one separator and a
  // submenu of three rows says "3 rows" when the submenu's own item is the third, although more
  // lines follow.
  const auto rows_count =
      std::count_if(items->begin(), items->end(), [](const auto& i) { return i.label != "-"; });
  out += "\n## open menu (" + std::to_string(rows_count) + " rows)\n";
  open_menu::rows(*items, 0, out);
}

// Block numbers count from zero here, unlike slide numbers, and match the editor's own block
// indices.
void describe_blocks(const tsr_blocks::Editor& editor, std::string& out) {
  const auto& blocks = editor.blocks();
  const std::vector<std::uint8_t> levels = tsr_blocks::list_levels(blocks);
  const tsr_blocks::Position caret = editor.cursor();
  const auto anchor = editor.anchor();
  out += "\n## blocks (" + std::to_string(blocks.size()) + "; > is the caret's)\n";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string number = std::to_string(i);
    // Pads the number to three places, so 7 and 42 line up with 100. The size test has to come
    // first: the subtraction is unsigned and would wrap round for a number of four digits.
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    std::string line = number + " " + std::string(block_kind_name(blocks[i].kind));
    // Levels are read only within their own length, and level 0 is not printed.
    if (i < levels.size() && levels[i] != 0) line += " indent " + std::to_string(levels[i]);
    line += " " + quoted(blocks[i].text, 70) + " ";
    if (caret.block == i) line += "> caret " + std::to_string(caret.offset);
    // The anchor is the selection's other end. It is shown only when it differs from the caret, so
    // an empty selection prints just the caret; when both ends lie in one block, that line carries
    // both marks.
    if (anchor && anchor->block == i && *anchor != caret)
      line += " > selection from " + std::to_string(anchor->offset);
    out += line + "\n";
  }
}

}  // namespace tessarine::dump
