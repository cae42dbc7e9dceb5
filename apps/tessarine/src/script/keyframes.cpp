// The "keyframes" verb: dock switches, the playhead, a lane selection and the
// dock's editing commands, in the order the members sort.
#include <array>
#include <charconv>
#include <limits>

#include "common/quote.hpp"
#include "tessarine/script/step.hpp"

namespace tessarine::script {

namespace {

using V = json_text::Value;
using Kind = KeyframeCommand::Kind;

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

enum class Argument : std::uint8_t { Ignored, Frames, Ask };

struct CommandName {
  std::string_view name;
  Kind kind;
  Argument argument;
};

constexpr std::array<CommandName, 25> kCommands = {{
    {"start", Kind::Start, Argument::Ignored},
    {"end", Kind::End, Argument::Ignored},
    {"play", Kind::Play, Argument::Ignored},
    {"pause", Kind::Pause, Argument::Ignored},
    {"step", Kind::Step, Argument::Frames},
    {"next-key", Kind::NextKey, Argument::Ignored},
    {"prev-key", Kind::PrevKey, Argument::Ignored},
    {"fit", Kind::Fit, Argument::Ignored},
    {"select-all", Kind::SelectAll, Argument::Ignored},
    {"select-none", Kind::SelectNone, Argument::Ignored},
    {"delete", Kind::Delete, Argument::Ignored},
    {"copy", Kind::Copy, Argument::Ignored},
    {"paste", Kind::Paste, Argument::Ignored},
    {"paste-replace", Kind::PasteReplace, Argument::Ignored},
    {"move", Kind::Move, Argument::Frames},
    {"move-replace", Kind::MoveReplace, Argument::Frames},
    {"hold", Kind::Hold, Argument::Ignored},
    {"linear", Kind::Linear, Argument::Ignored},
    {"ease-in", Kind::EaseIn, Argument::Ignored},
    {"ease-out", Kind::EaseOut, Argument::Ignored},
    {"ease-in-out", Kind::EaseInOut, Argument::Ignored},
    {"drag", Kind::Drag, Argument::Frames},
    {"drag-commit", Kind::DragCommit, Argument::Frames},
    {"drag-cancel", Kind::DragCancel, Argument::Ignored},
    {"ask", Kind::Ask, Argument::Ask},
}};

// A signed 64-bit decimal with an optional sign and nothing else.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::expected<KeyframeCommand, std::string> command(std::string_view text) {
  const auto colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const bool has_argument = colon != std::string_view::npos;
  const std::string_view argument = has_argument ? text.substr(colon + 1) : std::string_view();
  for (const auto& known : kCommands) {
    if (known.name != name) continue;
    KeyframeCommand out;
    out.kind = known.kind;
    switch (known.argument) {
      case Argument::Ignored:
        return out;
      case Argument::Frames: {
        // "+4" and "-2", but not "4.0", " 4" or a lone sign.
        const auto n = has_argument ? signed_decimal(argument) : std::nullopt;
        if (!n || argument.starts_with("+-")) {
          return fail("keyframes command " + std::string(name) + " takes :N");
        }
        out.by = *n;
        return out;
      }
      case Argument::Ask:
        if (!has_argument) break;
        if (argument == "add") {
          out.ask = KeyframeAsk::Add;
        } else if (argument == "base") {
          out.ask = KeyframeAsk::Base;
        } else if (argument == "cancel") {
          out.ask = KeyframeAsk::Cancel;
        } else {
          break;
        }
        return out;
    }
  }
  return fail("unknown keyframes command " + common::debug_quoted(name));
}

std::expected<KeyframeCommand, std::string> switch_member(Kind kind, std::string_view name,
                                                          const V& value) {
  if (!value.is_bool()) return fail("keyframes." + std::string(name) + " is true or false");
  KeyframeCommand out;
  out.kind = kind;
  out.on = value.as_bool();
  return out;
}

std::expected<KeyframeSelection, std::string> selection(const V& value) {
  const V* lane = value.find("lane");
  if (lane == nullptr || !lane->is_string()) {
    return fail(R"(keyframes.select: {"owner": "element", "lane": "x", "frames": [0, 30]})");
  }
  const V* frames = value.find("frames");
  if (frames == nullptr || !frames->is_array()) return fail("keyframes.select needs frames");
  KeyframeSelection out;
  if (const V* owner = value.find("owner"); owner != nullptr && owner->is_string())
    out.owner = owner->as_string();
  out.lane = lane->as_string();
  for (const auto& frame : frames->items()) {
    if (frame.is_number() && frame.number_kind() == json_text::NumberKind::Unsigned) {
      out.frames.push_back(static_cast<std::uint32_t>(frame.as_unsigned()));  // cut to 32 bits
    }
  }
  return out;
}

}  // namespace

