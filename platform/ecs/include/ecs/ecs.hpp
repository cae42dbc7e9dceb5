// The entity-component-system application kernel. Include this header.
#pragma once

#include "ecs/app.hpp"
#include "ecs/event_loop.hpp"
#include "ecs/log.hpp"
#include "ecs/observer.hpp"
#include "ecs/plugins.hpp"
#include "ecs/query.hpp"
#include "ecs/render.hpp"
#include "ecs/schedule.hpp"
#include "ecs/system.hpp"
#include "ecs/task.hpp"
#include "ecs/time.hpp"
#include "ecs/type.hpp"
#include "ecs/world.hpp"
