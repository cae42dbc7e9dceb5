// The element form (which form a selection gets, and the Arrange sub-tab)
// and the slide form (its tabs, and the Layout tab).
#include <algorithm>
#include <string>

#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_model::deck::ElementKind;
using tsr_model::props::Target;
using P = std::pair<std::string_view, std::string_view>;

// Empty-state texts share one shape: an icon name after "icon:", a title up to the line break,
// then a hint. element_form_on builds a text of the same shape for a selection that has nothing in
// common.
constexpr std::string_view kNothingSelected =
    "icon:cursor Select an element\nClick it in the preview or place the caret in its block.";
constexpr std::string_view kNoSlide = "icon:slide No slide\nType --- in the editor to start one.";

// The ids made here bind controls to properties and also serve as row keys: arrange_sections finds
// its locked row by comparing with el("locked"), so both sides have to be built through the same
// helper.
spec::FieldId el(std::string_view key) { return bindings::property(Scope::Element, key); }
spec::FieldId sl(std::string_view key) { return bindings::property(Scope::Slide, key); }

spec::Form sections_form(std::vector<spec::SectionSpec> sections) {
  spec::Form form;
  form.sections = std::move(sections);
  return form;
}

spec::Form empty_form(std::string_view text) {
  spec::Form form;
  form.empty = std::string(text);
  return form;
}

// Whether an id names a group is decided from the id alone, without a look at the deck or the
// properties. An empty list gives false.
bool any_group(const std::vector<std::uint64_t>& nodes) {
  return std::ranges::any_of(nodes, [](std::uint64_t id) { return tsr_model::groups::is_group(id); });
}

// -------------------------------------------------------------- Arrange

