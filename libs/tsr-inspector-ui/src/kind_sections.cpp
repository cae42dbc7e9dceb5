// The kind sections of a shape and of a chart: the shape's geometry, stroke
// and text, and the chart's look, data and axes by its type.
#include <algorithm>
#include <array>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using P = std::pair<std::string_view, std::string_view>;

// Binds an element property key to a form field. The rows below that edit a stored property of the
// shape or chart get their key here; the button rows use plain "ui." ids instead, because they run
// commands and hold no property value.
spec::FieldId el(std::string_view key) { return bindings::property(Scope::Element, key); }

// True for empty text too, since all_of over no characters holds. shape_section relies on this to
// treat a path of "" or " \n" as no path at all.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// A shape the catalog lists shows only the parameters it names; any other
// shape ("custom") shows them all.
bool shape_has(std::string_view shape, std::string_view key) {
  // The catalog's list of shapes decides which optional rows appear, so giving a shape a new key
  // there is enough to show its row here.
  const auto items = tsr_model::catalog::catalog().items("shapes");
  const auto it = std::ranges::find(items, shape, &tsr_model::catalog::EnumItem::id);
  if (it == items.end()) return true;
  // A listed shape with no option keys fails every such test, so it shows none of the optional
  // parameter rows.
  return std::ranges::find(it->optionKeys, key) != it->optionKeys.end();
}

// A point-size number field with a step of 1; callers choose just the limits, such as 4 to 600 for
// a shape's text.
spec::Control pt(double min, double max) { return num("pt", min, max, 1); }

}  // namespace

// Builds the shape's section top to bottom, so the order of the statements is the order of the
// rows. Rows that depend on the shape are decided from its current state, which means the section
// has to be built again after the shape or its path changes.
spec::SectionSpec shape_section(const InspectorHost& host, std::uint64_t element) {
  const auto& session = *host;
  // Stays empty when the deck has no such element. The empty name then goes through the same
  // lookups as a real one.
  std::string shape;
  if (const auto found = session.deck.element(element)) shape = tsr_model::deck::shape_of(session.props, *found->second);

  auto shapes = enum_group("", "shapes");
  // Custom Path is added by hand after the catalog's entries. Its value must stay "custom", the
  // word the test for the path rows compares with.
  shapes.choices.push_back(spec::Choice::new_("custom", "Custom Path"));
  auto section = spec::SectionSpec::new_("el-shape", "Shape").row(
      row("Shape", el("shape"), picker({std::move(shapes)}, "Rectangle")));

  // The path is read as a style value of the element; a missing value and one that is not text
  // both leave path_text unset.
  const auto path = session.element_style_value(element, "path");
  const auto path_text = path ? path->as_str() : std::nullopt;
  // A shape other than "custom" also gets the path rows once it holds a path with visible
  // characters, so a stored path stays editable. With "M0 0L9 9" they show; with only spaces they
  // show just for "custom".
  if (shape == "custom" || (path_text && !blank(*path_text)))
    section = std::move(section)
                  .row(row("SVG Path", el("path"), spec::Control::Text{true})
                           .with_help("Use the d attribute of an SVG path.")
                           .with_explain())
                  .row(row("Morph Target", el("morph-path"), spec::Control::Text{true})
                           .with_help("Use a second path with the same commands.")
                           .with_explain()
                           .with_advanced())
                  .row(row("Morph", el("morph-progress"), slider("%", 0, 100, 1))
                           .with_help("How far the path has turned into its Morph Target.")
                           .with_advanced());

  // A rounded rectangle's radius comes with its appearance corners.
  if (shape_has(shape, "corner-radius") && shape != "rounded-rectangle")
    section = std::move(section).row(
        row("Radius", el("corner-radius"), num("px", 0, 1000, 1)).with_help("The corner radius."));

  // These tables are static, so the views in them and any span over them stay valid after the
  // function returns. The first text of a pair is the stored value and the second the label;
  // changing the first changes what documents hold.
  static constexpr P kFillRule[] = {{"nonzero", "Nonzero"}, {"evenodd", "Even–odd"}};
  static constexpr P kCap[] = {{"butt", "Butt"}, {"round", "Round"}, {"square", "Square"}};
  static constexpr P kJoin[] = {{"miter", "Miter"}, {"round", "Round"}, {"bevel", "Bevel"}};
  section = std::move(section)
                .row(row("Stroke Drawn", el("stroke-progress"), slider("%", 0, 100, 1)))
                .row(row("Fill Rule", el("fill-rule"), seg_auto(kFillRule)).with_advanced())
                .row(row("Line Cap", el("stroke-linecap"), seg_auto(kCap)).with_advanced())
                .row(row("Line Join", el("stroke-linejoin"), seg_auto(kJoin)).with_advanced());
  // The dash rows come ready made and are moved in one by one, which places them between Line Join
  // and Dash Offset.
  for (auto& r : structured::dash_rows()) section.rows.push_back(std::move(r));
  section = std::move(section).row(row("Dash Offset", el("stroke-dashoffset"), pt(-3840, 3840)).with_advanced());

  // Stars and other cornered shapes share one property and one range, 3 to 48; just the label
  // differs. Changing a star with 5 points to another cornered shape therefore carries the 5 over.
  if (shape_has(shape, "corners"))
    section = std::move(section).row(row(shape == "star" ? "Points" : "Corners", el("corners"), num("", 3, 48, 1)));
  if (shape_has(shape, "inner-radius"))
    section = std::move(section).row(row("Hole", el("inner-radius"), slider("%", 2, 98, 1)));
  // The head-size key alone decides both rows. The stem-length key is not looked up, so a catalog
  // shape must name head-size for Shaft to appear.
  if (shape_has(shape, "head-size"))
    section = std::move(section)
                  .row(row("Head", el("head-size"), slider("%", 5, 100, 1)))
                  .row(row("Shaft", el("stem-length"), slider("%", 2, 100, 1)));
  return std::move(section)
      .row(row("Text", el("text"), spec::Control::Text{false}))
      .row(row("Text Size", el("font-size"), pt(4, 600)))
      .row(row("Text Color", el("text-color"), spec::Control::Color{}));
}

