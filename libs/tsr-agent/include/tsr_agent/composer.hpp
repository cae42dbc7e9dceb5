// The agent composer's prompt field: the one entity with `ComposerPrompt`
// and a `ui::EditableText` holds the text the panel's Submit sends. Not a
// `composer` namespace: `tsr_agent::composer` is the generation intent's
// composer function.
#pragma once

namespace tsr_agent {

struct ComposerPrompt {
  static constexpr const char* ecs_type_name = "tsr_agent::ComposerPrompt";
};

}  // namespace tsr_agent
