// The element form's Style sub-tab: the media and kind sections, the Text
// Style section, the Appearance section with its Make 3D rows, effects and
// mask.
#include <algorithm>
#include <array>
#include <string>

#include "tsr_deck/make_3d.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/bullets.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_model::deck::ElementKind;
using tsr_model::props::Target;
using P = std::pair<std::string_view, std::string_view>;

spec::FieldId el(std::string_view key) { return bindings::property(Scope::Element, key); }

// Takes the new rows by value so it can move them out one by one; a caller that passes a named
// vector without moving it keeps its own copy.
void append(std::vector<spec::RowSpec>& rows, std::vector<spec::RowSpec> more) {
  for (auto& r : more) rows.push_back(std::move(r));
}

// A "Snapped" number: no step of its own, the snap values offered.
spec::Control snapped(std::string_view unit, std::span<const double> snaps, double min, double max, bool stepper) {
  // The empty first value is the missing step. The snaps arrive as a span, which does not own its
  // numbers, so callers pass arrays of static storage.
  return spec::Control::Presets{std::nullopt, std::string(unit), snaps, min, max, stepper};
}

// For settings edited in whole units. Line Height does not use it, since that row also accepts
// multiples such as 1.2.
spec::Control whole(std::string_view unit, double min, double max) {
  return spec::Control::Number{std::string(unit), min, max, 1, 0};
}

// Takes its option rows from the catalog and adds the font size as a hand-built row.
spec::SectionSpec code_section(const InspectorHost& host) {
  static constexpr std::string_view kKeys[] = {"language", "theme", "numbers", "label", "override_bg", "panel"};
  auto rows = catalog_rows("code", kKeys);
  // Changes the catalog rows in place, so it has to run before they are moved into the section.
  with_theme_code_themes(host, rows);
  return spec::SectionSpec::new_("el-kind-code", "Code")
      .with_rows(std::move(rows))
      .row(row("Font Size", el("size"), slider("%", 10, 400, 5)));
}

// Needs neither host nor element: a table shows the same rows whatever its properties are. The two
// alignment rows are plain text fields, with the expected format given in their help.
spec::SectionSpec table_section() {
  static constexpr std::string_view kKeys[] = {"theme", "header", "footer", "first_column", "padding"};
  return spec::SectionSpec::new_("el-kind-table", "Table")
      .with_rows(catalog_rows("table", kKeys))
      .row(row("Font Size", el("size"), slider("%", 10, 400, 5)))
      .row(row("Stripe Color", el("stripe-color"), spec::Control::Color{}).with_help("The color of every other row."))
      .row(row("Vertical Rules", el("vertical-rules"), spec::Control::Switch{}))
      .row(row("Column Align", el("column-alignments"), spec::Control::Text{false})
               .with_help("The columns' alignments, comma-separated, for example left, center, right.")
               .with_explain()
               .with_advanced())
      .row(row("Cell Align", el("cell-alignments"), spec::Control::Text{false})
               .with_help("Single cells' alignments by 1-based row and column, for example 2,1=right | 3,2=center.")
               .with_explain()
               .with_advanced());
}

// The rows depend on the list's layout: it filters the catalog options and then decides which
// marker rows follow.
spec::SectionSpec list_section(const InspectorHost& host, std::uint64_t element) {
  std::string layout;
  // Asks the resolver for the effective layout instead of reading the element's property directly.
  // If there is no value, the layout stays empty and is handled as bullets below.
  if (const auto v = tsr_model::resolve::effective(host->props, Target::element(element), "layout", "list").value)
    layout = v->display();
  static constexpr std::string_view kOptions[] = {"layout", "columns", "active", "item-background",
                                                  "item-background-opacity"};
  std::vector<std::string_view> kept;
  // Keeps the order of kOptions and drops the keys that do not apply to this layout.
  for (const auto key : kOptions)
    if (list_option_applies(layout, key)) kept.push_back(key);
  auto section = spec::SectionSpec::new_("el-kind-list", "List Style").with_rows(catalog_rows("list", kept));
  // Level 0 is the main bullet; levels 1 to 3 are the nested ones and are shown as advanced rows.
  // A layout other than bullets or numbered gets no marker row at all.
  if (layout.empty() || layout == "bullets") {
    section = std::move(section).row(
        row("Bullet", bullets::key(0), bullets::control()).with_help("Type a character, select a marker, or drop an image."));
    for (std::size_t level = 1; level <= 3; ++level)
      section = std::move(section).row(row("Nested Character " + std::to_string(level), bullets::key(level),
                                           bullets::control())
                                           .with_label_width(124)
                                           .with_advanced());
  } else if (layout == "numbered") {
    section = std::move(section).row(
        row("Counter", el("counter-format"), spec::Control::Text{true})
            .with_help("The counter's format. Use {n} for a number, {a} for letters, or {i} for Roman numerals.")
            .with_explain()
            .with_advanced());
  }
  return section;
}

