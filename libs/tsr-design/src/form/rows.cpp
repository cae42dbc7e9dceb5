/*
 * Turns row specs into the entities of a form section. spawn_rows cuts the list into runs of one
 * group, puts a heading over each grouped run, skips the rows of a folded one and hands the rest
 * to spawn_row, which lays out label, control and trailing cell in a three-column grid. Fold state
 * is read while building; a heading click only stores a new value in the form's FoldState, under
 * the key from more_key or group_key that the build looks up. Clear buttons likewise change no
 * value themselves but send FormEdit messages.
 */
#include "tsr_design/form/rows.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "form/build.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/controls/collections.hpp"
#include "tsr_design/form/details.hpp"
#include "tsr_design/form/slider.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form {

namespace build {

// The root locale keeps casing independent of the user's language; under Turkish rules, for
// example, a plain i would become a dotted capital.
std::string upper(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace build

using spec::FormTypography;
using spec::RowSpec;
using tokens::Tok;
using Click = ui::Pointer<ui::Click>;

// Key font.size with label Size gives row:font.size:Size. Rows that share a key still get distinct
// anchors as long as their labels differ.
std::string row_anchor(const RowSpec& row) { return "row:" + std::string(row.key.as_str()) + ":" + row.label; }

std::string more_key(std::string_view section) { return std::string(section) + "/more"; }

// Section text and title Font give text/group/Font. Only the title tells groups apart, so two runs
// with the same title in one section share one fold entry.
std::string group_key(std::string_view section, const spec::RowGroup& group) {
  return std::string(section) + "/group/" + std::string(group.title);
}

// MORE counts as closed until an entry for it is stored as true.
bool more_open(std::string_view section, const spec::FoldState& folds) {
  const auto it = folds.open.find(more_key(section));
  return it != folds.open.end() && it->second;
}

// A stored choice wins. Without one, kind 0 starts closed and every other kind starts open.
bool group_open(std::string_view section, const spec::RowGroup& group, const spec::FoldState& folds) {
  const auto it = folds.open.find(group_key(section, group));
  return it == folds.open.end() ? group.kind != 0 : it->second;
}

// The walk starts at the parent, so a BuiltScope on the entity itself is not considered; the
// nearest ancestor that has one wins.
std::optional<context::FormScope> scope_of(const ecs::World& world, ecs::Entity entity) {
  for (auto p = world.parent(entity); p; p = world.parent(*p))
    if (const auto* built = world.get<spec::BuiltScope>(*p)) return built->scope;
  return std::nullopt;
}

namespace {

// The row's control, then one accessory per key that has a name.
void spawn_control_and_accessories(ecs::World& world, ecs::Entity cell, const RowSpec& row,
                                   const spec::FoldState& folds, FormTypography typography) {
  controls::spawn_control_in(world, cell, row, folds, typography);
  for (const field::FieldId& key : row.keys())
    if (!key.as_str().empty()) accessory::spawn_accessory(world, cell, key);
}

// Two rows without a group match each other. Otherwise the titles alone decide and kind is
// ignored, so the first row of a run settles how its heading behaves.
bool same_group(const std::optional<spec::RowGroup>& a, const std::optional<spec::RowGroup>& b) {
  if (!a || !b) return !a && !b;
  return a->title == b->title;
}

ui::Node fully_round_dot(float px) {
  ui::Node n;
  n.width = ui::Val::px(px);
  n.height = ui::Val::px(px);
  n.flex_shrink = 0;
  // Starts out of layout, so the clear button and the modified dot take no space until their
  // display is changed.
  n.display = ui::Display::None;
  return n;
}

// A heading click stores the opposite of the state the heading was built
// with, under its key, in the nearest form's fold state.
void observe_fold(ecs::World& world, ecs::Entity heading, std::string key, bool built_open) {
  world.observe(heading, [key = std::move(key), built_open](ecs::Trigger<Click>& t, ecs::World& w) {
    if (t->event.button != ui::PointerButton::Primary) return;
    t.propagate(false);
    const ecs::Entity form = form_of(w, t.target());
    if (form.is_null()) return;
    // Because built_open is fixed at build time, a second click on the same heading stores the
    // same value again instead of flipping it back.
    if (auto folds = w.get_mut<spec::FoldState>(form)) (*folds)->open.insert_or_assign(key, !built_open);
  });
}

// The icon lookup is dereferenced at once, so both names must stay known to Icon::from_name.
ecs::Entity chevron(ecs::World& world, ecs::Entity parent, bool open) {
  return icons::spawn_icon(world, parent, *icons::Icon::from_name(open ? "down" : "right"), Tok(16), 10);
}

ui::GridPlacement span(std::int32_t n) { return {ui::GridLine::auto_(), ui::GridLine::span(n)}; }

// Any click on it shows or hides the row's help block.
void observe_help_toggle(ecs::World& world, ecs::Entity info, ecs::Entity help) {
  world.observe(info, [help](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    // The block is looked up again on each click, so nothing happens if it no longer has a Node.
    if (auto n = w.get_mut<ui::Node>(help))
      (*n)->display = n->read().display == ui::Display::None ? ui::Display::Flex : ui::Display::None;
  });
}

ecs::Entity clear_button(ecs::World& world, ecs::Entity parent, const RowSpec& row) {
  ui::Node n = fully_round_dot(16);
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  const ecs::Entity b = build::node(world, parent, std::move(n));
  const auto* picker = row.control.if_<spec::Control::Picker>();
  world.insert(b, ui::BorderRadius::max());
  world.insert(b, tokens::Bg{Tok(5)});
  world.insert(b, tokens::HoverBg{Tok(7)});
  // A picker whose placeholder is None has no theme value to name, so its tooltip says Remove
  // instead.
  world.insert(b, tooltip::Tooltip::new_(picker && picker->placeholder == "None" ? "Remove" : "Use theme value"));
  // The keys are stored on the button so that the click handler needs no row spec, which may not
  // outlive the build.
  world.insert(b, ClearCtl{row.clear_keys()});
  world.insert(b, Bound{row.key});
  tooltip::spawn_tinted_icon(world, b, *icons::Icon::from_name("close"),
                             tooltip::IconTint{Tok(16), Tok(14), std::nullopt, b}, 10);
  world.observe(b, [](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    const ecs::Entity self = t.target();
    const auto* clear = w.get<ClearCtl>(self);
    if (!clear) return;
    const auto scope = context::ScopeLookup{w}.of(self);
    // One edit goes out per key, with nullopt in place of a value. A row bound to three keys sends
    // three messages, all with the scope found at click time.
    for (const field::FieldId& key : clear->keys) w.write_message(spec::FormEdit{key, std::nullopt, scope});
  });
  return b;
}

}  // namespace

// Returns whether the rows under the heading should be built, which spawn_rows relies on to skip a
// folded group. Kind 2 is a plain heading: it gets no click handler, background or chevron.
bool spawn_group_heading(ecs::World& world, ecs::Entity parent, std::string_view section, const spec::RowGroup& group,
                         const spec::FoldState& folds, bool not_first) {
  const bool foldable = group.kind != 2;
  const bool open = group_open(section, group, folds);
  // Foldable headings draw their own top border, so only a plain heading with something above it
  // needs a separate divider.
  if (!foldable && not_first) {
    ui::Node d;
    d.height = ui::Val::px(1);
    d.flex_shrink = 0;
    d.margin = ui::UiRect::vertical(ui::Val::px(10));
    const ecs::Entity divider = build::node(world, parent, d);
    world.insert(divider, tokens::Bg{Tok(11)});
    world.insert(divider, ui::Pickable::ignore());
  }
  ui::Node n;
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::SpaceBetween;
  n.min_height = tokens::text_px(foldable ? 30 : 18);
  n.flex_shrink = 0;
  if (foldable) {
    if (not_first) n.margin.top = ui::Val::px(4);
    n.padding = ui::UiRect::horizontal(ui::Val::px(4));
    n.border.top = ui::Val::px(1);
  }
  const ecs::Entity h = build::node(world, parent, n);
  const std::string key = group_key(section, group);
  world.insert(h, tokens::BorderTok{Tok(11)});
  world.insert(h, spec::FormAnchor{key});
  if (foldable) {
    world.insert(h, tokens::Bg{Tok(63)});
    world.insert(h, tokens::HoverBg{Tok(6)});
    // Uses the same key and open value as the lookup above; with a different key the click would
    // be stored where group_open never reads it.
    observe_fold(world, h, key, open);
  }
  build::text(world, h, build::upper(group.title), tokens::ty::micro(), Tok(15), build::Wrap::No);
  if (foldable) chevron(world, h, open);
  return open;
}

void spawn_more_heading(ecs::World& world, ecs::Entity parent, std::string_view section, bool open,
                        std::vector<field::FieldId> keys, bool rows_precede) {
  ui::Node n;
  n.align_items = ui::Align::Center;
  n.column_gap = ui::Val::px(6);
  n.min_height = tokens::text_px(30);
  n.flex_shrink = 0;
  // The gap and top line separate MORE from the rows above, so both are left out when it comes
  // first.
  if (rows_precede) {
    n.margin.top = ui::Val::px(4);
    n.border.top = ui::Val::px(1);
  }
  n.padding = ui::UiRect::horizontal(ui::Val::px(4));
  const ecs::Entity h = build::node(world, parent, n);
  const std::string key = more_key(section);
  world.insert(h, tokens::BorderTok{Tok(11)});
  world.insert(h, tokens::Bg{Tok(63)});
  world.insert(h, tokens::HoverBg{Tok(6)});
  world.insert(h, tooltip::Tooltip::new_(open ? "Hide less common settings" : "Show less common settings"));
  world.insert(h, MoreRow{std::string(section)});
  world.insert(h, spec::FormAnchor{key});
  observe_fold(world, h, key, open);
  build::text(world, h, "MORE", tokens::ty::micro(), Tok(15), build::Wrap::No);
  const ecs::Entity dot = build::node(world, h, fully_round_dot(5));
  world.insert(dot, ui::BorderRadius::max());
  world.insert(dot, tokens::Bg{Tok(23)});
  // Ignored by picking, as is the filler below, so a click there lands on the heading and still
  // folds it.
  world.insert(dot, ui::Pickable::ignore());
  world.insert(dot, ModifiedDot{std::move(keys)});
  ui::Node grow;
  grow.flex_grow = 1;
  // The growing filler takes up the free width and pushes the chevron to the far end.
  world.insert(build::node(world, h, grow), ui::Pickable::ignore());
  chevron(world, h, open);
}

// Only neighbouring rows are merged, so order matters: groups A, A, none, A make three runs and
// two headings titled A. Callers must pass rows of one group side by side to get a single heading.
void spawn_rows(ecs::World& world, ecs::Entity parent, std::span<const RowSpec* const> rows,
                const spec::SectionSpec& section, const spec::FoldState& folds, FormTypography typography,
                InMore in_more) {
  bool not_first = false;
  std::size_t i = 0;
  while (i < rows.size()) {
    const auto& group = rows[i]->group;
    std::size_t end = i + 1;
    while (end < rows.size() && same_group(rows[end]->group, group)) ++end;
    if (group) {
      // Works on a copy because kind may change. Inside MORE every group becomes a plain heading,
      // so a kind 0 group that would start closed is open there unless a stored entry says
      // otherwise.
      spec::RowGroup g = *group;
      if (in_more == InMore::Yes) g.kind = 2;
      const bool open = spawn_group_heading(world, parent, section.key, g, folds, not_first);
      not_first = true;
      if (!open) {
        i = end;
        continue;
      }
    }
    // Within a group, neighbours with the same half flag form a run. Flags yes, yes, no, yes give
    // a two-column grid with two rows, one full-width row, then a second grid with one row and an
    // empty cell.
    for (std::size_t run = i; run < end;) {
      const bool half = rows[run]->half;
      std::size_t stop = run + 1;
      while (stop < end && rows[stop]->half == half) ++stop;
      ecs::Entity into = parent;
      if (half) {
        ui::Node grid;
        grid.display = ui::Display::Grid;
        grid.grid_template_columns = {ui::GridTrack::fr(1), ui::GridTrack::fr(1)};
        grid.column_gap = ui::Val::px(8);
        grid.flex_shrink = 0;
        into = build::node(world, parent, grid);
      }
      for (std::size_t k = run; k < stop; ++k) spawn_row(world, into, *rows[k], folds, typography, &section);
      run = stop;
    }
    not_first = true;
    i = end;
  }
}

void spawn_row(ecs::World& world, ecs::Entity parent, const RowSpec& row, const spec::FoldState& folds,
               FormTypography typography, const spec::SectionSpec* section) {
  // Stacks take the whole row.
  if (const auto* stack = row.control.if_<spec::Control::Stack>()) {
    // Returns before the grid exists, so a stack gets no label, row anchor, clear button, caption
    // or help block from here.
    controls::collections::spawn_stack(world, parent, row.key, stack->spec, folds, typography);
    return;
  }
  const bool spacious = typography == FormTypography::Spacious;
  const bool cards = typography == FormTypography::Cards;
  // Wide enough for the 16 px clear button; Spacious uses 20 because its help button, built with
  // Icon(20), can sit in this column.
  const ui::GridTrack trailing_col = ui::GridTrack::px(spacious ? 20 : 16);
  const ui::GridTrack fill = ui::GridTrack::minmax(ui::TrackBreadth::px(0), ui::TrackBreadth::fraction(1));
  ui::Node n;
  n.display = ui::Display::Grid;
  if (row.half) {
    // The label spans all three columns and so takes a line of its own. The control then spans the
    // first two, and as the first is 0 px wide, it starts at the left edge below the label.
    n.grid_template_columns = {ui::GridTrack::px(0), row.trailing ? ui::GridTrack::max_content() : fill, trailing_col};
    n.row_gap = ui::Val::px(4);
  } else if (row.trailing) {
    // Here the label takes the spare width and the control shrinks to its content, the reverse of
    // an ordinary row.
    n.grid_template_columns = {ui::GridTrack::minmax(ui::TrackBreadth::auto_(), ui::TrackBreadth::fraction(1)),
                               ui::GridTrack::max_content(), trailing_col};
  } else {
    // An explicit label_width beats the typography. Without one the label gets 30 percent in
    // Spacious, 40 percent in Cards and 80 px otherwise.
    ui::GridTrack label = ui::GridTrack::px(80);
    if (row.label_width) label = ui::GridTrack::px(*row.label_width);
    else if (spacious) label = ui::GridTrack::percent(30);
    else if (cards) label = ui::GridTrack::percent(40);
    n.grid_template_columns = {label, fill, trailing_col};
  }
  n.min_height = tokens::text_px(spacious || cards ? 33 : 28);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  const ecs::Entity r = build::node(world, parent, n);
  world.insert(r, spec::FormAnchor{row_anchor(row)});

  // Set when a button for inline help is created, in whichever cell the branches below choose; the
  // help block at the end is built only then. Cards never sets it, because project_info shows its
  // help in a popover.
  std::optional<ecs::Entity> info;
  const bool has_help = row.help.has_value();
  if (!row.wide) {
    ui::Node cell;
    cell.align_items = ui::Align::Center;
    cell.overflow = ui::Overflow::clip();
    if (row.half) {
      cell.grid_column = span(3);
      cell.min_height = tokens::text_px(20);
    }
    if (spacious && !section) cell.margin.left = ui::Val::px(9);
    const ecs::Entity c = build::node(world, r, cell);
    world.insert(c, tokens::Bg{Tok(63)});
    const ecs::Entity label =
        build::text(world, c, row.label, spec::body(typography), Tok(15),
                    row.trailing || row.label_width ? build::Wrap::No : build::Wrap::Yes);
    world.insert(label, tokens::HoverFg{Tok(23), c});
    if (has_help) world.insert(c, tooltip::Tooltip::new_(*row.help));
    // A label with its own action gets no scrub handle, so pressing it cannot mean two things.
    if (auto scrub = scrub_for(row); scrub && !row.label_action) scrub_handle(world, c, std::move(*scrub));
    if (row.label_action) {
      world.insert(c, tooltip::HoverCursor{"pointer"});
      world.insert(c, ui::Pickable{});
      // The action is copied into the handler, since the row spec is only borrowed for this call.
      // Clicks of any button stop here, but only the primary one queues the action.
      world.observe(c, [action = *row.label_action](ecs::Trigger<Click>& t, ecs::Commands commands) {
        t.propagate(false);
        if (t->event.button == ui::PointerButton::Primary) action.enqueue(commands);
      });
    }
    if (row.explain && has_help) {
      if (cards) project_info(world, c, row.label, *row.help);
      else if (spacious && row.themed) info = field_info(world, c, *row.help);
    }
  }

  ui::Node control;
  control.align_items = ui::Align::Center;
  control.column_gap = ui::Val::px(6);
  control.min_width = ui::Val::px(0);
  control.margin.left = ui::Val::px(row.wide || row.half ? 0 : 8);
  control.margin.right = ui::Val::px(4);
  if (row.wide || row.half) control.grid_column = span(2);
  const ecs::Entity cc = build::node(world, r, control);
  // A wide row has no label cell to carry the help tooltip, so the control cell takes it, unless
  // explain already provides a help button.
  if (row.wide && !row.explain && has_help) world.insert(cc, tooltip::Tooltip::new_(*row.help));
  // In sections with details, the control shares its cell with a details button or a spacer of the
  // same width. Controls therefore line up whether or not a row has attached rows.
  if (section && section->details) {
    ui::Node inner;
    inner.flex_grow = 1;
    // A zero basis and zero minimum let the holder's width come from the free space rather than
    // from its content.
    inner.flex_basis = ui::Val::px(0);
    inner.min_width = ui::Val::px(0);
    inner.column_gap = ui::Val::px(6);
    inner.align_items = ui::Align::Center;
    const ecs::Entity holder = build::node(world, cc, inner);
    spawn_control_and_accessories(world, holder, row, folds, typography);
    if (auto details = RowDetails::for_row(*section, row)) {
      spawn_row_details(world, cc, std::move(*details));
    } else {
      // Matches the 20 given to the Icon style of the details button.
      ui::Node spacer;
      spacer.width = ui::Val::px(20);
      spacer.flex_shrink = 0;
      world.insert(build::node(world, cc, spacer), ui::Pickable::ignore());
    }
  }
  if (!(section && section->details)) spawn_control_and_accessories(world, cc, row, folds, typography);
  if (row.explain && has_help) {
    if (cards) {
      if (row.wide) project_info(world, cc, row.label, *row.help);
    } else if (spacious) {
      if (row.wide && row.themed) info = field_info(world, cc, *row.help);
    } else {
      info = field_info(world, cc, *row.help);
    }
  }

  const bool removes = section && section->remove_key && *section->remove_key == row.key;
  // The trailing cell holds one thing: the help button of an unthemed Spacious row, else the clear
  // button of a themed row, else an empty node. The row named by remove_key gets no clear button
  // even when themed.
  if (spacious && row.explain && !row.themed && has_help) {
    info = field_info(world, r, *row.help);
  } else if (row.themed && !removes) {
    clear_button(world, r, row);
  } else {
    build::node(world, r, ui::Node{});
  }

  if (row.caption) {
    ui::Node cap;
    // Starting at the second column puts the caption under the control and leaves the label column
    // empty; its 8 px margin equals that of an ordinary row's control.
    cap.grid_column = {ui::GridLine::line(2), ui::GridLine::span(2)};
    cap.flex_direction = ui::FlexDirection::Column;
    cap.align_items = ui::Align::FlexStart;
    cap.row_gap = ui::Val::px(6);
    cap.margin.left = ui::Val::px(8);
    cap.padding.top = ui::Val::px(2);
    cap.padding.bottom = ui::Val::px(6);
    const ecs::Entity block = build::node(world, r, cap);
    build::text(world, block, *row.caption, tokens::ty::small(), Tok(16), build::Wrap::Yes);
    // An empty action shows only beneath a caption, and List controls are passed over here.
    if (row.empty_action && !row.control.if_<spec::Control::List>()) spawn_empty_action(world, block, *row.empty_action);
  }

  // Built last, so it falls on a grid line below the control and caption. It starts hidden, and
  // its entity must exist before the toggle can capture it.
  if (info && has_help) {
    ui::Node help;
    help.grid_column = span(3);
    help.display = ui::Display::None;
    help.padding = ui::UiRect::vertical(ui::Val::px(4));
    const ecs::Entity block = build::node(world, r, help);
    build::text(world, block, *row.help, tokens::ty::small(), Tok(15), build::Wrap::Yes);
    observe_help_toggle(world, *info, block);
  }
}

ecs::Entity spawn_empty_action(ecs::World& world, ecs::Entity parent, const spec::EmptyAction& empty) {
  const ecs::Entity b = controls::buttons::spawn_button(world, parent, empty.action, "icon:plus " + empty.label,
                                                        controls::buttons::ButtonStyle::Outlined());
  world.insert(b, spec::EmptyActionButton{});
  // Inserted in both cases with an explicit flag, so an enabled button carries Disabled set to
  // false rather than lacking the component.
  world.insert(b, tokens::Disabled{!empty.enabled});
  return b;
}

// Splits message into icon, title and body. With icon:search Nothing here, a line break and Try
// again, the icon is search, the title Nothing here and the body Try again. Without a line break
// the whole text is the title.
ecs::Entity spawn_empty_with_typography(ecs::World& world, ecs::Entity parent, std::string_view message,
                                        FormTypography typography) {
  std::optional<icons::Icon> icon;
  if (message.starts_with("icon:")) {
    const std::string_view rest = message.substr(5);
    const auto space = rest.find(' ');
    icon = icons::Icon::from_name(rest.substr(0, space));
    // The prefix is removed even if the icon lookup finds nothing. With no space after the name,
    // the entire rest is the name and the title is empty.
    message = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  const auto br = message.find('\n');
  const std::string_view title = message.substr(0, br);
  const std::string_view body = br == std::string_view::npos ? std::string_view() : message.substr(br + 1);
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.align_items = ui::Align::Center;
  n.row_gap = ui::Val::px(4);
  n.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(16), ui::Val::px(48), ui::Val::px(16)};
  const ecs::Entity e = build::node(world, parent, n);
  if (icon) {
    ui::Node holder;
    holder.margin.bottom = ui::Val::px(4);
    icons::spawn_icon(world, build::node(world, e, holder), *icon, Tok(16), 24);
  }
  // The title node is built even when empty, whereas an empty body adds no node and so no extra
  // row gap.
  build::text(world, e, std::string(title), spec::body(typography), Tok(15), build::Wrap::Yes);
  if (!body.empty()) build::text(world, e, std::string(body), tokens::ty::small(), Tok(16), build::Wrap::Yes);
  return e;
}

}  // namespace tsr_design::form
