// The mask section of an element or group and the media section of a
// picture, live source or 3D model: sections whose rows change with run-time
// facts the declared definitions cannot know.
#include <string>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/stage.hpp"
#include "deck_runtime/model_views.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::inspector::framing {

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_app_commands::command::Command;
using Kind = tsr_app_commands::command::Command::Kind;
using tsr_inspector_ui::bindings::Scope;
using P = std::pair<std::string_view, std::string_view>;

// The first of each pair is the mask id, the second its title. mask_section branches on these ids
// as plain strings, so an id changed here must change there as well.
constexpr P kBasicMasks[] = {{"none", "None"},       {"rectangle", "Rectangle"}, {"rounded", "Rounded Rectangle"},
                             {"ellipse", "Ellipse"}, {"custom", "Custom Path"},  {"gradient", "Gradient"}};
constexpr P kElementMask[] = {{"element", "Another Slide Element\u2026"}};
constexpr P kUseIts[] = {{"alpha", "Alpha"}, {"brightness", "Brightness"}};
constexpr P kPlacement[] = {{"block", "Block"}, {"inline", "Inline"}};

spec::RowSpec buttons(std::string id, std::vector<std::pair<Command, std::string>> list) {
  spec::Control::Buttons control;
  for (auto& [command, label] : list) control.buttons.emplace_back(spec::Action::from(command), std::move(label));
  return defs::row("", spec::FieldId::from(id), std::move(control)).with_wide().fixed();
}

spec::RowSpec caption(std::string id, std::string text) {
  return defs::row("", spec::FieldId::from(id), spec::Control::Label{}).with_caption(std::move(text)).with_wide().fixed();
}

// Two percentages edited side by side, each from 0 to max. Focus passes 100; the crop sides pass
// 99, so one side set here leaves at least 1% of the picture.
spec::Control pair(std::pair<std::string_view, spec::FieldId> first, std::pair<std::string_view, spec::FieldId> second,
                   double max) {
  return spec::Control::NumberPair{{std::string(first.first), std::move(first.second)},
                                   {std::string(second.first), std::move(second.second)},
                                   "%", 0, max, 1, 0};
}

// A capture source's picker, titled like its row.
spec::Control capture_picker(std::vector<spec::ChoiceGroup> groups, std::string placeholder, std::string title) {
  spec::Control::Picker picker{std::move(groups), std::move(placeholder)};
  picker.title = std::move(title);
  return picker;
}

// The element whose layers make the subject's mask, when it is on the
// current slide.
std::optional<std::uint64_t> mask_source(const tsr_document_session::SessionState& state, std::uint64_t subject) {
  // Empty in three cases: no mask, a mask of another shape, or a source element that is not on the
  // current slide. mask_section then asks for an element and leaves out Select Mask Source.
  const auto mask = state.mask(subject);
  if (!mask || mask->shape.kind != tsr_model::framing::MaskShape::Element) return std::nullopt;
  if (!state.slide_element(mask->shape.element)) return std::nullopt;
  return mask->shape.element;
}

