// What an inspector field id means. Every row of an inspector form edits
// one field, named by a short text ("el.font-size", "slfx.3.type",
// "ui.pane"); its `Binding` says what the field edits: a property in a
// scope, an effect parameter, an item of a collection, an action, a slide
// background setting or a value that lives only in the interface.
//
// Forms build their field ids from bindings (`property`, `effect`,
// `Binding::field`), and the field id carries its binding along, so the
// dock reads it back without parsing (`Binding::from_field`). Only ids that
// come from outside the forms (step scripts, agent tools) are parsed
// (`Binding::decode`, `Binding::external_field`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tsr_design/form/field.hpp"
#include "tsr_inspector_ui/export_field.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_document_session {
struct SessionState;
struct Selection;
}  // namespace tsr_document_session

namespace tsr_inspector_ui::bindings {

using tsr_design::form::field::FieldId;
using tsr_inspector_ui::export_field::ExField;
using tsr_model::props::Owner;

// The owner kind a property or effect binding edits.
enum class Scope : std::uint8_t { Element, Group, Slide, Deck };

// "el", "gr", "sl", "dk".
std::string_view prefix(Scope scope);
// The bound field of a property of the scope.
FieldId property(Scope scope, std::string_view key);
// The bound field of an effect parameter of the scope's owner.
FieldId effect(Scope scope, std::uint64_t item, std::string_view parameter);
// The bound field of the scope's "Add Effect" picker.
FieldId add_effect(Scope scope);
// The deck, a slide, and for an element id a group or an element.
Scope for_owner(const Owner& owner);
// What the scope edits in the selection; none when nothing fits.
std::optional<Owner> owner(Scope scope, const tsr_document_session::SessionState& state,
                           const tsr_document_session::Selection& selection);

// Values that live only in the interface.
enum class UiField : std::uint8_t {
  Pane,
  Subtab,
  SlideTab,
  ElementTarget,
  Appearance,
  Vim,
  Presenter,
  AnimateBackground,
  ReduceMotion,
  ImagePlacement,
  TransitionSide,
};
// "ui.pane", "ui.subtab", ...
std::string_view id(UiField field);
FieldId field(UiField field);

// A resolved binding: what to read or write, and the catalog scope the
// key's default, type and choices come from.
struct Resolved {
  tsr_model::props::Target target;
  std::string key;
  std::string scope;
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

// An effect binding's owner, item and parameter.
struct EffectRef {
  Owner owner;
  std::uint64_t item = 0;
  std::string parameter;
  friend bool operator==(const EffectRef&, const EffectRef&) = default;
};

struct Binding {
  struct Ui {
    UiField field;
    friend bool operator==(const Ui&, const Ui&) = default;
  };
  struct Export {
    ExField field;
    friend bool operator==(const Export&, const Export&) = default;
  };
  struct AddEffect {
    Scope scope;
    friend bool operator==(const AddEffect&, const AddEffect&) = default;
  };
  struct Walkthrough {
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const Walkthrough&, const Walkthrough&) = default;
  };
  struct CodeMark {
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const CodeMark&, const CodeMark&) = default;
  };
  struct CodeVersion {
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const CodeVersion&, const CodeVersion&) = default;
  };
  struct AddCodeMark {
    friend bool operator==(const AddCodeMark&, const AddCodeMark&) = default;
  };
  struct AddEmphasis {
    friend bool operator==(const AddEmphasis&, const AddEmphasis&) = default;
  };
  struct Emphasis {
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const Emphasis&, const Emphasis&) = default;
  };
  struct Property {
    Scope scope;
    std::string property;
    friend bool operator==(const Property&, const Property&) = default;
  };
  struct Effect {
    Scope scope;
    std::uint64_t item = 0;
    std::string parameter;
    friend bool operator==(const Effect&, const Effect&) = default;
  };
  struct Preset {
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const Preset&, const Preset&) = default;
  };
  struct Background {
    std::string animation;
    std::string setting;
    std::optional<std::uint32_t> index;  // 0-based; written one higher
    friend bool operator==(const Background&, const Background&) = default;
  };
  struct BackgroundAdd {
    friend bool operator==(const BackgroundAdd&, const BackgroundAdd&) = default;
  };
  struct Script {
    Scope scope;
    std::uint64_t item = 0;
    std::string property;
    friend bool operator==(const Script&, const Script&) = default;
  };
  struct AddScript {
    Scope scope;
    friend bool operator==(const AddScript&, const AddScript&) = default;
  };
  struct ScriptModal {
    std::string name;
    friend bool operator==(const ScriptModal&, const ScriptModal&) = default;
  };
  struct ScenePart {
    std::string part;
    friend bool operator==(const ScenePart&, const ScenePart&) = default;
  };

  using Variant =
      std::variant<Ui, Export, AddEffect, Walkthrough, CodeMark, CodeVersion, AddCodeMark,
                   AddEmphasis, Emphasis, Property, Effect, Preset, Background, BackgroundAdd,
                   Script, AddScript, ScriptModal, ScenePart>;
  Variant v;

  Binding() = default;
  template <class T>
  requires std::is_constructible_v<Variant, T> Binding(T t)
      : v(std::move(t)) {}  // NOLINT: every variant converts

  template <class T>
  const T* if_() const {
    return std::get_if<T>(&v);
  }

  // The canonical id text.
  std::string text() const;
  // The field id with that text, carrying this binding.
  FieldId field() const;
  // The binding the field carries; the text is not parsed.
  static std::optional<Binding> from_field(const FieldId& field);
  // The binding of an id text; none for a text that is no field id.
  static std::optional<Binding> decode(std::string_view text);
  // The bound field of an id text from outside the forms.
  static std::optional<FieldId> external_field(std::string_view text);

  // The property target, key and catalog scope the binding reads and
  // writes in the selection; none for the bindings the dock handles itself
  // and for what the selection does not hold.
  std::optional<Resolved> resolve(const tsr_document_session::SessionState& state,
                                  const tsr_document_session::Selection& selection) const;
  // An effect binding's owner, item and parameter; the item need not exist.
  std::optional<EffectRef> effect(const tsr_document_session::SessionState& state,
                                  const tsr_document_session::Selection& selection) const;

  // The variant name and the id text: "Property(el.font-size)".
  std::string debug() const;

  friend bool operator==(const Binding&, const Binding&) = default;
};

}  // namespace tsr_inspector_ui::bindings

namespace tsr_inspector_ui {

// The element property a field edits, when it can be written to every
// selected element at once: a `Property` of the element scope whose key is
// not a Make 3D key.
std::optional<std::string> shared_property(const tsr_design::form::field::FieldId& field);

}  // namespace tsr_inspector_ui
