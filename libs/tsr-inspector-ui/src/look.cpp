// The finish of a presented deck: its Look, Atmosphere and Camera Effects
// sections, the floor reflection rows the deck and each slide share, and
// the picker of spatial arrangements.
#include <string>

#include "tsr_deck/spatial.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_model::resolve::deck_bool;
using P = std::pair<std::string_view, std::string_view>;

// Binds a key to the deck itself, as el does for an element. Rows that show a notice instead of a
// stored property use a plain "ui." id.
spec::FieldId dk(std::string_view key) { return bindings::property(Scope::Deck, key); }

// A picker with a single group and no group title. The second argument is handed on to picker as
// it is.
spec::Control untitled_picker(std::span<const P> pairs, std::string_view empty) {
  return picker({group("", spec::Choice::from_pairs(pairs))}, empty);
}

// The document's value, else the pending one the preview draws with.
bool on_here_or_pending(const InspectorHost& host, std::string_view key) {
  // Either source is enough. A pending "on" reveals the dependent rows before the document has it,
  // and a pending "off" does not hide them while the document still says on.
  return deck_bool(host->props, key) || deck_bool(host->render_props(), key);
}

}  // namespace

// Builds the rows from general to specific and returns early where the rest would not apply: after
// the notice when the deck is flat, and after the switch when depth of field is off. A row added
// at the end is therefore missing in both of those cases.
spec::SectionSpec look_section(const InspectorHost& host, bool spatial) {
  auto section = spec::SectionSpec::new_("dk-look", "Look").row(
      row("Bloom", dk("look.bloom"), spec::Control::Switch{})
          .with_caption("Bloom and depth of field show while presenting, not in the editor's flat preview."));
  // The strength is offered only while bloom is on, in the document or pending. Hiding the row
  // does not clear the stored intensity.
  if (on_here_or_pending(host, "look.bloom"))
    section = std::move(section).row(row("Intensity", dk("look.bloom.intensity"), slider("%", 0, 100, 1))
                                         .with_caption("Bright parts of the slides glow."));
  // On a flat deck a label takes the place of the switch, under an id of its own. look.dof is
  // neither shown nor changed here, so a value set earlier is kept for when the deck becomes
  // spatial again.
  if (!spatial)
    return std::move(section).row(
        row("Depth of Field", spec::FieldId::from("ui.look.dof"), spec::Control::Label{})
            .with_caption("Needs a spatial arrangement (Theme): a flat deck is one plane, all in focus.")
            .fixed());

  static constexpr P kFocus[] = {{"slide", "Current slide"}, {"distance", "Distance"}};
  section = std::move(section)
                .row(row("Space", dk("look.space"), spec::Control::Color{})
                         .with_caption("The color around the slides while presenting, and of the sky away from its "
                                       "glow. Black when unset."))
                .row(row("Depth of Field", dk("look.dof"), spec::Control::Switch{})
                         .with_help("Softens objects and slides outside the camera’s focus."));
  // Focus, Distance and Blur mean nothing without depth of field, so the section ends at its
  // switch until that is on.
  if (!on_here_or_pending(host, "look.dof")) return section;
  section = std::move(section).row(row("Focus", dk("look.dof.focus"), seg(kFocus))
                                       .with_help("Keeps the current slide sharp or focuses at a custom distance."));
  // Looks at the document and the pending values alike, as the switches above do. With "slide"
  // stored and "distance" pending, the Distance row already shows.
  const bool distance = tsr_model::resolve::theme(host->props, "look.dof.focus") == "distance" ||
                        tsr_model::resolve::theme(host->render_props(), "look.dof.focus") == "distance";
  // The slider is a factor, not a length: 1 focuses on the current slide, 2 twice as far away, and
  // 0.25 at a quarter of the way.
  if (distance)
    section = std::move(section).row(row("Distance", dk("look.dof.distance"), slider("×", 0.25, 4, 0.05))
                                         .with_caption("Times the distance to the current slide: 1 is the slide "
                                                       "itself."));
  // Blur applies to both ways of focusing, so it stands outside the distance test.
  return std::move(section).row(
      row("Blur", dk("look.dof.blur"), slider("%", 0, 100, 1)).with_caption("How soft the slides out of focus are."));
}