std::vector<spec::RowSpec> framing_rows(const tsr_document_session::SessionState& state, std::uint64_t element,
                                        tsr_model::framing::Fit fit, const Editing& editing) {
  using tsr_model::framing::Fit;
  const auto prop = [](std::string_view key) { return tsr_inspector_ui::bindings::property(Scope::Element, key); };
  std::vector<spec::RowSpec> rows;
  std::vector<spec::Choice> fits;
  for (const Fit f : {Fit::Fill, Fit::Fit, Fit::Stretch})
    fits.push_back(spec::Choice::new_(std::string(tsr_model::framing::id(f)), std::string(tsr_model::framing::title(f))));
  const char* fit_help = fit == Fit::Fill  ? "Covers the box; what does not fit is cut off."
                         : fit == Fit::Fit ? "All of it shows inside the box."
                                           : "Stretched to the box.";
  rows.push_back(defs::row("Fit", prop("fit"), spec::Control::Segmented{std::move(fits)}).with_help(fit_help));
  // A stretched picture fills the box exactly, so there is nothing to shift and the row is left
  // out. Fill and Fit share the two values but give them different meanings, hence the two help
  // texts.
  if (fit != Fit::Stretch)
    rows.push_back(defs::row("Focus", prop("fit.x"), pair({"X", prop("fit.x")}, {"Y", prop("fit.y")}, 100))
                       .with_help(fit == Fit::Fill
                                      ? "The part that stays when the picture is cut: 0 the left or top, 100 the "
                                        "right or bottom."
                                      : "Where the picture is in the box."));
  // An empty crop equals no element, so this branch shows only for the element being cropped on
  // the stage. Both branches give the row the same id.
  if (editing.crop == element) {
    rows.push_back(buttons("ui.el-crop", {{Command(Kind::CropApply), "Done"},
                                          {Command(Kind::CropCancel), "Cancel"},
                                          {Command(Kind::ResetCrop), "Reset Crop"}})
                       .with_caption("Shift-drag a handle to lock aspect. Arrows pan, Alt-arrows resize. Return "
                                     "applies, Esc cancels."));
  } else {
    std::vector<std::pair<Command, std::string>> list{{Command(Kind::Crop), "Crop"}};
    if (tsr_model::framing::has_crop(state.props, element)) list.emplace_back(Command(Kind::ResetCrop), "Reset Crop");
    rows.push_back(buttons("ui.el-crop", std::move(list)).with_caption("Or double-click the picture on the stage."));
  }
  rows.push_back(defs::row("Crop", prop("crop.left"), pair({"L", prop("crop.left")}, {"R", prop("crop.right")}, 99))
                     .with_help("What is cut off each side, in percent of the picture.")
                     .with_advanced());
  rows.push_back(
      defs::row("", prop("crop.top"), pair({"T", prop("crop.top")}, {"B", prop("crop.bottom")}, 99)).with_advanced());
  return rows;
}

}  // namespace

// Snapshot of the stage's modes for one studio. Without a stage only recording is set. A mask edit
// counts only if its session is this studio's; otherwise mask stays empty and the section offers
// Edit Mask. The clips are not filled here: StageHost::media_section and build_form look them up.
Editing editing(const state::Studio& studio, const stage::Stage* stage) {
  Editing out;
  out.recording = studio->keyframes.active;
  if (!stage) return out;
  if (stage->crop) out.crop = stage->crop->element;
  if (stage->mask && stage->mask->session == studio->id.value) out.mask = stage->mask->owner;
  return out;
}

// The result has three meanings that model_section relies on: an empty optional for no list to
// show, an empty list for a model without animations, and the clip names. An element that is not
// on the current slide, or is not a model, also gives the empty optional.
std::optional<std::vector<std::string>> clips(const tsr_document_session::SessionState& state, std::uint64_t element) {
  const auto* shown = state.slide_element(element);
  if (!shown || !shown->media || shown->media->first != tsr_blocks::MediaKind::Model) return std::nullopt;
  const auto asset = tsr_deck::media::model_asset(tsr_deck::media::target(state.props, *shown));
  return deck_runtime::model_views::clip_names(asset);
}

// The basic group already offers a rectangle, a rounded rectangle and an ellipse, so the catalog
// shapes that double them are left out, and the line with them. Every other catalog shape is added
// under its own id.
std::vector<spec::ChoiceGroup> mask_groups() {
  std::vector<spec::Choice> shapes;
  for (const auto& item : tsr_model::catalog::catalog().items("shapes"))
    if (item.id != "circle" && item.id != "line" && item.id != "rectangle" && item.id != "rounded-rectangle")
      shapes.push_back(spec::Choice::new_(item.id, item.title));
  return {defs::group("", spec::Choice::from_pairs(kBasicMasks)), defs::group("", spec::Choice::from_pairs(kElementMask)),
          defs::group("Shapes", std::move(shapes))};
}

