// The export sheet: the panel that slides down over a window's work area
// with the four format tabs, the form of the plan's options and a preview
// column that says what the export will make. The sheet exports nothing
// itself: its Export… button sends "export-run", and every form edit goes
// through the plan's own validation (`apply_edits`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/export/plan.hpp"
#include "tsr_design/form/spec.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::export_::lengths {
struct VideoLengths;
}

namespace tessarine::export_ {

// On the sheet's root node: how far it is shown (0 hidden, 1 in place) and
// the chrome flag as last seen.
struct Sheet {
  static constexpr const char* ecs_type_name = "tessarine::export::Sheet";
  float progress = 0;
  bool open = false;
};

struct FormatTab {
  static constexpr const char* ecs_type_name = "tessarine::export::FormatTab";
  plan::Format format = plan::Format::Pdf;
};

struct TabLabel {
  static constexpr const char* ecs_type_name = "tessarine::export::TabLabel";
  plan::Format format = plan::Format::Pdf;
};

// The node that carries the sheet's form.
struct ExportForm {
  static constexpr const char* ecs_type_name = "tessarine::export::ExportForm";
};

// The sheet nodes whose content follows the plan and the document.
enum class PartKind : std::uint8_t {
  Rendered,
  MarkdownArea,
  MarkdownText,
  Title,
  Summary,
  Description,
  TextLine,
  Problem,
  ExportButton,
};

struct Part {
  static constexpr const char* ecs_type_name = "tessarine::export::Part";
  PartKind kind = PartKind::Rendered;
};

// The seconds an opening or closing takes.
inline constexpr float kSheetSeconds = 0.2F;

// Builds a sheet under every work area made since the last run.
void mount(ecs::World& world);
// The sheet's nodes under `root`: header, tabs, form and preview.
void spawn_sheet(ecs::World& world, ecs::Entity root);
void spawn_tab(ecs::World& world, ecs::Entity parent, plan::Format format);
// The open and close motion after the chrome's flag.
void animate(ecs::World& world);
// Every sheet jumps to the chrome's flag: a window brought back shows its
// sheet at once.
void snap_sheet(ecs::World& world);
// Some sheet is still on its way open or closed.
bool animating(ecs::World& world);

// The form sections the plan shows, in order.
std::vector<tsr_design::form::spec::SectionSpec> form_sections(const plan::Options& options);

// What the preview column says of an export of the studio's deck.
struct SheetTexts {
  std::string summary;
  std::string description;
  friend bool operator==(const SheetTexts&, const SheetTexts&) = default;
};
// A movie's length counts the videos `lengths` knows (none: no video
// lengths), with motion reduced when `reduce_motion` is set.
SheetTexts sheet_texts(const plan::Options& options, const state::Studio& studio,
                       const lengths::VideoLengths* lengths = nullptr, bool reduce_motion = false);
// "2 s", "0.5 s", "0.13 s": a hold time rounded to two decimals.
std::string hold_text(float seconds);

// What `fill` last filled from, so unchanged frames write nothing.
struct FillState {
  std::string key;
};
// Fills the form, the tabs and the texts from the plan.
void fill(ecs::World& world, ecs::Local<FillState> state);

}  // namespace tessarine::export_
