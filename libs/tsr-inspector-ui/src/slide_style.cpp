// The slide form's Style tab: the background with its animated layers,
// header and footer, webcam, surface and effects.
#include <set>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

namespace background = tsr_deck::background;
using bindings::Binding;
using tsr_model::props::Target;
using P = std::pair<std::string_view, std::string_view>;

spec::FieldId sl(std::string_view key) { return bindings::property(Scope::Slide, key); }

// An index names one colour of a palette setting; the other kinds of setting pass none.
spec::FieldId layer_field(std::string_view animation, std::string_view setting, std::optional<std::uint32_t> index) {
  return Binding(Binding::Background{std::string(animation), std::string(setting), index}).field();
}

// Builds the Background section from top to bottom: colour and image, the image's settings, the
// animated layers, the gradient and last the shader rows. Rows appear in the order they are
// pushed, so moving a block moves it in the form.
spec::SectionSpec background_part(const InspectorHost& host, const tsr_model::deck::Slide& slide) {
  using tsr_app_commands::command::Command;
  using tsr_app_commands::command::ImageFor;
  // Tells the image chooser that the picked file is meant for the background.
  ImageFor target;
  target.kind = ImageFor::Background;
  static constexpr P kFit[] = {{"fill", "Fill"}, {"fit", "Fit"}, {"center", "Center"}};
  const auto& session = *host;
  // The resolved image and not only the slide's own property, because the rows further down depend
  // on whether an image applies at all.
  const auto image =
      tsr_model::resolve::effective(session.props, Target::slide(slide.key), "background_image", "slide").value;
  auto section =
      spec::SectionSpec::new_("sl-background", "Background")
          .row(row("Color", sl("background"), spec::Control::Color{}))
          .row(row("Image", sl("background_image"), spec::Control::Text{false}))
          .row(row("", spec::FieldId::from("ui.sl-background-choose"),
                   spec::Control::Buttons{
                       {{spec::Action::from(Command::ChooseImage(target)), "Choose Image…"}}})
                   .fixed());
  // Fit, opacity and pattern mean nothing without an image, so an absent or empty value leaves
  // these rows out.
  if (image && !image->display().empty()) {
    section = std::move(section)
                  .row(row("Image Fit", sl("background_image.mode"), seg(kFit)))
                  .row(row("Image Opacity", sl("background_image.opacity"), slider("%", 0, 100, 1)));
    for (auto& r : image_pattern_rows(Scope::Slide, "background_image.size", "background_image.repeat"))
      section.rows.push_back(std::move(r));
  }
  // The slide key is passed on so that folds, removals and the theme reset all refer to this
  // slide.
  for (auto& r : background_section(host, slide.key)) section.rows.push_back(std::move(r));
  // The section is moved in and the returned one takes its place, so the rows gathered so far stay
  // in front of whatever is added.
  section = appearance::slide_gradient_section(std::move(section), session, slide);
  for (auto& r : theme_paint_rows(host, Scope::Slide, "background-shader", "background-shader-speed"))
    section.rows.push_back(std::move(r));
  return section;
}

}  // namespace

// Turns each setting of an animation into a form row whose control depends on the kind of the
// setting. Every field is bound to the animation's id as well as the setting's key, so two
// animations with a setting of the same name don't share a value.
std::vector<spec::RowSpec> background_rows(const tsr_deck::background::Background& bg) {
  std::vector<spec::RowSpec> rows;
  for (const auto& setting : bg.settings) {
    const std::string label(setting.label);
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          namespace k = background::kind;
          const auto field = layer_field(bg.id, setting.key, std::nullopt);
          // The form builder's colour control already shows an unset colour
          // as the one that applies.
          if constexpr (std::is_same_v<K, k::Color>) {
            rows.push_back(row(label, field, spec::Control::Color{}));
          } else if constexpr (std::is_same_v<K, k::Palette>) {
            // Labels count from 1 but fields from 0: a palette of three labelled "Color" gives
            // "Color 1" to "Color 3", bound to indexes 0 to 2.
            for (std::uint32_t i = 0; i < kind.count; ++i)
              rows.push_back(row(label + " " + std::to_string(i + 1), layer_field(bg.id, setting.key, i),
                                 spec::Control::Color{}));
          } else if constexpr (std::is_same_v<K, k::Number>) {
            rows.push_back(row(label, field, slider("", kind.min, kind.max, kind.step)));
          } else if constexpr (std::is_same_v<K, k::Flag>) {
            rows.push_back(row(label, field, spec::Control::Switch{}));
          } else if constexpr (std::is_same_v<K, k::Text>) {
            rows.push_back(row(label, field, spec::Control::Text{false}));
          } else {
            // Takes every kind not named above, so it must have `options`. A new kind without them
            // fails to compile here until it gets its own branch.
            rows.push_back(row(label, field, picker({group("", spec::Choice::from_pairs(kind.options))}, "")));
          }
        },
        setting.kind);
  }
  return rows;
}

