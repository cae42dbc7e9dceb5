// What the export sheet shows: the form sections of the plan, the summary
// and description of what the export will make, and the system that keeps
// the sheet's form, tabs and texts in step with the plan and the document.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tessarine/engine.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/export/lengths.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/export/sheet.hpp"
#include "tessarine/export/timing.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::export_ {

namespace {

namespace spec = tsr_design::form::spec;
namespace tokens = tsr_design::tokens;
using plan::Field;
using plan::Format;

// Zero takes the plural: "0 pages", "1 page", "2 pages".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string size_text(std::uint32_t w, std::uint32_t h) {
  return std::to_string(w) + " \u00D7 " + std::to_string(h);
}

// Used for PDF and images, which show a slide at rest. The movie has its own text, as it does play
// backgrounds and videos.
constexpr std::string_view kStillNote =
    "Animated backgrounds are exported as their still. Videos, windows, displays and web pages are not opened: "
    "they show what the slide shows before they play. A spatial theme's space, bloom and depth of field are the "
    "presentation's, not the slide's.";

// The key made here is the one `fill` sets values under, which is how a row finds the value it
// shows.
spec::RowSpec row(std::string label, Field field, spec::Control control) {
  return spec::RowSpec::new_(std::move(label), plan::field_id(field), std::move(control));
}

// The first of each pair is the stored id, the second the label. The id must be a text that
// Options::value returns, or the current choice is not marked.
spec::Control segmented(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  const std::vector<std::pair<std::string_view, std::string_view>> list(pairs);
  return spec::Control::Segmented{spec::Choice::from_pairs(list)};
}

// Explains the chosen mode and not the choice as a whole, so the caption under the picker changes
// with it.
std::string_view text_caption(tsr_export_render::PdfText mode) {
  switch (mode) {
    case tsr_export_render::PdfText::Auto:
      return "Text that looks as on the slide is text; the rest is in the picture, and can be searched";
    case tsr_export_render::PdfText::Plain:
      return "Text is drawn without its shadows, blends and 3D, so that it can be selected";
    case tsr_export_render::PdfText::Flat: return "Every page is only a picture";
  }
  return "";
}

// The limits match Options::set, which refuses negative times and cuts longer ones to 600 seconds.
spec::Control hold_field() { return spec::Control::Number{"s", 0, 600, 0.5, 2}; }

}  // namespace

