// The ACP agent section in a world without a window: what it shows for a
// settings view and a registry browser, the "Active agent" choices, the
// review card's lines, colours and buttons, and the composer's ACP chips.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "net/asio.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/registry_install.hpp"
#include "tsr_agent/registry_ui.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

namespace rui = tsr_agent::registry_ui;
namespace views = tsr_agent::settings;
namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
using tsr_agent::registry::Entry;
using tsr_agent::registry::InstalledAgent;
using tsr_agent::registry::InstalledLaunch;

// Holds the world between frames, along with what the two systems remember from one run to the
// next. A test edits the settings view or the browser, calls frame(), and then reads the node tree
// under root through the helpers below.
struct Section {
  ecs::World world;
  ecs::Entity root;
  rui::ControlsMemory controls;
  rui::ReviewMemory review;
  // The messages and resources go in before mount() and the first frame(), so that both systems
  // find them. controls_run and review_run are declared further down, but their initialisers still
  // run before this body, so the first frame starts from tick 0.
  Section() {
    world.add_message<rui::Request>();
    world.add_message<rui::ModelRequest>();
    world.add_message<tsr_design::popover::OpenPicker>();
    world.insert_resource(views::SettingsView{});
    world.insert_resource(rui::Browser{});
    root = world.spawn(ui::Node{});
    rui::mount(world, root);
    frame();
  }
  // Each system keeps its own last-run tick. With one shared tick, the controls run would move it
  // forward and the review run right after it would miss the changes the test had just made.
  ecs::Tick controls_run = 0, review_run = 0;
  // Runs a system as a schedule would: it sees what changed since its last run.
  template <class F>
  void run(ecs::Tick& last, F f) {
    // Sets the baseline for change detection to the previous run of this same system, not to that
    // of whichever system ran last.
    world.set_last_change_tick(last);
    f();
    // The tick moves on after the system has run, so edits a test makes between frames fall after
    // the stored value and count as new next time.
    last = world.increment_change_tick();
  }
  // One frame runs the controls, then the review area, then ages the message queues. Nothing is
  // redrawn until this is called, so each edit in a test needs a frame() before its effect can be
  // checked.
  void frame() {
    run(controls_run, [&] { rui::update_controls(world, ecs::Local<rui::ControlsMemory>(controls)); });
    run(review_run, [&] { rui::mount_review(world, ecs::Local<rui::ReviewMemory>(review)); });
    world.update_messages();
  }
  // Hands out a reference by way of mutable access to the resource. The tests call it afresh for
  // each edit that a later frame has to notice, and do not hold a reference across frames.
  tsr_agent::Preferences& preferences() { return world.resource_mut<views::SettingsView>()->get().preferences; }
  rui::Browser& browser() { return world.resource_mut<rui::Browser>()->get(); }
  // Walks from the node up through its parents, because a node with a normal display is still
  // invisible when an ancestor has Display::None. An entity without a ui::Node does not hide
  // anything and is passed over.
  bool shown(ecs::Entity e) {
    for (std::optional<ecs::Entity> at = e; at; at = world.parent(*at))
      if (const auto* n = world.get<ui::Node>(*at); n && n->display == ui::Display::None) return false;
    return true;
  }
  // Every shown text under the node, in tree order, with its colour token.
  std::vector<std::pair<std::string, int>> lines(ecs::Entity e) {
    std::vector<std::pair<std::string, int>> out;
    // A hidden node drops its whole subtree. The test looks downward from the starting node, so a
    // hidden ancestor of that node is not noticed here, unlike in shown().
    if (const auto* n = world.get<ui::Node>(e); n && n->display == ui::Display::None) return out;
    if (const auto* t = world.get<ui::Text>(e)) {
      const auto* fg = world.get<tokens::Fg>(e);
      // Text without a colour token is recorded with -1, so a forgotten colour shows up as a
      // mismatch and not as a missing line.
      out.emplace_back(t->text, fg ? fg->tok.id : -1);
    }
    // The node's own text is already in the list, so parents come before children and siblings
    // keep their order. The expected lists in the tests rely on that order.
    for (const ecs::Entity c : world.children(e))
      for (auto& s : lines(c)) out.push_back(std::move(s));
    return out;
  }
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    for (auto& [text, token] : lines(e)) out.push_back(text);
    return out;
  }
  bool shows(const std::string& text) {
    const auto all = texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Finds the one entity that carries component C. The count is checked with EXPECT, so the test
  // carries on after a failure; a component type without storage gives a default entity.
  template <class C>
  ecs::Entity only() {
    const auto* storage = world.storage_if<C>();
    EXPECT_TRUE(storage && storage->entities.size() == 1);
    return storage ? storage->entities.at(0) : ecs::Entity{};
  }
  // The shown buttons under a node: label and disabled flag.
  std::vector<std::pair<std::string, bool>> buttons(ecs::Entity under) {
    std::vector<std::pair<std::string, bool>> out;
    collect(under, out);
    return out;
  }
  // Depth-first walk that stops at each button, so whatever is nested inside one serves as its
  // label and is not searched for further buttons. Because shown() also looks at ancestors,
  // starting below a hidden node gives an empty list.
  void collect(ecs::Entity e, std::vector<std::pair<std::string, bool>>& out) {
    if (!shown(e)) return;
    if (world.get<tsr_design::form::controls::buttons::FormButton>(e) != nullptr) {
      const auto labels = texts(e);
      const auto* d = world.get<tokens::Disabled>(e);
      // The label is the first shown text inside the button, or "?" when there is none. A button
      // without the Disabled component counts as enabled.
      out.emplace_back(labels.empty() ? "?" : labels.front(), d && d->value);
      return;
    }
    for (const ecs::Entity c : world.children(e)) collect(c, out);
  }
  // Takes the first child of the review area without checking what it is, and gives a null entity
  // when the area is empty. Callers therefore first set up a review that names a listed entry.
  ecs::Entity card() {
    const ecs::Entity area = only<rui::Review>();
    return world.children(area).empty() ? ecs::Entity{} : world.children(area).front();
  }
};

