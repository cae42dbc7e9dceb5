// Where a test finds the source tree, the shared test data beside it and what
// the build made. The folders live in one source file that the build writes
// (paths.cpp.in), so that no other compile names the checkout's location: the
// compiler cache then serves every other test object to any clone of the tree.
#pragma once

#include <string>
#include <string_view>

namespace test_support::paths {

const char* source_dir();      // the checkout
const char* shared_dir();      // the shared test data beside it
const char* build_assets();    // fonts and pictures the build wrote
const char* tessarine_exe();   // the program
const char* exit_probe();      // the UI layer's exit-code probe
const char* acp_test_agent();  // the agent protocol's scripted test agent

// A path below the checkout: "libs/x/tests/assets" → "<checkout>/libs/x/tests/assets".
inline std::string in_source(std::string_view relative) {
  return std::string(source_dir()) + "/" + std::string(relative);
}

}  // namespace test_support::paths

// The short names tests have always used.
#define TSR_SOURCE_DIR (::test_support::paths::source_dir())
#define TSR_SHARED_DIR (::test_support::paths::shared_dir())
#define TSR_BUILD_ASSETS (::test_support::paths::build_assets())
#define TSR_TESSARINE_EXE (::test_support::paths::tessarine_exe())
#define TSR_EXIT_PROBE (::test_support::paths::exit_probe())
#define TSR_ACP_TEST_AGENT (::test_support::paths::acp_test_agent())
