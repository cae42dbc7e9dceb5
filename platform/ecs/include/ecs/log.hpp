// The log facade: every event has a level, a message and the source file and
// line it was written from. Events go to one process-wide sink (standard
// error by default); tests and the application may install their own. Safe
// to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

namespace ecs::log {

enum class Level : std::uint8_t { Error, Warn, Info, Debug, Trace };

std::string_view display(Level level);

namespace detail {
// This header's name as the including file's compiler saw it. Build
// settings that rename source files (a prefix map) change the preprocessed
// text through it, so a compiler cache keyed on that text never hands back
// an object whose source locations were named under other settings.
inline constexpr std::string_view kHeader = __FILE__;
}  // namespace detail  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
  Level level;
  std::string_view message;
  std::source_location location;
};

// Called under the facade's lock, one event at a time; a sink must not log.
using Sink = std::function<void(const Record&)>;

// Replaces the sink; an empty function restores the standard-error sink.
// Returns the previous sink so a caller can put it back.
Sink set_sink(Sink sink);
// Events above this level are dropped before they reach the sink. Info by default.
void set_max_level(Level level);
bool enabled(Level level);

void write(Level level, std::string_view message,
           std::source_location where = std::source_location::current());

inline void error(std::string_view message, std::source_location where = std::source_location::current()) {
  write(Level::Error, message, where);
}
inline void warn(std::string_view message, std::source_location where = std::source_location::current()) {
  write(Level::Warn, message, where);
}
inline void info(std::string_view message, std::source_location where = std::source_location::current()) {
  write(Level::Info, message, where);
}
inline void debug(std::string_view message, std::source_location where = std::source_location::current()) {
  write(Level::Debug, message, where);
}
inline void trace(std::string_view message, std::source_location where = std::source_location::current()) {
  write(Level::Trace, message, where);
}

// Installs a sink for the lifetime of the object and restores the previous one.
class ScopedSink {
 public:
  explicit ScopedSink(Sink sink) : previous_(set_sink(std::move(sink))) {}
  ~ScopedSink() { set_sink(std::move(previous_)); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink previous_;
};

}  // namespace ecs::log
