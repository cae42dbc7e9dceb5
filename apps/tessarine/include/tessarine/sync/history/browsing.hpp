// Whether a saved version is browsed, for the parts of the window that
// hold back while one is shown: a light header, without the history's
// requests and preview.
#pragma once

#include "tsr_document_session/session.hpp"

namespace ecs {
class World;
}

namespace tessarine::sync::history {

// The window's history browses this document (false without a `History`).
bool browsing(const ecs::World& world, tsr_document_session::SessionId session);
// The window's history browses the active document.
bool browsing_active(const ecs::World& world);

}  // namespace tessarine::sync::history
