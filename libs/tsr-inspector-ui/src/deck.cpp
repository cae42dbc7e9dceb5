// The deck form of Project Settings: the theme overrides with the look, the
// scene and the final image's effects, the defaults slides and elements
// inherit, the saved effect presets, the script library and statistics.
#include <algorithm>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/scene_recipe.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using bindings::Binding;
using tsr_model::deck::ElementKind;
using tsr_model::props::Target;
using P = std::pair<std::string_view, std::string_view>;

// Rows and group headings both get their ids through this, so a heading finds its row as long as
// the two spell the key alike.
spec::FieldId dk(std::string_view key) { return bindings::property(Scope::Deck, key); }

// Deck overrides that count as using code even when no slide holds a code element. They are the
// keys of the six code rows in theme_section, so a new row there needs its key here as well.
constexpr std::string_view kCodeKeys[] = {"theme.code-background", "theme.code-ink",      "theme.code-enter",
                                          "theme.code-exit",       "theme.code-duration", "theme.code-tint"};

// True when a slide holds a code element or the deck sets one of kCodeKeys. The second test keeps
// the rows in reach after the last code element is deleted; without it an override that is still
// set could no longer be seen or cleared in this form.
bool has_code(const InspectorHost& host) {
  const auto& session = *host;
  for (const auto& slide : session.deck.slides)
    if (std::ranges::any_of(slide.elements, [](const auto& e) { return e.kind.tag == ElementKind::Code; }))
      return true;
  return std::ranges::any_of(kCodeKeys,
                             [&](std::string_view key) { return session.props.get(Target::deck(), key).has_value(); });
}

// Describes where the theme draws its page number, by ornament. An ornament outside the table gets
// the title block's wording, so one that newly numbers its pages needs an entry here unless that
// sentence fits it.
std::string_view page_numbers_text(std::string_view ornament) {
  struct Entry {
    std::string_view ornament, text;
  };
  static constexpr Entry kTexts[] = {
      {"nocturne", "The slide number centred at the foot of content slides."},
      {"selvedge", "The slide number on a woven label at the bottom right of content slides."},
      {"offset", "The slide number at the top right of content slides, and a plate line with it and the title at "
                 "the bottom left."},
      {"folio", "The slide number in the bottom right corner of content slides."},
      {"trace", "The slide number as a designator (U07, J07) at the bottom right of content slides."},
  };
  for (const auto& e : kTexts)
    if (e.ornament == ornament) return e.text;
  return "The sheet number at the right of the title block.";
}

// Takes the rows by value and moves each one on, so callers can pass a temporary or hand over a
// list they are done with.
void append(spec::SectionSpec& section, std::vector<spec::RowSpec> rows) {
  for (auto& r : rows) section.rows.push_back(std::move(r));
}

