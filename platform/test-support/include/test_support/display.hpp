// A display for tests that open SDL windows: an Xvfb server, SDL's X11
// driver and lavapipe.
#pragma once

#include <string>

#include "test_support/xvfb.hpp"

namespace test_support {

// Starts the server at the given screen size and points SDL and the Vulkan
// loader at it. When no server starts, the running test is skipped (failed
// under CI) and this returns false; the caller then returns.
bool start_sdl_display(Xvfb& xvfb, int width, int height);

// Whether the program `tool` is on the PATH. When it is not, the running
// test is skipped (failed under CI) and the caller returns.
bool require_tool(const std::string& tool);

}  // namespace test_support
