#include "tsr_model/effects.hpp"