// Only the id and the version vary. The name is fixed, so a card title reads "Agent  ·  1.4.2"
// whatever id was passed.
Entry entry(std::string id, std::string version) {
  Entry e;
  e.id = id;
  e.name = "Agent";
  e.version = std::move(version);
  e.description = "Writes code.";
  e.website = "https://agent.example.com/docs";
  e.license_url = "https://agent.example.com/license";
  tsr_agent::registry::Binary b;
  b.archive = "https://downloads.example.com/agent.tar.gz";
  // 64 characters is the length of a SHA-256 digest written in hexadecimal, so the field has a
  // valid form although no download matches it.
  b.sha256 = std::string(64, 'a');
  b.cmd = "agent";
  // The archive is filed under the key of the platform the tests are built for, so the entry
  // offers a native download wherever they run.
  e.distribution.binary.emplace(std::string(tsr_agent::registry::kPlatformKey), b);
  return e;
}

// The website is optional because the setup button depends on it: the same agent with and without
// one gives the two outcomes in the preferences test.
InstalledAgent installed(std::string name, std::string version, std::optional<std::string> website = {}) {
  InstalledAgent a;
  a.name = std::move(name);
  a.version = std::move(version);
  a.website = std::move(website);
  tsr_agent::acp::Launch launch;
  launch.executable = "/bin/sh";  // a program that exists, so the agent can be launched
  a.launch = InstalledLaunch{InstalledLaunch::Binary{launch}};
  return a;
}

// A job that ends without an answer: its slot stays empty, so it counts as running.
rui::Pending<rui::Outcome> silent_job() {
  return rui::Pending<rui::Outcome>::start(nullptr, [](rui::Pending<rui::Outcome>::Sink) -> net::Task { co_return; });
}