// Adds the rows in the order they are shown and attaches the group headings at the end. Which rows
// exist depends on the deck: code rows need has_code, camera and slab rows a spatial arrangement,
// and the details a matching ornament.
spec::SectionSpec theme_section(const InspectorHost& host, bool spatial) {
  const auto& props = host->props;
  auto section =
      spec::SectionSpec::new_("dk-theme", "Theme Overrides")
          .row(row("Background", dk("theme.background"), spec::Control::Color{})
                   .with_help("Sets the default slide background. Title and code slides can use their own colors."))
          .row(row("Text", dk("theme.text"), spec::Control::Color{}).with_help("Sets the deck's default text color."))
          .row(row("Accent", dk("theme.accent"), spec::Control::Color{})
                   .with_help("Sets the theme color used for accents such as emphasis and decorative details."))
          .row(row("Title Slides", dk("theme.title-background"), spec::Control::Color{})
                   .with_help("Sets the background color for slides using the title master."))
          // The families come with the font picker.
          .row(row("Font", dk("theme.font"), picker({}, "Theme")).with_help("Sets the default font used for body text."))
          .row(row("Headings", dk("theme.heading-font"), picker({}, "Theme"))
                   .with_help("Sets the default font used for headings."));
  if (has_code(host)) {
    // Both lists store the same four values. Only the label of "draw" differs, since the same
    // drawing runs backwards on the way out and reads Retract there.
    static constexpr P kEnter[] = {{"theme", "Theme"}, {"none", "None"}, {"fade", "Fade"}, {"draw", "Draw"}};
    static constexpr P kExit[] = {{"theme", "Theme"}, {"none", "None"}, {"fade", "Fade"}, {"draw", "Retract"}};
    section =
        std::move(section)
            .row(row("Code Slides", dk("theme.code-background"), spec::Control::Color{})
                     .with_help("Sets the background color for slides using the code master."))
            .row(row("Code Connectors", dk("theme.code-ink"), spec::Control::Color{})
                     .with_help("Overrides the code theme’s connector and label color."))
            .row(row("Code Highlights", dk("theme.code-tint"), spec::Control::Color{})
                     .with_help("Overrides the code theme’s range highlight tint."))
            .row(row("Walkthrough Build In", dk("theme.code-enter"), seg(kEnter))
                     .with_help("Chooses how annotations appear as each walkthrough step begins."))
            .row(row("Walkthrough Build Out", dk("theme.code-exit"), seg(kExit))
                     .with_help("Chooses how annotations leave as the walkthrough advances."))
            .row(row("Walkthrough Duration", dk("theme.code-duration"), seconds(0, 3, 0.05))
                     .with_help("Use 0 for the code theme duration.")
                     .with_explain());
  }
  // This row is there for flat decks too, as it is the way into a 3D arrangement and back out.
  // Only the caption about the camera depends on the current choice.
  auto arrangement = row("Arrangement", dk("theme.arrangement"), arrangement_picker())
                         .with_help("Choose a flat deck or arrange slides in a 3D scene for presenting.");
  if (spatial)
    arrangement = std::move(arrangement)
                      .with_caption("Every slide has its own place; presenting moves the camera between them. Slides "
                                    "are still edited one at a time.");
  // The section is moved into each chain and the result assigned back, so the assignment must stay
  // with every row added this way.
  section = std::move(section).row(std::move(arrangement));
  // From here to the slab rows everything concerns the camera, the flights between slides or the
  // slides as solid bodies, so a flat deck shows none of it.
  if (spatial) {
    section =
        std::move(section)
            .row(row("Spacing", dk("theme.spacing"), slider("%", 0, 200, 5))
                     .with_caption("The gap between neighbouring slides, in % of a slide's width."))
            .row(row("Framing", dk("theme.framing"), slider("%", 20, 100, 1))
                     .with_caption("How much of the view's height a slide fills while the camera rests at it. Less "
                                   "shows more of the space around it."))
            .row(row("Camera Angle", dk("theme.camera.yaw"), slider("°", -45, 45, 1))
                     .with_caption("The camera looks at each slide from this far to the side, from the left and the "
                                   "right in turn."))
            .row(row("Field of View", dk("theme.camera.fov"), slider("°", 5, 120, 1))
                     .with_caption("How wide the camera sees. A slide can set its own (Slide ▸ Animate ▸ Playback)."))
            .row(row("Flight Time", dk("theme.flight.duration"), seconds(0.2, 6, 0.1))
                     .with_caption("How long the camera takes to the next slide, for slides that set no transition "
                                   "time of their own."))
            .row(row("Flight Arc", dk("theme.flight.arc"), slider("%", 0, 15, 0.5))
                     .with_caption("How far a flight between two slides bends up in its middle, in % of its length. "
                                   "0 flies straight.")
                     .with_advanced())
            .row(row("Flight Lift", dk("theme.flight.lift"), slider("%", 0, 40, 1))
                     .with_caption("How far the camera rises from the slides in the middle of a flight, in % of its "
                                   "length, and comes down again. 0 keeps its distance.")
                     .with_advanced());
    // The chosen arrangement describes its own parameters, with key, label, unit, range and step.
    // A new parameter there shows up here without a change to this form.
    for (const auto& parameter : tsr_deck::spatial::arrangement(props).parameters())
      section = std::move(section).row(row(parameter.label, dk(parameter.key),
                                           slider(parameter.unit, parameter.min, parameter.max, parameter.step)));
    section = std::move(section).row(
        row("Fade Distant Slides", dk("theme.fade"), spec::Control::Switch{})
            .with_caption("While presenting, only the slide the camera is at is clearly there; the others fade as the "
                          "camera moves away."));
    // The two distances appear only while fading is on, so flipping the switch above changes which
    // rows the next build of the form has.
    if (tsr_model::resolve::deck_bool(props, "theme.fade"))
      section = std::move(section)
                    .row(row("Clear Within", dk("theme.fade.near"), slider(" px", 0, 4000, 20))
                             .with_caption("How far the camera may be from a slide's own view before the slide starts "
                                           "to fade. A slide is 1920 px wide."))
                    .row(row("Gone Beyond", dk("theme.fade.far"), slider(" px", 200, 12000, 40))
                             .with_caption("From this distance on only a slab's edge is left."));
    section = std::move(section).row(
        row("Slab Depth", dk("theme.plane-depth"), slider(" px", 0, 160, 2))
            .with_caption("How thick the slides are, seen from the side. 0 is a flat plane. Masters the theme gives a "
                          "depth of their own keep it."));
    // The depth may have no value at all, so it is tested before it is read. A missing depth and a
    // depth of 0 both hide the corner and color rows, as a flat plane has no side wall to shape or
    // paint.
    const auto depth = tsr_model::resolve::deck_num(props, "theme.plane-depth");
    if (depth && *depth > 0)
      section = std::move(section)
                    .row(row("Slab Corners", dk("theme.plane-radius"), slider(" px", 0, 120, 1))
                             .with_caption("The radius of the slab's corners; match the slides' own corners."))
                    .row(row("Slab Color", dk("theme.plane-color"), spec::Control::Color{})
                             .with_caption("The side wall's color. The theme's accent when unset."));
  }
  append(section, reflection_rows(host, 3));

  // The ornament decides the detail rows below. The three tests are independent, so one ornament
  // can add rows from more than one of them.
  const std::string ornament = tsr_deck::theme_art::ornament(props);
  // Collected apart from the section because the Details heading needs the key of whichever row
  // comes first, and that varies: Page Numbers when the ornament numbers pages, otherwise Title
  // Block or Rotate Colors.
  std::vector<spec::RowSpec> details;
  if (tsr_deck::theme_art::numbers_pages(ornament))
    details.push_back(row("Page Numbers", dk("theme.page-numbers"), spec::Control::Switch{})
                          .with_caption(std::string(page_numbers_text(ornament)) +
                                        " Slide ▸ Hide Footer hides it on one slide."));
  if (ornament == "datum") {
    details.push_back(row("Title Block", dk("theme.title-block"), spec::Control::Switch{})
                          .with_caption("The deck's name and the current section below the datum line, as on a "
                                        "drawing sheet."));
    // The name has a use only while the title block is drawn, so its row follows the switch above.
    if (tsr_model::resolve::deck_bool(props, "theme.title-block"))
      details.push_back(row("Title Block Name", dk("theme.title-block.name"), spec::Control::Text{false})
                            .with_caption("The name at the left of the title block. Empty uses the first slide's "
                                          "title."));
  }
  if (ornament == "gouache")
    details.push_back(row("Rotate Colors", dk("theme.rotate-colors"), spec::Control::Switch{})
                          .with_caption("The content slides' quarter-disc changes pigment and corner from slide to "
                                        "slide. Off: always the first pigment, top right."));
  // The key has to be copied before the rows are moved into the section on the next step;
  // afterwards details no longer holds them. With no detail rows this stays empty and no heading
  // is added.
  const std::optional<spec::FieldId> first_detail =
      details.empty() ? std::nullopt : std::optional(details.front().key);
  append(section, std::move(details));

  // Headings are tied to the key of the row they start at, not to a position. Rows can be added
  // inside a group freely, but moving one of these named rows to another place or giving it
  // another key moves or loses its heading.
  section = std::move(section)
                .group_from(dk("theme.background"), "Colors", 2)
                .group_from(dk("theme.font"), "Typography", 2)
                .group_from(dk("theme.code-background"), "Code", 2)
                .group_from(dk("theme.arrangement"), "Layout", 2)
                .group_from(dk("slide.z-reflection"), "Surface", 2);
  if (first_detail) section = std::move(section).group_from(*first_detail, "Details", 2);
  return section;
}

