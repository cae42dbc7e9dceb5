// list_scripts, read_script and edit_script on a real property store.
#include "tsr_agent/script_tools.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_document_session/session.hpp"

namespace {

using json_text::Value;
using namespace tsr_agent::scripting;
namespace scripts = tsr_model::scripts;
using tsr_model::props::Owner;
using tsr_model::scripts::SwipeDirection;
using tsr_model::scripts::Trigger;
using tsr_model::scripts::TriggerSpec;

Value parse(std::string_view text) { return json_text::parse(text).value(); }

// Slide 1: script 1 (a click with a 0.1 s delay) and a link to the library
// script "Spin". Element 5: script 1 (a swipe to the left after 0.5 s on
// element 14), and the script whose source became "Spin". Element 9: a
// script linked to a library script that is gone.
struct Deck {
  // The session starts with an empty property store, so every script the tests see was put there
  // by the constructor below.
  tsr_document_session::SessionState session =
      tsr_document_session::SessionState::create(tsr_model::props::Props{}).value();
  // An id means something only together with its owner, so the tests join these with a prefix such
  // as "slide:1/" before passing them to a tool.
  std::uint64_t click = 0, swipe = 0, spin = 0, spin_link = 0, library = 0, orphan = 0;

  Deck() {
    auto& store = session.props;
    TriggerSpec delayed(Trigger::Click);
    // 0.1 has no exact float value; widened to a double it is listed as 0.10000000149011612, which
    // the listing test expects.
    delayed.delay = 0.1F;
    click =
        *scripts::add(store, Owner::slide(1), {delayed, "intro", "fn run(ctx) {}", std::nullopt});
    TriggerSpec left(Trigger::Swipe);
    left.direction = SwipeDirection::Left;
    left.delay = 0.5F;
    left.target = 14;
    // The parameter keys are stored as b, then a, so that reading the script back can show them
    // sorted.
    swipe = *scripts::add(store, Owner::element(5),
                          {left, "off", "fn run(ctx) {}", std::string(R"({"b":1,"a":2})")});
    spin = *scripts::add(store, Owner::element(5),
                         {TriggerSpec(Trigger::Click), "spins", "spin();", std::nullopt});
    // The order of these steps matters: the script must exist before it can be saved to the
    // library, and the library id is needed to attach it elsewhere. Saving also links the original
    // script, so "Spin" ends up with two users.
    library = *scripts::save_to_library(store, Owner::element(5), spin, "Spin");
    spin_link = *scripts::attach_library(store, Owner::slide(1), library, std::nullopt);
    const auto gone = *scripts::add(store, Owner::element(9),
                                    {TriggerSpec(Trigger::Click), "gone", "x();", std::nullopt});
    const auto gone_library = *scripts::save_to_library(store, Owner::element(9), gone, "Gone");
    // The script keeps its own id after being saved to the library, so this is still the way to
    // reach it on element 9.
    orphan = gone;
    // Removing the library item alone leaves the link dangling.
    store.remove_item(Owner::deck(), tsr_model::props::Collection::Scripts, gone_library);
  }
};

// Builds the name the tools use for a script: the prefix "slide:1/" and the id 3 give "slide:1/3".
std::string at(std::string_view prefix, std::uint64_t id) {
  return std::string(prefix) + std::to_string(id);
}

TEST(ScriptTools, ListsEveryScriptAndTheLibrary) {
  Deck d;
  // Without a target the scripts of all owners are listed.
  const auto all = list_scripts(parse("{}"), d.session).value();
  const auto value = parse(all);
  const auto& listed = value.find("scripts")->items();
  ASSERT_EQ(listed.size(), 5U);
  std::vector<std::string> names;
  for (const auto& s : listed) names.push_back(s.find("script")->as_string());
  // Slides come before elements, owners follow their numbers, and the scripts of one owner stay in
  // the order they were added.
  EXPECT_EQ(names, (std::vector<std::string>{at("slide:1/", d.click), at("slide:1/", d.spin_link),
                                             at("element:5/", d.swipe), at("element:5/", d.spin),
                                             at("element:9/", d.orphan)}));
  EXPECT_EQ(json_text::write(listed[0]),
            R"({"description":"intro","enabled":true,"library":null,"library_missing":false,)"
            R"("owner":"slide:1","script":")" +
                at("slide:1/", d.click) +
                R"(","trigger":{"delay":0.10000000149011612,"kind":"click"}})");
  // The direction and the target appear because this trigger sets them; the click above has
  // neither, so its record leaves those keys out. 0.5 is exact as a float and prints unchanged.
  EXPECT_EQ(json_text::write(*listed[2].find("trigger")),
            R"({"delay":0.5,"direction":"left","kind":"swipe","target":14})");
  EXPECT_EQ(*listed[1].find("library"), Value::string(at("library/", d.library)));
  EXPECT_EQ(*listed[4].find("library_missing"), Value::boolean(true));
  const auto& library = value.find("library")->items();
  ASSERT_EQ(library.size(), 1U);
  // Two users are counted: the link on slide 1 and the script on element 5 it was saved from. The
  // trigger is given here by its name alone, not as an object.
  EXPECT_EQ(json_text::write(library[0]), R"({"description":"spins","name":"Spin","script":")" +
                                              at("library/", d.library) +
                                              R"(","trigger":"click","used_by":2})");
  // Works as a check because the descriptions and names in this deck have no spaces. The sources
  // do, but a listing does not include them.
  EXPECT_EQ(all.find(' '), std::string::npos) << "compact";

  struct Case {
    std::string_view target;
    std::size_t scripts;
  };
  // The target narrows the scripts but not the library, which is listed in full each time. A slide
  // that has no scripts, such as 77, gives an empty list and not an error.
  const Case cases[] = {
      {"library", 0}, {"deck", 0}, {"slide:1", 2}, {"element:5", 2}, {"slide:77", 0}};
  for (const auto& c : cases) {
    const auto one = parse(
        list_scripts(parse(R"({"target":")" + std::string(c.target) + "\"}"), d.session).value());
    EXPECT_EQ(one.find("scripts")->items().size(), c.scripts) << c.target;
    EXPECT_EQ(one.find("library")->items().size(), 1U) << c.target;
  }
  // A target that is a string but cannot be read as an owner is refused, whereas one of another
  // type is ignored.
  EXPECT_EQ(list_scripts(parse(R"({"target":"page:x"})"), d.session).error(),
            R"("page:x" has no numeric ID)");
  EXPECT_EQ(parse(list_scripts(parse(R"({"target":4})"), d.session).value())
                .find("scripts")
                ->items()
                .size(),
            5U)
      << "a target that is not a string lists everything";
}

