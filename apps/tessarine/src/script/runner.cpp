// The step runner: one step after another, frame by frame, in the world of
// the user interface; the settling gate, the activity booking, the end of
// the script and the report of a quit the runner did not ask for.
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "ecs/time.hpp"
#include "json_text/parse.hpp"
#include "runner.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/export/sheet.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/project.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/kinds.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::script {

namespace {

// The first step runs in this frame, once windows, fonts and the first
// layout exist.
constexpr std::uint64_t kFirstFrame = 20;
// Steps one frame may run, so a long run of instant steps cannot stall the
// frame loop.
constexpr int kStepsPerFrame = 64;

template <class... T>
bool is_one_of(const Step& step) {
  return (std::holds_alternative<T>(step) || ...);
}

// Steps that look at or act on the interface wait until it has settled.
bool gated(const Step& step) {
  using namespace steps;
  return is_one_of<Click, RightClick, StageRightClick, MouseClick, FileHover, FileDrop, MouseDrag,
                   Hover, Wheel, StageDrag, StageClick, StageHover, StageDoubleClick, Shot,
                   WindowShot, Dump, Expect, ExpectDump>(step);
}

// Steps that change nothing: they book no activity.
bool quiet(const Step& step) {
  using namespace steps;
  return is_one_of<Wait, WaitMs, WaitExport, Settle, Shot, WindowShot, Dump, Expect, ExpectDump>(
      step);
}

// Input verbs book the frames of their own events.
bool input(const Step& step) {
  using namespace steps;
  return is_one_of<NativeKey, Key, Click, RightClick, StageRightClick, MouseClick, FileHover,
                   FileDrop, MouseDrag, Hover, Wheel, StageDrag, StageClick, StageHover,
                   StageDoubleClick>(step);
}

// Input verbs that count as system activity in every attempt.
bool busy_every_attempt(const Step& step) {
  using namespace steps;
  return is_one_of<NativeKey, Key, Wheel, StageDrag, StageClick, StageHover, StageDoubleClick,
                   StageRightClick>(step);
}

// Resources nobody classified, and mismatches between the kind table and
// the window-scoped registry.
std::vector<std::string> kind_problems(ecs::World& world) { return windows::kinds::problems(world); }

std::string summary(const Script& script, bool quit) {
  std::string line = "TSR_SCRIPT_RESULT ";
  line += script.failures.empty() ? "pass" : "fail";
  line += " (" + std::to_string(script.steps.size()) + " steps, " +
          std::to_string(script.failures.size()) + " failed, " + std::to_string(script.frame) +
          " frames";
  if (quit) line += ", the app quit";
  line += ") output in " + script.out.string();
  return line;
}

void print_summary(const Script& script, bool quit) {
  log(summary(script, quit));
  for (const auto& failure : script.failures) log("TSR_SCRIPT_FAILED " + failure);
}

bool shots_written(const Script& script) {
  for (const auto& path : script.pending_shots) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return false;
  }
  return true;
}

struct ExitWatch {
  static constexpr const char* ecs_type_name = "tessarine::script::ExitWatch";
  ecs::MessageCursor<ecs::AppExit> cursor;
};

struct RedrawWatch {
  static constexpr const char* ecs_type_name = "tessarine::script::RedrawWatch";
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
};

}  // namespace

std::string verb_of(std::string_view step_text) {
  auto value = json_text::parse(step_text);
  if (!value) return std::string(step_text);
  if (value->is_string()) return value->as_string();
  if (value->is_object() && !value->members().empty()) return value->members().front().key;
  return std::string(step_text);
}

void Script::mark(std::string_view note) const {
  log("TSR_SCRIPT " + std::to_string(number()) + " ok " + std::string(note));
}

void Script::check_kinds(ecs::World& world) { check_kinds(kind_problems(world)); }

void Script::check_kinds(std::span<const std::string> problems) {
  for (const auto& problem : problems) {
    bool booked = false;
    for (const auto& failure : failures) booked = booked || failure.ends_with(problem);
    if (booked) continue;
    log("TSR_SCRIPT 0 FAIL " + problem);
    failures.push_back("step 0 " + problem);
  }
}