std::vector<spec::SectionSpec> arrange_sections(const InspectorHost& host, std::uint64_t element,
                                                const ElementKind& kind) {
  // The rows are built first and sorted into sections at the end, because a selection made up of
  // text gets a different set of sections than any other.
  const auto& session = *host;
  const auto* slide = session.current_slide();
  // Stays empty when there is no current slide or no alignment value; the suffix test for the
  // Column row then fails and that row is left out.
  std::string alignment;
  if (slide) {
    if (const auto v =
            tsr_model::resolve::effective(session.props, Target::slide(slide->key), "alignment", "slide").value)
      alignment = v->display();
  }
  // A free element takes no part in the slide's layout, so it gets neither the grid placement
  // section nor the Column row, and its X and Y are described as measured from the slide's centre
  // instead of as an offset.
  const bool free = tsr_model::arrange::is_free(session.props, element);
  const auto grid = free ? std::nullopt : grid_placement_section(host, element, Scope::Element);
  const auto selected = session.selected();
  // True when this element is text and every selected id resolves to a text element on the slide;
  // an id that does not resolve makes it false. With a heading and an image selected, both
  // elements get false, so element_form_on compares two section lists that were built by the same
  // branch.
  const bool all_text = kind.is_text() && std::ranges::all_of(selected, [&](std::uint64_t id) {
                          const auto* e = session.slide_element(id);
                          return e && e->kind.is_text();
                        });

  static constexpr P kPlacement[] = {{"flow", "In Layout"}, {"free", "Free"}};
  // The position row is keyed by x, but its control names both x and y. The Size row below does
  // the same with width and height.
  auto layout =
      spec::SectionSpec::new_("el-layout", "Position & Size")
          .row(row("Placement", el("placement"), seg(kPlacement))
                   .with_help(free ? "Takes no room in the slide’s layout. X and Y are from the slide’s centre."
                                   : "The slide’s layout places it. X and Y move it from there.")
                   .with_explain())
          .row(row(free ? "Position" : "Offset", el("x"), number_pair({"X", "x"}, {"Y", "y"}, -1920, 1920))
                   .with_help(free ? "From the slide’s centre." : "From where the slide’s layout places it."))
          .row(space_depth_row(host, Scope::Element));
  // The tests run in order: text, code and tables get the wrapping hint before the scope is looked
  // at, and whatever is neither one of these nor an app window gets the proportions hint.
  const auto scope = kind.scope();
  const char* size_help = kind.is_text() || kind.tag == ElementKind::Code || kind.tag == ElementKind::Table
                              ? "Text wraps at this width. Height sets the minimum box height."
                          : scope == "appWindow" ? "Default size is 960 × 600."
                                                 : "Set one dimension to keep the proportions.";
  layout = std::move(layout).row(
      row("Size", el("width"), number_pair({"W", "width"}, {"H", "height"}, 8, 3840)).with_help(size_help));

  // Text scales from 10 to 600 in steps of 1, other content from 10 to 300 in steps of 5. Both
  // rows wait here because text puts them in a section of their own, while other elements keep
  // them under Position & Size.
  auto scale = row("Scale", el("scale"), all_text ? slider("%", 10, 600, 1) : slider("%", 10, 300, 5));
  auto rotation = row("Rotation", el("rotation"), slider("°", -180, 180, 1));

  static constexpr P kBlockAlign[] = {{"left", "Left"}, {"center", "Center"}, {"right", "Right"}};
  static constexpr P kVisibility[] = {{"visible", "Visible"}, {"hidden", "Hidden"}, {"removed", "Removed"}};
  // The code below looks for rows of this section by the keys ui.el-align, ui.el-distribute and
  // locked. None of them is added in this function, so renaming one where it is made has to be
  // matched here.
  auto arrange = arrange_section(host);
  if (!all_text) arrange = std::move(arrange).row(row("Block Align", el("block_alignment"), seg_auto(kBlockAlign)));
  // Any alignment value with this suffix counts as a column layout. The range starts at −2 because
  // −1 and −2 are special placements, explained in the help text, and not column numbers.
  if (!free && alignment.ends_with("column"))
    arrange = std::move(arrange).row(row("Column", el("column"), num("", -2, 3, 1))
                                         .with_help("Use −1 for full width above the columns or −2 for full width "
                                                    "below.")
                                         .with_explain());
  arrange = std::move(arrange).row(
      row("Visibility", el("visibility"), seg(kVisibility))
          .with_help("Hidden and removed elements are not presented and take no room there. A hidden one stays on "
                     "the stage, faint, while editing."));

  std::vector<spec::SectionSpec> out;
  if (!all_text) {
    layout = std::move(layout).row(std::move(scale)).row(std::move(rotation));
    // A table's extra catalog row goes in after scale and rotation and before the headings are
    // set, since group_from refers to rows by key and is applied to the filled section.
    if (kind.tag == ElementKind::Table) {
      static constexpr std::string_view kExpand[] = {"expand"};
      for (auto& r : catalog_rows("table", kExpand)) layout.rows.push_back(std::move(r));
    }
    layout = std::move(layout)
                 .group_from(el("placement"), "Placement & dimensions", 2)
                 .group_from(el("scale"), "Transform", 2);
    out.push_back(std::move(layout));
    out.push_back(sizing_limits(Scope::Element));
    out.push_back(flat_transform_section(Scope::Element));
    out.push_back(std::move(arrange)
                      .group_from(spec::FieldId::from("ui.el-align"), "Alignment & stacking", 2)
                      .group_from(el("locked"), "Layout & visibility", 2));
  } else {
    // Text gets no separate section for the limits: their rows are folded into Position & Size as
    // advanced ones. The loop refers to a member of the returned section, which keeps that section
    // alive while its rows are moved out.
    for (spec::RowSpec& r : sizing_limits(Scope::Element).rows) layout.rows.push_back(std::move(r).with_advanced());
    out.push_back(std::move(layout));
    // These adjustments have to come before the rows are moved into the Transform section below;
    // afterwards scale and rotation are moved-from objects.
    scale.number_step = 1;
    scale.uncapped = true;
    rotation.number_step = 1;
    out.push_back(
        spec::SectionSpec::new_("el-text-transform", "Transform").row(std::move(scale)).row(std::move(rotation)));
    // The rows of arrange are moved over one at a time so that single rows can be dropped or
    // changed on the way. arrange must not be read after this loop.
    auto text_arrange = spec::SectionSpec::new_("el-arrange", "Order & Visibility");
    for (spec::RowSpec& r : arrange.rows) {
      // The distribute row is dropped when its control is not a set of icon buttons, or when no
      // button in it is enabled. An empty button list counts as none enabled.
      if (r.key.as_str() == "ui.el-distribute") {
        const auto* buttons = r.control.if_<spec::Control::IconButtons>();
        if (!buttons || std::ranges::none_of(buttons->buttons, [](const auto& b) { return b.enabled; })) continue;
      }
      // The row keeps its key and place and gets another control, so the lock still edits the same
      // property through a labelled toggle.
      if (r.key == el("locked"))
        r.control = spec::Control::Toggles{
            {spec::Toggle::new_(el("locked"), "Lock", 0, "Lock or unlock this element on the stage")}};
      text_arrange.rows.push_back(std::move(r));
    }
    out.push_back(std::move(text_arrange));
    out.push_back(flat_transform_section(Scope::Element));
  }
  // Grid placement comes last in both branches. The optional is const, so the section is copied
  // here and not moved.
  if (grid) out.push_back(*grid);
  return out;
}