// Here the dependent rows follow the document's own values alone. Unlike in look_section, a
// pending value does not reveal a row. Each test reads the property whose control stands just
// above it.
spec::SectionSpec atmosphere_section(const InspectorHost& host) {
  const auto& props = host->props;
  // No environment is stored as empty text, while no fog is stored as the word "none". The tests
  // further down depend on this difference.
  static constexpr P kEnvironment[] = {{"", "None"}, {"gradient", "Gradient"}};
  static constexpr P kFog[] = {{"none", "None"},
                               {"linear", "Linear"},
                               {"exponential", "Exponential"},
                               {"exponential-squared", "Exponential squared"},
                               {"atmospheric", "Atmospheric"}};
  auto section = spec::SectionSpec::new_("dk-atmosphere", "Atmosphere")
                     .row(row("Shadows", dk("look.shadows"), spec::Control::Switch{})
                              .with_caption("Lights of the theme's scene that ask for shadows cast them. Shows while "
                                            "presenting and in the 3D preview."));
  // The reach is offered once shadows are on in the document, and is measured in scene units from
  // 1 to 200.
  if (deck_bool(props, "look.shadows"))
    section = std::move(section).row(row("Distance", dk("look.shadows.distance"), slider(" units", 1, 200, 1))
                                         .with_caption("How far from the camera the sun's shadows reach."));
  // Environment and Image edit the same property. The buttons cover the empty value and
  // "gradient", and the text field takes a path. A path such as "sky.ktx2" matches neither button,
  // so it can be read only in the text field.
  section =
      std::move(section)
          .row(row("Environment", dk("look.environment"), seg(kEnvironment))
                   .with_caption("Light from all around: a gradient made from the fog color, or an image in the "
                                 "assets folder (a .ktx2 cubemap, or six square faces stacked top to bottom). Type "
                                 "the path, `gradient`, or nothing."))
          .row(row("Image", dk("look.environment"), spec::Control::Text{false}));
  // Any text at all counts as an environment, so "gradient" and an image path both bring up
  // Intensity and Sky Box.
  if (!tsr_model::resolve::theme(props, "look.environment").empty()) {
    section = std::move(section)
                  .row(row("Intensity", dk("look.environment.intensity"), slider("%", 0, 400, 5))
                           .with_help("Adjusts how strongly the environment lights the scene."))
                  .row(row("Sky Box", dk("look.skybox"), spec::Control::Switch{})
                           .with_caption("Shows the environment as the background, behind the slides."));
    // Brightness needs both an environment and the sky box. With the environment emptied the row
    // goes away, even if look.skybox is still on in the document.
    if (deck_bool(props, "look.skybox"))
      section = std::move(section).row(row("Brightness", dk("look.skybox.brightness"), slider("%", 0, 400, 5))
                                           .with_help("Adjusts the brightness of the visible environment "
                                                      "background."));
  }
  // The fog picker is built from the values in kFog, which the tests below compare by their exact
  // spelling.
  section = std::move(section).row(
      row("Fog", dk("look.fog"), untitled_picker(kFog, "None"))
          .with_caption("Thins the scene's objects with distance. The slides themselves stay clear."));
  // Read once for the three tests that follow. Anything other than "none" counts as fog, so a new
  // kind added to kFog gets Color and Density without further work.
  const std::string fog = tsr_model::resolve::theme(props, "look.fog");
  if (fog != "none")
    section = std::move(section).row(
        row("Color", dk("look.fog.color"), spec::Control::Color{}).with_caption("The fog's color. Space color when unset."));
  // Linear fog is set by two distances, the other kinds by one density. "linear" shows Color,
  // Start and End; "exponential-squared" shows Color and Density; "none" shows none of these.
  if (fog == "linear")
    section = std::move(section)
                  .row(row("Start", dk("look.fog.start"), slider(" units", 0, 200, 1))
                           .with_help("Sets the distance at which linear fog begins."))
                  .row(row("End", dk("look.fog.end"), slider(" units", 1, 400, 1))
                           .with_help("Sets the distance at which linear fog reaches full strength."));
  else if (fog != "none")
    section = std::move(section).row(row("Density", dk("look.fog.density"), slider("%", 0, 100, 1))
                                         .with_help("Adjusts how quickly fog thickens with distance."));
  // Volumetric fog has its own switch and density and does not depend on the fog kind, so both can
  // be used with look.fog at "none".
  section = std::move(section).row(
      row("Volumetric Fog", dk("look.fog.volumetric"), spec::Control::Switch{})
          .with_caption("Light shafts through a fog around the deck. Needs a light that casts shadows.")
          .with_advanced());
  if (deck_bool(props, "look.fog.volumetric"))
    section = std::move(section).row(row("Fog Density", dk("look.fog.volumetric.density"), slider("%", 0, 100, 1))
                                         .with_help("Adjusts the strength of visible light shafts in the fog."));
  return section;
}

