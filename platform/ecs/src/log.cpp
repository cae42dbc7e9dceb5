#include "ecs/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace ecs::log {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& current_sink() {
  static Sink sink;
  return sink;
}

// TSR_LOG ("error" ... "trace") lets a run outside a test, a benchmark
// for one, see the quieter levels without rebuilding.
Level initial_level() {
  const char* named = std::getenv("TSR_LOG");
  if (named == nullptr) return Level::Info;
  const std::string_view name(named);
  for (const Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
    std::string upper;
    for (const char c : name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == display(level)) return level;
  }
  return Level::Info;
}

std::atomic<Level>& max_level() {
  static std::atomic<Level> level{initial_level()};
  return level;
}

void write_stderr(const Record& record) {
  std::string line;
  line += display(record.level);
  line += ' ';
  line += record.location.file_name();
  line += ':';
  line += std::to_string(record.location.line());
  line += ": ";
  line += record.message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string_view display(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  Sink previous = std::move(current_sink());
  current_sink() = std::move(sink);
  return previous;
}

void set_max_level(Level level) { max_level().store(level, std::memory_order_relaxed); }

bool enabled(Level level) { return level <= max_level().load(std::memory_order_relaxed); }

void write(Level level, std::string_view message, std::source_location where) {
  if (!enabled(level)) return;
  const Record record{level, message, where};
  std::lock_guard lock(sink_mutex());
  if (current_sink())
    current_sink()(record);
  else
    write_stderr(record);
}

}  // namespace ecs::log