// Builds the form from the options alone, so equal options give equal sections. `fill` relies on
// this when it compares the result with the form on screen. The rows depend on the format, the
// range, the PDF text mode and the Markdown flavor; the values are supplied separately.
std::vector<spec::SectionSpec> form_sections(const plan::Options& options) {
  std::vector<spec::SectionSpec> out;
  // Markdown always takes the whole deck, so a range and a skip switch would have no effect there.
  if (plan::renders(options.format)) {
    auto slides = spec::SectionSpec::new_("ex-slides", "Slides")
                      .row(row("Range", Field::Range, segmented({{"all", "All"}, {"current", "Current"}, {"custom", "Range"}}))
                               .fixed());
    // The row for typed numbers shows up with the custom range alone. The text stays in the
    // options meanwhile, so it is back when that range is chosen again.
    if (options.range == plan::Range::Custom)
      slides = std::move(slides).row(row("Slides", Field::Slides, spec::Control::Text{})
                                         .with_caption("Slide numbers, for example 1-3, 5")
                                         .fixed());
    slides = std::move(slides).row(
        row("Skipped slides", Field::Skipped, spec::Control::Switch{}).with_caption("Include slides marked Skip slide").fixed());
    out.push_back(std::move(slides));
  }
  switch (options.format) {
    case Format::Pdf: {
      std::vector<spec::Choice> modes;
      // Ids and titles come from the renderer, which also reads the id back in Options::set, so
      // the picker cannot offer a mode under a different name.
      for (const auto mode : {tsr_export_render::PdfText::Auto, tsr_export_render::PdfText::Plain,
                              tsr_export_render::PdfText::Flat})
        modes.push_back(spec::Choice::new_(std::string(tsr_export_render::id(mode)),
                                           std::string(tsr_export_render::title(mode))));
      out.push_back(spec::SectionSpec::new_("ex-pdf", "PDF")
                        .row(row("Pages", Field::PdfPages, segmented({{"slide", "Per slide"}, {"build", "Per build step"}}))
                                 .fixed())
                        .row(row("Quality", Field::PdfQuality,
                                 segmented({{"draft", "Draft"}, {"standard", "Standard"}, {"high", "High"}}))
                                 .with_caption("1280, 1920 or 3840 pixels wide")
                                 .fixed())
                        .row(row("Text", Field::PdfText, spec::Control::Picker{{spec::ChoiceGroup{"", std::move(modes)}}, ""})
                                 .with_caption(std::string(text_caption(options.pdf_text)))
                                 .fixed()));
      break;
    }
    case Format::Images:
      out.push_back(spec::SectionSpec::new_("ex-images", "Images")
                        .row(row("Format", Field::ImageFormat, segmented({{"png", "PNG"}, {"jpeg", "JPEG"}})).fixed())
                        .row(row("Size", Field::Scale, segmented({{"1", "1\u00D7"}, {"2", "2\u00D7"}}))
                                 .with_caption("1920 \u00D7 1080 or 3840 \u00D7 2160 pixels")
                                 .fixed()));
      break;
    case Format::Markdown: {
      auto section = spec::SectionSpec::new_("ex-markdown", "Markdown")
                         .row(row("Flavor", Field::MarkdownFlavor, segmented({{"tessarine", "Tessarine"}, {"github", "GitHub"}}))
                                  .fixed())
                         .row(row("Speaker notes", Field::MarkdownNotes, spec::Control::Switch{}).fixed());
      // The Tessarine writer is not given this option, so the switch is shown for GitHub alone.
      if (options.markdown.flavor == plan::MarkdownFlavor::Github)
        section = std::move(section).row(row("Slide dividers", Field::MarkdownDividers, spec::Control::Switch{}).fixed());
      out.push_back(std::move(section));
      break;
    }
    case Format::Movie: {
      std::vector<spec::Choice> sizes;
      // The choices are made from plan's own ids and titles, so "4k" is stored while "4K" is
      // shown.
      for (const auto r : {plan::Resolution::P720, plan::Resolution::P1080, plan::Resolution::K4})
        sizes.push_back(spec::Choice::new_(std::string(plan::id(r)), std::string(plan::title(r))));
      out.push_back(spec::SectionSpec::new_("ex-movie", "Movie")
                        .row(row("Each build", Field::MovieBuildSeconds, hold_field()).fixed())
                        .row(row("Each slide", Field::MovieSlideSeconds, hold_field())
                                 .with_caption("Timings apply only where a click is needed.")
                                 .fixed())
                        .row(row("Resolution", Field::MovieResolution, spec::Control::Segmented{std::move(sizes)}).fixed())
                        .row(row("Frame rate", Field::MovieFps, segmented({{"30", "30 fps"}, {"60", "60 fps"}})).fixed()));
      break;
    }
  }
  return out;
}

// Rounds to hundredths in double before formatting, because a float such as 1.2 widens to about
// 1.20000005 and the extra digits should not reach the text.
std::string hold_text(float seconds) {
  const double rounded = std::round(static_cast<double>(seconds) * 100.0) / 100.0;
  return spec::format_num(2, rounded) + " s";
}

