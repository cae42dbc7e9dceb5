/*
 * Builds the display message of an Error: some kinds show their text as it is, Invalid and
 * Mismatch put a phrase before it, and UpdateLimit ignores it.
 */
#include "tsr_sync/error.hpp"

namespace tsr_sync {

std::string Error::display() const {
  switch (kind) {
    case Kind::Crdt:
    case Kind::Encode:
    case Kind::Json:
      return text;
    case Kind::Invalid:
      return "invalid collaboration document: " + text;
    case Kind::Mismatch:
      return "collaboration mirror differs from the local " + text;
    case Kind::UpdateLimit:
      return "an edit exceeds the collaboration update limit";
  }
  return text;
}

}  // namespace tsr_sync
