// The design edit operations: a value checked against its control and
// carried out through the inspector's, the arrange commands' and the
// editor's own paths on the design's scratch copies.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "tessarine/actions/edit.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/document/replace_media.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/design.hpp"
#include "tessarine/layout.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/import.hpp"
#include "tsr_deck/chart_file.hpp"
#include "tessarine/engine.hpp"
#include "tsr_app_commands/reorder.hpp"

namespace tessarine::inspector::design::operations {

using nlohmann::json;
namespace spec = tsr_design::form::spec;
using controls::Field;
using controls::Input;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;

// Carries out one catalogue field on a design's scratch studio and editor. The path runs through
// apply: convert checks the JSON value against the field's input and yields a value, or none to
// clear, and the type of the field's operation then picks the function that makes the change. The
// extend function adds the fields that no inspector form offers, and their operations are handled
// in apply as well. For commands that need a file, picker names the kind to ask for and apply_file
// uses the one chosen. Failures come back as text, and the edits share the session's selection,
// which must be set beforehand.
std::optional<std::string_view> css_example(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kExamples[] = {
      {"font-family", "Inter"},
      {"font-weight", "500"},
      {"font-feature-settings", "'tnum' 1"},
      {"font-variation-settings", "'wdth' 85"},
      {"word-spacing", "2px"},
      {"hyphens", "auto"},
      {"writing-mode", "vertical-rl"},
      {"-tessa-language", "de-DE"},
      {"column-count", "2"},
      {"column-gap", "24px"},
      {"widows", "2"},
      {"orphans", "2"},
      {"initial-letter", "3"},
      {"transform", "perspective(800px) rotateY(35deg)"},
      {"font-style", "italic"},
      {"font-size", "120%"},
      {"text-decoration", "underline line-through"},
      {"text-transform", "uppercase"},
      {"text-align", "center"},
      {"letter-spacing", "2px"},
      {"line-height", "24px"},
      {"background", "linear-gradient(135deg, #151929, #6E50D8 60%, #B8ABFF)"},
      {"background-image", "url('artwork:pattern')"},
      {"background-size", "48px auto"},
      {"background-repeat", "repeat-x"},
      {"mask-image", "linear-gradient(to right, white, transparent)"},
      {"d", "path('M0 0 L120 80 L240 0 Z')"},
      {"fill-rule", "evenodd"},
      {"stroke-linecap", "round"},
      {"stroke-linejoin", "bevel"},
      {"stroke-dasharray", "24px 12px"},
      {"stroke-dashoffset", "-25%"},
      {"offset-path", "path('M0 0 C60 -80 160 -80 220 0')"},
      {"offset-distance", "40%"},
      {"offset-rotate", "auto 15deg"},
      {"mix-blend-mode", "soft-light"},
      {"text-shadow", "2px 3px 8px #00000080"},
      {"box-shadow", "0px 12px 40px 5px #00000050"},
      {"backdrop-filter", "blur(12px)"},
      {"border-radius", "16px 4px 32px 0px"},
      {"outline-offset", "8px"},
      {"-tessa-text-background-padding", "14 44"},
      {"-tessa-text-background-radius", "8"},
      {"-tessa-text-background-skew", "-8deg"},
      {"-tessa-text-slant", "-8deg"},
      {"-tessa-text-slant-anchor", "center"},
      {"-tessa-skew", "-8deg"},
  };
  // A name without an entry gives no example. The views returned point at string literals in the
  // static table, so they stay valid after the call.
  for (const auto& [key, example] : kExamples)
    if (key == name) return example;
  return std::nullopt;
}

// An asset held by the session counts as a picture whatever its type; one held in the media store
// needs a type that starts with "image/". An unknown ID has no type and gives false.
bool is_picture(const Design& design, std::string_view asset) {
  if (design.studio->assets.contains(asset)) return true;
  const auto type = design.studio.media.asset_type(asset);
  return type && type->starts_with("image/");
}

// A list of what is allowed: an action counts only if it is named here, so a new command kind
// stays out until it is added. Adding one also means giving it a branch in command or apply_file,
// or apply will answer with an error.
bool document_action(const spec::Action& action) {
  if (action.get<spec::FormEdit>()) return true;
  // An inspector action is decided here and is not tried as a command afterwards; two kinds pass.
  if (const auto* inspector = action.get<tsr_inspector_ui::InspectorAction>())
    return inspector->if_<tsr_inspector_ui::InspectorAction::EditMake3d>() ||
           inspector->if_<tsr_inspector_ui::InspectorAction::PaintLiquify>();
  const auto* command = action.get<Command>();
  if (!command) return false;
  using Kind = Command::Kind;
  switch (command->kind()) {
    case Kind::Walkthrough: {
      // A code command must change the deck and work without a text selection, as a design has no
      // selection in the text to offer. The command function makes the same test again.
      const auto* code = command->get<tsr_app_commands::walkthrough::CodeCommand>();
      return code && code->edits() && !code->needs_selection();
    }
    // Most of these are carried out by command. The poster refresh is queued in apply, and media
    // replacement and chart import go through apply_file with a chosen file.
    case Kind::RefreshVideoPoster:
    case Kind::ReplaceMedia:
    case Kind::ImportChartData:
    case Kind::Ungroup:
    case Kind::AlignElements:
    case Kind::Distribute:
    case Kind::Order:
    case Kind::Lock:
    case Kind::Hide:
    case Kind::ResetCrop:
    case Kind::Grid:
    case Kind::Effect:
    case Kind::SaveEffectStack:
    case Kind::RemoveEmphasis:
    case Kind::ReorderBuild:
    case Kind::DeletePreset:
      return true;
    case Kind::ChooseImage: {
      // Of the image choices, only the two that picker and apply_file know are let through; the
      // three places must agree.
      const auto* target = command->get<tsr_app_commands::command::ImageFor>();
      return target && (target->kind == tsr_app_commands::command::ImageFor::Background ||
                        target->kind == tsr_app_commands::command::ImageFor::Surface);
    }
    default:
      return false;
  }
}

namespace {

// The values are written so that insert can put "insert:" in front and decode the result as a
// command: "chart:pie" becomes "insert:chart:pie".
std::vector<Choice> insert_choices() {
  std::vector<Choice> out;
  for (const auto* kind : {"heading", "paragraph", "list", "quote", "code", "table", "webcam", "window", "screen",
                           "webpage"})
    out.push_back(Choice::new_(kind, kind));
  for (const auto& item : tsr_model::catalog::catalog().items("shapes"))
    out.push_back(Choice::new_("shape:" + item.id, item.title));
  const std::pair<std::string_view, std::string_view> charts[] = {
      {"bar", "Bar"},         {"hbar", "Horizontal Bar"}, {"line", "Line"}, {"area", "Area"},
      {"scatter", "Scatter"}, {"pie", "Pie"},             {"donut", "Donut"}};
  for (const auto& [type, label] : charts) out.push_back(Choice::new_("chart:" + std::string(type), std::string(label)));
  return out;
}

}  // namespace

namespace {

// The first embed of the element's first block that has rows.
struct RowsEmbed {
  // A position in the editor's blocks, not a stable ID, so it holds only until blocks are added or
  // removed.
  std::size_t block = 0;
  // Borrowed from that block; it must not be used once the block's embeds have changed.
  const tsr_blocks::Embed* embed = nullptr;
};
std::optional<RowsEmbed> rows_embed(const Design& design) {
  const auto* element = design.studio->current_element();
  const auto& blocks = design.editor.editor.blocks();
  // An element's block range can start past the last block, which is treated like having no data.
  if (!element || element->blocks.start >= blocks.size()) return std::nullopt;
  for (const auto& embed : blocks[element->blocks.start].embeds)
    if (embed.kind.rows()) return RowsEmbed{element->blocks.start, &embed};
  return std::nullopt;
}

// The deck's pictures and media by asset id, in byte order.
std::vector<Choice> asset_choices(const Design& design) {
  // The set also merges the two sources: an ID known to both the session and the media store is
  // offered once.
  std::set<std::string> ids;
  for (auto& name : design.studio->assets.names()) ids.insert(std::move(name));
  for (auto& id : design.studio.media.asset_ids()) ids.insert(std::move(id));
  std::vector<Choice> out;
  for (const auto& id : ids) out.push_back(Choice::new_(id, design.studio.media.name(id)));
  return out;
}

// Judges by the ending of the stored name and not by content. The name is put in lower case first,
// so "Clip.MOV" counts as a video. An asset that the media store does not own is never one.
bool is_video(const Design& design, std::string_view asset) {
  if (!design.studio.media.owns(asset)) return false;
  std::string name = design.studio.media.name(asset);
  // The characters pass through unsigned char because tolower is undefined for negative values,
  // which bytes outside ASCII can have in a plain char.
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::any_of(std::initializer_list<std::string_view>{".mp4", ".mov", ".m4v", ".webm", ".mkv"},
                             [&](std::string_view end) { return name.ends_with(end); });
}

// What is offered depends on the selection: grouping needs two elements, replacement needs a
// picture or video, and the data fields need an embed with rows. A chart gets the CSV field alone,
// a table gets two more.
void element_extras(controls::Catalog& catalog, const Design& design) {
  // The picked list leaves out the primary element, so one is added for it: a primary element and
  // one picked element make two.
  if (design.studio->picked.size() + (design.studio->element ? 1 : 0) >= 2)
    catalog.insert(Field::create("elements.group", "Group selected elements", "Arrange", Input{Input::Button{}},
                                 controls::op::GroupElements{}));
  // Matches the two ways media_asset can work: on the selected image, or on the media embed of a
  // video element.
  if (const auto* element = design.studio->current_element();
      element && (design.studio->media_selection ||
                  (element->kind.tag == tsr_model::deck::ElementKind::Media &&
                   element->kind.media == tsr_blocks::MediaKind::Video)))
    catalog.insert(Field::create("media.replace", "Replace image or video with a document asset", "Media",
                                 Input{asset_choices(design)}, controls::op::MediaAsset{}));
  const auto found = rows_embed(design);
  if (!found) return;
  Field rows = Field::create("data.rows", "Replace editable chart or table data (CSV)", "Data", Input{Input::Text{}},
                             controls::op::DataRows{});
  rows.current = found->embed->kind.rows()->size();
  rows.note = "Current value is the row count. Supply a CSV including its header.";
  catalog.insert(std::move(rows));
  const auto* table = std::get_if<tsr_blocks::EmbedKind::Table>(&found->embed->kind.value);
  if (!table) return;
  Field markdown = Field::create("data.table-markdown", "Read or replace a rich-text table", "Data",
                                 Input{Input::Text{}}, controls::op::TableMarkdown{});
  const auto text = design.editor.editor.blocks()[found->block].clipboard_text();
  // Above 8192 bytes the text is left out of the field to keep the catalogue small; the table can
  // still be replaced.
  if (text.size() <= 8192) markdown.current = text;
  markdown.note = "Supply one Markdown table with its header. Inline styles and the exported merge comment are supported.";
  catalog.insert(std::move(markdown));
  Field merges = Field::create("data.cell-merges", "Set or clear table cell merges", "Data", Input{Input::Text{}},
                               controls::op::CellMerges{});
  std::string shown;
  // Joined with the same bar that the note asks for, so the shown text can be edited and sent
  // back: "1,1:2,3 | 4,1:4,2" stands for two merges.
  for (const auto& merge : table->formatting.merges) shown += (shown.empty() ? "" : " | ") + merge.display();
  merges.current = shown;
  // Lets convert accept null, which cell_merges then reads as empty text, the same as sending an
  // empty string.
  merges.clearable = true;
  merges.note = "Use one-based top-left:bottom-right coordinates, for example 1,1:2,3. Separate ranges with |. "
                "Empty clears all merges.";
  catalog.insert(std::move(merges));
}

}  // namespace

// Clearing overrides is offered for every kind, the element fields for elements alone, and what
// follows the early return for slides alone.
void extend(controls::Catalog& catalog, const Design& design) {
  using controls::op::ClearOverrides;
  using controls::op::InsertElement;
  catalog.insert(Field::create("overrides.clear", "Clear all design overrides", "Document", Input{Input::Button{}},
                               ClearOverrides{}));
  if (design.kind == DesignKind::Element) element_extras(catalog, design);
  if (design.kind != DesignKind::Slide) return;
  catalog.insert(Field::create("insert.element", "Insert editable element, shape or chart at end of slide",
                               "Content", Input{insert_choices()}, InsertElement{}));
  // A background takes a still picture, so videos and other media are filtered out of the asset
  // list.
  std::vector<Choice> pictures;
  for (auto& choice : asset_choices(design))
    if (is_picture(design, choice.value)) pictures.push_back(std::move(choice));
  // An ordinary property edit, so it needs no operation of its own: the chosen asset ID is written
  // through form_edit.
  catalog.insert(Field::create(
      "background.asset", "Use image from this deck as background", "Background", Input{std::move(pictures)},
      controls::op::Edit{tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Slide,
                                                              "background_image")}));
}

