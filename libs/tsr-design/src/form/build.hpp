// Small node builders shared by form assembly, rows and details.
#pragma once

#include <string>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_design::form::build {

using nodes::node;
using nodes::text;
using nodes::Wrap;

// Full Unicode upper case (headings are shown in capitals).
std::string upper(std::string_view s);

}  // namespace tsr_design::form::build