// Takes no host because no row depends on another value: the section has the same rows whatever
// the deck holds.
spec::SectionSpec camera_section() {
  static constexpr P kAntialias[] = {{"none", "None"}, {"fxaa", "FXAA"}, {"smaa", "SMAA"}, {"taa", "TAA"}};
  // The first text of each pair is what the deck stores, so the labels may be reworded freely but
  // the values may not.
  static constexpr P kTonemapping[] = {{"none", "None"},
                                       {"aces", "ACES"},
                                       {"agx", "AgX"},
                                       {"tony-mcmapface", "Tony McMapface"},
                                       {"reinhard", "Reinhard"},
                                       {"reinhard-luminance", "Reinhard luminance"},
                                       {"blender-filmic", "Blender Filmic"},
                                       {"somewhat-boring-display-transform", "Somewhat boring"}};
  static constexpr P kExposure[] = {{"fixed", "Fixed"}, {"auto", "Auto"}};
  // Makes a new control on each call, so the effect rows that use it share one range, 0 to 100 in
  // steps of 1.
  const auto percent = [] { return slider("%", 0, 100, 1); };
  return spec::SectionSpec::new_("dk-camera-fx", "Camera Effects")
      .row(row("Ambient Occlusion", dk("look.ssao"), spec::Control::Switch{})
               .with_caption("Darkens creases and contact points of the scene's objects."))
      .row(row("Reflections", dk("look.ssr"), spec::Control::Switch{})
               .with_caption("Screen-space reflections on glossy objects."))
      .row(row("Anti-Aliasing", dk("look.antialias"), seg(kAntialias)).with_caption("Smooths the edges of objects."))
      .row(row("Chromatic Aberration", dk("look.chromatic-aberration"), percent())
               .with_caption("Color fringes toward the edges, as a cheap lens makes.")
               .with_advanced())
      .row(row("Vignette", dk("look.vignette"), percent()).with_caption("Darkens the corners."))
      .row(row("Lens Distortion", dk("look.lens-distortion"), percent())
               .with_caption("Bulges the picture like a wide lens.")
               .with_advanced())
      .row(row("Motion Blur", dk("look.motion-blur"), percent())
               .with_caption("Blurs the camera's flights. Not available on the web."))
      .row(row("Tone Mapping", dk("look.tonemapping"), untitled_picker(kTonemapping, "None"))
               .with_caption("Maps bright light to the screen's range. It changes the slides' colors too: None keeps "
                             "them exact."))
      .row(row("Exposure", dk("look.exposure"), seg(kExposure))
               .with_caption("Auto adapts to the brightness of the picture, slides included."));
}

// Serves the deck's form and a slide's form with the same rows. Scope 3 means the deck; any other
// number is taken as the current slide.
std::vector<spec::RowSpec> reflection_rows(const InspectorHost& host, std::uint8_t scope) {
  const bool deck = scope == 3;
  const Scope bound = deck ? Scope::Deck : Scope::Slide;
  // The deck keeps these settings under "slide." names. For the key "z-reflection.mode" the deck's
  // row edits "slide.z-reflection.mode", and a slide's row edits "z-reflection.mode" on the slide.
  const std::string prefix = deck ? "slide." : "";
  const auto field = [&](std::string_view key) { return bindings::property(bound, prefix + std::string(key)); };
  // Stays false when there is no current slide, which leaves just the switch.
  bool on = false;
  if (deck) {
    on = deck_bool(host->props, "slide.z-reflection");
  } else if (const auto* slide = host->current_slide()) {
    // A slide asks for the effective value under its key instead of reading the deck's property
    // directly. A missing value, or one that is not a boolean, counts as off.
    const auto value = tsr_model::resolve::effective(host->props, tsr_model::props::Target::slide(slide->key),
                                                     "z-reflection", "slide")
                           .value;
    on = value && value->as_bool().value_or(false);
  }
  std::vector<spec::RowSpec> rows;
  rows.push_back(row("Reflection", field("z-reflection"), spec::Control::Switch{})
                     .with_caption("Reflect Make 3D elements in the slide surface."));
  // The switch is already in the list at this point, so reflection can be turned on from a form
  // that shows nothing else. Type and Strength follow once it is on.
  if (!on) return rows;
  static constexpr P kModes[] = {{"x", "X Reflection"}, {"z", "Z Reflection"}, {"frosted", "Frosted Surface"}};
  rows.push_back(row("Type", field("z-reflection.mode"), untitled_picker(kModes, "X Reflection")));
  rows.push_back(row("Strength", field("z-reflection.strength"), slider("%", 0, 100, 1)));
  return rows;
}

// The choices come from the deck library's own list, in its order, so a new arrangement shows up
// here without a change.
spec::Control arrangement_picker() {
  std::vector<spec::Choice> choices;
  // The id is the choice's value and the title its label. The arrangement itself is not needed,
  // and the cast to void keeps the compiler from warning about it.
  for (const auto& [arrangement, id, title] : tsr_deck::spatial::arrangements()) {
    (void)arrangement;
    choices.push_back(spec::Choice::new_(id, title));
  }
  return picker({group("", std::move(choices))}, "Stack");
}

}  // namespace tsr_inspector_ui::definitions
