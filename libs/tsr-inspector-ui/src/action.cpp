/*
 * Puts inspector actions into words, passes form undo on to the application and converts stored
 * property values for the forms. An action is a variant, and its debug text is chosen by the
 * alternative it holds. The undo system keeps no history of its own: it turns messages from the
 * form into commands, which the application then carries out. The value conversion sorts a
 * property into the form's three kinds: switch, number or text.
 */
#include "tsr_inspector_ui/action.hpp"

#include <cstdlib>

#include "tsr_app_commands/command.hpp"

namespace tsr_inspector_ui {

namespace {

std::string pane_text(tsr_document_session::Pane pane) {
  return pane == tsr_document_session::Pane::Element ? "Element" : "Slide";
}

}  // namespace

std::string InspectorAction::debug() const {
  using tsr_model::props::debug_text;
  // The last branch names no type, so it takes whatever alternative is left, here AddOfferedBuild.
  // A new alternative without its own branch would land there and be printed under that name if it
  // has an element member, or fail to compile if not.
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, SelectPane>) {
          return "SelectPane(" + pane_text(a.pane) + ")";
        } else if constexpr (std::is_same_v<T, AddEffect>) {
          return "AddEffect { session: " + a.session.debug() + ", owner: " + debug_text(a.owner) +
                 ", choice: \"" + a.choice + "\" }";
        } else if constexpr (std::is_same_v<T, PaintLiquify>) {
          return "PaintLiquify { session: " + a.session.debug() +
                 ", element: " + std::to_string(a.element) + ", item: " + std::to_string(a.item) +
                 " }";
        } else if constexpr (std::is_same_v<T, EditMake3d>) {
          return "EditMake3d { session: " + a.session.debug() +
                 ", element: " + std::to_string(a.element) +
                 ", operation: " + (a.operation == Make3dOperation::Reset ? "Reset" : "Remove") +
                 " }";
        } else if constexpr (std::is_same_v<T, RemoveBackground>) {
          return "RemoveBackground { session: " + a.session.debug() +
                 ", slide: " + std::to_string(a.slide) + ", animation: \"" +
                 std::string(a.animation) + "\" }";
        } else if constexpr (std::is_same_v<T, AddBuildIn>) {
          return "AddBuildIn";
        } else {
          return "AddOfferedBuild(" + std::to_string(a.element) + ")";
        }
      },
      v);
}

void field_undo(ecs::MessageReader<tsr_design::form::spec::FormUndo> undos,
                ecs::MessageWriter<tsr_app_commands::command::Command> commands) {
  using tsr_app_commands::command::Command;
  using Kind = Command::Kind;
  // One command is written per message, in the order read, so two undos made in one frame step
  // back twice.
  undos.for_each([&](const tsr_design::form::spec::FormUndo& undo) {
    commands.write(Command(undo.redo ? Kind::Redo : Kind::Undo));
  });
}

tsr_design::form::spec::Value to_form(const tsr_model::props::PropValue& value) {
  using tsr_design::form::spec::Value;
  if (value.is_bool()) return Value::Bool(value.as_bool().value_or(false));
  if (value.is_number()) {
    if (const auto n = value.as_f64()) return Value::Num(*n);
    // Infinities and not-a-number keep their kind.
    return Value::Num(std::strtod(value.display().c_str(), nullptr));
  }
  // Whatever is neither a switch nor a number ends here; a value that has no string form becomes
  // empty text rather than an error.
  return Value::Text(std::string(value.as_str().value_or("")));
}

}  // namespace tsr_inspector_ui