void Script::tick(ecs::World& world) {
  ++frame;
  if (frame < kFirstFrame || finished) return;
  if (!pointer) {
    check_kinds(world);
    pointer = spawn_pointer(world);
  }
  for (int i = 0; i < kStepsPerFrame; ++i) {
    if (step_index >= steps.size()) {
      ++frames_after_end;
      if (!shots_written(*this)) {
        if (frames_after_end < kShotFrames) return;
        finished = true;
        check_kinds(world);
        failures.push_back("screenshots not written after 600 frames");
      } else {
        finished = true;
        check_kinds(world);
      }
      print_summary(*this, false);
      world.write_message(failures.empty() ? ecs::AppExit::success() : ecs::AppExit::error(1));
      return;
    }
    const auto& [text, step] = steps[step_index];
    if (attempt == 0 && gated(step)) {
      // A sheet still sliding in or out, or a picture still decoding, keeps
      // the interface busy.
      if (export_::animating(world) || lighttable::animating(world) || project::animating(world) ||
          engine::decoding_pictures(world))
        last_busy_frame = frame;
      // An account job's answer changes what the pages show: the step waits
      // for it (every such job ends, at the latest with a time-out).
      if (agent::session::account_working(world)) {
        last_busy_frame = frame;
        return;
      }
      if (reactive) {
        if (frame <= last_system_frame + 1 || redraw_seen) return;
      } else if (frame < last_busy_frame + settle) {
        return;
      }
    }
    ++attempt;
    const Outcome outcome = run(world, step);
    if (!quiet(step)) {
      last_busy_frame = frame;
      if (!input(step) || busy_every_attempt(step)) last_system_frame = frame;
    }
    if (outcome.kind == Outcome::Kind::Pending) return;
    if (outcome.kind == Outcome::Kind::Failed) {
      const std::string entry = std::to_string(number()) + " " + text + ": " + outcome.message;
      log("TSR_SCRIPT " + std::to_string(number()) + " FAIL " + text + ": " + outcome.message);
      failures.push_back("step " + entry);
    }
    ++step_index;
    attempt = 0;
    deadline.reset();
  }
}

// A scripted run's clock advances one fixed step a frame; its frames are
// kept at least that far apart on the wall clock too, as a display would
// keep them. What waits on the wall clock (a rebuild after a pause, a
// time-out, a file job) then sees per frame at least the time the run's
// animations see, however cheap a frame is: an unchanged frame draws
// nothing and takes a few milliseconds. Only the run's own step is paced:
// a movie export that steps the clock itself runs as fast as it renders.
void pace(ecs::World& world, ecs::Local<std::optional<std::chrono::steady_clock::time_point>> last) {
  const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
  if (strategy == nullptr || *strategy != ecs::TimeUpdateStrategy::steady_frames()) return;
  if (*last) std::this_thread::sleep_until(**last + ecs::kSteadyFrame);
  *last = std::chrono::steady_clock::now();
}

void watch_redraws(ecs::World& world) {
  auto& watch = world.init_resource<RedrawWatch>();
  bool redraw = false;
  if (auto* queue = world.messages<ecs::RequestRedraw>()) {
    watch.cursor.read(*queue, [&](const ecs::RequestRedraw&) { redraw = true; });
  }
  if (const auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) {
    redraw = redraw || deadlines->pending();
  }
  if (auto* script = world.get_resource<Script>()) script->redraw_seen = redraw;
}

void drive(ecs::World& world) {
  (void)world.resource_scope<Script>(
      [](ecs::World& rest, ecs::Mut<Script> script) { script->tick(rest); });
}

void report_exit(ecs::World& world) {
  auto& watch = world.init_resource<ExitWatch>();
  bool quit = false;
  if (auto* queue = world.messages<ecs::AppExit>()) {
    watch.cursor.read(*queue, [&](const ecs::AppExit&) { quit = true; });
  }
  auto* script = world.get_resource<Script>();
  if (!quit || !script || script->finished) return;
  script->finished = true;
  const std::size_t count = script->steps.size();
  const std::size_t index = script->step_index;
  const auto is_expect_quit = [&](std::size_t i) {
    return i < count && std::holds_alternative<steps::ExpectQuit>(script->steps[i].second);
  };
  if (is_expect_quit(index) || (index + 2 == count && is_expect_quit(index + 1))) {
    log("TSR_SCRIPT " + std::to_string(count) + " ok the app quit");
  } else {
    std::string sentence;
    std::uint64_t number = 0;
    if (index < count) {
      number = index + 1;
      sentence = "the app quit during step " + std::to_string(number) + " " +
                 script->steps[index].first + "; steps " + std::to_string(number) + "\u2013" +
                 std::to_string(count) +
                 " did not run (end the script with \"expect_quit\" where it should quit)";
    } else {
      sentence =
          "the app quit after the last step, before the runner ended the script (its screenshots "
          "may be "
          "missing)";
    }
    log("TSR_SCRIPT " + std::to_string(number) + " FAIL " + sentence);
    script->failures.push_back(sentence);
  }
  print_summary(*script, true);
  if (!script->failures.empty()) world.write_message(ecs::AppExit::error(1));
}

void install(ecs::App& app, Script script) {
  app.insert_resource(std::move(script));
  // Commands an action step writes go into the queue menus and shortcuts use.
  if (!app.world().messages<tsr_app_commands::command::Command>())
    tsr_app_commands::command::add_messages(app);
  app.add_systems(ecs::First,
                  ecs::chain(ecs::system("tessarine::script::pace", &pace),
                             ecs::system("tessarine::script::watch_redraws", &watch_redraws),
                             ecs::system("tessarine::script::deliver_batch", &deliver_batch))
                      // Injected input is filtered like the window system's.
                      .in_set(windows::WindowSystems::inject()));
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::script::drive", &drive).before(state::DeriveDeck::set()));
  app.add_systems(ecs::Last, ecs::system("tessarine::script::report_exit", &report_exit));
}

}  // namespace tessarine::script
