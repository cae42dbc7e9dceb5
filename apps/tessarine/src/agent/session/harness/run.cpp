// `--agent-run`: one design conversation without a window, from a prompt
// for the live cloud or from a replay, and the output folder it writes.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "json_text/nlohmann.hpp"
#include "net/asio.hpp"
#include "json_text/write.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::agent::session::harness {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tsr_cloud_client::Effort;
using tsr_cloud_client::cloud::Cloud;

// The limit counts bytes, not characters, so text with multi-byte characters reaches it sooner.
// This number and kMaxTimeout are spelled out again in the messages below, which have to change
// along with them.
constexpr std::size_t kMaxPromptBytes = 24'000;
constexpr std::uint64_t kMaxTimeout = 3600;
constexpr std::string_view kBadTimeout = "Timeout must be 1\u20133600 seconds";
constexpr std::string_view kBadPrompt = "The prompt must contain 1\u201324,000 bytes";
constexpr std::string_view kSignInFirst = "Sign in to Vandrel Cloud in Tessarine before running --live";
// The pause between two looks at the event channel in the turn loop of run().
constexpr auto kPoll = std::chrono::milliseconds(2);

// from_chars takes no leading plus, so one is stripped first: "+90" gives 90, while "++90", "90s"
// and "" give nullopt.
std::optional<std::uint64_t> timeout_seconds(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits is reported through ec, so it is refused like 0 or 3601 instead
  // of wrapping round.
  if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxTimeout) return std::nullopt;
  return value;
}

// Empty text counts as blank too, since the search finds nothing in it either.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

std::string usage_after(std::string_view message) { return std::string(message) + "\n" + std::string(kUsage); }

// Goes through text to get from one JSON library to the other. The default nlohmann object keeps
// its keys sorted, so written files have a stable key order however their members were added. With
// exceptions switched off, text that does not parse gives a discarded value instead of a throw.
nlohmann::json sorted(const json_text::Value& value) {
  return nlohmann::json::parse(json_text::write(value), nullptr, false);
}

json_text::Value array_of(const std::vector<json_text::Value>& items) { return json_text::Value::array(items); }

// Keeps "no error" apart from an empty message: an absent text becomes a default Value, not an
// empty string.
json_text::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json_text::Value::string(*text) : json_text::Value{};
}

// Members keep the order given and a repeated key is not looked for; sorted() settles the order
// when a file is written.
json_text::Value object_of(std::vector<std::pair<std::string, json_text::Value>> members) {
  json_text::Value::Object out;
  for (auto& [key, value] : members) out.push_back(json_text::Member{key, {}, {}, std::move(value)});
  return json_text::Value::object(std::move(out));
}

// The account check of a live run: the stored sign-in and its summary.
net::Task account_check(Cloud cloud, std::shared_ptr<std::promise<Result<AccountSummary>>> done) {
  // Each way out of this task sets the promise once. The promise is shared because run() may give
  // up at its timeout and return while the task goes on; a late result then still has a live
  // promise to land in.
  auto restored = co_await cloud.restore();
  if (!restored) {
    done->set_value(std::move(restored.error()));
    co_return;
  }
  // Here the restore itself worked but found no sign-in, so the user is told what to do instead of
  // being shown an error.
  if (!*restored) {
    done->set_value(std::string(kSignInFirst));
    co_return;
  }
  done->set_value(co_await summary(std::move(cloud)));
}

std::string with_folder(std::string_view error, const fs::path& output) {
  return std::string(error) + " (" + output.string() + ")";
}

}  // namespace