namespace {

using Converted = std::optional<spec::Value>;  // none: clear

// Checks a value before anything is changed. The result has three outcomes: an error, a value to
// set, or an empty optional that means clear. It also narrows the value to a boolean, a number or
// a text, which prop_of relies on.
std::expected<Converted, std::string> convert(const Field& field, const json& value) {
  const std::string invalid = "Invalid value. Inspect " + field.id + " for its accepted values.";
  if (value.is_null()) {
    // A button carries no value, so null is what presses it; any other value is refused further
    // down.
    if (field.clearable || field.input.is_button()) return Converted();
    return std::unexpected("This control requires a value");
  }
  return std::visit(
      [&](const auto& in) -> std::expected<Converted, std::string> {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, Input::Boolean>) {
          if (!value.is_boolean()) return std::unexpected(invalid);
          return spec::Value::Bool(value.get<bool>());
        } else if constexpr (std::is_same_v<T, controls::NumberRange>) {
          if (!value.is_number()) return std::unexpected(invalid);
          const double n = value.get<double>();
          // Both bounds are allowed: with a range of 0 to 200, 200 passes and 200.5 does not.
          // Written as a negated test so that a value that is not a number, for which each
          // comparison is false, is refused too.
          if (!(n >= in.min && n <= in.max)) return std::unexpected(invalid);
          return spec::Value::Num(n);
        } else if constexpr (std::is_same_v<T, Input::Text>) {
          const bool css = std::holds_alternative<controls::op::Css>(field.operation);
          // CSS fields take bare numbers as well: 500 for a font weight becomes the text "500".
          // Other text fields insist on a string.
          if (css && value.is_number()) return spec::Value::Text(value.dump());
          // The limit counts bytes and not characters, so text outside ASCII reaches it sooner.
          if (!value.is_string() || value.get_ref<const std::string&>().size() > 65536)
            return std::unexpected(invalid);
          return spec::Value::Text(value.get<std::string>());
        } else if constexpr (std::is_same_v<T, Input::Colour>) {
          if (!value.is_string()) return std::unexpected(invalid);
          const auto& text = value.get_ref<const std::string&>();
          const bool edit = std::holds_alternative<controls::op::Edit>(field.operation);
          // "none" is no colour, but a property edit accepts it; for a CSS declaration the text
          // must parse as a colour.
          if ((edit && text == "none") || tsr_deck::look::parse_color(text)) return spec::Value::Text(text);
          return std::unexpected(invalid);
        } else if constexpr (std::is_same_v<T, Input::Button>) {
          return std::unexpected(invalid);
        } else {
          if (!value.is_string()) return std::unexpected(invalid);
          const auto& text = value.get_ref<const std::string&>();
          // A choice can be named by its value or by its short ID, but its value is what is
          // returned, so the operations need to know one spelling only.
          for (const auto& choice : field.input.choices())
            if (choice.value == text || controls::choice_id(choice.value) == text)
              return spec::Value::Text(choice.value);
          return std::unexpected(invalid);
        }
      },
      field.input.v);
}