// Returns three sections in a fixed order: look, data, then axes or legend. The chart's type is
// read once at the top, and the three flags made from it pick the rows, so changing the type calls
// for building the sections again.
std::vector<spec::SectionSpec> chart_sections(const InspectorHost& host, std::uint64_t element) {
  using tsr_app_commands::command::Command;
  using tsr_app_commands::command::GridEdit;
  const auto& session = *host;
  const std::string type = tsr_model::deck::chart_type(session.props, element);
  // The flags group the types that share rows. "scatter" falls in none of them: it gets no
  // Stacked, Smooth, Points or Radius row, yet it does get the axes rows, since those depend on
  // the chart not being circular.
  const bool bars = type == "bar" || type == "hbar";
  const bool lines = type == "line" || type == "area";
  const bool circular = type == "pie" || type == "donut";
  const auto sw = [] { return spec::Control::Switch{}; };
  const auto text = [] { return spec::Control::Text{false}; };

  static constexpr P kTypes[] = {{"bar", "Bar"},         {"hbar", "Horizontal Bar"}, {"line", "Line"},
                                 {"area", "Area"},       {"scatter", "Scatter"},     {"pie", "Pie"},
                                 {"donut", "Donut"}};
  auto chart = spec::SectionSpec::new_("el-chart", "Chart")
                   .row(row("Type", el("type"), picker({group("", spec::Choice::from_pairs(kTypes))}, "Bar")))
                   .row(row("Palette", el("palette"), picker({enum_group("", "palettes")}, "Theme")));
  // Stacking covers bars and areas but not plain lines. An "area" chart gets Stacked, Smooth and
  // Points; a "line" chart gets only the last two of these.
  if (bars || type == "area") chart = std::move(chart).row(row("Stacked", el("stacked"), sw()));
  if (lines) chart = std::move(chart).row(row("Smooth", el("smooth"), sw())).row(row("Points", el("points"), sw()));
  if (bars)
    chart = std::move(chart).row(
        row("Radius", el("corner-radius"), num("px", 0, 200, 1)).with_help("The bars' corner radius."));
  chart = std::move(chart).row(row("Values", el("show-values"), sw()));
  // The highlight rows are made from the session and this element, so their number can depend on
  // the chart. They go in after Values and before Show Table.
  for (auto& r : structured::chart_list_rows(session, element, "highlight")) chart.rows.push_back(std::move(r));
  chart = std::move(chart)
              .row(row("Show Table", el("show-table"), sw()))
              .row(row("Table Style", el("table-style"), picker({enum_group("", "tableThemes")}, "Normal"))
                       .with_advanced());

  // Pairs a table edit with the command's own title, so a button's wording follows the command
  // list. The title is copied into a string that the button can keep.
  const auto grid = [](GridEdit edit) {
    return std::pair{spec::Action::from(Command::Grid(edit)), std::string(tsr_app_commands::command::chart_title(edit))};
  };
  auto data =
      spec::SectionSpec::new_("el-chart-data", "Chart Data")
          .closed()
          .row(row("", spec::FieldId::from("ui.chart-import"),
                   spec::Control::Buttons{{{spec::Action::from(Command(Command::Kind::ImportChartData)),
                                            "Import Data…"}}})
                   .with_wide()
                   .fixed()
                   .with_caption("Copy a CSV, TSV, or JSON file into this chart's editable table."))
          .row(row("", spec::FieldId::from("ui.chart-series"),
                   spec::Control::Buttons{{grid(GridEdit::AddColumn), grid(GridEdit::RemoveColumn)}})
                   .with_wide()
                   .fixed()
                   .with_caption("The numbers are the chart's table in the document: click a cell to edit it."))
          .row(row("", spec::FieldId::from("ui.chart-categories"),
                   spec::Control::Buttons{{grid(GridEdit::AddRow), grid(GridEdit::RemoveRow)}})
                   .with_wide()
                   .fixed())
          .row(row("Header Row", el("header"), sw()))
          .row(row("Labels", el("labels"), text())
                   .with_caption("The category column: its name or number. Unset, the first."));
  // The rows for the value columns belong between Labels and Series, so the chain of rows is
  // broken off here and taken up again after the loop.
  for (auto& r : structured::chart_list_rows(session, element, "values")) data.rows.push_back(std::move(r));
  data = std::move(data)
             .row(row("Series", el("series"), text())
                      .with_caption("Long format: the column that names each row's series.")
                      .with_advanced())
             .row(row("Sort", el("sort"), text())
                      .with_caption("A series' name and asc or desc, e.g. \"Sales desc\".")
                      .with_advanced())
             .row(row("Limit", el("limit"), num("", 0, 999, 1)).with_advanced());

  // Pies and donuts have no x and y axes, so for them this section keeps the legend and frame rows
  // and takes a title to match.
  auto axes = spec::SectionSpec::new_("el-chart-axes", circular ? "Legend & Frame" : "Axes & Legend")
                  .closed()
                  .row(row("Legend", el("legend"), picker({enum_group("", "legendPositions")}, "Bottom")));
  if (circular) {
    // A circular chart's labels use the same property as the x labels of the other charts. A size
    // of 14 set on a pie is still there as X Label Size once the chart becomes a bar chart.
    axes = std::move(axes).row(row("Label Size", el("x-axis-font-size"), pt(4, 200)).with_advanced());
  } else {
    // One row edits two properties. The row is keyed by y-min, and y-max is reached through the
    // pair control inside it.
    spec::Control::NumberPair range{{"Min", el("y-min")}, {"Max", el("y-max")}, "", -1e12, 1e12, 1, 2};
    axes = std::move(axes)
               .row(row("Grid", el("grid"), picker({enum_group("", "grids")}, "Horizontal")))
               .row(row("Axes", el("axes"), picker({enum_group("", "axes")}, "Both")))
               .row(row("Range", el("y-min"), std::move(range)))
               .row(row("X Title", el("x-label"), text()))
               .row(row("Y Title", el("y-label"), text()))
               .row(row("Title Size", el("title-font-size"), pt(4, 200)).with_advanced())
               .row(row("X Label Size", el("x-axis-font-size"), pt(4, 200)).with_advanced())
               .row(row("Y Label Size", el("y-axis-font-size"), pt(4, 200)).with_advanced());
  }
  // These rows suit both kinds of chart, so they follow the branch and end the section either way.
  axes = std::move(axes)
             .row(row("Value Size", el("value-font-size"), pt(4, 200)).with_advanced())
             .row(row("Legend Size", el("legend-font-size"), pt(4, 200)).with_advanced())
             .row(row("Padding", el("padding"), num("px", 0, 400, 1)).with_advanced())
             .row(row("Background", el("show-background"), sw()))
             .row(row("Frame", el("show-border"), sw()));

  // The sections are moved in one at a time because a braced list would copy them. The push order
  // is the order in which the caller receives them.
  std::vector<spec::SectionSpec> out;
  out.push_back(std::move(chart));
  out.push_back(std::move(data));
  out.push_back(std::move(axes));
  return out;
}

}  // namespace tsr_inspector_ui::definitions