// Builds the stack of animation layers for a slide, with a picker for adding one. A button that
// hands the list back to the theme follows only if the slide has a list of its own.
std::vector<spec::RowSpec> background_section(const InspectorHost& host, std::uint64_t slide) {
  const auto& session = *host;
  spec::StackSpec stack;
  // The prefix holds the session and the slide, so folding a layer on one slide leaves the same
  // layer on another slide as it was.
  stack.fold_prefix = background_fold_scope(host, slide);
  std::set<std::string, std::less<>> seen;
  for (const auto& name : background::names(background_names(host, slide))) {
    // A name that is listed twice gets one item, at its first position, so item ids in the stack
    // stay unique.
    if (!seen.insert(name).second) continue;
    const auto* bg = background::background(name);
    // A name without a known animation gets no item, but the stored list itself isn't changed by
    // this.
    if (!bg) continue;
    auto item = spec::StackItem::new_(std::string(bg->id), std::string(bg->label));
    item.rows = background_rows(*bg);
    // The message carries the session, slide and animation id, so it doesn't depend on what is
    // selected when it is handled.
    auto remove = tsr_design::popover::MenuItem::new_(
        spec::Action::message(InspectorAction{InspectorAction::RemoveBackground{session.id, slide, bg->id}}),
        "Remove Animation", "");
    remove.destructive = true;
    item.menu.push_back(std::move(remove));
    stack.items.push_back(std::move(item));
  }
  std::vector<spec::Choice> offered;
  // Offers only animations that aren't in the list yet. Once all of them are used, the picker is
  // left out.
  for (const auto& bg : background::BACKGROUNDS)
    if (!seen.contains(bg.id)) offered.push_back(spec::Choice::new_(std::string(bg.id), std::string(bg.label)));
  if (!offered.empty())
    stack.add = spec::AddPicker{"Add Animation", {group("", std::move(offered))}, Binding(Binding::BackgroundAdd{}).field()};

  // The layer stack gets its row even when it has no items, since it also carries the picker. The
  // theme button sends an edit without a value, which stands for clearing the property, and its
  // scope pins that edit to this slide.
  std::vector<spec::RowSpec> rows;
  rows.push_back(row("", spec::FieldId::from("sl.background-layers"), spec::Control::Stack{std::move(stack)})
                     .with_wide()
                     .fixed());
  // Only the slide's own list can be handed back to the theme.
  if (session.props.get(Target::slide(slide), "background-animation"))
    rows.push_back(row("", spec::FieldId::from("ui.background-use-theme"),
                       spec::Control::Buttons{{{spec::Action::message(spec::FormEdit{
                                                    sl("background-animation"), std::nullopt,
                                                    slide_scope(session, slide)}),
                                                "Use Theme Animation"}}})
                       .with_wide()
                       .fixed());
  return rows;
}

// Returns the sections in the order the tab shows them. Only the background and effects sections
// use the given slide; the header, webcam and surface rows bind to the slide scope or the host.
std::vector<spec::SectionSpec> slide_style_sections(const InspectorHost& host, const tsr_model::deck::Slide& slide) {
  std::vector<spec::SectionSpec> out;
  out.push_back(background_part(host, slide));
  // Starts folded, as does the surface section below, while the webcam section isn't closed here.
  out.push_back(
      spec::SectionSpec::new_("sl-header", "Header & Footer")
          .closed()
          .row(row("Top Left", sl("header-left"), spec::Control::Text{false}))
          .row(row("Top Right", sl("header-right"), spec::Control::Text{false}))
          .row(row("Bottom Left", sl("footer-left"), spec::Control::Text{false}))
          .row(row("Bottom Right", sl("footer-right"), spec::Control::Text{false})
                   .with_caption("Use {position} for the slide number and {total} for the slide count. For example, "
                                 "enter {position} of {total}."))
          .row(row("Hide Footer", sl("number"), spec::Control::Switch{})
                   .with_help("Hide the footer text and slide number on this slide.")));
  out.push_back(spec::SectionSpec::new_("sl-camera", "Webcam")
                    .row(row("Hide Webcam", sl("hide-webcam-overlay"), spec::Control::Switch{})
                             .with_help("Hide the floating webcam overlay on this slide.")));
  out.push_back(spec::SectionSpec::new_("sl-surface", "Surface").closed().with_rows(reflection_rows(host, 2)));
  // Effects are addressed through an owner, so the slide is wrapped as one; background_part takes
  // the slide itself.
  out.push_back(effects_section(host, tsr_model::props::Owner::slide(slide.key)));
  return out;
}

}  // namespace tsr_inspector_ui::definitions
