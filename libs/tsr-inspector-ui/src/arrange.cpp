// Layout and arrangement sections of the element and group forms: order
// and visibility buttons, sizing limits, perspective and tilt, grid
// placement and the depth of a slide standing in space.
#include <algorithm>
#include <array>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_app_commands::command::Command;
using tsr_model::arrange::Align;
using tsr_model::arrange::Axis;
using tsr_model::arrange::ZMove;

// Button text for one alignment. `arrange_section` shows `several` when more than one unlocked
// element is selected and `single` otherwise, since a lone element lines up with the slide rather
// than with its peers.
struct AlignTip {
  Align align;
  std::string_view single, several;
};
// The order is part of the layout: the three horizontal alignments come first and the three
// vertical ones after them, and `arrange_section` puts a gap at index 3. Adding or moving an entry
// means moving that gap too.
constexpr std::array<AlignTip, 6> kAlignTips = {{
    {Align::Left, "Align to the slide's left edge", "Align left edges"},
    {Align::Center, "Centre on the slide horizontally", "Align centres horizontally"},
    {Align::Right, "Align to the slide's right edge", "Align right edges"},
    {Align::Top, "Align to the slide's top edge", "Align top edges"},
    {Align::Middle, "Centre on the slide vertically", "Align centres vertically"},
    {Align::Bottom, "Align to the slide's bottom edge", "Align bottom edges"},
}};

spec::FieldId prop(Scope scope, std::string_view key) { return bindings::property(scope, key); }

// Callers build `label` as an icon token starting with "icon:", one space, then the words for the
// button, so an icon id must not contain a space of its own.
spec::Control::IconButton entry(std::string label, const Command& command, bool enabled) {
  return spec::Control::IconButton{spec::Action::from(command), std::move(label), enabled};
}

}  // namespace

// Builds the button rows first and then decides which of them to show. Enabled states follow the
// unlocked part of the selection, while the Order row depends on how many elements the slide
// holds.
spec::SectionSpec arrange_section(const InspectorHost& host) {
  const auto selected = host->selected();
  // Locked elements stay selected but do not count towards any button. With three elements
  // selected and one locked, this is 2: the align buttons are enabled with their `several`
  // wording, and the distribute buttons are disabled because 2 > 2 fails.
  const auto unlocked = static_cast<std::size_t>(std::ranges::count_if(
      selected, [&](std::uint64_t id) { return !tsr_model::arrange::is_locked(host->props, id); }));

  spec::Control::IconButtons align;
  for (std::size_t i = 0; i < kAlignTips.size(); ++i) {
    const AlignTip& tip = kAlignTips[i];
    // An empty, disabled button with no action stands between the horizontal and the vertical
    // alignments.
    if (i == 3) align.buttons.push_back(spec::Control::IconButton{{}, "", false});
    align.buttons.push_back(entry("icon:align-" + std::string(tsr_model::arrange::id(tip.align)) + " " +
                                      std::string(unlocked > 1 ? tip.several : tip.single),
                                  Command::AlignElements(tip.align), unlocked != 0));
  }
  // Two elements have nothing between them to space out, so both buttons need at least three
  // unlocked ones, as their labels say.
  spec::Control::IconButtons distribute;
  distribute.buttons.push_back(entry("icon:distribute-h Distribute horizontally (three or more elements)",
                                     Command::Distribute(Axis::Horizontal), unlocked > 2));
  distribute.buttons.push_back(entry("icon:distribute-v Distribute vertically (three or more elements)",
                                     Command::Distribute(Axis::Vertical), unlocked > 2));
  spec::Control::IconButtons order;
  for (const ZMove move : {ZMove::Front, ZMove::Forward, ZMove::Backward, ZMove::Back})
    order.buttons.push_back(entry("icon:order-" + std::string(tsr_model::arrange::id(move)) + " " +
                                      std::string(tsr_model::arrange::title(move)),
                                  Command::Order(move), unlocked != 0));

  // The "ui.el-" ids match none of the `UiField` ids in bindings.cpp. These rows hold no value;
  // each button carries its own command.
  auto section = spec::SectionSpec::new_("el-arrange", "Order & Visibility")
                     .row(row("Align", spec::FieldId::from("ui.el-align"), std::move(align)).fixed())
                     .row(row("Distribute", spec::FieldId::from("ui.el-distribute"), std::move(distribute)).fixed());
  // A slide with a single element has no stacking order to change, so the prepared buttons are
  // dropped in that case.
  if (host->slide_elements().size() > 1)
    section = std::move(section).row(row("Order", spec::FieldId::from("ui.el-order"), std::move(order)).fixed());
  return std::move(section).row(row("Locked", prop(Scope::Element, "locked"), spec::Control::Switch{})
                                    .with_help("Prevent moving, resizing or picking this element on the stage."));
}

