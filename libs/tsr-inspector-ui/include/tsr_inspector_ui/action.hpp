// The inspector's active pieces: the action message its buttons, menu
// items and picker choices carry (performed by the inspector dock), undo
// typed in a form field turned into the application's undo, and the plain
// conversion of a stored value into a form value.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_inspector_ui {

enum class Make3dOperation : std::uint8_t { Reset, Remove };

struct InspectorAction {
  static constexpr std::string_view ecs_type_name = "tsr_inspector_ui::InspectorAction";
  using SessionId = tsr_document_session::SessionId;
  using Owner = tsr_model::props::Owner;

  struct SelectPane {
    tsr_document_session::Pane pane;
    friend bool operator==(const SelectPane&, const SelectPane&) = default;
  };
  // The chosen entry of the "Add Effect" picker for the owner's stack.
  struct AddEffect {
    SessionId session;
    Owner owner;
    std::string choice;
    friend bool operator==(const AddEffect&, const AddEffect&) = default;
  };
  struct PaintLiquify {
    SessionId session;
    std::uint64_t element = 0;
    std::uint64_t item = 0;
    friend bool operator==(const PaintLiquify&, const PaintLiquify&) = default;
  };
  struct EditMake3d {
    SessionId session;
    std::uint64_t element = 0;
    Make3dOperation operation = Make3dOperation::Reset;
    friend bool operator==(const EditMake3d&, const EditMake3d&) = default;
  };
  struct RemoveBackground {
    SessionId session;
    std::uint64_t slide = 0;
    std::string_view animation;  // a background id of the static table
    friend bool operator==(const RemoveBackground&, const RemoveBackground&) = default;
  };
  struct AddBuildIn {
    friend bool operator==(const AddBuildIn&, const AddBuildIn&) = default;
  };
  struct AddOfferedBuild {
    std::uint64_t element = 0;
    friend bool operator==(const AddOfferedBuild&, const AddOfferedBuild&) = default;
  };

  using Variant = std::variant<SelectPane, AddEffect, PaintLiquify, EditMake3d, RemoveBackground,
                               AddBuildIn, AddOfferedBuild>;
  Variant v;

  template <class T>
  const T* if_() const {
    return std::get_if<T>(&v);
  }

  // The variant name and its fields: "AddEffect { session: SessionId(3), … }".
  std::string debug() const;
  friend bool operator==(const InspectorAction&, const InspectorAction&) = default;
  friend std::ostream& operator<<(std::ostream& os, const InspectorAction& a) {
    return os << a.debug();
  }
};

// One application command per form undo: Undo, or Redo with the redo flag.
void field_undo(ecs::MessageReader<tsr_design::form::spec::FormUndo> undos,
                ecs::MessageWriter<tsr_app_commands::command::Command> commands);

// A stored value as a form value of the same kind.
tsr_design::form::spec::Value to_form(const tsr_model::props::PropValue& value);

}  // namespace tsr_inspector_ui
