// Bullet choices and pictures: what a list's marker field shows, the
// marker pickers' choices (characters, two built-in pictures and the
// document's pictures), a picture file dropped on a marker field, and the
// built-in picture stored into the document when it is chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"

namespace tessarine::inspector::bullets {

struct BuiltinPicture {
  std::string_view title;
  std::string_view file_name;
  std::string_view svg;
};

// "Blue diamond" and "Green check", 32 by 32 SVG pictures of our own.
std::span<const BuiltinPicture> builtin_pictures();
// "bullet-image:" and the content-hashed name of the picture's bytes.
std::string builtin_value(const BuiltinPicture& picture);

// The marker a field shows for the four marker keys; none for other keys.
std::optional<tsr_design::form::spec::Shown> shown(const state::Studio& studio, std::uint64_t element,
                                                   std::string_view key);

struct PictureEntry {
  std::string name, label;
  friend bool operator==(const PictureEntry&, const PictureEntry&) = default;
};
// The document's pictures: stored assets, its media's pictures and every
// image embed of the text, sorted by label, then name.
std::vector<PictureEntry> document_pictures(const state::Studio& studio, const tsr_blocks::Editor& editor);
// Characters, "Images" and, when the document has pictures, "Document
// Images".
std::vector<tsr_design::form::spec::ChoiceGroup> choice_groups(std::span<const PictureEntry> pictures);

struct ChoicesMemory {
  std::optional<std::vector<PictureEntry>> pictures;
  tsr_document_session::SessionId session{};
};
// Keeps the four marker pickers' choices in step with the front document.
void sync_choices(ecs::World& world, ecs::Local<ChoicesMemory> memory);

// Makes the first dropped picture that stores the marker of the field;
// ignores drops on other fields, on other elements and on lists laid out
// other than as bullets.
void drop_picture(state::Studio& studio, const tsr_design::form::spec::FieldId& field,
                  const std::optional<tsr_design::form::context::FormScope>& scope,
                  std::span<const platform::Picked> files);

// Copies a chosen built-in picture into the document unless it holds it.
void store_preset(state::Studio& studio, std::string_view key, const std::optional<tsr_model::props::PropValue>& value);

}  // namespace tessarine::inspector::bullets
