// The name a node goes by in the layers list and the inspector.
#include "tessarine/arrange.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::arrange {

std::string layer_name(const tsr_document_session::SessionState& session, std::uint64_t node) {
  if (const auto stored =
          session.props.get(tsr_model::props::Target::element(node), "layer-name")) {
    if (const auto text = stored->as_str();
        text && !tsr_model::props::trim_unicode_space(*text).empty())
      return std::string(*text);
  }
  if (const auto* element = session.slide_element(node)) return element->name(session.props);
  return "Group";
}

}  // namespace tessarine::arrange
