/*
 * Builds the node tree of a form from its spec, and builds it anew whenever the spec or the fold
 * state changes. A heading click only writes to `FoldState`; `rebuild_forms` notices the change,
 * commits the text of a focused field, despawns the old children and calls `spawn_section` for
 * each section. Nothing stored on the child nodes outlives this, so the fold state sits on the
 * form entity and the focus is carried across by field key.
 */
#include "tsr_design/form/assembly.hpp"

#include <algorithm>
#include <unordered_set>

#include "form/build.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/controls/collections.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form {

using spec::FormTypography;
using tokens::Tok;
using controls::buttons::ButtonStyle;
using Click = ui::Pointer<ui::Click>;

// The search begins with the entity itself, so a form finds itself, and in nested forms the
// innermost wins. Returns the null entity when there is no form above.
ecs::Entity form_of(const ecs::World& world, ecs::Entity entity) {
  for (std::optional<ecs::Entity> e = entity; e; e = world.parent(*e))
    if (world.has<spec::Form>(*e)) return *e;
  return ecs::Entity::null();
}

namespace {

constexpr float kDegrees = 0.017453292f;

// A heading click toggles its section in the nearest form: the stored state
// when there is one, else the section's own default.
void observe_section_toggle(ecs::World& world, ecs::Entity heading, std::string key) {
  // The observer owns its key, because the section spec it came from is a copy that lives only as
  // long as the rebuild.
  world.observe(heading, [key = std::move(key)](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    const ecs::Entity form = form_of(w, t.target());
    if (form.is_null() || !w.has<spec::FoldState>(form)) return;
    const auto& folds = w.get<spec::FoldState>(form)->open;
    // For example, a section that is closed by default and has no stored state yields false here,
    // so the first click stores true. A key that matches no section counts as open.
    bool open = true;
    if (const auto it = folds.find(key); it != folds.end()) {
      open = it->second;
    } else {
      const auto& sections = w.get<spec::Form>(form)->sections;
      const auto s = std::ranges::find_if(sections, [&](const spec::SectionSpec& x) { return x.key == key; });
      if (s != sections.end()) open = s->open;
    }
    (*w.get_mut<spec::FoldState>(form))->open.insert_or_assign(key, !open);
  });
}

// An open chevron stands at 0 degrees, a closed one at -90. The node is new after each rebuild, so
// a turn needs its starting angle given: a section just opened goes from -90 to 0. Without a
// toggle both ends are equal and nothing turns.
void spawn_chevron(ecs::World& world, ecs::Entity parent, bool open, Toggled toggled) {
  const float to = open ? 0.0f : -90.0f;
  const float from = toggled == Toggled::Yes ? (open ? -90.0f : 0.0f) : to;
  ui::Node n;
  n.flex_shrink = 0;
  const ecs::Entity c = build::node(world, parent, n);
  ui::UiTransform transform;
  transform.rotation = from * kDegrees;
  world.insert(c, transform);
  world.insert(c, tooltip::RotateTo{from, to, toggled == Toggled::Yes ? 0.0f : 1.0f});
  // Lets clicks on the chevron reach the heading, which does the toggling.
  world.insert(c, ui::Pickable::ignore());
  icons::spawn_icon(world, c, *icons::Icon::from_name("down"), Tok(16), 12);
}

}  // namespace