// Writes the summary line and the description for the current format, using the same selection,
// sizes and file names as the plan, so the words follow the options. `lengths` may be null.
SheetTexts sheet_texts(const plan::Options& options, const state::Studio& studio,
                       const lengths::VideoLengths* lengths, bool reduce_motion) {
  const auto& slides = studio->deck.slides;
  const std::size_t total = slides.size();
  const auto selected = options.selection(skipped(studio), total, studio->current);
  const std::vector<std::size_t> chosen = selected ? *selected : std::vector<std::size_t>{};
  const std::size_t n = chosen.size();
  const auto [w, h] = options.pixels();
  SheetTexts out;
  switch (options.format) {
    case Format::Pdf: {
      const bool per_build = options.pdf_pages == plan::PdfPages::PerBuildStep;
      std::size_t pages = 0;
      for (const std::size_t i : chosen) pages += per_build ? page_states(studio, i, true).count() : 1;
      out.summary = counted(pages, "page", "pages") + " \u00B7 " + counted(n, "slide", "slides");
      const std::string picture =
          options.pdf_text == tsr_export_render::PdfText::Flat
              ? "Every page is a picture of the slide, " + size_text(w, h) +
                    " pixels: text cannot be selected or searched."
              : "Every page is a picture of the slide, " + size_text(w, h) +
                    " pixels, with its text on top as text: sharp at any size, and it can be selected and "
                    "searched. Text with effects stays in the picture, with invisible text over it so that it "
                    "can still be found.";
      const std::string builds = per_build
                                     ? "A slide with builds has a page for each click, every build of the click finished."
                                     : "Every slide is shown with all its builds finished.";
      out.description =
          "One PDF document on 13.33 \u00D7 7.5 in pages. " + picture + " " + builds + "\n\n" + std::string(kStillNote);
      break;
    }
    case Format::Images: {
      const bool jpeg = options.image_format == plan::ImageFormat::Jpeg;
      const std::string noun = std::string(jpeg ? "JPEG" : "PNG") + (n == 1 ? " file" : " files");
      out.summary = std::to_string(n) + " " + noun + " \u00B7 " + size_text(w, h);
      // A real name from file_name, taken from the deck's first slide even when the range starts
      // later. An empty deck is counted as one slide without a title, which gives "01-slide.png".
      const std::string example =
          plan::file_name(1, std::max<std::size_t>(total, 1), slides.empty() ? std::string() : slides.front().title(),
                          jpeg ? "jpg" : "png");
      out.description = "A folder of pictures, named by slide number and title (" + example +
                        "). Every slide is shown with all its builds finished.\n\n" + std::string(kStillNote);
      break;
    }
    case Format::Markdown:
      // Counts the whole deck and not the selection, since the range does not apply to Markdown.
      out.summary = std::string(plan::title(options.markdown.flavor)) + " Markdown \u00B7 " +
                    counted(total, "slide", "slides");
      out.description =
          "The whole deck as text, with its options. Pictures are written by name, not copied next to the file.";
      break;
    case Format::Movie: {
      // Stands in when no video lengths have been gathered, so the estimate can be made without
      // them.
      const lengths::VideoLengths none;
      const std::uint64_t frames =
          movie_estimate(studio, chosen, options, reduce_motion, lengths != nullptr ? *lengths : none);
      // The estimate is in frames: 900 frames at 30 fps are 30 seconds. The lower limit of 1 keeps
      // a frame rate of zero from dividing by zero.
      const double seconds = static_cast<double>(frames) / static_cast<double>(std::max<std::uint32_t>(options.movie_fps, 1));
      out.summary = "About " + timing::clock(seconds) + " \u00B7 " + counted(n, "slide", "slides") + " \u00B7 " +
                    size_text(w, h) + " \u00B7 " + std::to_string(options.movie_fps) + " fps";
      out.description =
          "One H.264 movie (.mp4) of the presentation as it plays: transitions, builds, camera flights, animated "
          "backgrounds, bloom and depth of field. A click is made " +
          hold_text(options.movie_build_seconds) + " after a build has finished when another one waits, and " +
          hold_text(options.movie_slide_seconds) +
          " after the slide has nothing left to play; builds and slides that go on by themselves keep their own "
          "timing.\n\nVideos play, with their sound when they are not muted; a slide is not left before a video "
          "that plays once has ended. Windows, displays, web pages and the camera show their poster frame. The "
          "app shows the export while it runs.";
      break;
    }
  }
  return out;
}

