// The marker of the Cancel buttons that stop a running export: shown while
// the front document has an export job, hidden otherwise.
#pragma once

namespace tessarine::export_ {

struct CancelButton {
  static constexpr const char* ecs_type_name = "tessarine::export::CancelButton";
};

}  // namespace tessarine::export_