// -------------------------------------------------------------- Layout tab

std::vector<spec::Choice> template_choices(const InspectorHost& host) {
  // The built-in templates are the base and the chosen theme's masters are laid over them. Without
  // a chosen theme, or when the theme has no bundle, the built-in list is returned unchanged.
  std::vector<spec::Choice> choices = enum_group("", "templates").choices;
  const auto* theme = tsr_model::themes::chosen(host->props);
  const auto* manifest = theme ? theme->bundle() : nullptr;
  if (!manifest) return choices;
  return merge_masters(std::move(choices), manifest->masters);
}

std::vector<spec::SectionSpec> layout_tab(const InspectorHost& host) {
  static constexpr P kVertical[] = {{"top", "Top"}, {"center", "Center"}, {"bottom", "Bottom"}};
  // The row labelled Flow writes alignment, the same property arrange_sections reads to decide
  // whether an element gets a Column row. Changing the keys or values here therefore affects the
  // element form too.
  auto templates =
      spec::SectionSpec::new_("sl-layout", "Template")
          .row(row("Template", sl("master"), picker({group("", template_choices(host))}, "Regular 1"))
                   .with_help("Choose the theme template for this slide."))
          .row(row("Flow", sl("alignment"), picker({enum_group("", "layouts")}, "Vertical"))
                   .with_help("Arrange slide elements in a stack, a row, columns, or freeform."))
          .row(row("Vertical", sl("valign"), seg_auto(kVertical))
                   .with_help("Position content within the available space. Auto uses the template’s alignment."))
          .row(row("Content Scale", sl("size"), slider("%", 50, 200, 5))
                   .with_help("Scale the slide’s content as a percentage of its usual size.")
                   .with_advanced())
          .row(row("Shrink to Fit", sl("autoscale"), spec::Control::Switch{})
                   .with_help("Shrink the slide’s content when it exceeds the available height.")
                   .with_advanced());
  // The insets accept negative numbers because they adjust the template's own padding, while the
  // two gaps start at 0. Column Widths is a text field since it holds one entry per column: "2 1"
  // gives the first column two thirds of the width and the second one third.
  auto spacing =
      spec::SectionSpec::new_("sl-layout-spacing", "Spacing")
          .closed()
          .row(row("Distribute", sl("distribute"), spec::Control::Switch{})
                   .with_help("Share extra vertical space evenly above, between, and below items in the slide "
                              "layout."))
          .row(row("Top Inset", sl("inset-top"), num("pt", -400, 400, 1))
                   .with_help("Add space above the content. A negative value reduces the template’s top padding.")
                   .half_width())
          .row(row("Bottom Inset", sl("inset-bottom"), num("pt", -400, 400, 1))
                   .with_help("Add space below the content. A negative value reduces the template’s bottom "
                              "padding.")
                   .half_width())
          .row(row("Element Gap", sl("element-gap"), num("pt", 0, 800, 1))
                   .with_help("Set the space between the slide’s elements. Empty uses the theme’s spacing.")
                   .half_width())
          .row(row("Column Gap", sl("column-gap"), num("pt", 0, 800, 1))
                   .with_help("Set the space between columns, and between the elements of a horizontal row. Empty "
                              "uses the theme’s gap.")
                   .half_width())
          .row(row("Column Widths", sl("column-widths"), spec::Control::Text{false})
                   .with_help("Set how the columns share the width: a weight per column (2 1) or a fraction of "
                              "the width (7/16, 40%). Empty uses the theme’s widths, else equal columns.")
                   .with_explain()
                   .with_advanced());
  std::vector<spec::SectionSpec> out;
  out.push_back(std::move(templates));
  out.push_back(std::move(spacing));
  return out;
}

}  // namespace

// A master whose id is already listed replaces that choice in its place, and the others are
// appended in the map's id order. Choices a, b merged with masters b and c give a, b with the
// theme's label, then c.
std::vector<spec::Choice> merge_masters(std::vector<spec::Choice> choices,
                                        const std::map<std::string, std::string, std::less<>>& masters) {
  for (const auto& [id, label] : masters) {
    // The search compares by value, not by label, and stops at the first match. The whole choice
    // is then rebuilt from id and label, so anything else set on the old one is not carried over.
    const auto it = std::ranges::find(choices, id, &spec::Choice::value);
    if (it != choices.end())
      *it = spec::Choice::new_(id, label);
    else
      choices.push_back(spec::Choice::new_(id, label));
  }
  return choices;
}

