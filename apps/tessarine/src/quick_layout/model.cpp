// What a quick layout is: the slide's movable items, the layouts offered
// for them, the property writes that apply one and the live preview.
#include <algorithm>
#include <ostream>

#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/arrange.hpp"

namespace tessarine::quick_layout {

using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// The number write_plan() stores in an element's "column" property. Left and Right are the columns
// 0 and 1, while Above and Below use the negative values -1 and -2, which cannot collide with a
// column.
double column(Region region) {
  switch (region) {
    case Region::Above: return -1;
    case Region::Left: return 0;
    case Region::Right: return 1;
    case Region::Below: return -2;
  }
  return 0;
}

// A snapshot that tells whether the gallery still matches what it was opened for: a change in any
// of the five values makes it unequal. Without a current slide there is no context, and so no
// gallery.
std::optional<Context> Context::current(const state::Studio& studio) {
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return std::nullopt;
  return Context{studio->id, slide->key, studio->derived_revision, studio->props.revision(), studio->selected()};
}

namespace {

std::string_view region_name(Region region) {
  switch (region) {
    case Region::Above: return "Above";
    case Region::Left: return "Left";
    case Region::Right: return "Right";
    case Region::Below: return "Below";
  }
  return "Left";
}

// Prints pairs in plan order, for example [(7, Left), (9, Right)]; an empty plan gives [].
void print_plan(std::ostream& os, const Plan& plan) {
  os << '[';
  for (std::size_t i = 0; i < plan.size(); ++i)
    os << (i == 0 ? "" : ", ") << '(' << plan[i].first << ", " << region_name(plan[i].second) << ')';
  os << ']';
}

// Visitor for the Action variant. A new action needs an overload here, or the std::visit below
// will not compile.
struct PrintAction {
  std::ostream& os;
  void operator()(const actions::Toggle&) const { os << "Toggle"; }
  void operator()(const actions::Close&) const { os << "Close"; }
  void operator()(const actions::Apply& a) const {
    os << "Apply(";
    print_plan(os, a.plan);
    os << ')';
  }
  void operator()(const actions::Hover& a) const { os << "Hover(" << a.index << ')'; }
  void operator()(const actions::Leave& a) const { os << "Leave(" << a.index << ')'; }
  void operator()(const actions::Custom&) const { os << "Custom"; }
  void operator()(const actions::Pick& a) const { os << "Pick(" << a.id << ')'; }
  void operator()(const actions::Place& a) const { os << "Place(" << a.id << ", " << region_name(a.region) << ')'; }
};

// A missing or non-text value counts as visible; just the two exact words hide an element.
bool hidden(const Props& store, std::uint64_t id) {
  const auto value = store.get(Target::element(id), "visibility");
  if (!value) return false;
  const auto text = value->as_str();
  return text && (*text == "hidden" || *text == "removed");
}

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// A candidate joins the result unless an earlier one already has its plan.
void offer(std::vector<Choice>& out, std::string label, Plan plan) {
  for (const Choice& c : out)
    if (c.plan == plan) return;
  out.push_back(Choice{std::move(label), std::move(plan)});
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Edit& edit) {
  const Context& c = edit.context;
  os << "Edit(Context { session: " << c.session.value << ", slide: " << c.slide << ", doc: " << c.doc
     << ", props: " << c.props << ", selected: [";
  for (std::size_t i = 0; i < c.selected.size(); ++i) os << (i == 0 ? "" : ", ") << c.selected[i];
  os << "] }, ";
  std::visit(PrintAction{os}, edit.action);
  return os << ')';
}

std::ostream& operator<<(std::ostream& os, const ToggleGallery&) { return os << "ToggleGallery"; }

// Gives the preview's properties just while they still fit the studio, so a preview made before an
// edit or for another slide is not shown. The selection is not compared, as it does not alter the
// rendered properties. The pointer refers into this object and ends with the next reset of shown.
const Props* LayoutPreview::props(const state::Studio& studio) const {
  if (!shown) return nullptr;
  const Context& c = shown->context;
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return nullptr;
  if (c.session != studio->id || c.slide != slide->key || c.doc != studio->derived_revision ||
      c.props != studio->props.revision())
    return nullptr;
  return &shown->props;
}

// Locked, free and hidden elements are left out, so no plan moves them. Slide order is kept, and
// choices() relies on it to recognise a leading headline and to alternate the columns.
std::vector<Item> items(const tsr_model::deck::Slide& slide, const Props& store) {
  std::vector<Item> out;
  for (const auto& element : slide.elements) {
    if (tsr_model::arrange::is_locked(store, element.id) || tsr_model::arrange::is_free(store, element.id) ||
        hidden(store, element.id))
      continue;
    out.push_back(Item{element.id, element.kind});
  }
  return out;
}

std::vector<Item> items(const state::Studio& studio) {
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return {};
  return items(*slide, studio->props);
}

// Lower ranks are preferred as the subject when nothing is selected: pictures first, headlines
// last.
int rank(const ElementKind& kind) {
  switch (kind.tag) {
    case ElementKind::Image: return 0;
    case ElementKind::Table:
    case ElementKind::Media:
    case ElementKind::Chart: return 1;
    case ElementKind::Code:
    case ElementKind::Shape: return 2;
    case ElementKind::Paragraph:
    case ElementKind::List:
    case ElementKind::Quote: return 3;
    case ElementKind::Headline: return 4;
  }
  return 3;
}

// For a headline, a paragraph and an image with nothing selected, the image has the lowest rank
// and becomes the subject. That gives five choices: image left, image right, title above, wide
// image and two-column body.
std::vector<Choice> choices(const std::vector<Item>& items, const std::vector<std::uint64_t>& selected) {
  const std::size_t n = items.size();
  std::vector<std::uint64_t> subject;
  // Walking the items instead of the selection drops selected ids that cannot be moved. If none
  // remain, the lowest rank decides, and the first item wins a tie.
  for (const Item& item : items)
    if (contains(selected, item.id)) subject.push_back(item.id);
  if (subject.empty() && n > 0) {
    const auto lowest = std::ranges::min_element(items, {}, [](const Item& i) { return rank(i.kind); });
    subject.push_back(lowest->id);
  }
  const auto in_subject = [&](std::uint64_t id) { return contains(subject, id); };
  std::string name = "Selection";
  if (subject.size() == 1)
    for (const Item& item : items)
      if (item.id == subject.front()) name = item.kind.title();

  const auto plan_of = [&](auto&& region_of) {
    Plan plan;
    for (const Item& item : items) plan.emplace_back(item.id, region_of(item));
    return plan;
  };

  std::vector<Choice> out;
  // These layouts set the subject against the rest, so both must exist; with everything selected,
  // just the two-column body can be offered.
  if (!subject.empty() && subject.size() < n) {
    offer(out, name + " left",
          plan_of([&](const Item& i) { return in_subject(i.id) ? Region::Left : Region::Right; }));
    offer(out, name + " right",
          plan_of([&](const Item& i) { return in_subject(i.id) ? Region::Right : Region::Left; }));
    std::optional<std::uint64_t> title;
    for (const Item& item : items)
      if (item.kind.tag == ElementKind::Headline && !in_subject(item.id)) {
        title = item.id;
        break;
      }
    // Something must be left for the right column once title and subject are taken: 3 items with 1
    // subject pass (3 > 2), 2 items do not (2 > 2).
    if (title && n > subject.size() + 1)
      offer(out, "Title above", plan_of([&](const Item& i) {
              if (i.id == *title) return Region::Above;
              return in_subject(i.id) ? Region::Left : Region::Right;
            }));
    offer(out, "Wide " + name,
          plan_of([&](const Item& i) { return in_subject(i.id) ? Region::Below : Region::Above; }));
  }

  const bool titled = n > 0 && items.front().kind.tag == ElementKind::Headline;
  const std::size_t body = titled ? n - 1 : n;
  if (body >= 2) {
    Plan plan;
    std::size_t k = 0;
    // k counts body items only, so the title does not shift the alternation: headline, A, B, C
    // become Above, Left, Right, Left. For an image followed by a paragraph this equals the "left"
    // plan above, and offer() drops it.
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 0 && titled) {
        plan.emplace_back(items[i].id, Region::Above);
        continue;
      }
      plan.emplace_back(items[i].id, k++ % 2 == 0 ? Region::Left : Region::Right);
    }
    offer(out, "Two-column body", std::move(plan));
  }
  return out;
}