std::expected<Options, std::string> Options::parse(std::span<const std::string> args) {
  if (args.empty() || args.front().starts_with("--")) return std::unexpected(std::string(kUsage));
  Options out;
  out.output = args.front();
  bool live = false;
  std::optional<std::string> input, prompt, replay;
  std::optional<Effort> effort;
  // A repeated option replaces its earlier value, so the last one counts.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--live") {
      live = true;
      continue;
    }
    // This comes before the name is looked at, so an unknown option in last place is reported as
    // missing its value.
    if (i + 1 >= args.size()) return std::unexpected(usage_after("Missing value for " + name));
    // The value is taken as it stands, even with leading dashes: "--prompt --live" makes "--live"
    // the prompt and does not switch live on.
    const std::string& value = args[++i];
    if (name == "--input") {
      input = value;
    } else if (name == "--prompt") {
      prompt = value;
    } else if (name == "--replay") {
      replay = value;
    } else if (name == "--timeout") {
      const auto seconds = timeout_seconds(value);
      if (!seconds) return std::unexpected(std::string(kBadTimeout));
      out.timeout = std::chrono::seconds(*seconds);
    } else if (name == "--effort") {
      effort = Effort::from_id(value);
      if (!effort) return std::unexpected(std::string("Unknown agent effort"));
    } else {
      return std::unexpected(usage_after("Unknown option " + name));
    }
  }
  if (live) {
    if (!prompt || replay) return std::unexpected(std::string(kUsage));
    out.prompt = std::move(*prompt);
    out.effort = effort.value_or(Effort::Light);
  } else {
    // A replay brings its own prompt and effort, so giving either on the command line is refused
    // rather than silently ignored. --input and --timeout work in both modes.
    if (!replay || prompt || effort) return std::unexpected(std::string(kUsage));
    std::ifstream file(*replay, std::ios::binary);
    if (!file) {
      const std::error_code error(errno, std::generic_category());
      return std::unexpected(*replay + ": " + error.message());
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::unexpected(*replay + ": could not be read");
    auto parsed = Replay::parse(text);
    if (!parsed) return std::unexpected(*replay + ": " + parsed.error());
    out.prompt = std::move(parsed->prompt);
    out.effort = parsed->effort;
    out.replay = std::move(parsed->replies);
  }
  if (input) out.input = fs::path(*input);
  // Tested after both branches, so a prompt from a replay file meets the same limits as one from
  // the command line.
  if (blank(out.prompt) || out.prompt.size() > kMaxPromptBytes) return std::unexpected(std::string(kBadPrompt));
  return out;
}