// No value stays no value, which a form edit takes as clearing the property. After the first two
// tests the value must be text, because the last line reads it unchecked.
std::optional<PropValue> prop_of(const Converted& value) {
  if (!value) return std::nullopt;
  if (const auto* b = value->if_bool()) return PropValue::boolean(*b);
  if (const auto* n = value->if_num()) return PropValue::number(*n);
  return PropValue::text(*value->if_text());
}

// The scope the inspector gives an edit of the design's selection: with a
// group among several selected layer rows, the primary element is the first
// selected element.
tsr_design::form::context::FormScope edit_scope(const Design& design) {
  const auto& session = *design.studio;
  const auto nodes = session.selected_nodes();
  auto selection = session.selection();
  // With a single node, or with several that are all elements, the session's own selection is used
  // unchanged. If the groups leave no selected element, the primary element is emptied.
  if (nodes.size() > 1 && std::ranges::any_of(nodes, tsr_model::groups::is_group)) {
    const auto elements = session.selected();
    selection.element = elements.empty() ? std::nullopt : std::optional(elements.front());
  }
  return tsr_inspector_ui::edit_scope(session, selection, nodes);
}

std::expected<void, std::string> form_edit(Design& design, spec::FormEdit edit) {
  // An edit stored in a button can bring its own scope, which is kept. One made from a plain field
  // has none and gets the scope of the design's selection.
  if (!edit.scope) edit.scope = edit_scope(design);
  // The inspector's edit path needs a window state; a design has none, so a fresh one is passed
  // and dropped afterwards.
  layout::Chrome chrome;
  tessarine::inspector::apply_field(design.studio, &design.editor, &chrome, {}, edit);
  return {};
}

