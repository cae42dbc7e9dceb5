/*
 * Offers pictures as list bullets, shows the marker in force at a list level, and brings picked or
 * dropped pictures into the document. A picture marker is a text value wrapping an asset name, and
 * that one form links the picker's choices, the shown value and the edits. sync_choices collects
 * the document's pictures and republishes the choices when the list or the session changes.
 * drop_picture stores a file before it sets the value, while store_preset starts from a value and
 * stores the built-in picture it names.
 */
#include "tessarine/inspector/bullets.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "tessarine/document/images.hpp"
#include "tessarine/inspector.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/bullets.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/list_bullets.hpp"

namespace tessarine::inspector::bullets {

namespace {

namespace spec = tsr_design::form::spec;
namespace ui_bullets = tsr_inspector_ui::bullets;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// A preset's value is computed from its svg bytes, so changing the markup can change the value. A
// document holding the former value would then no longer match in store_preset.
constexpr std::array<BuiltinPicture, 2> kBuiltins = {{
    {"Blue diamond", "blue-diamond.svg",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"
     R"(<path d="M16 1l15 15-15 15L1 16z" fill="#4384DF"/><path d="M16 1v15H1z" fill="#9BC7FF"/></svg>)"},
    {"Green check", "green-check.svg",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"
     R"(<circle cx="16" cy="16" r="15" fill="#318357"/><path d="m9 16 5 5 9-10" fill="none" stroke="#fff" )"
     R"(stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
}};

// The span borrows the text, so the text must outlive it; the built-in pictures are constants and
// do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 letters pass through untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Judges by the name after the last dot: "a.b.PNG" passes, while "png" and "photo." fail. The
// content is not looked at here.
bool picture_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = lower(name.substr(dot + 1));
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "svg" || ext == "hdr";
}

std::string layout_of(const state::Studio& studio, std::uint64_t element) {
  const auto v = studio->element_style_value(element, "layout");
  return v ? v->display() : std::string();
}

}  // namespace

std::span<const BuiltinPicture> builtin_pictures() { return kBuiltins; }

// Needs no document, so the picker can offer a preset before its picture is stored.
std::string builtin_value(const BuiltinPicture& picture) {
  return tsr_model::list_bullets::image_value(tsr_model::file::asset_name(bytes_of(picture.svg), "svg"));
}

// Resolves the marker from the element's style values, so a level without a property of its own
// still shows what applies. The property lookup at the end decides between own and inherited. A
// key that is no bullet level gives nullopt.
std::optional<spec::Shown> shown(const state::Studio& studio, std::uint64_t element, std::string_view key) {
  const auto level = ui_bullets::level_of(key);
  if (!level) return std::nullopt;
  const auto marker =
      tsr_model::list_bullets::marker(static_cast<std::uint8_t>(*level), [&](std::string_view k) -> std::optional<std::string> {
        const auto v = studio->element_style_value(element, k);
        if (!v) return std::nullopt;
        return v->display();
      });
  // A picture goes back into the same form the choices use, so the two can be compared; the path
  // wins over the text.
  std::string value = marker.path ? tsr_model::list_bullets::image_value(*marker.path) : marker.text;
  auto text = spec::Value::Text(std::move(value));
  if (studio->props.get(Target::element(element), key)) return spec::Shown::own(std::move(text));
  return spec::Shown::of_inherited(std::move(text));
}

// The set merges a picture that is found in several places into one entry. Embeds are read too, so
// a picture used in the text is listed even if neither store names it.
std::vector<PictureEntry> document_pictures(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  std::set<std::string> names;
  for (auto& name : studio->assets.names()) names.insert(std::move(name));
  for (auto& name : studio.media.stored_pictures()) names.insert(std::move(name));
  for (const auto& block : editor.blocks())
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::embeds::Image>(&embed.kind.value)) names.insert(image->path);
      if (const auto* image = std::get_if<tsr_blocks::embeds::InlineImage>(&embed.kind.value)) names.insert(image->path);
    }
  std::vector<PictureEntry> out;
  for (const auto& name : names)
    if (!name.empty()) out.push_back({name, studio.media.name(name)});
  // Equal labels fall back to the name, which gives a fixed order. sync_choices compares whole
  // lists, and a wavering order would look like a change.
  std::ranges::sort(out, [](const PictureEntry& a, const PictureEntry& b) {
    return a.label != b.label ? a.label < b.label : a.name < b.name;
  });
  return out;
}

