// The form of an entered group: its appearance as a layer with the shared
// 3D scene, its fill and appearance while it lays out its members, its box
// layout, position, stacking and builds.
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_model::deck::ElementKind;
using tsr_model::groups::Layout;
using P = std::pair<std::string_view, std::string_view>;

spec::FieldId gr(std::string_view key) { return bindings::property(Scope::Group, key); }

// A number field for whole values: step 1 and no decimals.
spec::Control whole(std::string_view unit, double min, double max) {
  return spec::Control::Number{std::string(unit), min, max, 1, 0};
}

// The group's own pair control: each P holds a label and a property key, and both numbers share
// one range. The keys are bound to the group scope here.
spec::Control group_pair(P first, P second, double min, double max) {
  spec::Control::NumberPair pair;
  pair.first = {std::string(first.first), gr(first.second)};
  pair.second = {std::string(second.first), gr(second.second)};
  pair.min = min;
  pair.max = max;
  pair.step = 1;
  pair.decimals = 0;
  return pair;
}

// Name, opacity, blend, backdrop and the scene switch are always there. The scene settings depend
// on the shared scene being enabled, and the fill and box appearance on the group having a layout;
// the two conditions are independent.
spec::SectionSpec appearance_section(const InspectorHost& host, std::uint64_t group) {
  const auto& session = *host;
  const bool scene = tsr_model::groups::scene_enabled(session.props, group);
  const auto layout = tsr_model::groups::layout_of(session.props, group);
  auto section =
      spec::SectionSpec::new_("gr-group", "Appearance")
          .row(row("Name", gr("layer-name"), spec::Control::Text{false}))
          .row(row("Opacity", gr("opacity"), slider("%", 0, 100, 1)))
          .row(row("Blend", gr("blend"), blend_picker()))
          .row(row("Backdrop", gr("backdrop-blur"), whole("pt", 0, 100)).with_help("Blur the pixels behind this group."))
          .row(row("Shared Scene", gr("scene-3d.enabled"), spec::Control::Switch{})
                   .with_caption("Light grouped text, charts and media together. Set each object’s material and Z "
                                 "position under Make 3D."));
  // The switch itself sits above this block, so the scene can be turned on while its settings are
  // hidden.
  if (scene) {
    static constexpr P kReflections[] = {{"studio", "Studio"}, {"daylight", "Daylight"}, {"gallery", "Gallery"},
                                         {"grid", "Light Grid"}, {"neon", "Neon"},       {"lunar", "Lunar"},
                                         {"velvet", "Velvet"}};
    section =
        std::move(section)
            .row(row("Orbit", gr("scene-3d.yaw"), slider("°", -60, 60, 1)))
            .row(row("Light Angle", gr("scene-3d.light-angle"), slider("°", -180, 180, 1)))
            .row(row("Light Radius", gr("scene-3d.light-radius"), slider("°", 0, 24, 1))
                     .with_caption("A larger light gives raised objects a softer shadow."))
            .row(row("Light Color", gr("scene-3d.key-color"), spec::Control::Color{}))
            .row(row("Fill Light", gr("scene-3d.fill-color"), spec::Control::Color{})
                     .with_help("The color of the studio's fill light."))
            .row(row("Reflections", gr("scene-3d.environment"),
                     picker({definitions::group("", spec::Choice::from_pairs(kReflections))}, "Studio")))
            .row(row("Turn", gr("scene-3d.environment-rotation"), slider("°", -180, 180, 1))
                     .with_help("Turns the reflections around the scene.")
                     .with_advanced())
            .row(row("Panorama", gr("scene-3d.environment-map"), spec::Control::Text{false})
                     .with_help("Equirectangular Radiance HDR or image asset path."))
            .row(row("", spec::FieldId::from("ui.gr-choose-panorama"),
                     spec::Control::Buttons{
                         {surface_image_button(host, group, "scene-3d.environment-map", "Choose Panorama…")}})
                     .with_wide()
                     .fixed());
    // The panel rows are appended directly to the section at this point so that they land between
    // the panorama button and Shadows.
    for (auto& r : structured::panel_rows(session, group)) section.rows.push_back(std::move(r));
    section = std::move(section).row(row("Shadows", gr("scene-3d.shadows"), slider("%", 0, 100, 1)));
  }
  // A group without a layout has no box of its own to paint, so it gets no fill or box appearance
  // rows.
  if (layout) {
    // The fill kind selects which rows are made; a group without one passes an empty kind.
    for (auto& r : fill_rows(Scope::Group, session.fill_kind(group).value_or(""))) section.rows.push_back(std::move(r));
    // The heading is attached by the key fill.kind, so it is set after the fill rows have been
    // added.
    section = std::move(section).group_from(gr("fill.kind"), "Fill", 0);
    section = appearance::groups(std::move(section), session, group, false);
  }
  using tsr_app_commands::command::Command;
  // Ungroup is a command and not a property, so the row has a "ui." key and its button carries the
  // command as its action. It closes the section in all cases.
  return std::move(section).row(row("", spec::FieldId::from("ui.gr-ungroup"),
                                    spec::Control::Buttons{{{spec::Action::from(Command(Command::Kind::Ungroup)), "Ungroup"}}})
                                    .with_wide()
                                    .fixed());
}

