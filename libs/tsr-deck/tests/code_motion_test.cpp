#include "tsr_deck/code_motion.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::code_motion {
namespace {
}  // namespace
}  // namespace tsr_deck::code_motion
