// The inspector host: the read-only view of the open document that every
// form definition receives, and the few sections only the application can
// build. The application's studio is its one implementer, so the inspector
// library knows nothing of the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tsr_design::form::spec {
struct Form;
class FormValues;
struct SectionSpec;
}  // namespace tsr_design::form::spec
namespace tsr_document_session {
struct SessionState;
}
namespace tsr_model::deck {
struct Element;
struct ElementKind;
}  // namespace tsr_model::deck
namespace tsr_model::props {
struct Owner;
}

namespace tsr_inspector_ui {

class InspectorHost {
 public:
  virtual ~InspectorHost() = default;

  // The document's session.
  virtual const tsr_document_session::SessionState& session() const = 0;
  const tsr_document_session::SessionState& operator*() const { return session(); }
  const tsr_document_session::SessionState* operator->() const { return &session(); }

  // What each field of the form shows, as the dock fills it.
  virtual tsr_design::form::spec::FormValues form_values(
      const tsr_design::form::spec::Form& form) const = 0;
  // The mask section of an element, or of a group with the flag on; none
  // while the application has no framing rows to offer.
  virtual std::optional<tsr_design::form::spec::SectionSpec> mask_section(
      const tsr_model::deck::Element& element, bool is_group) const = 0;
  // The media section of an element of that kind; none as above.
  virtual std::optional<tsr_design::form::spec::SectionSpec> media_section(
      const tsr_model::deck::Element& element, const tsr_model::deck::ElementKind& kind) const = 0;
  // "{prefix}-scripts", titled "Scripts", of the owner's attached scripts.
  virtual tsr_design::form::spec::SectionSpec script_section(
      const tsr_model::props::Owner& owner) const = 0;
  // "dk-scripts", titled "Script Library".
  virtual tsr_design::form::spec::SectionSpec script_library_section() const = 0;
  // Pictures and videos only.
  virtual bool supports_effect_painting(const tsr_model::deck::ElementKind& kind) const = 0;
  // A group's label, else the current slide's element's name, else "Group".
  virtual std::string layer_name(std::uint64_t node) const = 0;

 protected:
  InspectorHost() = default;
  InspectorHost(const InspectorHost&) = default;
  InspectorHost(InspectorHost&&) = default;
  InspectorHost& operator=(const InspectorHost&) = default;
  InspectorHost& operator=(InspectorHost&&) = default;
};

}  // namespace tsr_inspector_ui