// Shared by both shapes of the Arrange sub-tab, with and without a layout.
spec::SectionSpec stacking_section(const InspectorHost& host) {
  return spec::SectionSpec::new_("gr-arrange", "Order & Visibility")
      .row(space_depth_row(host, Scope::Group))
      .row(row("Locked", gr("locked"), spec::Control::Switch{})
               .with_help("Prevent moving, resizing or picking the group and its members on the stage."))
      .row(row("Visibility", gr("visibility"), picker({enum_group("", "visibilities")}, "Visible")));
}

// Returns a short list for a group without a layout and the full box settings otherwise. The
// Layout picker opens both lists, so the user can switch either way.
std::vector<spec::SectionSpec> arrange_sections(const InspectorHost& host, std::uint64_t group) {
  static constexpr P kLayouts[] = {{"", "None"}, {"column", "Column"}, {"row", "Row"}, {"grid", "Grid"}};
  auto layout_row = row("Layout", gr("layout"), seg(kLayouts));
  const auto layout = tsr_model::groups::layout_of(host->props, group);
  std::vector<spec::SectionSpec> out;
  // Gap, padding, alignment and size describe a box that does not exist yet, so they are left out.
  // The early return also means the code after it can dereference layout.
  if (!layout) {
    out.push_back(spec::SectionSpec::new_("gr-layout", "Layout")
                      .row(std::move(layout_row)
                               .with_caption("The members stay in the slide's flow. Pick Column, Row, or Grid to "
                                             "arrange them in a box.")));
    out.push_back(flat_transform_section(Scope::Group));
    out.push_back(stacking_section(host));
    return out;
  }

  const bool is_row = *layout == Layout::Row;
  // Align works across the axis, Distribute along it: a row's cross axis
  // is vertical.
  static constexpr P kVertical[] = {{"start", "Top"}, {"center", "Middle"}, {"end", "Bottom"}};
  // Both tables store the same values, start, center and end, and differ in their labels. That
  // keeps a stored value valid when the group changes between row and column.
  static constexpr P kHorizontal[] = {{"start", "Left"}, {"center", "Center"}, {"end", "Right"}};
  // In a row, Align offers Top, Middle, Bottom and Distribute offers Left, Center, Right; in a
  // column it is the other way round. A grid is not a row, so it takes the column's labels. Fill
  // belongs to Align alone and Spread to Distribute alone.
  auto align = spec::Choice::from_pairs(is_row ? kVertical : kHorizontal);
  align.push_back(spec::Choice::new_("stretch", "Fill"));
  auto distribute = spec::Choice::from_pairs(is_row ? kHorizontal : kVertical);
  distribute.push_back(spec::Choice::new_("space-between", "Spread"));

  auto section = spec::SectionSpec::new_("gr-layout", "Layout")
                     .row(std::move(layout_row))
                     .row(row("Gap", gr("gap"), whole("pt", 0, 600)));
  for (auto& r : structured::padding_rows(Scope::Group, "One value for every side, or vertical and horizontal, or "
                                                        "top right bottom left. Example: 24 36."))
    section.rows.push_back(std::move(r));
  section = std::move(section)
                .row(row("Align", gr("align"), spec::Control::Segmented{std::move(align)}))
                .row(row("Distribute", gr("justify"), picker({definitions::group("", std::move(distribute))}, "")));
  // Columns and named areas mean something for a grid only. In the help's example the bar splits
  // the text into two rows of two cells, and title fills both cells of the first.
  if (*layout == Layout::Grid)
    section = std::move(section)
                  .row(row("Columns", gr("grid-columns"), whole("", 1, 32)))
                  .row(row("Named Areas", gr("grid-template-areas"), spec::Control::Text{true})
                           .with_help("Members can choose these names in Arrange ▸ Grid Placement. Separate rows "
                                      "with |. In title title | body aside, title spans the first row. Use . for an "
                                      "unnamed cell.")
                           .with_explain());
  // Wrap is offered for a row alone, while Sizing below applies to rows and columns, which have a
  // single main axis, and is left out for a grid.
  if (is_row) section = std::move(section).row(row("Wrap", gr("wrap"), spec::Control::Switch{}));
  if (*layout != Layout::Grid) {
    static constexpr P kSizing[] = {{"equal", "Equal"}, {"hug", "Hug"}};
    section = std::move(section).row(
        row("Sizing", gr("sizing"), seg(kSizing))
            .with_help("Equal shares space along the container's axis. An explicit child size wins.")
            .with_explain());
  }
  out.push_back(std::move(section));
  // As with elements, each row is keyed by its first property and edits two: x with y, and width
  // with height.
  out.push_back(
      spec::SectionSpec::new_("gr-size", "Position & Size")
          .row(row("Offset", gr("x"), group_pair({"X", "x"}, {"Y", "y"}, -1920, 1920))
                   .with_help("An offset from its place in the flow. Its children move with it."))
          .row(row("Size", gr("width"), group_pair({"W", "width"}, {"H", "height"}, 8, 3840))
                   .with_help("Unset: as wide as its place, as high as its children.")));
  out.push_back(sizing_limits(Scope::Group));
  out.push_back(flat_transform_section(Scope::Group));
  out.push_back(stacking_section(host));
  // Concerns the group's place in a grid around it, not the grid it may lay out itself, and is
  // added when the helper returns a section.
  if (auto grid = grid_placement_section(host, group, Scope::Group)) out.push_back(std::move(*grid));
  return out;
}

}  // namespace

