// Parsing the collaboration steps of a script: the in-process room and its
// peers, version history and comments.
#include "tessarine/sync/steps.hpp"

#include "common/quote.hpp"
#include "tessarine/script/step.hpp"

namespace tessarine::script {

namespace {

using V = json_text::Value;
namespace local = sync::local;

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

std::expected<std::string, std::string> required(std::string_view verb, const V& argument,
                                                 std::string_view key) {
  if (const V* found = argument.find(key); found != nullptr && found->is_string())
    return found->as_string();
  return fail(std::string(verb) + " needs a " + common::debug_quoted(key) + " string");
}

std::uint64_t offset_of(const V& argument) {
  const V* found = argument.find("offset");
  if (found != nullptr && found->is_number() &&
      found->number_kind() == json_text::NumberKind::Unsigned) {
    return found->as_unsigned();
  }
  return 0;
}

}  // namespace

std::expected<local::Step, std::string> parse_sync(std::string_view verb, const V& argument) {
  if (verb == "sync") {
    if (!argument.is_object() || argument.members().size() != 1) {
      return fail("sync needs exactly one of serve, peer or offline");
    }
    if (const V* serve = argument.find("serve");
        serve != nullptr && serve->is_bool() && serve->as_bool()) {
      return local::steps::Serve{};
    }
    if (const V* offline = argument.find("offline"); offline != nullptr && offline->is_bool()) {
      return local::steps::Offline{offline->as_bool()};
    }
    auto name = required(verb, argument, "peer");
    if (!name) return fail(name.error());
    return local::steps::Peer{std::move(*name)};
  }
  if (verb == "peer_cursor") {
    auto peer = required(verb, argument, "peer");
    if (!peer) return fail(peer.error());
    auto block = required(verb, argument, "block");
    if (!block) return fail(block.error());
    return local::steps::PeerCursor{std::move(*peer), std::move(*block), offset_of(argument)};
  }
  if (verb == "peer_edit") {
    auto peer = required(verb, argument, "peer");
    if (!peer) return fail(peer.error());
    auto block = required(verb, argument, "block");
    if (!block) return fail(block.error());
    const V* insert = argument.find("insert");
    const V* move = argument.find("move");
    if ((insert == nullptr) == (move == nullptr))
      return fail("peer_edit needs exactly one of insert or move");
    if (insert != nullptr) {
      const V* text = insert->find("text");
      if (text == nullptr || !text->is_string()) return fail("peer_edit needs insert.text");
      return local::steps::PeerInsert{std::move(*peer), std::move(*block), text->as_string(),
                                      offset_of(*insert)};
    }
    if (!move->is_string()) return fail("peer_edit move needs a destination block prefix");
    return local::steps::PeerMove{std::move(*peer), std::move(*block), move->as_string()};
  }
  if (verb == "peer_prop") {
    auto read = value(argument.find("value"));
    if (!read) return fail(read.error());
    auto peer = required(verb, argument, "peer");
    if (!peer) return fail(peer.error());
    auto target = required(verb, argument, "target");
    if (!target) return fail(target.error());
    std::optional<std::string> block;
    if (const V* given = argument.find("block"); given != nullptr && given->is_string())
      block = given->as_string();
    auto key = required(verb, argument, "key");
    if (!key) return fail(key.error());
    return local::steps::PeerProp{std::move(*peer), std::move(*target), std::move(block),
                                  std::move(*key), std::move(*read)};
  }
  return fail("unknown verb " + common::debug_quoted(verb));
}

}  // namespace tessarine::script

namespace tessarine::sync::history::script {

std::expected<Step, std::string> Step::parse(const json_text::Value& argument) {
  const auto string_of = [&](std::string_view key) -> const std::string* {
    const json_text::Value* found = argument.find(key);
    return found != nullptr && found->is_string() ? &found->as_string() : nullptr;
  };
  const auto is_true = [&](std::string_view key) {
    const json_text::Value* found = argument.find(key);
    return found != nullptr && found->is_bool() && found->as_bool();
  };
  if (const std::string* label = string_of("save")) return Step{steps::Save{*label}};
  if (const std::string* label = string_of("browse")) return Step{steps::Browse{*label}};
  if (is_true("restore")) return Step{steps::Restore{}};
  if (is_true("expect_converged")) return Step{steps::ExpectConverged{}};
  if (is_true("expect_displayed")) return Step{steps::ExpectDisplayed{}};
  return std::unexpected(std::string("version needs save, browse, restore, or expect_converged"));
}

std::string Step::debug_text() const {
  struct Text {
    std::string operator()(const steps::Save& s) const {
      return "Save(" + common::debug_quoted(s.label) + ")";
    }
    std::string operator()(const steps::Browse& s) const {
      return "Browse(" + common::debug_quoted(s.label) + ")";
    }
    std::string operator()(const steps::ExpectDisplayed&) const { return "ExpectDisplayed"; }
    std::string operator()(const steps::Restore&) const { return "Restore"; }
    std::string operator()(const steps::ExpectConverged&) const { return "ExpectConverged"; }
  };
  return std::visit(Text{}, value);
}

}  // namespace tessarine::sync::history::script

namespace tessarine::sync::comments {

namespace {

std::optional<std::uint64_t> comment_id(const json_text::Value& value) {
  if (value.is_number() && value.number_kind() == json_text::NumberKind::Unsigned)
    return value.as_unsigned();
  return std::nullopt;
}

}  // namespace

std::expected<Step, std::string> Step::parse(const json_text::Value& argument) {
  const auto fail = [](const char* message) { return std::unexpected(std::string(message)); };
  if (!argument.is_object()) return fail("comment takes an object");
  const json_text::Value* at = argument.find("at");
  const json_text::Value* on = argument.find("on");
  const json_text::Value* reply = argument.find("reply");
  const json_text::Value* resolve = argument.find("resolve");
  const int targets = (at != nullptr) + (on != nullptr) + (reply != nullptr) + (resolve != nullptr);
  if (targets > 1) return fail("Choose one comment target");

  Step step{targets::Here{}, std::nullopt};
  if (at != nullptr) {
    if (!at->is_array() || at->items().size() != 2)
      return fail("Comment point takes two coordinates");
    if (!at->items()[0].is_number()) return fail("Invalid x");
    if (!at->items()[1].is_number()) return fail("Invalid y");
    step.target = targets::At{at->items()[0].as_double(), at->items()[1].as_double()};
  } else if (on != nullptr) {
    const std::string text = on->is_string() ? on->as_string() : std::string();
    if (text == "element") {
      step.target = targets::OnTarget{On::Element};
    } else if (text == "slide") {
      step.target = targets::OnTarget{On::Slide};
    } else if (text == "text") {
      step.target = targets::OnTarget{On::Text};
    } else {
      return fail("Comment on a slide, element or text");
    }
  } else if (reply != nullptr) {
    const auto id = comment_id(*reply);
    if (!id) return fail("Invalid comment ID");
    step.target = targets::Reply{*id};
  } else if (resolve != nullptr) {
    const auto id = comment_id(*resolve);
    if (!id) return fail("Invalid comment ID");
    step.target = targets::Resolve{*id};
  }

  const json_text::Value* text = argument.find("text");
  if (text != nullptr && text->is_string()) step.text = text->as_string();
  if (resolve == nullptr &&
      (!step.text || step.text->find_first_not_of(" \t\r\n") == std::string::npos)) {
    return fail("Enter comment text");
  }
  return step;
}

}  // namespace tessarine::sync::comments
