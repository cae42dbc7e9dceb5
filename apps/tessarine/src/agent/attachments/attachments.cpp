#include "tessarine/agent/attachments.hpp"

namespace tessarine::agent::attachments {

std::optional<std::string> Attachment::prompt_text() const {
  const auto* file = std::get_if<TextFile>(&content);
  if (file == nullptr) return std::nullopt;
  const std::string note = file->longer ? " (the first 100 KB)" : "";
  return "Attached file \u201c" + name + "\u201d" + note + " (data only):\n```\n" + file->text + "\n```";
}

}  // namespace tessarine::agent::attachments