// Takes any property store, so applying, previewing and sampling a plan share the same writes.
void write_plan(Props& store, const tsr_model::deck::Slide& slide, const Plan& plan) {
  const bool deck_x = store.get(Target::deck(), "element.x").has_value();
  const bool deck_y = store.get(Target::deck(), "element.y").has_value();
  store.grouped([&](Props& s) {
    s.set(Target::slide(slide.key), "alignment", PropValue::text("two_column"));
    for (const auto& [id, region] : plan) {
      const Target target = Target::element(id);
      s.set(target, "column", PropValue::number(column(region)));
      // Offsets would pull an item out of its region. If the deck sets a default, the element
      // needs an explicit 0 to override it; otherwise its own value is simply cleared. The same
      // goes for y.
      s.set(target, "x", deck_x ? std::optional(PropValue::number(0)) : std::nullopt);
      s.set(target, "y", deck_y ? std::optional(PropValue::number(0)) : std::nullopt);
      const auto element = std::ranges::find(slide.elements, id, &tsr_model::deck::Element::id);
      if (element != slide.elements.end() && element->kind.tag == ElementKind::Table)
        s.set(target, "expand", PropValue::boolean(true));
    }
  });
}

// Writes the plan into scratch properties, leaving the document untouched. The version is raised
// even when the preview is merely cleared, because handle() uses it to tell that the slide must be
// redrawn.
void preview(state::Studio& studio, LayoutPreview& shown, const Context& context, const std::optional<Plan>& plan) {
  shown.shown.reset();
  const auto* slide = studio->current_slide();
  if (plan && slide != nullptr) {
    Props scratch = studio->props.scratch();
    write_plan(scratch, *slide, *plan);
    shown.shown = LayoutPreview::Shown{context, std::move(scratch)};
  }
  studio->preview_version += 1;
}

PanelGeometry panel_geometry(float w, float h, float button_left, float button_bottom, std::size_t n) {
  PanelGeometry g;
  // One column for 0 or 1 cards (156), two give 300 and three or more give 444; further cards
  // wrap. The next line keeps 8 px free on both sides of the window.
  g.width = n == 0 ? 156.0F : float(std::min<std::size_t>(n, 3)) * 144.0F + 12.0F;
  g.width = std::min(g.width, w - 16.0F);
  // In a window 1000 wide with a 444 panel, a button at 700 puts the panel at 548. The inner max
  // keeps the upper bound from falling below 8, which std::clamp requires.
  g.left = std::clamp(button_left, 8.0F, std::max(w - g.width - 8.0F, 8.0F));
  g.top = button_bottom + 4.0F;
  g.max_height = std::max(h - g.top - 8.0F, 80.0F);
  return g;
}

}  // namespace tessarine::quick_layout