// Builds the text rows from top to bottom, and the order of the calls is the order on screen. Rows
// that only refine a slant or highlight are added when that value is set, and the flow rows only
// for kinds that support text flow.
spec::SectionSpec text_style_section(const InspectorHost& host, std::uint64_t element, const ElementKind& kind) {
  const auto& props = host->props;
  const auto slant = props.get(Target::element(element), "slant");
  // A slant that is missing or cannot be read as a number gives no value here, and so counts as
  // not slanted.
  const auto slant_number = slant ? slant->as_f64() : std::nullopt;
  // An explicit 0 counts as no slant, so the anchor row stays hidden for it.
  const bool slant_set = slant_number && *slant_number != 0;
  // Tests only that the element has a highlight of its own, whatever the value is.
  const bool own_highlight = props.get(Target::element(element), "highlight").has_value();

  // Static because snapped() passes on a span of these numbers, which must not point into a
  // finished call.
  static constexpr std::array<double, 10> kSizes = {50, 60, 75, 90, 100, 110, 125, 150, 175, 200};
  static constexpr std::array<double, 9> kWeights = {100, 200, 300, 400, 500, 600, 700, 800, 900};
  static constexpr P kCase[] = {{"upper", "AB"}, {"lower", "ab"}, {"capitalize", "Ab"}};
  static constexpr P kAnchor[] = {{"left", "Left"}, {"center", "Center"}, {"right", "Right"}};
  static constexpr P kWrap[] = {{"wrap", "Wrap"}, {"balance", "Balance"}};
  static constexpr P kHyphens[] = {{"manual", "Manual"}, {"auto", "Automatic"}, {"none", "None"}};
  static constexpr P kWriting[] = {{"horizontal-tb", "Horizontal"},
                                   {"vertical-rl", "Vertical, Right to Left"},
                                   {"vertical-lr", "Vertical, Left to Right"},
                                   {"sideways-rl", "Sideways, Right to Left"},
                                   {"sideways-lr", "Sideways, Left to Right"}};

  // Auto is the choice with the empty id. The list is moved into the Alignment row further down,
  // so it can be used only once.
  std::vector<spec::Choice> align{
      spec::Choice::new_("", "Auto").with_subtitle("Use layout alignment"),
      spec::Choice::new_("left", "icon:text-align-left").with_subtitle("Align text left"),
      spec::Choice::new_("center", "icon:text-align-center").with_subtitle("Center text"),
      spec::Choice::new_("right", "icon:text-align-right").with_subtitle("Align text right")};

  // The font families come with the font picker; until then the field
  // offers none and shows the theme's.
  auto section =
      spec::SectionSpec::new_("el-text", "Text Style")
          .row(row("Font", el("font"), picker({}, "Theme")).with_help("Choose the typeface for this text."))
          .row(row("Font Size", el("size"), snapped("%", kSizes, 10, 400, true))
                   .with_help("Scales the theme's font size for this text."))
          .row(row("Weight", el("weight"), snapped("", kWeights, 1, 1000, false))
                   .with_help("Choose a font weight. Higher values produce heavier strokes when the font supports "
                              "them."))
          .row(row("Style", el("bold"),
                   spec::Control::Toggles{{spec::Toggle::new_(el("bold"), "B", 1, "Bold"),
                                           spec::Toggle::new_(el("italic"), "I", 2, "Italic"),
                                           spec::Toggle::new_(el("underline"), "U", 3, "Underline"),
                                           spec::Toggle::new_(el("strikethrough"), "S", 4, "Strikethrough")}}))
          .row(row("Case", el("case"), seg_auto(kCase))
                   .with_help("Display text in uppercase, lowercase, or with words capitalized.")
                   .with_advanced())
          .row(row("Slant", el("slant"), slider("°", -30, 30, 1))
                   .with_help("Tilt the text by the selected angle.")
                   .with_advanced());
  // The slant's anchor matters only once the text is tilted, so the row is tied to the Slant row
  // as a popup.
  if (slant_set)
    section = std::move(section).row(
        row("Slant From", el("slant-anchor"), seg_auto(kAnchor)).popup_for(el("slant"), "Slant details"));
  // Added here so that the font features stand between Slant and Alignment. The returned pair
  // lives until the loop ends, so its rows can be moved out.
  for (auto& r : structured::feature_rows()) section.rows.push_back(std::move(r));
  section =
      std::move(section)
          .row(row("Alignment", el("block_alignment"), spec::Control::Segmented{std::move(align)})
                   .with_help("Align the lines within the text box. Auto follows the layout. In a vertical layout, "
                              "this also positions a fixed-width box within its column."))
          .row(row("Color", el("color"), spec::Control::Color{}).half_width())
          .row(row("Highlight", el("highlight"), spec::Control::Color{})
                   .with_help("Set the color behind the text.")
                   .half_width());
  // Corner and Skew shape the highlight's box and would have no effect to show without one. Both
  // share the popup title "Highlight shape" and hang on the same field.
  if (own_highlight)
    section = std::move(section)
                  .row(row("Corner", el("highlight-radius"), whole("pt", 0, 100))
                           .with_help("Round the corners of the highlight.")
                           .popup_for(el("highlight"), "Highlight shape"))
                  .row(row("Skew", el("highlight-skew"), slider("°", -30, 30, 1))
                           .with_help("Tilt the edges of the highlight.")
                           .popup_for(el("highlight"), "Highlight shape"));
  section =
      std::move(section)
          .row(row("Spacing", el("spacing"), whole("pt", -20, 100)).with_help("Adjust the space between letters."))
          .row(row("Line Height", el("line-height"), spec::Control::Number{"pt", 0, 400, 1, 2})
                   .with_help("Points, or a multiple of the font size up to 4: 1.2 is the default, 0.8 brings the "
                              "lines closer, below about 0.7 they overlap.")
                   .with_explain())
          .row(row("Line Wrapping", el("text-wrap"), seg_auto(kWrap))
                   .with_help("Balance the line lengths when the text fits in two to sixteen lines."))
          .row(row("Auto-Fit", el("auto-fit"), spec::Control::Switch{})
                   .with_help("Shrink this text to fit its Height or Max Height (Arrange ▸ Position & Size).")
                   .with_explain())
          .row(row("Word Spacing", el("word-spacing"), whole("pt", -20, 100))
                   .with_help("Adjust the space between words.")
                   .with_advanced());
  // Columns, hyphenation and the other flow settings appear only for kinds that can flow their
  // text; for the rest the section ends with Word Spacing.
  if (kind.supports_text_flow())
    section =
        std::move(section)
            .row(row("Columns", el("column-count"), whole("", 1, 12))
                     .with_help("Balance this text across the columns of its own box.")
                     .half_width()
                     .with_advanced())
            .row(row("Gap", el("column-gap"), whole("pt", 0, 480))
                     .with_help("Set the space between columns in this text box.")
                     .half_width()
                     .with_advanced())
            .row(row("Hyphenation", el("hyphens"), seg_auto(kHyphens))
                     .with_help("Choose whether words can break at manual hyphens, automatically, or never.")
                     .with_advanced())
            .row(row("Orphans", el("orphans"), whole("", 1, 32))
                     .with_help("Minimum lines of a paragraph before a column break.")
                     .with_advanced())
            .row(row("Widows", el("widows"), whole("", 1, 32))
                     .with_help("Minimum lines of a paragraph after a column break.")
                     .with_advanced())
            .row(row("Drop Cap", el("initial-letter"), whole(" lines", 0, 8))
                     .with_help("Enlarge the initial letter across two or more lines.")
                     .with_advanced())
            .row(row("Writing Mode", el("writing-mode"),
                     picker({group("", spec::Choice::from_pairs(kWriting))}, "Horizontal"))
                     .with_help("Vertical and sideways text wrap at the height of the box.")
                     .with_advanced())
            .row(row("Language", el("text-language"), spec::Control::Text{true})
                     .with_help("Language for shaping and automatic hyphenation, such as en-US or de-DE.")
                     .with_explain()
                     .with_advanced());
  // The groups are named by the field they start from, so this comes last, when the "font" and
  // "spacing" rows are both in place.
  return std::move(section)
      .group_from(el("font"), "Typeface", 2)
      .group_from(el("spacing"), "Spacing & flow", 2);
}

