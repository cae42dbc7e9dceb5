// The built-in new deck: one level-1 heading "Hello, world!".
#pragma once

#include "tsr_model/file.hpp"

namespace tessarine::document {

// Always reads: the text is built in.
tsr_model::file::Document new_deck();

}  // namespace tessarine::document