// Spawns the group divider if there is one, then the section box with its heading and, when open,
// its rows. A section without a title gets no heading, hence nothing to click for folding.
void spawn_section(ecs::World& world, ecs::Entity parent, const spec::SectionSpec& section, bool open,
                   Toggled toggled, const spec::FoldState& folds, const spec::Form& form) {
  const FormTypography ty = form.typography;
  const bool spacious = ty == FormTypography::Spacious;
  const bool cards = ty == FormTypography::Cards;
  const bool roomy = spacious || cards;
  const float inset = spacious ? 18 : 16;
  const float inset_right = spacious ? inset : 12;

  // Takes the themed rows of the whole section, popup and advanced ones too, so the heading's dot
  // also stands for rows that are not on view.
  std::vector<field::FieldId> dot_keys;
  for (const spec::RowSpec& r : section.rows)
    if (r.themed) std::ranges::move(r.keys(), std::back_inserter(dot_keys));

  if (section.group) {
    ui::Node d;
    d.min_height = tokens::text_px(30);
    d.padding = ui::UiRect{ui::Val::px(inset), ui::Val::px(inset), ui::Val::px(10), ui::Val::px(5)};
    d.border.bottom = ui::Val::px(1);
    d.align_items = ui::Align::End;
    d.flex_shrink = 0;
    const ecs::Entity divider = build::node(world, parent, d);
    world.insert(divider, spec::SectionDivider{});
    world.insert(divider, tokens::BorderTok{Tok(11)});
    build::text(world, divider, build::upper(*section.group), tokens::ty::micro(), Tok(15), build::Wrap::No);
  }

  ui::Node sn;
  sn.flex_direction = ui::FlexDirection::Column;
  sn.flex_shrink = 0;
  if (cards) {
    sn.margin = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::px(0), ui::Val::px(10)};
    sn.border = ui::UiRect::all(ui::Val::px(1));
    sn.overflow = ui::Overflow::clip();
  } else {
    sn.border.bottom = ui::Val::px(1);
  }
  const ecs::Entity s = build::node(world, parent, sn);
  world.insert(s, spec::FormAnchor{section.key});
  world.insert(s, tokens::BorderTok{Tok(11)});
  if (cards) {
    world.insert(s, ui::BorderRadius::px(7));
    world.insert(s, tokens::Bg{Tok(3)});
  } else {
    world.insert(s, tokens::Bg{Tok(63)});
  }

  if (!section.title.empty()) {
    ui::Node hn;
    hn.height = roomy ? tokens::text_px(39) : ui::Val::px(32);
    hn.padding = ui::UiRect{ui::Val::px(inset), ui::Val::px(inset_right), ui::Val::zero(), ui::Val::zero()};
    hn.align_items = ui::Align::Center;
    hn.column_gap = ui::Val::px(6);
    hn.flex_shrink = 0;
    // Only an open card needs a line between heading and body; a closed one ends with the border
    // of its box.
    if (cards && open) hn.border.bottom = ui::Val::px(1);
    const ecs::Entity h = build::node(world, s, hn);
    world.insert(h, tokens::Bg{Tok(roomy ? 2 : 63)});
    world.insert(h, tokens::HoverBg{Tok(6)});
    world.insert(h, tokens::BorderTok{Tok(11)});
    observe_section_toggle(world, h, section.key);

    ui::Node tn;
    tn.flex_shrink = 0;
    build::text(world, h, section.title, spec::resize_body(ty, tokens::ty::strong()), Tok(14), build::Wrap::No, tn);
    ui::Node dn;
    dn.width = ui::Val::px(5);
    dn.height = ui::Val::px(5);
    dn.flex_shrink = 0;
    // Takes no room in the heading while hidden.
    dn.display = ui::Display::None;
    const ecs::Entity dot = build::node(world, h, dn);
    world.insert(dot, ui::BorderRadius::max());
    world.insert(dot, tokens::Bg{Tok(23)});
    world.insert(dot, ModifiedDot{std::move(dot_keys)});
    // The box grows into the free width and so pushes the buttons and the chevron to the right
    // edge. With a minimum width of 0 and clipping, a long summary is cut off while the title,
    // which does not shrink, stays whole.
    ui::Node summary;
    summary.flex_grow = 1;
    summary.min_width = ui::Val::px(0);
    summary.overflow = ui::Overflow::clip();
    summary.justify_content = ui::Align::FlexEnd;
    const ecs::Entity box = build::node(world, h, summary);
    const ecs::Entity label = build::text(world, box, "", tokens::ty::small(), Tok(16), build::Wrap::No);
    const field::FieldId summary_key(section.summary_key());
    world.insert(label, LabelCtl{summary_key});
    world.insert(label, Bound{summary_key});
    for (const auto& [action, label_text] : section.actions)
      controls::buttons::spawn_button(world, h, action, label_text, ButtonStyle::Icon(20));
    if (section.remove_key)
      controls::buttons::spawn_message_button(world, h, spec::FormEdit{*section.remove_key, std::nullopt, form.scope},
                                              "icon:trash Remove " + section.title, ButtonStyle::Icon(24));
    if (section.add) controls::collections::spawn_add_picker(world, h, *section.add, ty);
    spawn_chevron(world, h, open, toggled);
  }

  // The rows of a closed section are not built at all rather than hidden, which is why folding
  // needs a rebuild.
  if (!open) return;
  // These point into `section.rows`, so the section must stay alive and unchanged until the rows
  // are spawned.
  std::vector<const spec::RowSpec*> primary, less;
  for (const spec::RowSpec& r : section.rows) {
    if (r.popup) continue;
    (r.advanced ? less : primary).push_back(&r);
  }
  const bool more = more_open(section.key, folds);
  ui::Node bn;
  bn.flex_direction = ui::FlexDirection::Column;
  bn.flex_shrink = 0;
  bn.padding.left = ui::Val::px(inset);
  bn.padding.right = ui::Val::px(inset_right);
  bn.padding.top = ui::Val::px(roomy || section.title.empty() ? 6 : 0);
  // A closed heading for the advanced rows ends the body without padding below it; in the other
  // cases 12 pixels follow the last row.
  bn.padding.bottom = ui::Val::px(!less.empty() && !more ? 0 : 12);
  const ecs::Entity body = build::node(world, s, bn);
  spawn_rows(world, body, primary, section, folds, ty, InMore::No);
  if (less.empty()) return;
  std::vector<field::FieldId> more_keys;
  for (const spec::RowSpec* r : less)
    if (r->themed) std::ranges::move(r->keys(), std::back_inserter(more_keys));
  // The last argument tells whether ordinary rows stand above this heading.
  spawn_more_heading(world, body, section.key, more, std::move(more_keys), !primary.empty());
  if (more) spawn_rows(world, body, less, section, folds, ty, InMore::Yes);
}