// Gives each part in the recipe catalog a switch and then adds the settings the parts share. The
// switches are bound to a part's id through Binding::ScenePart and not to a deck key of their own,
// so a part added to the catalog gets its row here without further work.
spec::SectionSpec scene_section(const InspectorHost& host) {
  auto section = spec::SectionSpec::new_("dk-scene", "Scene");
  for (const auto& part : tsr_deck::scene::recipe::catalog())
    section = std::move(section).row(
        row(part.title(), Binding(Binding::ScenePart{part.id()}).field(), spec::Control::Switch{})
            .with_help(part.help()));
  section =
      std::move(section)
          .row(row("Density", dk("theme.scene.density"), slider("%", 0, 200, 5))
                   .with_caption("How many scattered objects, stars and dust particles there are."))
          .row(row("Twinkle", dk("theme.scene.twinkle"), slider("%", 0, 100, 1))
                   .with_caption("How much the stars and the dust vary in brightness.")
                   .with_advanced())
          .row(row("Colors", dk("theme.scene.colors"), spec::Control::Text{true})
                   .with_caption("Separated by commas, like #C9B4FF, #9B6BFF. They color the objects and stars, the "
                                 "sky's glow, the route and the dust.")
                   .with_explain()
                   .with_advanced());
  // The button is offered only while the deck itself holds a value for theme.scene. Its edit names
  // that key with nullopt in place of a value, and the row's own "ui." id only identifies the row.
  if (host->props.get(Target::deck(), "theme.scene"))
    section = std::move(section).row(
        row("", spec::FieldId::from("ui.scene-use-theme"),
            spec::Control::Buttons{
                {{spec::Action::message(spec::FormEdit{dk("theme.scene"), std::nullopt, std::nullopt}),
                  "Use Theme Scene"}}})
            .with_wide()
            .fixed());
  return section;
}