TEST(RegistrySection, NothingInstalledShowsTheIntroButtonsAndModelChoices) {
  Section s;
  // Hidden parts are left out by texts(), so this list also proves that the active agent row and
  // the command form add nothing. The closing empty string is a text node that is shown but holds
  // no text.
  EXPECT_EQ(s.texts(s.root),
            (std::vector<std::string>{
                "Use a coding agent such as Codex to work on your slides. Tessarine connects to it through the Agent "
                "Client Protocol (ACP). The agent runs on your computer and uses its own sign-in.",
                "Add Agent from Registry…", "Add Custom Agent…", "Model choices", "Refresh Model Choices", ""}));
  EXPECT_FALSE(s.shown(s.only<rui::ActiveAgent>()));
  EXPECT_FALSE(s.shown(s.only<rui::CustomForm>()));
  EXPECT_FALSE(s.shown(s.only<rui::SetupButton>()));
  // The review area itself stays displayed while it has nothing to show; the three parts above are
  // hidden through their display instead.
  EXPECT_TRUE(s.shown(s.only<rui::Review>()));
}

TEST(RegistrySection, TheCommandFormAndActiveAgentFollowThePreferences) {
  struct Case {
    const char* name;
    bool custom_asked;
    std::string command;
    bool install_one;
    bool select_it;
    std::optional<std::string> website;
    bool form, active, setup;
  };
  // The form appears when it was asked for, when a command is stored, or when an agent is
  // installed but not selected. Selecting the agent hides the form. One installed agent is enough
  // for the active agent row, while the setup button also needs the selected agent to have a
  // website.
  const Case cases[] = {
      {"custom asked", true, "", false, false, {}, true, false, false},
      {"a stored command", false, "my-agent --acp", false, false, {}, true, false, false},
      {"one installed, custom chosen", false, "", true, false, {}, true, true, false},
      {"installed and chosen", false, "", true, true, {}, false, true, false},
      {"chosen with a website", false, "", true, true, "https://gem.example.com", false, true, true},
  };
  for (const Case& c : cases) {
    Section s;
    s.browser().custom = c.custom_asked;
    auto& p = s.preferences();
    p.acp_command = c.command;
    if (c.install_one) p.acp_registry_agents.emplace("gem", installed("Gem", "1.2.0", c.website));
    if (c.select_it) p.select_acp_agent("gem");
    s.frame();
    EXPECT_EQ(s.shown(s.only<rui::CustomForm>()), c.form) << c.name;
    EXPECT_EQ(s.shown(s.only<rui::ActiveAgent>()), c.active) << c.name;
    EXPECT_EQ(s.shown(s.only<rui::SetupButton>()), c.setup) << c.name;
    // The texts are looked for only where the part should be visible; for the other cases the
    // display checks above already settle it.
    if (c.form) {
      EXPECT_TRUE(s.shows("ACP command")) << c.name;
    }
    if (c.active) {
      EXPECT_TRUE(s.shows("Active agent")) << c.name;
    }
  }
}

TEST(RegistrySection, ActiveAgentListsTheCustomCommandFirst) {
  tsr_agent::Preferences p;
  p.acp_registry_agents.emplace("zed", installed("Zed", "2.0.0"));
  p.acp_registry_agents.emplace("gem", installed("Gem", "1.2.0"));
  // "gem" is expected ahead of "zed" although it was added second, so the list does not follow
  // insertion order. The custom command has the empty string as its value, which sets it apart
  // from the agents' ids.
  const auto choices = rui::agent_choices(p);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0], spec::Choice::new_("", "Custom command"));
  EXPECT_EQ(choices[1], spec::Choice::new_("gem", "Gem").with_subtitle("1.2.0"));
  EXPECT_EQ(choices[2], spec::Choice::new_("zed", "Zed").with_subtitle("2.0.0"));

  // The row is respawned only when the list changes.
  Section s;
  s.preferences() = p;
  s.frame();
  // The entity itself is the evidence: a respawned row is a different entity, so comparing the
  // first child before and after tells whether it was rebuilt.
  const ecs::Entity row = s.world.children(s.only<rui::ActiveAgent>()).front();
  // This changes the settings view but none of the choices, so the row has to survive the frame.
  // An open picker or focus on it would otherwise be lost.
  s.preferences().acp_command = "other";
  s.frame();
  EXPECT_EQ(s.world.children(s.only<rui::ActiveAgent>()).front(), row);
  s.preferences().acp_registry_agents.emplace("ace", installed("Ace", "0.1.0"));
  s.frame();
  EXPECT_NE(s.world.children(s.only<rui::ActiveAgent>()).front(), row);
}