// Collects the rows for how the element is painted: opacity and blending, the fill, the effect
// groups and, where the kind allows it, Make 3D. The rows are added first and the groups are then
// set over them, so the order of the steps matters.
spec::SectionSpec appearance_section(const InspectorHost& host, std::uint64_t element, const ElementKind& kind) {
  const auto& session = *host;
  // An empty string stands for "no fill kind" from here on, both for fill_rows and for the shape
  // test below.
  const std::string fill = session.fill_kind(element).value_or("");
  auto section = spec::SectionSpec::new_("el-appearance", "Appearance")
                     .row(row("Opacity", el("opacity"), slider("%", 0, 100, 1)))
                     .row(row("Blend", el("blend"), blend_picker()))
                     .row(row("Backdrop", el("backdrop-blur"), whole("pt", 0, 100))
                              .with_help("Blur the pixels behind this element."));
  append(section.rows, fill_rows(Scope::Element, fill));
  // A shape without a fill kind still gets a color row, on the plain "fill" property. The caption
  // tells the user what is painted while it is unset.
  if (kind.tag == ElementKind::Shape && fill.empty())
    section = std::move(section).row(
        row("Color", el("fill"), spec::Control::Color{}).with_caption("Unset, uses the theme's accent."));
  append(section.rows, theme_paint_rows(host, Scope::Element, "fill.shader", "fill.shader-speed"));
  // Follows the fill and theme paint rows, because the group starts from the "fill.kind" field.
  section = std::move(section).group_from(el("fill.kind"), "Fill", 0);
  // True for each kind other than images and media; it is handed to the effect groups as a flag.
  const bool text_shadow = kind.tag != ElementKind::Image && kind.tag != ElementKind::Media;
  section = appearance::groups(std::move(section), session, element, text_shadow);
  if (tsr_deck::make_3d::supports(kind, kind.media)) {
    // Only the rows are taken over. The title and id of the Make 3D section are dropped, and the
    // group set below gives the rows their heading instead.
    append(section.rows, make_3d_section(host, element, kind).rows);
    const bool on = tsr_model::effects::make_3d_enabled(session.props, element);
    // The "make-3d.enabled" row is there in both states, since make_3d_section adds it before it
    // looks at the switch. That makes it a dependable start for the group.
    section = std::move(section).group_from(el("make-3d.enabled"), "Make 3D", on ? 1 : 0);
  }
  return section;
}

}  // namespace

