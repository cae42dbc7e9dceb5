// The slide bindings: what a script reads of the slide it runs on, its
// background and properties, and the text, shapes and pictures it adds on
// top. Every write is an overlay operation of the call's transaction.
#pragma once

#include <span>

#include "tsr_script/api/handles.hpp"

namespace tsr_script::api {
struct Entry;
}

namespace tsr_script::api::slide {

// The twelve entries of `Slide`, in table order.
std::span<const Entry> entries();

}  // namespace tsr_script::api::slide