namespace {

namespace doc = tsr_document_session::document;

// Inserting marks a component as changed even when the value is the same, so equal values are left
// alone and nothing downstream is redone. T needs an == that covers what is shown.
template <class T>
void set_if_differs(ecs::World& world, ecs::Entity e, T value) {
  const T* held = world.get<T>(e);
  if (held && *held == value) return;
  world.insert(e, std::move(value));
}

// Compares the string alone, so a node whose text is the same is not laid out again for nothing.
void set_text(ecs::World& world, ecs::Entity e, const std::string& text) {
  const auto* held = world.get<ui::Text>(e);
  if (held && held->text == text) return;
  world.insert(e, ui::Text{text});
}

// None takes the node out of the layout, so the other preview gets the whole area.
void set_display(ecs::World& world, ecs::Entity e, bool on) {
  layout::nodes::edit_node(world, e, [&](ui::Node& n) { n.display = on ? ui::Display::Flex : ui::Display::None; });
}

// Everything `fill` reads, as one text: equal texts need no pass. While
// the sheet is closed the document's edits do not count; opening it brings
// the texts up to date.
std::string fill_key(const plan::Options& options, bool open, const state::Studio* studio,
                     const tsr_blocks::Editor* editor, bool running, const ExportText* text,
                     const lengths::VideoLengths* lengths) {
  std::string key;
  // The separator after each value keeps neighbours apart; without it "1" then "23" would give the
  // same key as "12" then "3".
  for (const Field f : plan::fields()) key += options.value(f).text() + "\x1f";
  key += open ? "open" : "closed";
  key += running ? "|running" : "|idle";
  // Option changes still alter the key of a closed sheet. The first key after opening differs by
  // the word "open" alone, which is enough to start a pass.
  if (!open) return key;
  if (text) key += "|" + text->sentence;
  // Video lengths affect the movie's estimated time and nothing else, so learning one does not
  // cause a pass for the other formats.
  if (lengths && options.format == Format::Movie)
    for (const auto& [path, known] : lengths->known) key += "|" + path + "=" + known.first;
  if (studio && editor) {
    // The revisions stand for the content, so the deck need not be compared. The current slide is
    // in here because the "current" range depends on it, and the id tells apart two documents at
    // the same revision.
    key += "|" + std::to_string((*studio)->id.value) + ":" + std::to_string(editor->revision()) + ":" +
           std::to_string((*studio)->props.revision()) + ":" + std::to_string((*studio)->current) + ":" +
           (*studio)->name() + ":" + std::to_string((*studio)->deck.slides.size());
  }
  return key;
}

}  // namespace