TEST(ScriptTools, ReadsAttachedAndLibraryScripts) {
  Deck d;
  const auto read = [&](const std::string& script) {
    return read_script(parse(R"({"script":")" + script + "\"}"), d.session);
  };
  const auto swipe = parse(read(at("element:5/", d.swipe)).value());
  // The keys come back in sorted order, although they were stored the other way round.
  EXPECT_EQ(json_text::write(*swipe.find("params")), R"({"a":2,"b":1})");
  EXPECT_EQ(swipe.find("source")->as_string(), "fn run(ctx) {}");
  const auto linked = parse(read(at("slide:1/", d.spin_link)).value());
  EXPECT_EQ(linked.find("source")->as_string(), "spin();") << "the library's source";
  EXPECT_EQ(json_text::write(*linked.find("params")), "{}");
  const auto orphan = parse(read(at("element:9/", d.orphan)).value());
  // Its source lived in the library item that was removed, so reading gives an empty source and
  // sets library_missing instead of failing.
  EXPECT_EQ(orphan.find("source")->as_string(), "");
  EXPECT_EQ(*orphan.find("library_missing"), Value::boolean(true));

  // Reading a library script names its users one by one, where the listing gives their number.
  EXPECT_EQ(read(at("library/", d.library)).value(),
            R"({"description":"spins","name":"Spin","params":{},"script":")" +
                at("library/", d.library) +
                R"(","source":"spin();","trigger":"click","used_by":[")" +
                at("slide:1/", d.spin_link) + R"(",")" + at("element:5/", d.spin) + R"("]})");
  // An unknown id and an owner without scripts give the same message. "deck/999" is looked up as a
  // library script, and a name without an id after a slash gets a hint about the expected form.
  EXPECT_EQ(read("slide:1/999").error(), "There is no such script");
  EXPECT_EQ(read("slide:2/1").error(), "There is no such script");
  EXPECT_EQ(read("deck/999").error(), "There is no such library script");
  EXPECT_EQ(read("slide:1").error(),
            R"(Name a script as list_scripts does (element:14/3), not "slide:1")");
}

TEST(ScriptTools, EditRefusals) {
  Deck d;
  const auto click = at("slide:1/", d.click);
  struct Case {
    std::string args;
    std::string want;
  };
  // Values of remove other than true count as not given, so they leave nothing to do. The blank
  // description is refused together with a valid "enabled", which shows that a single bad field
  // rejects the whole edit. The trigger build-in is for elements, and a script that already runs a
  // library script cannot be saved there again.
  const Case cases[] = {
      {R"({"script":")" + click + R"("})", "Nothing to change"},
      {R"({"script":")" + click + R"(","remove":false})", "Nothing to change"},
      {R"({"script":")" + click + R"(","remove":"yes"})", "Nothing to change"},
      {R"({"script":")" + click + R"(","description":"   ","enabled":false})",
       "A description cannot be empty"},
      {R"({"script":")" + click + R"(","trigger":"build-in"})",
       "A slide script cannot use the trigger build-in"},
      {R"({"script":")" + click + R"(","params":[1]})", "params must be a JSON object"},
      {R"({"script":")" + at("slide:1/", d.spin_link) + R"(","save_to_library":"Again"})",
       "This script already runs a library script"},
      {R"({"script":"slide:1/999","enabled":false})", "There is no such script"},
      {R"({"script":"library/999","remove":true})", "There is no such library script"},
      {R"({"script":")" + at("library/", d.library) + R"(","enabled":false})",
       "A library script can only be removed here; change its source with write_script (target "
       "library, replace)"},
  };
  // All the cases share one deck, so a single comparison after the loop covers every refusal. A
  // partly applied edit would have raised the revision.
  const auto before = d.session.props.revision();
  for (const auto& c : cases)
    EXPECT_EQ(edit_script(parse(c.args), d.session).error(), c.want) << c.args;
  EXPECT_EQ(d.session.props.revision(), before) << "a refused edit changes nothing";
  // The constructor writes to the store directly and does not set this time, so it would be set
  // here only if a refused edit had marked the session as edited.
  EXPECT_FALSE(d.session.props_edited_at);
}