TEST(RegistrySection, TheBrowseButtonIsDisabledWhileAJobRunsAndSendsItsEntity) {
  Section s;
  // The entity is looked up once and used after each frame, which also requires the button to be
  // updated in place and not respawned.
  const ecs::Entity browse = s.only<rui::BrowseButton>();
  EXPECT_EQ(s.buttons(s.root).at(0), (std::pair<std::string, bool>{"Add Agent from Registry…", false}));
  s.browser().pending = silent_job();
  s.frame();
  EXPECT_TRUE(s.world.get<tokens::Disabled>(browse)->value);
  // Emptying the slot is what ends the busy state, since the silent job itself delivers nothing.
  s.browser().pending.reset();
  s.frame();
  EXPECT_FALSE(s.world.get<tokens::Disabled>(browse)->value);
}

TEST(RegistrySection, RegistryChoicesSendReview) {
  std::vector<Entry> entries{entry("gem", "1.4.2"), entry("ace", "0.1.0")};
  // All entries land in one untitled group and keep the order they were given in: "gem" stays
  // ahead of "ace".
  const auto groups = rui::registry_choices(entries);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].choices.size(), 2u);
  EXPECT_EQ(groups[0].title, "");
  const spec::Choice& first = groups[0].choices[0];
  EXPECT_EQ(first.value, "gem");
  EXPECT_EQ(first.label, "Agent");
  EXPECT_EQ(first.subtitle, "1.4.2");
  ASSERT_TRUE(first.action.has_value());
  // The typed lookup gives a null pointer for another message type, so it is asserted before the
  // comparison dereferences it.
  const auto* sent = first.action->get<rui::Request>();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(*sent, (rui::Request{rui::Request::Review{"gem"}}));
  EXPECT_EQ(first.action->payload()->debug(), "Review(gem)");
}

