// Settings that come from the desktop rather than from the preferences
// file: whether the user asked for less animation, how fast a double click
// must be, and the process name. They are read through GSettings (the
// GNOME interface and mouse schemas); without those schemas the defaults
// hold.
#pragma once

#include <chrono>
#include <optional>

namespace tessarine::desktop {

// True when the desktop turned animations off ("enable-animations" false).
bool reduce_motion();

// The desktop's double-click time ("double-click", in milliseconds), at
// most 5 s; none when there is no setting or it is not positive.
std::optional<std::chrono::nanoseconds> double_click_interval();
// The rule applied to a setting in seconds (tests).
std::optional<std::chrono::nanoseconds> double_click_interval(double seconds);

// Names the process "Tessarine" (what /proc/<pid>/comm and process lists show).
void set_app_name();

}  // namespace tessarine::desktop

namespace tessarine::desktop {

// The desktop asks for dark applications ("color-scheme" is
// "prefer-dark"); false without the setting.
bool prefers_dark();

}  // namespace tessarine::desktop
