#include "tessarine/document/new_deck.hpp"

#include <cstdlib>

#include "ecs/log.hpp"

namespace tessarine::document {

tsr_model::file::Document new_deck() {
  auto read = tsr_model::file::read(tsr_model::file::new_deck_text());
  if (read) return std::move(*read);
  // The text is built in and read by the tests; a failure here is a broken build.
  ecs::log::error("the built-in new deck does not read: " + read.error());
  std::abort();
}

}  // namespace tessarine::document