// Gives a view into the text passed in, so that text must outlive the result.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Some names have rules of their own; the rest are tested by reading the declaration back. The end
// of the function uses css_keys without a check, so the caller must have made sure that the name
// is known, as css does.
bool css_value_ok(std::string_view name, std::string_view value) {
  // A brace or semicolon would end the declaration inside the stored style and let the rest of the
  // value be read as something else.
  if (trimmed(value).empty() || value.find_first_of("{};") != std::string_view::npos) return false;
  if (name == "font-style") return value == "normal" || value == "italic" || value == "oblique";
  if (name == "font-weight") {
    if (value == "bold" || value == "bolder" || value == "normal") return true;
    // The whole text has to be a number: "450" passes, "500px" stops at the p and is refused, and
    // 100 and 900 are both allowed.
    unsigned weight = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), weight);
    return ec == std::errc() && end == value.data() + value.size() && weight >= 100 && weight <= 900;
  }
  if (name == "text-decoration") {
    // Each word separated by white space must be a known one: "underline line-through" passes,
    // "underline wavy" fails at its second word.
    std::size_t at = 0;
    bool any = false;
    while (at < value.size()) {
      while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at]))) ++at;
      if (at >= value.size()) break;
      std::size_t end = at;
      while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end]))) ++end;
      const auto word = value.substr(at, end - at);
      if (word != "none" && word != "underline" && word != "line-through") return false;
      any = true;
      at = end;
    }
    return any;
  }
  if (name == "-tessa-text-slant-anchor") return value == "left" || value == "right" || value == "center";
  if (name == "transform") return tsr_deck::css::valid_flat_transform(value);
  if (name == "background-image") return tsr_deck::css::valid_background_image(value);
  // Builds the declaration as it would stand in a style, such as "letter-spacing: 2px", and reads
  // it with the deck's own CSS reader. A value passes when that reader gets something finite out
  // of it.
  const std::string style = std::string(name) + ": " + std::string(value);
  const auto readable = [&](std::string_view key) {
    const auto read = tsr_deck::css::option(style, key);
    return read && !read->is_non_finite();
  };
  // One readable key is enough here, whereas the general rule below wants each of them to be
  // readable.
  if (name == "border-radius") return std::ranges::any_of(*controls::css_keys(name), readable);
  // Every other declaration must read as each of its related property keys.
  return std::ranges::all_of(*controls::css_keys(name), readable);
}

// Sets one declaration in the style of each selected element, or takes it out when there is no
// value. The value is checked before the loop, so a refused one leaves all the elements as they
// were.
std::expected<void, std::string> css(Design& design, const std::string& name, const Converted& value) {
  std::optional<std::string> text;
  if (value) {
    text = value->text();
    if (!controls::css_keys(name)) return std::unexpected("Unsupported CSS declaration");
    if (!css_value_ok(name, *text)) return std::unexpected("Unsupported value for CSS " + name);
  }
  auto& session = design.studio.session();
  for (const auto id : session.selected()) {
    const auto target = tsr_model::props::Target::element(id);
    const auto stored = session.props.get(target, "style");
    // A style that is absent or not text counts as empty, so the first declaration can be added to
    // an element without one.
    const std::string style = stored && stored->as_str() ? std::string(*stored->as_str()) : std::string();
    // Starts from the element's present style, so each element keeps its own other declarations.
    // If nothing but white space is left, the property is removed instead of being stored blank.
    const auto next = tsr_deck::css::set_declaration(style, name, text);
    (void)session.set_prop(target, "style",
                           trimmed(next).empty() ? std::nullopt : std::optional(PropValue::text(next)));
  }
  return {};
}