// nullopt means the arguments do not ask for an agent run; any other result is the exit code.
// Element 0 is skipped and element 1 is the switch, so for "tessarine --agent-run out --replay
// r.json" the parser sees "out --replay r.json".
std::optional<std::uint8_t> from_args(std::span<const std::string> args) {
  if (args.size() < 2 || args[1] != "--agent-run") return std::nullopt;
  auto options = Options::parse(args.subspan(2));
  std::expected<void, std::string> outcome =
      options ? run(std::move(*options)) : std::expected<void, std::string>(std::unexpected(options.error()));
  if (!outcome) {
    std::fprintf(stderr, "TSR_AGENT_RESULT fail: %s\n", outcome.error().c_str());
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

std::expected<void, std::string> write_json(const fs::path& path, const json_text::Value& value) {
  const std::string text = json_text::dump(sorted(value), json_text::Layout::Indented);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    const std::error_code error(errno, std::generic_category());
    return std::unexpected(path.string() + ": " + error.message());
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the test, because buffered bytes may be written out only now and a full disk
  // would otherwise go unnoticed.
  out.close();
  if (!out) return std::unexpected(path.string() + ": the file could not be written");
  return {};
}

std::expected<void, std::string> save(const fs::path& path, state::Studio& studio, tsr_blocks::Editor& editor) {
  auto data = document::storage::prepare(editor, studio);
  if (!data) return std::unexpected(std::move(data.error()));
  // The source file is passed on only when both its path and its document id are known; otherwise
  // the save is told of no opened file.
  std::optional<document::storage::native::OpenedFile> opened;
  if (studio.media.path && studio.media.document_id)
    opened = document::storage::native::OpenedFile{fs::path(*studio.media.path), *studio.media.document_id};
  auto saved = document::storage::native::save(path, opened, studio.media.revision, *data,
                                               document::storage::native::Replace::No);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

std::expected<void, std::string> render_artifact(const fs::path& path, state::Studio& studio,
                                                 const tsr_blocks::Editor& editor, engine::Engine& engine,
                                                 deck_runtime::assets::ResolvedSlideImages& images) {
  tsr_deck::Converted converted = engine.export_deck(studio, editor.blocks(), images, false);
  // The current index is checked against the exported deck, so a deck with no slides (index 0,
  // size 0) gives an error and not an out-of-range read.
  const std::size_t index = studio.session().current;
  if (index >= converted.deck.slides.size()) return std::unexpected(std::string("There is no slide to render"));
  deck_model::Slide slide = converted.deck.slides[index];
  // Holds time-driven content at zero, so before.png and after.png do not differ merely by the
  // moment they were drawn.
  slide.set_procedural_time(0.0F);
  std::vector<deck_comp::ImageData> pictures;
  // Collected after export_deck, which gets the same image set by non-const reference, so whatever
  // it adds is included.
  for (const auto& [id, image] : images.images) pictures.push_back(image);
  auto png = tsr_export_render::render::render_png(slide, pictures, 960, 540);
  if (!png) return std::unexpected(std::move(png.error()));
  // A failed open needs no test of its own: the stream stays in its failed state through write and
  // close, and the one test below catches all three.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  out.close();
  if (!out) {
    const std::error_code error(errno, std::generic_category());
    return std::unexpected(error.message());
  }
  return {};
}

std::expected<void, std::string> run(Options options) {
  const fs::path& output = options.output;
  // 1. The output folder, which must be new.
  std::error_code error;
  if (output.has_parent_path() && !output.parent_path().empty()) {
    fs::create_directories(output.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  // create_directory returns false without an error when the folder already exists, so both
  // results are tested and the "file exists" text is supplied by hand. Refusing an existing folder
  // keeps the records of an earlier run from being mixed with these.
  if (!fs::create_directory(output, error) || error) {
    const std::string why = error ? error.message() : std::make_error_code(std::errc::file_exists).message();
    return std::unexpected(output.string() + ": " + why + " (use a new output folder)");
  }
  // Read before the replies are moved into the trace; from here on this flag tells the two modes
  // apart.
  const bool live = !options.replay;
  // 2. The trace.
  Trace trace(std::move(options.replay));
  // 3. The client. A replay never uses it, so a build without a cloud
  // still replays.
  std::optional<Cloud> cloud;
  if (auto made = Cloud::create(); made) {
    cloud = std::move(*made);
  } else if (live) {
    return std::unexpected(std::move(made.error()));
  }
  // 4-5. The agent state and, live, the account.
  State state;
  state.cloud = cloud;
  // A replay asks no account, so all four efforts are on offer; a live run replaces the list with
  // the one its account gives.
  std::vector<Effort> offered{Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  if (live) {
    auto done = std::make_shared<std::promise<Result<AccountSummary>>>();
    std::future<Result<AccountSummary>> result = done->get_future();
    tsr_cloud_client::runtime::spawn([client = *cloud, done] { return account_check(client, done); });
    // This wait has the full timeout to itself and the turn loop starts a new count, so with
    // --timeout 60 the two together may wait about 120 seconds.
    if (result.wait_for(options.timeout) != std::future_status::ready)
      return std::unexpected(std::string("Account check: timed out"));
    Result<AccountSummary> checked = result.get();
    if (auto* failed = std::get_if<std::string>(&checked)) return std::unexpected(std::move(*failed));
    AccountSummary& summary = std::get<AccountSummary>(checked);
    state.account = std::move(summary.account);
    // A summary can carry an account and still have failed on the capabilities. That ends the run
    // too, since the effort check below follows from them.
    if (auto* failed = std::get_if<std::string>(&summary.capabilities)) return std::unexpected(std::move(*failed));
    state.capabilities = std::move(std::get<0>(summary.capabilities));
    offered = state.efforts();
    if (std::ranges::find(offered, options.effort) == offered.end())
      return std::unexpected("The account does not offer " + std::string(options.effort.id()) + " effort");
  }
  // 6-7. Fresh preferences, and the theme fonts.
  const tsr_agent::Preferences preferences;
  tsr_deck::theme_assets::register_fonts();
  // 8-9. The deck.
  tsr_blocks::Editor editor;
  state::Studio studio;
  if (options.input) {
    auto loaded = document::storage::native::open(*options.input);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    (void)std::move(*loaded).install(editor, studio);
    const std::string document = studio.media.path.value_or("");
    // Pictures the deck refers to but the studio does not yet hold are read now, before the first
    // save and render. One unreadable picture ends the run.
    for (const std::string& id : document::storage::picture_ids(editor, studio)) {
      if (studio->assets.contains(id)) continue;
      auto bytes = document::storage::read_picture(id, document, studio.media.pending_asset(id)).run();
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      studio->assets.insert_named(id, std::move(*bytes));
    }
  } else {
    // The blocks come first because the studio's properties are made from them.
    editor = tsr_blocks::Editor::create(demo::blocks());
    auto made = state::Studio::create(demo::props(editor.blocks()));
    if (!made) return std::unexpected(std::move(made.error()));
    studio = std::move(*made);
  }
  // Needed for a loaded deck and the demo deck alike, and done before anything is saved or drawn.
  studio.rederive(editor);
  // 10. The engine and what a window would lend the tools.
  engine::Engine engine;
  engine::SlideImages images;
  layout::Chrome chrome;
  preview::Playback playback = preview::Playback::fresh();
  tessarine::keyframes::KeyframeView timeline;
  workspace::view::View view = workspace::view::kept(chrome, playback, &timeline);
  // 11. The deck before.
  if (auto saved = save(output / "before.tessarine", studio, editor); !saved) return saved;
  // A preview that cannot be drawn does not fail the run: its text goes into outcome.json and "ok"
  // is unaffected. A deck that cannot be saved does end it.
  std::optional<std::string> before_error, after_error;
  if (auto drawn = render_artifact(output / "before.png", studio, editor, engine, images); !drawn)
    before_error = drawn.error();
  // 12. The channel, the dispatch and the session.
  Network network;
  Dispatch dispatch{network.events, std::nullopt, trace};
  const SessionId id = studio.session().id;
  state.current = id;
  // The session must be in the map before begin_design; later steps look it up again by this id.
  state.sessions.emplace(id, Session{});
  // The tools get plain pointers to locals of this function, so those locals have to outlive the
  // turn loop.
  Tooling tooling;
  tooling.studio = &studio;
  tooling.editor = &editor;
  tooling.engine = &engine;
  tooling.view = &view;
  tooling.images = &images;
  tooling.preferences = &preferences;
  // 13-14. The run and its first request.
  if (auto failed = begin_design(state.sessions[id], studio, editor, preferences, offered, options.effort,
                                 options.prompt, Backend{Backend::Cloud{}}))
    return std::unexpected(std::move(*failed));
  // The clock starts after the setup, so the account check, the loading and the first render count
  // neither towards the timeout nor towards elapsed_ms.
  const auto started = Clock::now();
  send_turn(state.sessions[id], dispatch, cloud);
  // 15. The turn loop, as the work system would drive it.
  std::optional<std::string> run_error;
  // Handles one event per pass until the session no longer has a run.
  while (state.sessions[id].run) {
    const auto spent = Clock::now() - started;
    // The budget covers the whole run, not one event: with a timeout of 60 seconds and 45 spent,
    // 15 remain. Once the time is used up it is zero, never negative.
    const auto budget = spent >= options.timeout ? Clock::duration::zero() : options.timeout - spent;
    const auto deadline = Clock::now() + budget;
    std::optional<Event> next;
    bool closed = false;
    for (;;) {
      std::lock_guard lock(*network.lock);
      auto got = network.receiver->try_recv();
      if (got.status == net::Received<Event>::Status::Value) {
        next = std::move(*got.value);
        break;
      }
      if (got.status == net::Received<Event>::Status::Closed) {
        closed = true;
        break;
      }
      // Tested after the channel, so an event that is already waiting is still taken when the
      // budget is zero.
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(kPoll);
    }
    if (!next) {
      run_error = std::string("Agent run timed out or disconnected: ") + (closed ? "disconnected" : "timed out");
      // A replay has no cloud request to call off, so stop is for live runs.
      if (live) stop(cloud, state.sessions[id]);
      break;
    }
    handle_event(std::move(*next), state, id, dispatch, tooling);
  }
  // 16-17.
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count() * 1000.0;
  Session& s = state.sessions[id];
  if (!run_error) {
    // Searched from the newest row back, so the latest error is the one reported. A timeout or
    // disconnect found by the loop takes precedence and skips this search.
    for (auto row = s.rows.rbegin(); row != s.rows.rend(); ++row) {
      if (row->label == tsr_agent::transcript::kError || row->text.starts_with("Reached the tool step limit.")) {
        run_error = row->text;
        break;
      }
    }
  }
  // 18. The deck after.
  if (auto saved = save(output / "after.tessarine", studio, editor); !saved) return saved;
  if (auto drawn = render_artifact(output / "after.png", studio, editor, engine, images); !drawn)
    after_error = drawn.error();
  // 19-22. The records, with the trace held to the end.
  std::lock_guard lock(trace.mutex());
  TraceData& data = trace.data();
  // Replies left over mean the conversation took a different course from the recorded one. An
  // earlier error is kept, as it probably explains the leftovers.
  if (!run_error && data.replay && !data.replay->empty()) run_error = "Agent finished with unused replay replies";
  // The records are written one after another, and the first failure returns at once, leaving the
  // files written so far in place.
  if (auto written = write_json(output / "transcript.json", array_of(s.history)); !written) return written;
  if (auto written = save_tool_renders(output, s.history); !written) return written;
  if (auto written = write_json(output / "provider-requests.json", array_of(data.requests)); !written) return written;
  // Holds the three things Options::parse takes from a replay, so the conversation can be run
  // again from this file.
  const json_text::Value replay = object_of({{"effort", json_text::Value::string(std::string(options.effort.id()))},
                                             {"prompt", json_text::Value::string(options.prompt)},
                                             {"replies", array_of(data.replies)}});
  if (auto written = write_json(output / "replay.json", replay); !written) return written;
  const json_text::Value timings =
      object_of({{"elapsed_ms", json_text::Value::floating(elapsed)}, {"events", array_of(data.timings)}});
  if (auto written = write_json(output / "timings.json", timings); !written) return written;
  json_text::Value::Array rows;
  for (const auto& row : s.rows)
    rows.push_back(object_of({{"detail", json_text::Value::string(row.detail)},
                              {"edit", json_text::Value::boolean(row.edit)},
                              {"label", json_text::Value::string(row.label)},
                              {"text", json_text::Value::string(row.text)}}));
  // Written for a failed run as well; its error is returned only afterwards, so the folder is
  // complete either way. "preview_errors" has two places, before and after, each null when the
  // picture was drawn.
  const json_text::Value outcome =
      object_of({{"error", text_or_null(run_error)},
                 {"ok", json_text::Value::boolean(!run_error)},
                 {"preview_errors", json_text::Value::array({text_or_null(before_error), text_or_null(after_error)})},
                 {"rows", json_text::Value::array(std::move(rows))}});
  if (auto written = write_json(output / "outcome.json", outcome); !written) return written;
  // 23.
  if (run_error) return std::unexpected(with_folder(*run_error, output));
  // Success is reported on standard output here, while from_args reports failures on standard
  // error with the same prefix.
  std::printf("TSR_AGENT_RESULT pass: %s\n", output.string().c_str());
  std::fflush(stdout);
  return {};
}

}  // namespace tessarine::agent::session::harness