TEST(RegistryReview, TheCardForEachEntry) {
  Entry plain = entry("gem", "1.4.2");
  Entry bare = plain;
  bare.description.clear();
  bare.website.reset();
  bare.license_url.reset();
  Entry none = plain;
  // An empty distribution leaves nothing to install from, so the card must say so and keep its
  // install button disabled.
  none.distribution = {};
  Entry uvx = plain;
  // The copied native archive is cleared first, so that the package is the sole way to install
  // this entry.
  uvx.distribution = {};
  uvx.distribution.uvx = tsr_agent::registry::Package{"gem-agent", {}, {}};
  // Whether uvx exists depends on the machine running the test, so the expectation is worked out
  // from the same lookup. Found gives the "uses" line in token 15 and an enabled install button;
  // not found gives the "needs" line in token 34 and a disabled one.
  const auto uvx_needs = tsr_agent::registry::runner("uvx");
  const std::pair<std::string, int> uvx_line =
      uvx_needs ? std::pair<std::string, int>{std::string(tsr_agent::registry::kUsesUvx), 15}
                : std::pair<std::string, int>{std::string(tsr_agent::registry::kNeedsUvx), 34};
  Entry npx = plain;
  npx.distribution = {};
  npx.distribution.npx = tsr_agent::registry::Package{"@gem/agent", {}, {}};
  const auto npx_found = tsr_agent::registry::runner("npx");
  const std::pair<std::string, int> npx_line =
      npx_found ? std::pair<std::string, int>{std::string(tsr_agent::registry::kUsesNpx), 15}
                : std::pair<std::string, int>{std::string(tsr_agent::registry::kNeedsNpx), 34};

  using Lines = std::vector<std::pair<std::string, int>>;
  using Buttons = std::vector<std::pair<std::string, bool>>;
  // An empty lines list means the texts are not checked for that case. The flag beside each button
  // label is its disabled state, so false stands for a button that can be pressed.
  struct Case {
    const char* name;
    Entry entry;
    std::optional<std::string> installed_version;
    bool busy;
    Lines lines;
    Buttons buttons;
  };
  const Buttons all_enabled{{"Install Agent", false}, {"Cancel", false}, {"Agent Setup", false}, {"License", false}};
  // The main button depends on the installed version: 1.4.1 against an entry at 1.4.2 still offers
  // "Install Agent", while an equal 1.4.2 offers "Use Agent". A running job disables installing
  // and cancelling but leaves the two links usable. Without a website or a licence address the
  // matching link button is absent, not disabled.
  const std::vector<Case> cases = {
      {"native",
       plain,
       {},
       false,
       {{"Agent  ·  1.4.2", 14},
        {"Writes code.", 15},
        {"Native download · downloads.example.com", 15},
        {"Runs locally on this computer.", 15}},
       all_enabled},
      {"no links, no description",
       bare,
       {},
       false,
       {{"Agent  ·  1.4.2", 14}, {"Native download · downloads.example.com", 15}, {"Runs locally on this computer.", 15}},
       {{"Install Agent", false}, {"Cancel", false}}},
      {"no distribution",
       none,
       {},
       false,
       {{"Agent  ·  1.4.2", 14}, {"Writes code.", 15}, {"This agent has no distribution for this computer.", 34}},
       {{"Install Agent", true}, {"Cancel", false}, {"Agent Setup", false}, {"License", false}}},
      {"uvx",
       uvx,
       {},
       false,
       {{"Agent  ·  1.4.2", 14}, {"Writes code.", 15}, {"PyPI · gem-agent", 15}, uvx_line},
       {{"Install Agent", uvx_line.second == 34}, {"Cancel", false}, {"Agent Setup", false}, {"License", false}}},
      {"npx",
       npx,
       {},
       false,
       {{"Agent  ·  1.4.2", 14}, {"Writes code.", 15}, {"npm · @gem/agent", 15}, npx_line},
       {{"Install Agent", npx_line.second == 34}, {"Cancel", false}, {"Agent Setup", false}, {"License", false}}},
      {"older installed", plain, "1.4.1", false, {}, all_enabled},
      {"same installed",
       plain,
       "1.4.2",
       false,
       {},
       {{"Use Agent", false}, {"Cancel", false}, {"Agent Setup", false}, {"License", false}}},
      {"busy",
       plain,
       {},
       true,
       {},
       {{"Install Agent", true}, {"Cancel", true}, {"Agent Setup", false}, {"License", false}}},
  };
  for (const Case& c : cases) {
    Section s;
    // The agent is stored under "gem", the id of the entry being reviewed; that shared id is what
    // ties the installed version to the card.
    if (c.installed_version) s.preferences().acp_registry_agents.emplace("gem", installed("Agent", *c.installed_version));
    s.browser().entries = {c.entry};
    s.browser().review = "gem";
    if (c.busy)
      s.browser().pending = silent_job();
    s.frame();
    const ecs::Entity card = s.card();
    ASSERT_FALSE(card.is_null()) << c.name;
    if (!c.lines.empty()) {
      Lines shown = s.lines(card);
      // The card's texts go on into the button labels, so only the leading lines are compared.
      // Taking the smaller size keeps a card that is too short from being padded with blank lines.
      shown.resize(std::min(shown.size(), c.lines.size()));
      EXPECT_EQ(shown, c.lines) << c.name;
    }
    EXPECT_EQ(s.buttons(card), c.buttons) << c.name;
    const auto* border = s.world.get<tokens::BorderTok>(card);
    ASSERT_NE(border, nullptr);
    // The border and background tokens are the same in every case, also when the entry cannot be
    // installed.
    EXPECT_EQ(border->tok.id, 11);
    EXPECT_EQ(s.world.get<tokens::Bg>(card)->tok.id, 4);
  }
}