std::optional<KeyframeTab> keyframe_tab_from_id(std::string_view id) {
  if (id == "keyframes") return KeyframeTab::Keyframes;
  if (id == "curves") return KeyframeTab::Curves;
  if (id == "clips") return KeyframeTab::Clips;
  return std::nullopt;
}

std::string_view KeyframeCommand::name() const {
  switch (kind) {
    case Kind::AutoKey:
      return "auto_key";
    case Kind::Collapsed:
      return "collapsed";
    case Kind::Frame:
      return "frame";
    case Kind::Mode:
      return "mode";
    case Kind::Normalized:
      return "normalized";
    case Kind::Rehearse:
      return "rehearse";
    case Kind::Search:
      return "search";
    case Kind::Tab:
      return "tab";
    default:
      break;
  }
  for (const auto& known : kCommands) {
    if (known.kind == kind) return known.name;
  }
  return "";
}

std::expected<steps::Keyframes, std::string> parse_keyframes(const V& argument) {
  if (!argument.is_object()) return fail(R"(keyframes: {"mode": true, "frame": 30, …})");
  steps::Keyframes step;
  for (const auto& m : argument.members()) {  // ascending by name
    const std::string& name = m.key;
    const V& value = m.value;
    std::expected<KeyframeCommand, std::string> one = fail("");
    if (name == "auto_key") {
      one = switch_member(Kind::AutoKey, name, value);
    } else if (name == "collapsed") {
      one = switch_member(Kind::Collapsed, name, value);
    } else if (name == "mode") {
      one = switch_member(Kind::Mode, name, value);
    } else if (name == "normalized") {
      one = switch_member(Kind::Normalized, name, value);
    } else if (name == "rehearse") {
      one = switch_member(Kind::Rehearse, name, value);
    } else if (name == "frame") {
      if (!value.is_number()) return fail("keyframes.frame is a number");
      KeyframeCommand frame;
      frame.kind = Kind::Frame;
      frame.frame = value.as_double();
      one = std::move(frame);
    } else if (name == "search") {
      if (!value.is_string()) return fail("expected a string");
      KeyframeCommand search;
      search.kind = Kind::Search;
      search.text = value.as_string();
      one = std::move(search);
    } else if (name == "tab") {
      const auto tab = value.is_string() ? keyframe_tab_from_id(value.as_string()) : std::nullopt;
      if (!tab) return fail("keyframes.tab is keyframes, curves or clips");
      KeyframeCommand switch_tab;
      switch_tab.kind = Kind::Tab;
      switch_tab.tab = *tab;
      one = std::move(switch_tab);
    } else if (name == "select") {
      auto read = selection(value);
      if (!read) return fail(read.error());
      step.selection = std::move(*read);
      continue;
    } else if (name == "command") {
      if (value.is_string()) {
        auto read = command(value.as_string());
        if (!read) return fail(read.error());
        step.commands.push_back(std::move(*read));
      } else if (value.is_array()) {
        for (const auto& item : value.items()) {
          if (!item.is_string()) continue;
          auto read = command(item.as_string());
          if (!read) return fail(read.error());
          step.commands.push_back(std::move(*read));
        }
      } else {
        return fail("expected a string");
      }
      continue;
    } else {
      return fail("unknown keyframes field " + common::debug_quoted(name));
    }
    if (!one) return fail(one.error());
    step.commands.push_back(std::move(*one));
  }
  return step;
}

}  // namespace tessarine::script