// Takes the command kinds one family at a time and ends in an error for the rest. Commands that
// come with a file, and the poster refresh, are dealt with in apply before this is called. The
// engine may be null; just the alignment branch needs it.
std::expected<void, std::string> command(Design& design, const Command& command, engine::Engine* engine) {
  auto& session = design.studio.session();
  using Kind = Command::Kind;
  // Both are toggles, so sending the same command twice brings back the first state. The
  // catalogue's show and unlock buttons arrive here as Hide and Lock.
  if (command.kind() == Kind::Hide || command.kind() == Kind::Lock) {
    const auto* node = command.get<tsr_app_commands::command::payload::ElementId>();
    const std::optional<std::uint64_t> id = node ? node->id : std::nullopt;
    if (command.kind() == Kind::Hide) (void)arrange::toggle_hidden(session, id);
    else (void)arrange::toggle_lock(session, id);
    return {};
  }
  if (command.kind() == Kind::Effect || command.kind() == Kind::SaveEffectStack ||
      command.kind() == Kind::RemoveEmphasis || command.kind() == Kind::DeletePreset) {
    (void)actions::apply_effect_command(session, command);
    return {};
  }
  // Resetting means writing default insets through the same function that stores a crop.
  if (command.kind() == Kind::ResetCrop) {
    if (!session.element) return std::unexpected("Missing crop target");
    (void)tsr_model::framing::write_crop(session.props, *session.element, tsr_model::framing::Insets{});
    return {};
  }
  if (command.kind() == Kind::Grid) {
    const auto* edit = command.get<tsr_app_commands::command::GridEdit>();
    const auto found = rows_embed(design);
    // With no edit in the command or no data embed in the selection, nothing is done and no error
    // is given.
    if (!edit || !found) return {};
    // A status can also be a plain message; only one marked as an error makes the command fail,
    // and its text is passed on.
    if (const auto status = actions::resize_grid(design.editor.editor, found->block, found->embed->id, *edit, false, 0);
        status && status->error)
      return std::unexpected(status->text);
    return {};
  }
  if (command.kind() == Kind::Walkthrough) {
    const auto* code = command.get<tsr_app_commands::walkthrough::CodeCommand>();
    // The same test as in document_action, repeated so that a command that did not pass through
    // there is refused as well.
    if (!code || !code->edits() || code->needs_selection()) return std::unexpected("Unsupported design command");
    const auto said = code_steps::apply(session, design.editor.editor, nullptr, *code);
    // The pair holds the message first and then whether it is a failure; a mere message is
    // dropped.
    if (said && said->second) return std::unexpected(said->first);
    return {};
  }
  if (command.kind() == Kind::Order) {
    if (const auto* move = command.get<tsr_model::arrange::ZMove>()) (void)arrange::restack(session, *move);
    return {};
  }
  if (command.kind() == Kind::ReorderBuild) {
    if (const auto* order = command.get<tsr_app_commands::command::payload::ReorderBuild>())
      tessarine::inspector::reorder_builds(design.studio, order->element, order->delta);
    return {};
  }
  if (command.kind() == Kind::Ungroup) {
    const auto group = session.current_group();
    if (!group) return std::unexpected("Missing group");
    const auto ids = session.slide_elements();
    (void)tsr_model::groups::ungroup(session.props, ids, *group);
    return {};
  }
  if (command.kind() == Kind::AlignElements || command.kind() == Kind::Distribute) {
    // Aligning needs to know where items really lie, so the slide is laid out first. That takes an
    // engine, and without one the command fails with a message and moves nothing.
    const auto* slide = session.current_slide();
    if (!slide) return std::unexpected("Missing slide");
    if (!engine) return std::unexpected("The layout engine is loading");
    // Uses the scratch blocks and properties, so edits made earlier on this design count in the
    // positions.
    const auto converted =
        engine->convert_slide(*slide, design.editor.editor.blocks(), session.props, false);
    // Starts with a count of zero, so a command that carries neither an alignment nor an axis ends
    // in the same error as one that finds nothing to move.
    arrange::Moved moved;
    if (const auto* align = command.get<tsr_model::arrange::Align>())
      moved = arrange::align(session, converted.map, *align);
    else if (const auto* axis = command.get<tsr_model::arrange::Axis>())
      moved = arrange::distribute(session, converted.map, *axis);
    if (moved.moved == 0) return std::unexpected("No movable layout items");
    return {};
  }
  return std::unexpected("Unsupported design command");
}

// Goes through the command decoder, so the choice values made by insert_choices need no second
// parser here. "shape:ID" turns into "insert:shape:ID"; text that does not decode to an insert is
// an unknown kind.
std::expected<void, std::string> insert(Design& design, const Converted& value) {
  const std::string text = value && value->if_text() ? *value->if_text() : std::string();
  const Command decoded = Command::decode("insert:" + text);
  const auto* kind = decoded.kind() == Command::Kind::Insert
                         ? decoded.get<tsr_app_commands::command::InsertKind>()
                         : nullptr;
  if (!kind) return std::unexpected("Unknown element kind");
  auto& editor = design.editor.editor;
  if (!actions::insert_block(*design.studio, editor, *kind, std::nullopt))
    return std::unexpected("This item cannot be inserted");
  // Relies on insert_block leaving the cursor in the new block. That block's ID serves as the
  // element's ID, under which the chart type is stored.
  const auto caret = editor.cursor().block;
  if (kind->kind == tsr_app_commands::command::InsertKind::Chart && caret < editor.blocks().size()) {
    // A chart without a name is a bar chart. For "chart:donut" the name is "donut", and it is
    // written to the element's "type" property.
    const std::string type = kind->name ? std::string(kind->name_text()) : std::string("bar");
    (void)design.studio->set_prop(tsr_model::props::Target::element(editor.blocks()[caret].id), "type",
                                  PropValue::text(type));
  }
  return {};
}

// The field's choices are the collection in its present order; the value names the item to move in
// front of, and the operation holds the position of the item being moved. Both positions are valid
// only for the order the catalogue was built from.
std::expected<void, std::string> move(Design& design, const Field& field, const controls::op::Move& operation,
                                      const Converted& value) {
  using tsr_app_commands::reorder::ReorderTarget;
  const std::string text = value && value->if_text() ? *value->if_text() : std::string();
  const auto& choices = field.input.choices();
  const auto found = std::ranges::find(choices, text, &Choice::value);
  if (text.empty() || found == choices.end()) return std::unexpected("Unknown destination item");
  const auto d = static_cast<std::size_t>(found - choices.begin());
  const std::size_t f = operation.position;
  // Taking the item out shifts those after it down by one. Moving position 1 before position 3
  // gives 2, so A, B, C, D becomes A, C, B, D; moving 3 before 1 keeps 1.
  const std::size_t to = d > f ? d - 1 : d;
  const auto target = ReorderTarget::from_id(operation.target);
  auto& session = design.studio.session();
  if (!target) return std::unexpected("Expected an inspector collection");
  // The branches differ in what they pass on: builds and layers get the destination as it stands
  // in the list, the others the position after removal. Mixing them up would land a forward move
  // one place off.
  switch (target->kind) {
    case ReorderTarget::Effects: {
      const auto owner = tsr_app_commands::command::resolve(target->scope, session);
      if (!owner) return std::unexpected("Missing effect owner");
      std::uint64_t entry = 0;
      // An effect is moved by its own ID and not by its position; the ID is the value of the
      // choice at the old position.
      const auto& id = choices[f].value;
      (void)std::from_chars(id.data(), id.data() + id.size(), entry);
      (void)tsr_model::effects::move_entry(session.props, *owner, entry, to);
      return {};
    }
    case ReorderTarget::Builds: {
      const auto* slide = session.current_slide();
      // Without a current slide, false and a key of 0 are passed, so the null pointer is never
      // read.
      tessarine::inspector::move_build_in(design.studio, slide != nullptr, slide ? slide->key : 0, f, d);
      return {};
    }
    case ReorderTarget::Presets:
      (void)tsr_model::effects::move_preset(session.props, f, to);
      return {};
    case ReorderTarget::Layers:
      (void)arrange::move_layer(session, f, d);
      return {};
    case ReorderTarget::Emphasis:
      if (!session.element) return std::unexpected("Missing element");
      (void)tsr_model::anim::move_emphasis(session.props, *session.element, f, to);
      return {};
    case ReorderTarget::CodeSteps:
      if (!session.element) return std::unexpected("Missing code block");
      (void)session.props.move_item(tsr_model::props::Owner::element(*session.element),
                                    tsr_model::props::Collection::Walkthrough, f, to);
      return {};
    // Slide order is a reorder target elsewhere but not a design edit, so it ends in the error
    // below.
    case ReorderTarget::Slides:
      break;
  }
  return std::unexpected("Expected an inspector collection");
}

