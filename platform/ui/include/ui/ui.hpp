// The UI layer: nodes, layout, paint and the plugin.
#pragma once

#include "ui/editable.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/plugin.hpp"
#include "ui/text.hpp"