TEST(ScriptTools, EditsAreOneUndoStep) {
  Deck d;
  auto& store = d.session.props;
  const auto click = at("slide:1/", d.click);

  // Four fields are changed in one call, so that the single undo below has to bring all of them
  // back together.
  const auto changed = edit_script(parse(R"({"script":")" + click +
                                         R"(","enabled":false,"description":" Opening ","trigger":)"
                                         R"({"kind":"swipe","direction":"up"},"params":{"k":1}})"),
                                   d.session);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_TRUE(d.session.props_edited_at);
  const auto record = parse(*changed);
  EXPECT_EQ(*record.find("enabled"), Value::boolean(false));
  EXPECT_EQ(record.find("description")->as_string(), "Opening");
  // The new trigger replaces the old one as a whole: the click's delay of 0.1 is gone, since the
  // edit did not give a delay.
  EXPECT_EQ(json_text::write(*record.find("trigger")), R"({"direction":"up","kind":"swipe"})");
  EXPECT_EQ(record.find("params"), nullptr) << "the record without params and source";
  // The parameters are left out of the returned record, so the store is asked whether they were
  // saved.
  EXPECT_EQ(scripts::get(store, Owner::slide(1), d.click)->params, R"({"k":1})");
  store.undo();
  const auto undone = scripts::get(store, Owner::slide(1), d.click);
  EXPECT_TRUE(undone->enabled);
  EXPECT_EQ(undone->description, "intro");
  EXPECT_EQ(undone->trigger->trigger, Trigger::Click);

  // Removing wins over the other fields given with it: the description is neither applied nor
  // reported.
  const auto removed = edit_script(
      parse(R"({"script":")" + click + R"(","remove":true,"description":"ignored"})"), d.session);
  EXPECT_EQ(removed.value(), R"({"removed":")" + click + R"("})");
  EXPECT_FALSE(scripts::get(store, Owner::slide(1), d.click));
  store.undo();
  EXPECT_EQ(scripts::get(store, Owner::slide(1), d.click)->description, "intro")
      << "one Undo restores";

  // The spaces around the name are trimmed before it is stored, as with the description above.
  const auto saved = edit_script(
      parse(R"({"script":")" + at("element:5/", d.swipe) + R"(","save_to_library":" Slide off "})"),
      d.session);
  ASSERT_TRUE(saved) << saved.error();
  const auto saved_record = parse(*saved);
  EXPECT_EQ(saved_record.find("saved_to_library")->as_string(), "Slide off");
  EXPECT_TRUE(saved_record.find("library")->is_string());
  EXPECT_EQ(*saved_record.find("library_missing"), Value::boolean(false));
  // "Spin" was in the library already, so the newly saved script makes two.
  EXPECT_EQ(scripts::library(store).size(), 2U);
}

TEST(ScriptTools, RemovingALibraryScriptLeavesItsUsersACopy) {
  Deck d;
  auto& store = d.session.props;
  const auto done = edit_script(
      parse(R"({"script":")" + at("library/", d.library) + R"(","remove":true})"), d.session);
  // The answer names the removed library script by its title, where removing an attached script
  // gives back its full name.
  EXPECT_EQ(done.value(),
            R"({"note":"Scripts that ran it keep a copy of its source.","removed":"Spin"})");
  EXPECT_TRUE(scripts::library(store).empty());
  // The link is cleared and the source copied into the script, so it goes on running. This is the
  // difference from the orphan on element 9, whose library item was removed from the store
  // directly.
  const auto user = scripts::get(store, Owner::slide(1), d.spin_link);
  EXPECT_FALSE(user->library);
  EXPECT_EQ(user->source, "spin();");
  // Removing the item and giving its users a copy form one step, so a single undo restores the
  // library script and the link to it.
  store.undo();
  EXPECT_EQ(scripts::library(store).size(), 1U) << "one Undo brings it back";
  EXPECT_EQ(scripts::get(store, Owner::slide(1), d.spin_link)->library, d.library);
}

}  // namespace
