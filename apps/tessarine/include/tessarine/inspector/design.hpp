// The design tools inspect_design and edit_design: their definitions as the
// model is offered them, the design target (a scratch copy of the document
// with the target selected as a user would select it), the catalogue of
// design controls built from the inspector's own forms, its search, and the
// edit operations that apply values through the inspector's edit path.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::engine {
class Engine;
}

namespace tessarine::inspector::design {

// {"function": {"description", "name", "parameters", "strict": true},
// "type": "function"}, the parameters an object schema without additional
// properties.
json_text::Value function(std::string_view name, std::string_view description,
                          json_text::Value properties, const std::string (&required)[3]);
json_text::Value inspect_design_definition();
json_text::Value edit_design_definition();

using tsr_design::form::spec::Choice;

enum class DesignKind : std::uint8_t { Deck = 0, Slide = 1, Element = 2, Group = 3 };

namespace controls {
class Catalog;
}

// A target resolved on scratch copies of the session and the blocks; lives
// for one tool call.
struct Design {
  state::Studio studio;
  tsr_document_session::document::EditorDocument editor;
  std::string target;
  std::vector<Choice> fonts;
  std::vector<std::string> media_targets;
  DesignKind kind = DesignKind::Deck;

  // Resolves the target string against the live document (never changing
  // it); the error is a sentence for the agent.
  static std::expected<Design, std::string> create(const state::Studio& live, const tsr_blocks::Editor& editor,
                                                   std::string_view target);
  // The label and slide an edit receipt shows.
  std::pair<std::string, std::optional<std::uint64_t>> receipt_target() const;
  controls::Catalog catalog();
};

namespace controls {

struct NumberRange {
  std::string unit;
  double min = 0, max = 0;
  friend bool operator==(const NumberRange&, const NumberRange&) = default;
};

// What kind of value a control takes.
struct Input {
  struct Boolean {};
  struct Text {};
  struct Colour {};
  struct Button {};
  using Shared = std::shared_ptr<const std::vector<Choice>>;
  // `std::vector<Choice>` is an owned list, `Shared` a list many controls
  // offer.
  std::variant<Boolean, NumberRange, Text, Colour, std::vector<Choice>, Shared, Button> v;

  const std::vector<Choice>& choices() const;
  bool is_button() const { return std::holds_alternative<Button>(v); }
};

// What setting a control does.
namespace op {
struct Edit {
  tsr_design::form::field::FieldId field;
};
struct Invoke {
  tsr_design::action::Action action;
};
struct Move {
  std::uint64_t target = 0;  // the reorder target's id
  std::size_t position = 0;
};
struct Reparent {
  std::uint64_t node = 0;
};
struct Css {
  std::string name;
};
struct DataRows {};
struct TableMarkdown {};
struct CellMerges {};
struct MediaAsset {};
struct ClearOverrides {};
struct GroupElements {};
struct InsertElement {};
}  // namespace op
using Operation = std::variant<op::Edit, op::Invoke, op::Move, op::Reparent, op::Css, op::DataRows,
                               op::TableMarkdown, op::CellMerges, op::MediaAsset, op::ClearOverrides, op::GroupElements,
                               op::InsertElement>;

struct Field {
  std::string id;
  std::string label;
  std::string section;
  std::string section_id;
  std::optional<std::string> note;
  Input input;
  nlohmann::json current;
  Operation operation;
  bool clearable = false;
  bool inherited = false;

  static Field create(std::string id, std::string label, std::string section, Input input, Operation operation);
  nlohmann::json describe(std::span<const std::string> words) const;
};

class Catalog {
 public:
  std::map<std::string, Field, std::less<>> fields;

  void section(const tsr_design::form::spec::SectionSpec& section, const tsr_design::form::spec::FormValues& values);
  void row(std::string_view title, const tsr_design::form::spec::RowSpec& row,
           const tsr_design::form::spec::FormValues& values);
  void add(std::string_view title, const tsr_design::form::spec::AddPicker& picker,
           const tsr_design::form::spec::FormValues& values);
  void field(std::string_view title, std::string label, const tsr_design::form::field::FieldId& key, Input input,
             bool clearable, const tsr_design::form::spec::FormValues& values);
  void button(std::string_view title, std::string_view base, std::string_view label,
              const tsr_design::form::spec::Action& action);
  void moves(std::string_view title, const tsr_design::form::field::FieldId& key, std::uint64_t reorder,
             std::vector<Choice> items);
  void layers(const Design& design);
  void css(const tsr_model::props::Props& props, std::uint64_t element);
  void insert(Field field);

  const Field* find(std::string_view id) const;
  std::expected<std::string, std::string> search(std::string_view target, std::string_view revision,
                                                 std::string_view query, std::uint64_t page) const;
};

// The related property keys of a CSS declaration the catalogue offers;
// none for a declaration outside its table.
std::optional<std::vector<std::string_view>> css_keys(std::string_view name);

std::string slug(std::string_view text);
std::vector<std::string> words(std::string_view text);
std::size_t score(std::string_view text, std::span<const std::string> words);
std::string short_text(std::string_view text);
nlohmann::json clip(const nlohmann::json& value);
std::string choice_id(std::string_view value);

}  // namespace controls

namespace operations {
// The example of a CSS declaration; none for most.
std::optional<std::string_view> css_example(std::string_view name);
// Whether the asset is a picture: a stored picture or an image the
// document media holds.
bool is_picture(const Design& design, std::string_view asset);
// Whether sending the action changes the document.
bool document_action(const tsr_design::form::spec::Action& action);
void extend(controls::Catalog& catalog, const Design& design);
// Applies one value to one control on the design's scratch copies, with
// the file the user picked for it when it is a file picker; the error is a
// sentence without the control id.
std::expected<void, std::string> apply(Design& design, const controls::Field& field, const nlohmann::json& value,
                                       engine::Engine* engine, const platform::Picked* picked = nullptr);
// The open dialog a file-picker control needs; none for other controls.
std::optional<platform::Ask> picker(const controls::Field& field);
}  // namespace operations

// SessionId(3)/57/12/slide:42: the live session, editor and property
// revisions, and the target.
std::string revision(const state::Studio& studio, const tsr_blocks::Editor& editor, std::string_view target);

// A file-pick request: the edit's index and the dialog to show.
struct PickRequest {
  std::uint64_t index = 0;
  platform::Ask ask = platform::Ask::Image;
  friend bool operator==(const PickRequest&, const PickRequest&) = default;
};
// The result text, or a file pick to show before the call runs again.
using Outcome = std::variant<std::string, PickRequest>;

std::expected<Outcome, std::string> run(std::string_view name, const nlohmann::json& arguments,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            engine::Engine* engine,
                                            std::map<std::uint64_t, platform::Picked>* picked);

}  // namespace tessarine::inspector::design