// Runs often and mostly returns early: it builds the key, compares it with the last one, and on a
// difference updates the form, the tabs and the texts in turn. A new input that changes what is
// shown must also go into fill_key, or the sheet will keep the old text.
void fill(ecs::World& world, ecs::Local<FillState> state) {
  const auto* exporting = world.get_resource<Export>();
  if (!exporting) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool open = chrome && chrome->export_sheet;
  const auto entity = doc::active_document_entity(world);
  // There may be no active document; everything taken from it below can be null, and the form and
  // tabs are still filled.
  const state::Studio* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const auto* document = entity ? world.get<doc::EditorDocument>(*entity) : nullptr;
  const tsr_blocks::Editor* editor = document ? &document->editor : nullptr;
  const bool running = entity && world.get<DocumentExport>(*entity) && world.get<DocumentExport>(*entity)->running();
  const auto* count = world.get_resource<ExportText>();
  const plan::Options& options = exporting->options;

  // A new work area brings a new, empty form while the key stays the same, so its arrival forces a
  // pass.
  bool added = false;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<ExportForm>>()) {
    (void)e;
    added = true;
  }
  const auto* lengths = world.get_resource<lengths::VideoLengths>();
  const auto* engine = world.get_resource<engine::Engine>();
  const bool reduce_motion = engine != nullptr && engine->reduce_motion();
  std::string key = fill_key(options, open, studio, editor, running, count, lengths);
  if (!added && key == state->key) return;
  // Stored before the work is done, so the writes below are not repeated in the next run unless an
  // input changes.
  state->key = std::move(key);

  // The form and its values.
  const auto sections = form_sections(options);
  spec::FormValues values;
  // Sets every field, not just those with a row at the moment, so a row that appears after a
  // change of format finds its value.
  for (const Field f : plan::fields()) values.set(plan::field_id(f), spec::Shown::own(options.value(f)));
  // Collected first, because the inserts below must not happen while the query is being walked.
  // The tabs, labels and parts are handled in the same way.
  std::vector<ecs::Entity> forms;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<ExportForm>>()) forms.push_back(e);
  for (const ecs::Entity form : forms) {
    // Sections and values are compared separately: typing a new number changes the values and
    // leaves the rows alone, while choosing another format replaces the sections.
    if (const auto* held = world.get<spec::Form>(form); !held || held->sections != sections) {
      // Starts from the form that is there, so whatever else it holds besides its sections is
      // kept.
      spec::Form next = held ? *held : spec::Form{};
      next.sections = sections;
      world.insert(form, std::move(next));
    }
    if (const auto* held = world.get<spec::InstanceValues>(form); !held || !(held->values == values))
      world.insert(form, spec::InstanceValues{values});
  }

  // The tabs.
  std::vector<std::pair<ecs::Entity, Format>> tabs, labels;
  for (const auto& [e, tab] : world.query<ecs::Entity, const FormatTab>()) tabs.emplace_back(e, tab.format);
  for (const auto& [e, label] : world.query<ecs::Entity, const TabLabel>()) labels.emplace_back(e, label.format);
  for (const auto& [e, format] : tabs) set_if_differs(world, e, tokens::Selected{format == options.format});
  for (const auto& [e, format] : labels) {
    // Being unavailable comes first, so such a label stays dimmed even if its format is the
    // selected one. The selected label gets 14 and the others 15.
    const tokens::Tok tok = !plan::available(format) ? tokens::Tok(17) : format == options.format ? tokens::Tok(14)
                                                                                                  : tokens::Tok(15);
    set_if_differs(world, e, tokens::Fg{tok});
  }

  // The texts.
  SheetTexts texts;
  std::optional<std::string> problem;
  std::string markdown;
  std::string name;
  const bool is_markdown = options.format == Format::Markdown;
  // Without an active document the texts stay empty, and the loop below clears what an earlier
  // document left behind.
  if (studio) {
    texts = sheet_texts(options, *studio, lengths, reduce_motion);
    problem = exporting->problem(*studio, running);
    name = (*studio)->name();
    // Renders the whole deck, so it is done just for an open sheet with Markdown chosen. In other
    // passes the text is emptied, and opening the sheet or picking Markdown changes the key and
    // brings it back.
    if (is_markdown && open && editor) {
      const auto& blocks = editor->blocks();
      markdown = options.markdown.render(*studio, std::span(blocks.data(), blocks.size()));
    }
  }
  std::vector<std::pair<ecs::Entity, PartKind>> parts;
  for (const auto& [e, part] : world.query<ecs::Entity, const Part>()) parts.emplace_back(e, part.kind);
  for (const auto& [e, kind] : parts) {
    switch (kind) {
      // This and the next case are exact opposites, so one of the two previews is shown at a time.
      case PartKind::Rendered: set_display(world, e, !is_markdown); break;
      case PartKind::MarkdownArea: set_display(world, e, is_markdown); break;
      case PartKind::MarkdownText: set_text(world, e, markdown); break;
      case PartKind::Title: set_text(world, e, name); break;
      case PartKind::Summary: set_text(world, e, texts.summary); break;
      case PartKind::Description: set_text(world, e, texts.description); break;
      case PartKind::TextLine:
        // The sentence about the text belongs to PDF; for other formats the line is written empty
        // so that an old sentence does not stay.
        set_text(world, e, options.format == Format::Pdf && count ? count->sentence : std::string());
        break;
      case PartKind::Problem: set_text(world, e, problem.value_or(std::string())); break;
      // The button is disabled by the same `problem` that fills the Problem line, so the two
      // change in the same pass.
      case PartKind::ExportButton: set_if_differs(world, e, tokens::Disabled{problem.has_value()}); break;
    }
  }
}

}  // namespace tessarine::export_