// Starts with the Mask picker, then adds rows by mask id: the shape's own settings, the stage
// buttons, and feather and invert last. A subject without a mask leaves early. Each row call is
// made on the moved section, so its result has to be assigned back.
spec::SectionSpec mask_section(const tsr_inspector_ui::InspectorHost& host, std::uint64_t subject, bool is_group,
                               const Editing& editing) {
  const auto& state = host.session();
  const Scope scope = is_group ? Scope::Group : Scope::Element;
  const auto prop = [&](std::string_view key) { return tsr_inspector_ui::bindings::property(scope, key); };
  auto section = spec::SectionSpec::new_(is_group ? "gr-mask" : "el-mask", is_group ? "Group Mask" : "Mask");
  section = std::move(section).row(defs::row("Mask", prop("mask"), defs::picker(mask_groups(), "None")));
  const std::string id = state.mask_id(subject);
  // With no mask of its own the subject may still be the mask of something else. The caption then
  // says why it is not drawn: with three users it names the first and counts 2 more.
  if (id == "none") {
    const auto ids = state.slide_elements();
    const auto users = tsr_model::framing::matte_users(state.props, ids, subject);
    if (users.empty()) return section;
    std::string name;
    // The user may be a group, or have no name. The name falls back to Group for a group; for a
    // nameless element the section stays at the picker row.
    if (const auto* first = state.slide_element(users.front())) name = first->name(state.props);
    if (name.empty() && tsr_model::groups::is_group(users.front())) name = "Group";
    if (name.empty()) return section;
    const std::string more = users.size() == 1 ? std::string() : " and " + std::to_string(users.size() - 1) + " more";
    return std::move(section).row(
        caption("ui.el-matte-of", "This element is the mask of \u201c" + name + "\u201d" + more + ": it is not drawn itself."));
  }
  const bool element_mask = id == "element";
  // A lambda because two branches need the row, each in its own place: after Radius for rounded
  // shapes, directly after the picker for the rest. An element mask has no inset.
  const auto inset = [&] { return defs::row("Inset", prop("mask.inset"), defs::num("px", -2000, 2000, 1)); };
  // The picker offers only the id rounded, but a mask carrying the catalog's rounded-rectangle
  // gets the same rows.
  if (id == "rounded" || id == "rounded-rectangle") {
    section = std::move(section).row(defs::row("Radius", prop("mask.radius"), defs::num("px", 0, 2000, 1))).row(inset());
  } else if (element_mask) {
    std::vector<spec::Choice> choices;
    for (const auto candidate : state.slide_elements()) {
      // The subject cannot mask itself, and valid_matte rules out further candidates, so the
      // picker lists only elements that can serve.
      if (candidate == subject || !tsr_model::framing::valid_matte(state.props, subject, candidate)) continue;
      const auto* e = state.slide_element(candidate);
      choices.push_back(spec::Choice::new_(std::to_string(candidate), tessarine::arrange::layer_name(state, candidate))
                            .with_subtitle(e ? e->kind.title() : std::string()));
    }
    auto pick = defs::row("Element", prop("mask.element"),
                          defs::picker({defs::group("", std::move(choices))}, "Choose an element\u2026"));
    // Also covers a mask whose source is not on this slide: the shape is still an element mask,
    // but mask_source finds nothing, so the user is asked to choose again.
    if (!mask_source(state, subject)) pick = std::move(pick).with_caption("Choose a slide element to use as the mask.");
    section = std::move(section).row(std::move(pick)).row(defs::row("Use Its", prop("mask.source"), defs::seg(kUseIts)));
  } else {
    section = std::move(section).row(inset());
  }
  if (id == "custom")
    section = std::move(section).row(defs::row("SVG Path", prop("mask.path"), spec::Control::Text{true})
                                         .with_help("Paste the path data from an SVG d attribute.")
                                         .with_explain());
  if (id == "gradient")
    section = std::move(section).row(
        defs::row("Gradient", prop("mask.gradient"), spec::Control::Text{true})
            .with_help("Use alpha to fade, for example linear-gradient(to right, white, transparent).")
            .with_explain());
  std::vector<std::pair<Command, std::string>> list;
  // False while no mask is being edited, since an empty optional equals no id. When true, the
  // buttons end the stage mode: a custom mask gets Done and Cancel, plus Insert Keyframe while
  // recording, and an element mask gets Cancel alone.
  const bool editing_this = editing.mask == subject;
  if (editing_this) {
    if (!element_mask) list.emplace_back(Command(Kind::MaskApply), "Done");
    list.emplace_back(Command(Kind::MaskCancel), "Cancel");
    if (!element_mask && editing.recording) list.emplace_back(Command(Kind::MaskKey), "Insert Keyframe");
  } else if (element_mask) {
    list.emplace_back(Command::PickMatte(is_group), "Pick on Stage");
    if (const auto source = mask_source(state, subject))
      list.emplace_back(Command::SelectElement(*source), "Select Mask Source");
  } else {
    list.emplace_back(Command::EditMask(is_group), "Edit Mask");
  }
  section = std::move(section).row(buttons(is_group ? "ui.gr-edit-mask" : "ui.el-edit-mask", std::move(list)));
  return std::move(section)
      .row(defs::row("Feather", prop("mask.feather"), defs::slider(" px", 0, 200, 1)))
      .row(defs::row("Invert", prop("mask.invert"), spec::Control::Switch{}));
}