// Takes the value made by Catalog::layers: "root" or a group's ID. For "root" the folder stays
// empty, which there too stands for the top level of the slide.
std::expected<void, std::string> reparent(Design& design, std::uint64_t node, const Converted& value) {
  const std::string text = value && value->if_text() ? *value->if_text() : std::string();
  std::optional<std::uint64_t> folder;
  if (text != "root") {
    std::string_view digits(text);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The test for empty text comes before front is called, which needs a character. A second
    // sign, a number too large and trailing characters are refused: "9x" stops at the x.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '-')
      return std::unexpected("Unknown folder");
    folder = id;
  }
  auto& session = design.studio.session();
  const auto ids = session.slide_elements();
  const std::uint64_t moving[] = {node};
  // The folder was allowed when the catalogue was built, but an earlier edit on the same design
  // can have changed the groups, so a refusal is still possible here.
  if (!tsr_model::groups::move_nodes(session.props, ids, moving, folder, std::nullopt))
    return std::unexpected("The layer cannot move to this folder");
  session.props_edited();
  return {};
}

// A cleared value becomes empty text. What that means is up to the caller: it clears the cell
// merges, while for a media asset it is just an ID that matches nothing.
std::string text_of(const Converted& value) {
  return value && value->if_text() ? *value->if_text() : std::string();
}

// The rows are parsed and the embed is found before anything is written, so an error leaves the
// data untouched. The embed keeps its ID and gets a kind rebuilt around the new rows; the
// element's "data" property is cleared in the same step.
std::expected<void, std::string> data_rows(Design& design, const Converted& value) {
  const std::string csv = text_of(value);
  // The text is given a file name because the parser is the one for chart files, which expects
  // one.
  auto parsed = tsr_deck::chart::file::parse_file("data.csv", csv);
  if (!parsed) return std::unexpected(parsed.error());
  if (!design.studio->element) return std::unexpected("Missing chart or table");
  const auto found = rows_embed(design);
  if (!found) return std::unexpected("Missing table data");
  auto kind = found->embed->kind.with_rows(std::move(*parsed));
  if (!kind) return std::unexpected("Missing table data");
  design.editor.editor.update_embed(found->block, found->embed->id, std::move(*kind));
  (void)design.studio->set_prop(tsr_model::props::Target::element(*design.studio->element), "data", std::nullopt);
  return {};
}

// The current table element's table embed.
std::expected<RowsEmbed, std::string> table_embed(const Design& design) {
  // Stricter than rows_embed: both the element and the embed have to be tables, so a chart, which
  // also has rows, is refused.
  const auto* element = design.studio->current_element();
  if (!element || element->kind.tag != tsr_model::deck::ElementKind::Table) return std::unexpected("Select a table");
  const auto& blocks = design.editor.editor.blocks();
  if (element->blocks.start < blocks.size())
    for (const auto& embed : blocks[element->blocks.start].embeds)
      if (std::holds_alternative<tsr_blocks::EmbedKind::Table>(embed.kind.value))
        return RowsEmbed{element->blocks.start, &embed};
  return std::unexpected("Missing table data");
}

// Reads the Markdown into an editor of its own and takes the table embed out of it. The design's
// embed keeps its ID and place and receives the whole imported kind, formatting included. A table
// with text before or after it is more than one block and is refused.
std::expected<void, std::string> table_markdown(Design& design, const Converted& value) {
  const auto found = table_embed(design);
  if (!found) return std::unexpected(found.error());
  const auto imported = tsr_model::import::tessarine_markdown(text_of(value));
  const auto& blocks = imported.editor.blocks();
  const std::size_t first = imported.editor.first_editable_block();
  // The sizes are unsigned, so the first comparison has to come before the subtraction, which
  // would otherwise wrap. With the first editable block at 1, exactly two blocks are accepted.
  if (blocks.size() < first || blocks.size() - first != 1) return std::unexpected("Supply exactly one Markdown table");
  const auto& block = blocks[first];
  if (block.embeds.size() != 1 || !std::holds_alternative<tsr_blocks::EmbedKind::Table>(block.embeds[0].kind.value))
    return std::unexpected("Supply one Markdown table with its header");
  design.editor.editor.update_embed(found->block, found->embed->id, block.embeds[0].kind);
  return {};
}

std::expected<void, std::string> cell_merges(Design& design, const Converted& value) {
  const auto found = table_embed(design);
  if (!found) return std::unexpected(found.error());
  auto merges = tsr_blocks::table::CellMerge::parse_list(text_of(value));
  if (!merges) return std::unexpected(merges.error());
  // Works on a copy. The merges are set against the table's rows, and the copy is written back
  // only if that succeeds, so a range that is refused leaves the table as it was.
  auto table = std::get<tsr_blocks::EmbedKind::Table>(found->embed->kind.value);
  if (auto set = table.formatting.set_merges(table.rows, std::move(*merges)); !set)
    return std::unexpected(set.error());
  design.editor.editor.update_embed(found->block, found->embed->id, std::move(table));
  return {};
}