TEST(RegistryReview, StatusShowsUnderTheAreaAndAMissingEntryShowsNoCard) {
  Section s;
  s.browser().status = "Could not load the ACP Registry. offline";
  s.frame();
  EXPECT_EQ(s.lines(s.only<rui::Review>()),
            (std::vector<std::pair<std::string, int>>{{"Could not load the ACP Registry. offline", 15}}));
  s.browser().entries = {entry("gem", "1.4.2")};
  // No listed entry has this id, so there is no card to build, and the status line must remain as
  // it was.
  s.browser().review = "other";
  s.frame();
  EXPECT_EQ(s.texts(s.only<rui::Review>()), (std::vector<std::string>{"Could not load the ACP Registry. offline"}));

  // A change of the settings view alone rebuilds the area: "ready" reads it.
  s.browser().review = "gem";
  s.browser().status.clear();
  s.frame();
  EXPECT_EQ(s.buttons(s.card()).at(0).first, "Install Agent");
  // Only the settings change here; the browser is left alone between the two frames. The button
  // turns from "Install Agent" to "Use Agent" because the installed version now equals the
  // entry's.
  s.preferences().acp_registry_agents.emplace("gem", installed("Agent", "1.4.2"));
  s.frame();
  EXPECT_EQ(s.buttons(s.card()).at(0).first, "Use Agent");
}

TEST(RegistryReview, AQuietFrameRebuildsNothing) {
  Section s;
  s.browser().entries = {entry("gem", "1.4.2")};
  s.browser().review = "gem";
  s.frame();
  const ecs::Entity card = s.card();
  // Neither resource is touched between these frames. Two of them are run so that a rebuild set
  // off by the previous frame's own work would show as well.
  s.frame();
  s.frame();
  EXPECT_EQ(s.card(), card);
}

TEST(RegistryRequests, PrintAndCompare) {
  using R = rui::Request;
  EXPECT_EQ((R{R::Custom{}}), (R{R::Custom{}}));
  EXPECT_EQ((R{R::Dismiss{}}), (R{R::Dismiss{}}));
  // Equality needs both the kind and its argument to match: the same kind with another id differs,
  // and so does another kind with the same id.
  EXPECT_NE((R{R::Install{"a"}}), (R{R::Install{"b"}}));
  EXPECT_NE((R{R::Review{"a"}}), (R{R::Install{"a"}}));
  const auto custom = tsr_design::action::Action::message(R{R::Custom{}});
  const auto refresh = tsr_design::action::Action::message(rui::ModelRequest{});
  EXPECT_EQ(custom.payload()->debug(), "Custom");
  EXPECT_EQ(refresh.payload()->debug(), "Refresh");
  // Comparing payloads of two different message types has to answer false, since actions of any
  // type may be compared with each other.
  EXPECT_FALSE(custom.payload()->equals(*refresh.payload()));
  std::ostringstream url;
  url << R{R::OpenUrl{"https://a.example.com"}};
  EXPECT_EQ(url.str(), "OpenUrl(https://a.example.com)");
}

TEST(RegistryModelChips, TwoHiddenChipsWithTheirTooltipsAndLabels) {
  ecs::World world;
  const ecs::Entity bar = world.spawn(ui::Node{});
  rui::mount_model_controls(world, bar);
  const auto& kids = world.children(bar);
  ASSERT_EQ(kids.size(), 2u);
  // The order matters: the model chip comes first and the effort chip second, and each is matched
  // to its field by position.
  const std::string_view fields[] = {rui::kModelField, rui::kEffortField};
  for (std::size_t i = 0; i < 2; ++i) {
    const ecs::Entity chip = kids[i];
    EXPECT_EQ(world.get<rui::AcpChip>(chip)->field, fields[i]);
    // The chips start hidden, as mounting alone gives them no choices to show.
    EXPECT_EQ(world.get<ui::Node>(chip)->display, ui::Display::None);
    // Looks among the chip's direct children for a label bound to a field value, and accepts it
    // only when that field is the chip's own. Two chips with swapped labels would fail here.
    bool labelled = false;
    for (const ecs::Entity c : world.children(chip))
      if (const auto* l = world.get<tsr_agent::composer::Label>(c))
        if (const auto* f = std::get_if<tsr_agent::composer::Label::FieldValue>(&l->value))
          labelled = f->field == fields[i];
    EXPECT_TRUE(labelled) << fields[i];
  }
}

}  // namespace