// Takes the clips rather than the element, so the lookup is the caller's job. Their three states
// pick the Animation row: a text field while the list is unknown, the same field with a caption
// when it is empty, a picker otherwise.
spec::SectionSpec model_section(const std::optional<std::vector<std::string>>& clips) {
  const auto prop = [](std::string_view key) { return tsr_inspector_ui::bindings::property(Scope::Element, key); };
  auto section = spec::SectionSpec::new_("el-model", "3D Object");
  if (!clips) {
    section = std::move(section).row(defs::row("Animation", prop("animation"), spec::Control::Text{false})
                                         .with_help("A clip's name; the list appears once the model has loaded."));
  } else if (clips->empty()) {
    section = std::move(section).row(defs::row("Animation", prop("animation"), spec::Control::Text{false})
                                         .with_caption("This model has no animations."));
  } else {
    std::vector<spec::Choice> choices{spec::Choice::new_("none", "None")};
    for (const auto& clip : *clips) choices.push_back(spec::Choice::new_(clip, clip));
    section = std::move(section).row(
        defs::row("Animation", prop("animation"), defs::picker({defs::group("", std::move(choices))}, "None"))
            .with_help("The clip loops while the slide is shown."));
  }
  // These rows follow in all three cases. Turn covers a full circle, Tilt a quarter turn each way;
  // Spin is a speed, so 90 goes round once in 4 seconds and a negative value turns the other way.
  return std::move(section)
      .row(defs::row("Turn", prop("yaw"), defs::slider("\u00b0", -180, 180, 1)))
      .row(defs::row("Tilt", prop("pitch"), defs::slider("\u00b0", -90, 90, 1)))
      .row(defs::row("Spin", prop("spin"), defs::slider("\u00b0/s", -180, 180, 5))
               .with_help("Keeps turning the model while the slide is shown."))
      .row(defs::row("Zoom", prop("zoom"), defs::slider("%", 10, 400, 5)).with_help("100% fits the whole model in the box."));
}

