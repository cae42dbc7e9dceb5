// Form assembly: a form entity carries its declaration (`spec::Form`);
// `rebuild_forms` replaces all of its nodes whenever the declaration or the
// form's fold state changes, never when only its values do, and
// `spawn_section` builds one section: its optional group divider, the
// heading with title, modified dot, summary, buttons and fold chevron, and
// the rows with the MORE area of less common settings.
//
// Typed text is committed to the object it was typed for before a rebuild
// replaces its field, and the focus comes back to the same field while the
// form still edits the same object.
#pragma once

#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_design::form {

// The system: rebuilds every form whose `Form` was added or changed or
// whose `FoldState` changed since its last run.
void rebuild_forms(ecs::World& world);

// Whether a section's chevron turns into place (it was folded or unfolded
// in this form) or is placed at its final angle.
enum class Toggled : bool { No, Yes };

void spawn_section(ecs::World& world, ecs::Entity parent, const spec::SectionSpec& section, bool open,
                   Toggled toggled, const spec::FoldState& folds, const spec::Form& form);

// The nearest entity from `entity` up (itself included) that carries a
// `Form`; null when none does.
ecs::Entity form_of(const ecs::World& world, ecs::Entity entity);

}  // namespace tsr_design::form