// Works in three steps: commit the fields that Tab left, collect the changed forms, then rebuild
// them one by one. The commits come first because a rebuild despawns the fields that hold the
// text.
void rebuild_forms(ecs::World& world) {
  // Fields Tab left: their keystrokes are applied, their text goes now.
  if (const auto* blurs = world.get_resource<TabBlurs>(); blurs && !blurs->fields.empty()) {
    const auto* focus = world.get_resource<ui::InputFocus>();
    // A copy, because `commit_field` is given the whole world while this loop runs.
    const std::vector<ecs::Entity> left = blurs->fields;
    // A field that has the focus again is skipped, since its text is still being edited.
    for (ecs::Entity f : left)
      if (world.is_alive(f) && !(focus && focus->get() == f)) commit_field(world, scope_of(world, f), f);
  }
  struct Pending {
    ecs::Entity form;
    std::vector<std::string> toggled;
  };
  // Rebuilding spawns and despawns entities, which must not happen while the query is being
  // walked, so the forms are gathered first.
  std::vector<Pending> pending;
  for (auto [e, form, folds] : world.query<ecs::Entity, ecs::Ref<spec::Form>, ecs::Ref<spec::FoldState>>()) {
    const bool fold_changed = folds.is_changed();
    if (!fold_changed && !form.is_changed()) continue;
    Pending p{e, {}};
    if (fold_changed)
      for (const auto& [key, open] : folds->open) p.toggled.push_back(key);
    pending.push_back(std::move(p));
  }
  for (Pending& p : pending) {
    // Copies: spawning must not read through storage that building moves.
    const spec::Form form = *world.get<spec::Form>(p.form);
    const spec::FoldState folds = *world.get<spec::FoldState>(p.form);
    // Typed text goes to the object it was typed for before its field goes;
    // the focus comes back to the same field while the object stays.
    struct Restore {
      // The key and not the entity, since the field's entity goes away with the old tree.
      field::FieldId key;
      bool selected_all;
    };
    std::optional<Restore> restore;
    if (auto* focus = world.get_resource<ui::InputFocus>(); focus && focus->get())
      if (const ecs::Entity f = *focus->get(); world.is_alive(f) && world.has<FieldCtl>(f) && world.has<ui::EditableText>(f)) {
        // Looks for this form anywhere above the field, so a field in a nested form counts too: it
        // would be despawned along with the rest.
        bool inside = false;
        for (auto a = world.parent(f); a && !inside; a = world.parent(*a)) inside = *a == p.form;
        if (inside) {
          const auto* built = world.get<spec::BuiltScope>(p.form);
          const auto* parent = world.get<ecs::ChildOf>(f);
          // Focus returns only if the form still shows the same scope and is the field's nearest
          // form. A field of a nested form is committed but not restored.
          if (built && built->scope == form.scope && parent && form_of(world, parent->parent) == p.form) {
            const auto& text = *world.get<ui::EditableText>(f);
            // A selection from 0 to the text's byte length counts as all, such as 0 to 5 for
            // "width". A select-all still waiting in the queue counts as well, because it would be
            // lost with the old entity.
            bool all = !text.text.empty() && text.selection().first == 0 &&
                       text.selection().second == static_cast<std::uint32_t>(text.text.size());
            if (const auto* edits = world.get_resource<ui::TextEdits>())
              for (const auto& [e, edit] : edits->queue)
                if (e == f && edit.kind == ui::TextEdit::Kind::SelectAll) all = true;
            restore = Restore{world.get<FieldCtl>(f)->key, all};
          }
          // The typed text belongs to the scope the old tree was built for; `form.scope` may
          // already name the next object. A form never built before passes no scope.
          std::optional<spec::FormScope> old;
          if (built) old = built->scope;
          commit_field(world, std::move(old), f);
          (*world.resource_mut<ui::InputFocus>())->clear();
        }
      }
    // Overwritten only now, after the commit above has read the old scope.
    world.insert(p.form, spec::BuiltScope{form.scope});
    // Despawning a child alters the list of children, so the loop runs over a copy.
    const std::vector<ecs::Entity> old(world.children(p.form).begin(), world.children(p.form).end());
    for (ecs::Entity child : old) world.despawn(child);
    // With no sections there is no field to return to, so the focus restore at the end is skipped
    // too.
    if (form.sections.empty()) {
      if (form.empty) spawn_empty_with_typography(world, p.form, *form.empty, form.typography);
      continue;
    }
    const std::unordered_set<std::string> toggled(p.toggled.begin(), p.toggled.end());
    for (const spec::SectionSpec& section : form.sections)
      spawn_section(world, p.form, section, folds.is_open(section),
                    toggled.contains(section.key) ? Toggled::Yes : Toggled::No, folds, form);
    // Acts only if nothing has taken the focus during the rebuild and the new tree has a field
    // with the same key; otherwise the focus stays as it is.
    if (restore)
      if (auto* focus = world.get_resource<ui::InputFocus>(); focus && !focus->get())
        if (const auto field = tab::TabFields{world}.rebuilt_field(p.form, restore->key)) {
          // Queued for the new entity, so that typing replaces the whole text as it would have
          // before the rebuild.
          if (restore->selected_all) world.init_resource<ui::TextEdits>().push(*field, ui::TextEdit{ui::TextEdit::Kind::SelectAll});
          (*world.resource_mut<ui::InputFocus>())->set(*field);
          world.insert(*field, tab::RevealTabField{});
        }
  }
}

}  // namespace tsr_design::form