// Gives nothing when there is neither a fit nor a selected image. Otherwise rows are added in a
// fixed order: source, placement, replace, then framing. A model goes to model_section first, as
// its rows depend on clips and not on fit.
std::optional<spec::SectionSpec> media_section(const tsr_inspector_ui::InspectorHost& host, std::uint64_t element,
                                               const tsr_model::deck::ElementKind& kind, const Editing& editing) {
  using tsr_blocks::MediaKind;
  using K = tsr_model::deck::ElementKind;
  const auto& state = host.session();
  const bool media = kind.tag == K::Media;
  if (media && kind.media == MediaKind::Model) return model_section(editing.clips);
  const auto fit = tsr_model::framing::fit_of(state.props, element, kind);
  const bool image_selected = state.media_selection.has_value();
  const bool inline_image = image_selected && state.media_selection->inline_;
  if (!fit && !image_selected) return std::nullopt;
  const auto prop = [](std::string_view key) { return tsr_inspector_ui::bindings::property(Scope::Element, key); };
  spec::SectionSpec section;
  if (media) {
    const std::string label(tsr_blocks::label(kind.media));
    section = spec::SectionSpec::new_("el-media", label);
    // Adds a caption when the platform cannot capture this kind. It matches the badge by its exact
    // text, so rewording that text in media_badge would make the caption vanish without an error.
    const auto unavailable = [&](spec::RowSpec r) {
      if (tessarine::issues::media_badge(kind.media) == "Not available here")
        r = std::move(r).with_caption(label + " capture is not available on this platform");
      return r;
    };
    switch (kind.media) {
      case MediaKind::Video:
        section = std::move(section)
                      .row(defs::row("File", prop("source"), spec::Control::Text{true}))
                      .row(buttons("ui.video-refresh", {{Command(Kind::RefreshVideoPoster), "Refresh Preview"}})
                               .with_help("Regenerate the still image after a video changes at the same address."));
        break;
      case MediaKind::Window: {
        const auto* shown = state.slide_element(element);
        const std::string current = shown ? tsr_deck::media::target(state.props, *shown) : std::string();
        section = std::move(section)
                      .row(unavailable(defs::row(
                          "Window", prop("source"),
                          capture_picker(capture::window_groups(capture::lists(), current), "Choose a window\u2026",
                                         "Window"))))
                      .row(defs::row("Live in Editor", prop("live-in-editor"), spec::Control::Switch{}));
        break;
      }
      case MediaKind::Screen:
        section = std::move(section).row(unavailable(defs::row(
            "Display", prop("source"), capture_picker(capture::display_groups(capture::lists()), "Main display", "Display"))));
        break;
      case MediaKind::WebPage:
        section = std::move(section).row(defs::row("Address", prop("source"), spec::Control::Text{true}));
        break;
      // A webcam gets no source row. A model cannot reach the switch, since it returned at the
      // top.
      case MediaKind::Webcam:
      case MediaKind::Model:
        break;
    }
  } else {
    section = spec::SectionSpec::new_("el-picture", inline_image ? "Inline Image" : "Image");
  }
  if (image_selected)
    section = std::move(section).row(defs::row("Placement", tsr_inspector_ui::bindings::field(tsr_inspector_ui::bindings::UiField::ImagePlacement), defs::seg(kPlacement)));
  // Window, display, web page and webcam elements get this button only while an inline image is
  // selected.
  if (inline_image || (media && kind.media == MediaKind::Video) || kind == K::Image)
    section = std::move(section).row(buttons("ui.replace-media", {{Command(Kind::ReplaceMedia), "Replace Media\u2026"}}));
  if (fit) section = std::move(section).with_rows(framing_rows(state, element, *fit, editing));
  return section;
}

// StageHost answers the mask and media sections itself, with the stage's modes from editing_, and
// passes the other calls on to the studio.
const tsr_document_session::SessionState& StageHost::session() const { return studio_.session(); }

spec::FormValues StageHost::form_values(const spec::Form& form) const { return studio_.form_values(form); }

std::optional<spec::SectionSpec> StageHost::mask_section(const tsr_model::deck::Element& element, bool is_group) const {
  return framing::mask_section(*this, element.id, is_group, editing_);
}

std::optional<spec::SectionSpec> StageHost::media_section(const tsr_model::deck::Element& element,
                                                          const tsr_model::deck::ElementKind& kind) const {
  // A copy, because the method is const and clips belong to one element. Kept in editing_, one
  // model's clips could show up in the next model's section.
  framing::Editing editing = editing_;
  // build_form hands over editing with clips unset, so its forms get them from this lookup. The
  // result can still be empty, and model_section then shows the text field.
  if (!editing.clips) editing.clips = framing::clips(session(), element.id);
  return framing::media_section(*this, element.id, kind, editing);
}

spec::SectionSpec StageHost::script_section(const tsr_model::props::Owner& owner) const {
  return studio_.script_section(owner);
}

spec::SectionSpec StageHost::script_library_section() const { return studio_.script_library_section(); }

bool StageHost::supports_effect_painting(const tsr_model::deck::ElementKind& kind) const {
  return studio_.supports_effect_painting(kind);
}

std::string StageHost::layer_name(std::uint64_t node) const { return studio_.layer_name(node); }

}  // namespace tessarine::inspector::framing