// Each argument pairs a label with an element property key, in that order. Both numbers share one
// range and move in whole steps, and both are bound to the element scope, so this does not serve
// group forms.
spec::Control number_pair(std::pair<std::string_view, std::string_view> first,
                          std::pair<std::string_view, std::string_view> second, double min, double max) {
  spec::Control::NumberPair pair;
  pair.first = {std::string(first.first), prop(Scope::Element, first.second)};
  pair.second = {std::string(second.first), prop(Scope::Element, second.second)};
  pair.min = min;
  pair.max = max;
  pair.step = 1;
  pair.decimals = 0;
  return pair;
}

// The same keys serve whichever scope is passed in. The four lengths start at 1, so a limit of
// zero is outside their range.
spec::SectionSpec sizing_limits(Scope scope) {
  auto section = spec::SectionSpec::new_("box-limits", "Sizing Limits").closed();
  for (const auto& [label, key] : std::array<std::pair<std::string_view, std::string_view>, 4>{
           {{"Min Width", "min-width"}, {"Max Width", "max-width"}, {"Min Height", "min-height"},
            {"Max Height", "max-height"}}})
    section = std::move(section).row(row(label, prop(scope, key), num("pt", 1, 3840, 1)));
  // Text rather than a number, because the value may be written as a ratio such as 16 / 9.
  return std::move(section).row(row("Aspect Ratio", prop(scope, "aspect-ratio"), spec::Control::Text{false})
                                    .with_help("Width over height, for example 16 / 9.")
                                    .with_explain()
                                    .with_advanced());
}

// Shared by the element and group forms: `scope` picks the owner of the properties and the wording
// of the perspective help. The key behind Depth here is "translate-z", not the "depth" key that
// `space_depth_row` edits under the same label.
spec::SectionSpec flat_transform_section(Scope scope) {
  static constexpr std::pair<std::string_view, std::string_view> kBackface[] = {{"visible", "Visible"},
                                                                                {"hidden", "Hidden"}};
  static constexpr std::pair<std::string_view, std::string_view> kSorting[] = {{"flat", "Flat"},
                                                                               {"preserve-3d", "Preserve 3D"}};
  auto section =
      spec::SectionSpec::new_("flat-transform", "Perspective & Tilt")
          .closed()
          .row(row("Rotate X", prop(scope, "rotate-x"), num("°", -360, 360, 1)).half_width())
          .row(row("Rotate Y", prop(scope, "rotate-y"), num("°", -360, 360, 1)).half_width())
          .row(row("Depth", prop(scope, "translate-z"), num("pt", -3840, 3840, 1))
                   .with_help("Positive values move toward the viewer.")
                   .half_width())
          .row(row("Perspective", prop(scope, "perspective"), num("pt", 0, 12000, 1))
                   .with_help(scope == Scope::Element
                                  ? "Camera distance for the element. Zero uses orthographic projection."
                                  : "Camera distance for the group's children. Zero uses orthographic projection.")
                   .half_width())
          .row(row("Backface", prop(scope, "backface-visibility"), seg_auto(kBackface)));
  // The field is bound to `Scope::Group` whatever non-element scope came in, so callers should
  // pass either `Element` or `Group`.
  if (scope != Scope::Element)
    section = std::move(section).row(row("Depth Sorting", prop(Scope::Group, "transform-style"), seg_auto(kSorting)));
  return section;
}

// Offers a section only when `node` sits in a container that has named grid areas; otherwise the
// form gets none. `scope` must describe the same node, since it decides which property the picker
// writes.
std::optional<spec::SectionSpec> grid_placement_section(const InspectorHost& host, std::uint64_t node, Scope scope) {
  const auto container = tsr_model::groups::container_of(host->props, node);
  if (!container) return std::nullopt;
  const auto names = tsr_deck::layout::grid_area_names(host->props, *container);
  if (names.empty()) return std::nullopt;
  // The empty value stands for automatic placement and comes first. A grid with areas "header" and
  // "main" therefore gives three choices.
  std::vector<spec::Choice> choices{spec::Choice::new_("", "Automatic")};
  for (const auto& name : names) choices.push_back(spec::Choice::new_(name, name));
  return spec::SectionSpec::new_("grid-placement", "Grid Placement")
      .closed()
      .row(row("Area", prop(scope, "grid-area"), picker({group("", std::move(choices))}, "Automatic"))
               .with_caption("Place this item in a named area of its parent grid. Automatic places it in layout "
                             "order."));
}

// Present only when there is a current slide, the deck's arrangement is spatial and that slide is
// not flat. The null test has to come first because the last test reads `slide->key`.
std::optional<spec::RowSpec> space_depth_row(const InspectorHost& host, Scope scope) {
  const auto* slide = host->current_slide();
  if (!slide || !tsr_deck::spatial::arrangement(host->props).is_spatial() ||
      tsr_deck::spatial::is_flat(host->props, slide->key))
    return std::nullopt;
  const std::string who = scope == Scope::Element ? "the element" : "the group";
  return row("Depth", prop(scope, "depth"), num("pt", -3840, 3840, 10))
      .with_help("Moves " + who +
                 " off the slide in the presentation: positive values toward the viewer, negative behind the "
                 "slide (seen where the slide is transparent). The stage shows it on the slide. Inside a group, "
                 "set the group's depth.");
}

}  // namespace tsr_inspector_ui::definitions