// Swaps the media embed for one that shows another asset, and can turn a picture into a video or
// the reverse. With a media selection that embed is replaced, otherwise the first media embed in
// the element's first block. The element's "source" property is cleared at the end in either case.
std::expected<void, std::string> media_asset(Design& design, const Converted& value) {
  const std::string asset = text_of(value);
  const bool picture = is_picture(design, asset);
  // Tested only if the asset is no picture, so at most one of the two is true and the branches
  // below can test either.
  const bool video = !picture && is_video(design, asset);
  if (!picture && !video) return std::unexpected("Use an image or video asset ID from this deck");
  auto& session = design.studio.session();
  const auto* element = session.current_element();
  if (!element) return std::unexpected("Missing media element");
  // Kept as a number because the editor is changed before the property is written; the element
  // pointer is not needed after that.
  const std::uint64_t element_id = element->id;
  auto& editor = design.editor.editor;
  const auto video_kind = [&] {
    return tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::Media{tsr_blocks::MediaKind::Video, asset});
  };
  if (!session.media_selection) {
    const auto start = element->blocks.start;
    const tsr_blocks::Embed* media = nullptr;
    if (start < editor.blocks().size())
      for (const auto& embed : editor.blocks()[start].embeds)
        if (std::holds_alternative<tsr_blocks::EmbedKind::Media>(embed.kind.value)) {
          media = &embed;
          break;
        }
    if (!media) return std::unexpected("Missing media embed");
    editor.update_embed(start, media->id,
                        video ? video_kind() : tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::Image{asset}));
  } else {
    // A copy, so that the block can be corrected below without changing the session's selection.
    auto selected = *session.media_selection;
    // A new picture keeps the form of the old one: inline stays inline, and a block image stays a
    // block image.
    if (picture) {
      editor.update_embed(selected.block, selected.embed,
                          selected.inline_ ? tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::InlineImage{asset})
                                           : tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::Image{asset}));
    } else {
      // A video is stored as a block embed, so an inline image is first taken out of its line.
      // That can put it in another block, which is why the embed is then searched for by its ID
      // and the old position is given up.
      if (selected.inline_) {
        editor.image_inline(selected.block, selected.embed, false);
        std::optional<std::size_t> at;
        for (std::size_t b = 0; b < editor.blocks().size() && !at; ++b)
          for (const auto& embed : editor.blocks()[b].embeds)
            if (embed.id == selected.embed) at = b;
        if (!at) return std::unexpected("Missing converted image");
        selected.block = *at;
      }
      editor.update_embed(selected.block, selected.embed, video_kind());
    }
  }
  (void)session.set_prop(tsr_model::props::Target::element(element_id), "source", std::nullopt);
  return {};
}

// Two results to tell apart: an error with its own text, and a success without a group, which
// means that the selection had too little that could be grouped.
std::expected<void, std::string> group_elements(Design& design) {
  auto& session = design.studio.session();
  const auto ids = session.slide_elements();
  const auto nodes = session.selected_nodes();
  const auto grouped = tsr_model::groups::group(session.props, ids, nodes);
  if (!grouped) return std::unexpected(grouped.error());
  if (!*grouped) return std::unexpected("Select two or more eligible elements");
  return {};
}

std::expected<void, std::string> clear_overrides(Design& design) {
  using actions::OverridePane;
  // A group has no pane of its own and uses the one for elements.
  const auto pane = design.kind == DesignKind::Deck    ? OverridePane::Deck
                    : design.kind == DesignKind::Slide ? OverridePane::Slide
                                                       : OverridePane::Element;
  (void)actions::clear_overrides(design.studio.session(), pane);
  return {};
}

// Reads the file, stores the image and only then points the property at the stored ID, so a
// failure in either of the first two steps leaves the property as it was.
std::expected<void, std::string> stored_picture(Design& design, const platform::Picked& picked,
                                                tsr_model::props::Target target, std::string_view key) {
  const auto bytes = platform::native::read_picked(picked);
  if (!bytes) return std::unexpected(bytes.error());
  const auto stored = document::store_image(design.studio, picked.name, *bytes);
  if (!stored) return std::unexpected(stored.error());
  (void)design.studio->set_prop(target, key, PropValue::text(stored->id));
  return {};
}

// The embed of the current element's block a media or chart file replaces.
std::optional<std::pair<std::uint64_t, std::uint64_t>> file_target(const Design& design, bool chart) {
  // Returns the IDs of the block and the embed, not positions. A selected image comes first for
  // media; a chart import ignores it and looks for a chart in the element's first block.
  const auto& session = *design.studio;
  const auto* element = session.current_element();
  if (!element) return std::nullopt;
  const auto& blocks = design.editor.editor.blocks();
  // The selection stores a position, so it is checked against the present number of blocks before
  // use; if it is out of range, the element's own block is searched.
  if (!chart && session.media_selection && session.media_selection->block < blocks.size())
    return std::pair{blocks[session.media_selection->block].id, session.media_selection->embed};
  if (element->blocks.start >= blocks.size()) return std::nullopt;
  const auto& block = blocks[element->blocks.start];
  for (const auto& embed : block.embeds) {
    // A chart file fits a chart embed alone, while a media file may replace a video or audio embed
    // as well as a block image.
    const bool fits = chart ? std::holds_alternative<tsr_blocks::EmbedKind::Chart>(embed.kind.value)
                            : std::holds_alternative<tsr_blocks::EmbedKind::Media>(embed.kind.value) ||
                                  std::holds_alternative<tsr_blocks::EmbedKind::Image>(embed.kind.value);
    if (fits) return std::pair{block.id, embed.id};
  }
  return std::nullopt;
}