// Values that slides and elements fall back to when they set none of their own. The transition row
// keeps its key in both modes and changes only its explanation, because without a transition a
// spatial deck flies the camera instead.
spec::SectionSpec defaults_section(const InspectorHost& host, bool spatial) {
  // The same test on the same ornament decides Page Numbers in theme_section and Slide Numbers
  // here, so a deck is offered one of the two and never both.
  const std::string ornament = tsr_deck::theme_art::ornament(host->props);
  auto transition = row("Transition", dk("slide.transition"), picker(transition_groups(host), "None"));
  // Just one arm of the conditional runs, so the row is moved from once. A spatial deck gets a
  // caption, a flat one a help text.
  transition = spatial ? std::move(transition)
                             .with_caption("This theme moves the camera to every slide that sets no transition of its "
                                           "own.")
                       : std::move(transition)
                             .with_help("Chooses the effect used to arrive at slides without a transition of their "
                                        "own.");
  // The build effects are asked for as if for a paragraph, since a deck default belongs to no
  // particular element and effect_groups needs a kind. Effects offered only for other kinds are
  // therefore not in this list.
  auto section =
      spec::SectionSpec::new_("dk-defaults", "Defaults")
          .row(std::move(transition))
          .row(row("Duration", dk("slide.transition.duration"), seconds(0.1, 4, 0.05))
                   .with_help("Sets the time for the default slide transition."))
          .row(row("Build In", dk("element.animate-in"),
                   picker(effect_groups(ElementKind(ElementKind::Paragraph), tsr_model::anim::Phase::In), "Fade"))
                   .with_help("Chooses the default build-in effect for elements without their own build."))
          .row(row("Build Time", dk("element.animate-in.duration"), seconds(0.05, 5, 0.05))
                   .with_help("Sets how long the default build-in effect runs."))
          .row(row("Easing", dk("element.animate-in.easing"), picker(easing_choices(), "Ease Out"))
                   .with_help("Sets how the default build-in effect accelerates and slows down."));
  // Page numbers of the theme's own replace the plain slide numbers.
  if (!tsr_deck::theme_art::numbers_pages(ornament))
    section = std::move(section).row(
        row("Slide Numbers", dk("theme.slide-numbers"), spec::Control::Switch{})
            .with_caption("At the bottom right of every slide with no footer text of its own there."));
  return std::move(section).row(row("Shrink to Fit", dk("slide.autoscale"), spec::Control::Switch{})
                                    .with_caption("Slides whose content is higher than the slide draw it smaller."));
}

// Nothing is counted here: each row is a read-only label that names a "ui.stats" field, and the
// number has to be supplied under that id. This is why the function needs no host.
spec::SectionSpec stats_section() {
  struct Stat {
    std::string_view label, field;
  };
  // The ids are what the values are looked up by, so a label can be reworded alone. Images, for
  // one, is stored under "ui.stats.pictures".
  static constexpr Stat kStats[] = {{"Slides", "ui.stats.slides"},     {"Skipped", "ui.stats.skipped"},
                                    {"With Notes", "ui.stats.notes"},  {"Elements", "ui.stats.elements"},
                                    {"Builds", "ui.stats.builds"},     {"Images", "ui.stats.pictures"},
                                    {"Presets", "ui.stats.presets"}};
  auto section = spec::SectionSpec::new_("dk-document", "Document");
  for (const auto& s : kStats)
    section = std::move(section).row(row(s.label, spec::FieldId::from(std::string(s.field)), spec::Control::Label{}).fixed());
  return section;
}