std::vector<spec::ChoiceGroup> choice_groups(std::span<const PictureEntry> pictures) {
  namespace defs = tsr_inspector_ui::definitions;
  std::vector<spec::ChoiceGroup> groups{ui_bullets::characters()};
  std::vector<spec::Choice> builtins;
  for (const auto& picture : kBuiltins)
    builtins.push_back(spec::Choice::new_(builtin_value(picture), std::string(picture.title)));
  groups.push_back(defs::group("Images", std::move(builtins)));
  if (!pictures.empty()) {
    std::vector<spec::Choice> own;
    for (const auto& p : pictures)
      own.push_back(spec::Choice::new_(tsr_model::list_bullets::image_value(p.name), p.label).with_image(p.name));
    groups.push_back(defs::group("Document Images", std::move(own)));
  }
  return groups;
}

// The memory is written last, after the choices are set. If the picker resource is not there yet,
// the memory stays stale and the next run tries again.
void sync_choices(ecs::World& world, ecs::Local<ChoicesMemory> memory) {
  const auto e = tsr_document_session::document::active_document_entity(world);
  if (!e) return;
  const auto* studio = world.get<state::Studio>(*e);
  const auto* document = world.get<tsr_document_session::document::EditorDocument>(*e);
  if (!studio || !document) return;
  auto pictures = document_pictures(*studio, document->editor);
  // The session id counts as well, so a switch between documents with equal picture lists still
  // republishes.
  if (memory->pictures == pictures && memory->session == (*studio)->id) return;
  auto choices = world.resource_mut<tsr_design::popover::PickerChoices>();
  if (!choices) return;
  std::vector<spec::FieldId> keys;
  // Levels 0 to 3 all get the same groups.
  for (std::size_t level = 0; level < 4; ++level) keys.push_back(ui_bullets::key(level));
  (*choices)->set(keys, choice_groups(pictures));
  memory->pictures = std::move(pictures);
  memory->session = (*studio)->id;
}

// Uses the first file that can be stored and ignores those after it. With notes.txt, an unreadable
// a.png and a good b.svg, the first is skipped, the second leaves an error, and the third becomes
// the marker without that error being shown. A target that is not a bulleted list returns
// silently.
void drop_picture(state::Studio& studio, const spec::FieldId& field,
                  const std::optional<tsr_design::form::context::FormScope>& scope,
                  std::span<const platform::Picked> files) {
  const auto selection = tsr_inspector_ui::selection_in(*studio, scope);
  if (!selection || !selection->element) return;
  const auto* element = studio->slide_element(*selection->element);
  if (!element || element->kind.tag != tsr_model::deck::ElementKind::List) return;
  const std::string_view name = field.as_str();
  // Element fields carry the prefix "el.", which is cut off because level_of takes the bare key,
  // as in shown.
  if (!name.starts_with("el.") || !ui_bullets::level_of(name.substr(3))) return;
  const std::string layout = layout_of(studio, element->id);
  // A list with no layout value counts as bulleted.
  if (!layout.empty() && layout != "bullets") return;

  std::optional<std::string> error;
  for (const auto& file : files) {
    if (!picture_name(file.name)) continue;
    auto bytes = platform::native::read_picked(file);
    if (!bytes) {
      error = bytes.error();
      continue;
    }
    auto stored = document::store_image(studio, file.name, *bytes);
    if (!stored) {
      error = stored.error();
      continue;
    }
    if (stored->notice) studio->set_status(*stored->notice, false);
    apply_value_edit(studio, FormEdit{field, PropValue::text(tsr_model::list_bullets::image_value(stored->id)), scope});
    return;
  }
  // Reached when no file was stored. It reports the last failure, or the hint if no file had a
  // picture's name.
  studio->set_status(error.value_or("Drop a PNG, JPEG, SVG, or HDR picture."), true);
}

// Values that are not text, not a picture, already stored or not built in fall through without
// effect, so calling this for any edited key is harmless to them.
void store_preset(state::Studio& studio, std::string_view key, const std::optional<PropValue>& value) {
  if (!ui_bullets::level_of(key) || !value) return;
  const auto text = value->as_str();
  if (!text) return;
  const auto name = tsr_model::list_bullets::image_path(*text);
  if (!name || studio->assets.contains(*name)) return;
  for (const auto& picture : kBuiltins)
    if (builtin_value(picture) == *text) {
      // A failure leaves the marker naming a picture the document lacks,
      // which draws as the level's character.
      (void)document::store_image(studio, picture.file_name, bytes_of(picture.svg));
      return;
    }
}

}  // namespace tessarine::inspector::bullets