// Builds the Make 3D rows as a section of its own, which appearance_section merges into its rows.
// Several rows appear only in a certain state: the rotations, the Z position and the grain.
spec::SectionSpec make_3d_section(const InspectorHost& host, std::uint64_t element, const ElementKind& kind) {
  const auto& session = *host;
  const auto& props = session.props;
  auto section = spec::SectionSpec::new_("el-make-3d", "Make 3D")
                     .row(row("Enabled", el("make-3d.enabled"), spec::Control::Switch{}).fixed());
  // While the effect is off, the switch is the only row, so the user can turn it on but sees no
  // settings without effect.
  if (!tsr_model::effects::make_3d_enabled(props, element)) return section;

  static constexpr P kViews[] = {
      {"front", "Front"}, {"left", "From Left"}, {"right", "From Right"}, {"above", "From Above"}, {"custom", "Custom"}};
  static constexpr P kMaterials[] = {{"matte", "Matte"},
                                     {"satin", "Satin"},
                                     {"glaze", "Glazed"},
                                     {"metal", "Polished Metal"},
                                     {"brushed", "Brushed Metal"},
                                     {"brushed-aluminium", "Brushed Aluminium"},
                                     {"black-lacquer", "Black Lacquer"},
                                     {"ceramic", "Ceramic"}};
  section = std::move(section).row(row("View", el("make-3d.view"), titled_picker("View", kViews)).fixed());
  // The three angles are offered for the custom view only; the named views come without them. This
  // asks make_3d for the view instead of reading the property, so it follows the same answer as
  // that module.
  if (tsr_deck::make_3d::view(props, element, kind) == "custom")
    section = std::move(section)
                  .row(row("Rotate X", el("make-3d.rotation-x"), slider("°", -180, 180, 1)).fixed())
                  .row(row("Rotate Y", el("make-3d.rotation-y"), slider("°", -180, 180, 1)).fixed())
                  .row(row("Rotate Z", el("make-3d.rotation-z"), slider("°", -180, 180, 1)).fixed());
  section = std::move(section)
                .row(row("Depth", el("make-3d.depth"), slider("pt", 1, 200, 1)).fixed())
                .row(row("Bevel", el("make-3d.bevel"), slider("pt", 0, 32, 0.25))
                         .with_help("Bevel follows the depth and narrows around thin details.")
                         .fixed());
  // Depth placement needs a shared scene, so the row is shown only when the element is in a group
  // and that group's scene is enabled. An ungrouped element skips the second test, which needs the
  // group's id.
  const auto group = tsr_model::groups::group_of(props, element);
  if (group && tsr_model::groups::scene_enabled(props, *group))
    section = std::move(section).row(row("Z Position", el("make-3d.position-z"), slider("pt", -400, 400, 1)).fixed());
  // Two rows here are labelled Roughness and write different fields: the slider sets
  // "make-3d.roughness", the text row names an image in "make-3d.roughness-map". The button row
  // has a "ui." id because it stores no value; its buttons each name the map property they are
  // for.
  section =
      std::move(section)
          .row(row("Material", el("make-3d.material"), titled_picker("Material", kMaterials)).fixed())
          .row(row("Roughness", el("make-3d.roughness"), slider("%", 0, 100, 1)).fixed())
          .row(row("Highlights", el("make-3d.highlights"), slider("%", 0, 100, 1)).fixed())
          .row(row("Base Color", el("make-3d.base-color"), spec::Control::Color{}))
          .row(row("Normal Map", el("make-3d.normal-map"), spec::Control::Text{false})
                   .with_help("An image asset that shapes the surface's relief."))
          .row(row("Roughness", el("make-3d.roughness-map"), spec::Control::Text{false})
                   .with_help("An image asset with the surface's roughness: the roughness map."))
          .row(row("", spec::FieldId::from("ui.el-choose-surface-map"),
                   spec::Control::Buttons{
                       {surface_image_button(host, element, "make-3d.normal-map", "Choose Normal Map…"),
                        surface_image_button(host, element, "make-3d.roughness-map", "Choose Roughness Map…")}})
                   .with_wide()
                   .fixed());

  // One line per slider, so that a further finish setting needs only a new table entry. It holds
  // views of string literals, which live as long as the program.
  struct Finish {
    std::string_view label, key;
    double min, max;
    std::string_view unit, help;
  };
  // Coat Matte starts at 2 and not at 0, and Tile Size also has a lower bound of 2. Units differ
  // per entry and are passed on to the slider as they are.
  static constexpr Finish kFinish[] = {
      {"Anisotropy", "make-3d.anisotropy", 0, 95, "%", ""},
      {"Grain Angle", "make-3d.grain-angle", -180, 180, "°", ""},
      {"Clear Coat", "make-3d.clearcoat", 0, 100, "%", ""},
      {"Coat Matte", "make-3d.coat-roughness", 2, 100, "%", "The clear coat's roughness."},
      {"Tile Size", "make-3d.map-size", 2, 2048, "pt", ""},
      {"Relief", "make-3d.normal-strength", 0, 200, "%", "How strongly the normal map shapes the surface."},
  };
  for (const auto& f : kFinish) {
    auto r = row(f.label, el(f.key), slider(f.unit, f.min, f.max, 1)).fixed();
    // An empty help text means the row is left without help, instead of being given an empty one.
    if (!f.help.empty()) r = std::move(r).with_help(std::string(f.help));
    section.rows.push_back(std::move(r));
  }
  // Only the two brushed materials have a grain to adjust. The names must match the ids in
  // kMaterials, "brushed" and "brushed-aluminium".
  const std::string material = tsr_deck::make_3d::material(props, element);
  if (material == "brushed" || material == "brushed-aluminium")
    section = std::move(section).row(row("Grain", el("make-3d.grain"), slider("%", 0, 100, 1)).fixed());

  // Builds the message for one operation on this element of this session. The lambda refers to
  // local variables, so it is called only inside this function.
  const auto make_3d = [&](Make3dOperation operation) {
    return spec::Action::message(InspectorAction{InspectorAction::EditMake3d{session.id, element, operation}});
  };
  // Added after the conditional rows, so Reset and Remove close the section in every enabled
  // state.
  return std::move(section).row(row("", spec::FieldId::from("ui.make-3d-actions"),
                                    spec::Control::Buttons{{{make_3d(Make3dOperation::Reset), "Reset"},
                                                            {make_3d(Make3dOperation::Remove), "Remove"}}})
                                    .with_wide()
                                    .fixed());
}