// Fills in the sections and leaves the rest of the form at its defaults. A caller that wants other
// typography sets it on the result, as deck_form does.
spec::Form sections_form(std::vector<spec::SectionSpec> sections) {
  spec::Form form;
  form.sections = std::move(sections);
  return form;
}

}  // namespace

// Asks once whether the arrangement is spatial and passes the answer on, so the sections of one
// build agree with each other. The order here is the order shown; atmosphere, camera and scene
// join only for a spatial deck, between the look and the effects.
std::vector<spec::SectionSpec> override_sections(const InspectorHost& host) {
  const bool spatial = tsr_deck::spatial::arrangement(host->props).is_spatial();
  std::vector<spec::SectionSpec> out;
  out.push_back(theme_section(host, spatial));
  out.push_back(look_section(host, spatial));
  if (spatial) {
    out.push_back(atmosphere_section(host));
    out.push_back(camera_section());
    out.push_back(scene_section(host));
  }
  out.push_back(effects_section(host, tsr_model::props::Owner::deck()));
  out.push_back(defaults_section(host, spatial));
  return out;
}

// Builds one stack item for each saved preset, in the deck's order. The summary, the name row and
// the delete command all refer to the preset by its id and not by its place or name, so they still
// mean the same preset after a reorder or a rename.
spec::SectionSpec presets_section(const InspectorHost& host) {
  using tsr_app_commands::command::Command;
  spec::StackSpec stack;
  // Ties dragging in this stack to the preset list; other reorderable lists have targets of their
  // own.
  stack.reorder = tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Presets).id();
  for (const auto& preset : tsr_model::effects::presets(host->props)) {
    const std::string id = std::to_string(preset.id);
    auto item = spec::StackItem::new_(id, preset.name);
    // The part between "summary:" and the slash is the id of the stack's row below, and the rest
    // is the item's id. Preset 12 gives "summary:dk.presets/12", so renaming the row's field means
    // changing this too.
    item.summary = spec::FieldId::from("summary:dk.presets/" + id);
    item.rows.push_back(
        row("Name", Binding(Binding::Preset{preset.id, "name"}).field(), spec::Control::Text{false}).fixed());
    // The command carries the preset's id, and the destructive flag marks the entry as one that
    // removes something.
    auto remove = tsr_design::popover::MenuItem::new_(Command::DeletePreset(preset.id), "Delete Preset", "");
    remove.destructive = true;
    item.menu.push_back(std::move(remove));
    stack.items.push_back(std::move(item));
  }
  stack.empty =
      "No presets yet. Save an effect or a stack as a preset from the Effects section; it then appears first in Add "
      "Effect.";
  stack.grip_tip = "Drag to reorder. Presets appear in this order in Add Effect.";
  // The whole stack sits in a single row without a label, spread over the full width.
  return spec::SectionSpec::new_("dk-presets", "Effect Presets")
      .row(row("", spec::FieldId::from("dk.presets"), spec::Control::Stack{std::move(stack)}).with_wide().fixed());
}

// Builds the form for one tab: 1 has the overrides, 2 the presets and 3 the script library, which
// the host supplies. Tab 0 gives an empty form, and any number from 4 up falls to the statistics,
// so a new tab needs its own case before the default.
spec::Form deck_form(const InspectorHost& host, std::uint8_t tab) {
  switch (tab) {
    case 0:
      return {};
    case 1: {
      // The sections are built with their captions and changed only in this copy, so another
      // caller of override_sections still gets captions and help apart.
      auto form = sections_form(override_sections(host));
      // The sheet's rows are narrow: every caption joins the help instead.
      for (auto& section : form.sections)
        for (auto& r : section.rows) {
          if (!r.caption) continue;
          // Help comes first, then a space and the caption. The Arrangement row of a spatial deck
          // has both and reads "Choose a flat deck or ... for presenting. Every slide has its own
          // place; ...", while Spacing has only a caption, which becomes its whole help.
          r.help = r.help ? *r.help + " " + *r.caption : *r.caption;
          // Without the reset the same text would stand under the row and in its help.
          r.caption.reset();
        }
      form.typography = spec::FormTypography::Cards;
      return form;
    }
    case 2:
      return sections_form({presets_section(host)});
    case 3:
      return sections_form({host.script_library_section()});
    default:
      return sections_form({stats_section()});
  }
}

}  // namespace tsr_inspector_ui::definitions
