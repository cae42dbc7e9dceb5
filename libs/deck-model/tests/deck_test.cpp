#include "deck_model/deck.hpp"