// -------------------------------------------------------------- element form

std::vector<spec::SectionSpec> element_sections(const InspectorHost& host, std::uint64_t element,
                                                const ElementKind& kind, std::uint8_t subtab) {
  // 0 is style and 1 is arrange; every other number falls through to the animation sections, so an
  // unexpected subtab still yields a form.
  if (subtab == 0) return style_sections(host, element, kind);
  if (subtab == 1) return arrange_sections(host, element, kind);
  return element_animate_sections(host, element, kind);
}

// The order of the tests decides the form: several nodes with a group among them, then the active
// group, then the current element, then the empty text. An active group therefore wins over a
// current element.
spec::Form primary_element_form_on(const InspectorHost& host, std::uint8_t subtab) {
  const auto& session = *host;
  const auto nodes = session.selected_nodes();
  // Groups and elements share few settings, so a mixed selection gets three common layer rows
  // whatever the subtab. A single selected node never takes this branch, even when it is a group.
  if (nodes.size() > 1 && any_group(nodes)) {
    return sections_form(
        {spec::SectionSpec::new_("layer-selection", "Selected Layers")
             .row(row("Opacity", el("opacity"), slider("%", 0, 100, 1)))
             .row(row("Blend", el("blend"), blend_picker()))
             .row(row("Locked", el("locked"), spec::Control::Switch{}))});
  }
  if (const auto group = session.active_group()) return sections_form(group_sections(host, *group, subtab));
  if (const auto* e = session.current_element()) return sections_form(element_sections(host, e->id, e->kind, subtab));
  return empty_form(kNothingSelected);
}

spec::Form primary_element_form(const InspectorHost& host) {
  return primary_element_form_on(host, static_cast<std::uint8_t>(host->subtab));
}

// Starts from the form of the current element and, when more elements are selected, reduces it to
// what they all share.
spec::Form element_form_on(const InspectorHost& host, std::uint8_t subtab) {
  spec::Form primary = primary_element_form_on(host, subtab);
  const auto& session = *host;
  const auto* current = session.current_element();
  if (!current) return primary;
  std::vector<const tsr_model::deck::Element*> others;
  // Ids that do not resolve to an element on the slide are skipped, so they neither restrict the
  // shared sections nor count in the message below.
  for (const std::uint64_t id : session.selected())
    if (id != current->id)
      if (const auto* e = session.slide_element(id)) others.push_back(e);
  // Group forms are returned as they are. This has to stay ahead of the merge, which moves the
  // sections out of primary.
  if (others.empty() || session.active_group() || any_group(session.selected_nodes())) return primary;

  // Each other element gets its complete section list for the same subtab, because what is shared
  // can only be found by comparing finished sections.
  std::vector<std::vector<spec::SectionSpec>> other_sections;
  other_sections.reserve(others.size());
  for (const auto* e : others) other_sections.push_back(element_sections(host, e->id, e->kind, subtab));
  auto merged = shared_sections(std::move(primary.sections), other_sections);
  if (!merged.empty()) return sections_form(std::move(merged));
  // The added 1 is the current element, which others leaves out: with two others the text says 3
  // elements selected.
  return empty_form("icon:cursor " + std::to_string(others.size() + 1) +
                    " elements selected\nThey have no settings in common on this tab.");
}

spec::Form element_form(const InspectorHost& host) {
  return element_form_on(host, static_cast<std::uint8_t>(host->subtab));
}

// -------------------------------------------------------------- slide form

spec::Form slide_form_on(const InspectorHost& host, std::uint8_t tab) {
  // This check also guards the dereference of the current slide for tab 0. Tab 1 is the layout,
  // and any number other than 0 and 1 gives the animation sections.
  if (!host->current_slide()) return empty_form(kNoSlide);
  if (tab == 0) return sections_form(slide_style_sections(host, *host->current_slide()));
  if (tab == 1) return sections_form(layout_tab(host));
  return sections_form(slide_animate_sections(host));
}

spec::Form slide_form(const InspectorHost& host) { return slide_form_on(host, host->slide_tab); }

}  // namespace tsr_inspector_ui::definitions
