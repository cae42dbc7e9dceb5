#include <string>

#include "tessarine/arrange.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::arrange {

std::string layer_name(const tsr_document_session::SessionState& session, std::uint64_t id) {
  using tsr_model::props::Target;
  if (const auto stored = session.props.get(Target::element(id), "layer-name")) {
    if (const auto text = stored->as_str();
        text && text->find_first_not_of(" \t\r\n\f\v") != std::string_view::npos)
      return std::string(*text);
  }
  if (const auto* element = session.slide_element(id)) return element->name(session.props);
  return "Group";
}

}  // namespace tessarine::arrange
