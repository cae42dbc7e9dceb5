/*
 * Reads a few desktop preferences through GSettings and names the running thread. The preference
 * readers share one pattern: open_schema yields a settings object or null, the value is read, and
 * the object is released before returning. A missing schema or key gives the neutral answer:
 * motion allowed, not dark, no interval.
 */
#include "tessarine/desktop.hpp"

#include <gio/gio.h>
#include <sys/prctl.h>

#include <cmath>
#include <string_view>

#include "tessarine/platform.hpp"

namespace tessarine::desktop {

namespace {

// The settings object of a schema, or none when the schema is not installed
// (creating one for a missing schema would abort the process).
GSettings* open_schema(const char* id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (!schema) return nullptr;
  // Reading a key the schema lacks aborts the process just as a missing schema does, so older
  // schemas are turned away here.
  const bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  if (!has) return nullptr;
  return g_settings_new(id);
}

}  // namespace

bool reduce_motion() {
  GSettings* settings = open_schema("org.gnome.desktop.interface", "enable-animations");
  if (!settings) return false;
  const bool animate = g_settings_get_boolean(settings, "enable-animations");
  g_object_unref(settings);
  return !animate;
}

// Zero, negative, infinite and NaN inputs give none. The cap at 5 seconds comes before scaling, so
// the rounded product stays far inside 64 bits: 0.4 becomes 400000000 ns, and 60 becomes
// 5000000000 ns.
std::optional<std::chrono::nanoseconds> double_click_interval(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  const double capped = std::min(seconds, 5.0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(capped * 1e9)));
}

std::optional<std::chrono::nanoseconds> double_click_interval() {
  GSettings* settings = open_schema("org.gnome.desktop.peripherals.mouse", "double-click");
  if (!settings) return std::nullopt;
  const int ms = g_settings_get_int(settings, "double-click");
  g_object_unref(settings);
  return double_click_interval(static_cast<double>(ms) / 1000.0);
}

bool prefers_dark() {
  GSettings* settings = open_schema("org.gnome.desktop.interface", "color-scheme");
  if (!settings) return false;
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  // The view borrows the string, so the comparison has to finish before g_free.
  const bool dark = scheme && std::string_view(scheme) == "prefer-dark";
  g_free(scheme);
  g_object_unref(settings);
  return dark;
}

void set_app_name() { (void)prctl(PR_SET_NAME, "Tessarine", 0, 0, 0); }

}  // namespace tessarine::desktop

namespace tessarine::platform::native {

bool reduce_motion() { return desktop::reduce_motion(); }

}  // namespace tessarine::platform::native