// Assembles the sub-tab in a fixed order: media, the section for the kind, Text Style, Appearance,
// effects and mask. Later steps look at what is already in the list to decide whether a section
// starts closed, so moving a step can change that.
std::vector<spec::SectionSpec> style_sections(const InspectorHost& host, std::uint64_t element,
                                              const ElementKind& kind) {
  const auto& session = *host;
  const auto found = session.deck.element(element);
  // Null when the deck does not have the element. The media and mask sections need the element
  // itself and are then left out; the others are still built from the id and the kind.
  const tsr_model::deck::Element* subject = found ? found->second : nullptr;
  std::vector<spec::SectionSpec> out;
  // The host may return no media section, in which case nothing is added and the list stays empty.
  if (subject)
    if (auto media = host.media_section(*subject, kind)) out.push_back(std::move(*media));
  // At most one case runs. Charts can contribute several sections, the other listed kinds one
  // each, and a kind not listed gets none here.
  switch (kind.tag) {
    case ElementKind::Code:
      out.push_back(code_section(host));
      break;
    case ElementKind::Chart:
      for (auto& s : chart_sections(host, element)) out.push_back(std::move(s));
      break;
    case ElementKind::List:
      out.push_back(list_section(host, element));
      break;
    case ElementKind::Table:
      out.push_back(table_section());
      break;
    case ElementKind::Quote: {
      static constexpr std::string_view kAuthor[] = {"author"};
      out.push_back(spec::SectionSpec::new_("el-kind-quote", "Attribution").with_rows(catalog_rows("quote", kAuthor)));
      break;
    }
    case ElementKind::Shape:
      out.push_back(shape_section(host, element));
      break;
    default:
      break;
  }
  // Independent of the switch above, so a kind that has its own section and also counts as text
  // gets both.
  if (kind.is_text()) out.push_back(text_style_section(host, element, kind));
  auto appearance = appearance_section(host, element, kind);
  // Appearance starts closed as soon as any section stands before it. For an element with no
  // media, kind or text section it is the first one and keeps its default state. The test must
  // come before the push below, or the list would not be empty.
  if (!out.empty()) appearance = std::move(appearance).closed();
  out.push_back(std::move(appearance));

  auto effects = effects_section(host, tsr_model::props::Owner::element(element));
  // A list's effects start closed, which leaves the room to its List Style section.
  if (kind.tag == ElementKind::List) effects = std::move(effects).closed();
  out.push_back(std::move(effects));

  if (subject)
    if (auto mask = host.mask_section(*subject, false)) {
      // For a list, every mask row is marked advanced, in addition to the closed effects above.
      if (kind.tag == ElementKind::List)
        for (auto& r : mask->rows) r.advanced = true;
      // With no mask chosen and a single row there is nothing to adjust yet, so the section starts
      // closed. If the host returns more rows, it keeps the state the host gave it, even when the
      // mask is "none".
      if (session.mask_id(element) == "none" && mask->rows.size() == 1) mask->open = false;
      out.push_back(std::move(*mask));
    }
  return out;
}

}  // namespace tsr_inspector_ui::definitions