// The counterpart of command for commands that come with a file. Images for a background or a
// surface are stored and linked to a property; media and chart files replace an embed. It must
// handle each kind that picker asks a file for.
std::expected<void, std::string> apply_file(Design& design, const Command& command, const platform::Picked& picked) {
  auto& session = design.studio.session();
  if (command.kind() == Command::Kind::ChooseImage) {
    const auto* target = command.get<tsr_app_commands::command::ImageFor>();
    using ImageFor = tsr_app_commands::command::ImageFor;
    if (target && target->kind == ImageFor::Background)
      return stored_picture(design, picked, tessarine::inspector::slide_target(session), "background_image");
    if (target && target->kind == ImageFor::Surface) {
      // The command holds the ID of the session it was made in. The scratch session passes this
      // test because create gave it the live session's ID.
      if (target->session != session.id) return std::unexpected("The surface belongs to another deck");
      return stored_picture(design, picked, tsr_model::props::Target::element(target->owner), target->key_text());
    }
    return std::unexpected("Unexpected file action");
  }
  if (command.kind() != Command::Kind::ReplaceMedia && command.kind() != Command::Kind::ImportChartData)
    return std::unexpected("Unexpected file action");
  const bool chart = command.kind() == Command::Kind::ImportChartData;
  const auto target = file_target(design, chart);
  if (!target) return std::unexpected("Missing media or chart");
  // The two document functions report failure through the session and not by return value. The
  // flag is cleared first, or one left by an earlier step would look like a failure of this one.
  session.status_error = false;
  if (chart)
    document::import_chart_data(design.studio, design.editor.editor, session.id, target->first, target->second, picked);
  else
    document::replace_media(design.studio, design.editor.editor, session.id, target->first, target->second, picked);
  if (session.status_error) return std::unexpected(session.status);
  return {};
}

}  // namespace

// Tells the caller which kind of file a field needs, or nothing if it can be applied without one.
// The file chosen is then handed to apply, which passes it to apply_file.
std::optional<platform::Ask> picker(const Field& field) {
  const auto* invoke = std::get_if<controls::op::Invoke>(&field.operation);
  const auto* command = invoke ? invoke->action.get<Command>() : nullptr;
  if (!command) return std::nullopt;
  using ImageFor = tsr_app_commands::command::ImageFor;
  switch (command->kind()) {
    case Command::Kind::ChooseImage: {
      const auto* target = command->get<ImageFor>();
      // Other image choices give no kind of file, in line with document_action, which does not let
      // them through.
      if (target && (target->kind == ImageFor::Background || target->kind == ImageFor::Surface))
        return platform::Ask::Image;
      return std::nullopt;
    }
    case Command::Kind::ReplaceMedia:
      return platform::Ask::Media;
    case Command::Kind::ImportChartData:
      return platform::Ask::ChartData;
    default:
      return std::nullopt;
  }
}

std::expected<void, std::string> apply(Design& design, const Field& field, const json& value,
                                       engine::Engine* engine, const platform::Picked* picked) {
  // Comes before any change, so a value that does not fit the field leaves the design untouched.
  const auto converted = convert(field, value);
  if (!converted) return std::unexpected(converted.error());
  return std::visit(
      [&](const auto& operation) -> std::expected<void, std::string> {
        using T = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<T, controls::op::Edit>) {
          // The value may be empty here, which makes the edit clear the property. The scope is
          // left open for form_edit to fill in.
          return form_edit(design, spec::FormEdit{operation.field, prop_of(*converted), std::nullopt});
        } else if constexpr (std::is_same_v<T, controls::op::Invoke>) {
          // An action holds one of several types, so they are tried in turn: a form edit, an
          // inspector action, then a command.
          if (const auto* edit = operation.action.template get<spec::FormEdit>()) return form_edit(design, *edit);
          if (const auto* inspector = operation.action.template get<tsr_inspector_ui::InspectorAction>()) {
            tessarine::inspector::apply_stack_action(design.studio, *inspector);
            return {};
          }
          if (const auto* cmd = operation.action.template get<Command>()) {
            // A file decides the route before the kind of command does: one that takes no file is
            // refused by apply_file, and a media replacement without a file ends as unsupported in
            // command.
            if (picked) return apply_file(design, *cmd, *picked);
            if (cmd->kind() == Command::Kind::RefreshVideoPoster) {
              // The posters are refreshed once the batch is in the document.
              const auto* element = design.studio->current_element();
              if (!element) return std::unexpected("Missing video");
              // Nothing is changed at this point; the target is queued on the design for the
              // caller to work through later.
              design.media_targets.push_back(tsr_deck::media::target(design.studio->props, *element));
              return {};
            }
            return command(design, *cmd, engine);
          }
          return std::unexpected("Unknown inspector action");
        } else if constexpr (std::is_same_v<T, controls::op::Css>) {
          return css(design, operation.name, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::InsertElement>) {
          return insert(design, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::Move>) {
          return move(design, field, operation, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::Reparent>) {
          return reparent(design, operation.node, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::DataRows>) {
          return data_rows(design, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::TableMarkdown>) {
          return table_markdown(design, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::CellMerges>) {
          return cell_merges(design, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::MediaAsset>) {
          return media_asset(design, *converted);
        } else if constexpr (std::is_same_v<T, controls::op::GroupElements>) {
          return group_elements(design);
        } else if constexpr (std::is_same_v<T, controls::op::ClearOverrides>) {
          return clear_overrides(design);
        } else {
          // Reached by an operation type that has no branch above, so a new type compiles but
          // answers with this error until it gets one.
          return std::unexpected("Unsupported design command");
        }
      },
      field.operation);
}

}  // namespace tessarine::inspector::design::operations