// Uses the same subtab numbers as element_sections: 0 is appearance, 1 is arrange, and any other
// value gives the builds.
std::vector<spec::SectionSpec> group_sections(const InspectorHost& host, std::uint64_t group, std::uint8_t subtab) {
  if (subtab == 1) return arrange_sections(host, group);
  std::vector<spec::SectionSpec> out;
  if (subtab == 0) {
    out.push_back(appearance_section(host, group));
    // mask_section expects an element, so a bare one that carries just the group's id stands in
    // for the group. Its other fields keep their defaults, and code that reads them learns nothing
    // about the group.
    tsr_model::deck::Element subject;
    subject.id = group;
    if (auto mask = host.mask_section(subject, true)) out.push_back(std::move(*mask));
    out.push_back(effects_section(host, tsr_model::props::Owner::element(group)));
    return out;
  }
  // A group builds like a non-text element and has no emphasis list.
  const ElementKind kind(ElementKind::Image);
  // The In phase comes before the Out phase, and both get the image kind declared above in place
  // of a real element's kind.
  out.push_back(anim_section(host, Scope::Group, group, kind, tsr_model::anim::Phase::In));
  out.push_back(anim_section(host, Scope::Group, group, kind, tsr_model::anim::Phase::Out));
  // The heading goes on the first section. front() is valid because two sections were pushed just
  // before.
  out.front().group = "Builds";
  return out;
}

}  // namespace tsr_inspector_ui::definitions
