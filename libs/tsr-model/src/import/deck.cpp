/*
 * Turns a Markdown deck into editor blocks and a property store, reading it line by line. Lines
 * inside code fences and details toggles go straight into a text buffer, and Import::line() sorts
 * the rest into directives and content. A directive first flushes the buffer through the Markdown
 * parser, so the text above it becomes blocks before the directive takes effect. Group and element
 * numbers in the text are local to a slide and are mapped to real ids. Matte references wait until
 * the whole text is read, because they may point forward.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tsr_model/arrange.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/import/code_steps.hpp"
#include "tsr_model/import/markdown.hpp"
#include "tsr_model/import/options.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/walkthrough/fields.hpp"

namespace tsr_model::import {

using props::PropValue;
using props::Target;
using tsr_blocks::BlockKind;

namespace {

constexpr std::string_view kDeckLine = ";; deck defaults and theme (spike keys):";
constexpr std::string_view kFolderLine = ";; layer-folder ";
constexpr std::string_view kLeftOver = "Element options without an element were skipped";

// Moved from an element to the scene group it names.
constexpr std::string_view kSceneKeys[] = {
    "scene-3d.enabled",     "scene-3d.yaw",          "scene-3d.environment", "scene-3d.environment-rotation",
    "scene-3d.panels",      "scene-3d.environment-map", "scene-3d.light-angle", "scene-3d.light-radius",
    "scene-3d.key-color",   "scene-3d.fill-color",   "scene-3d.shadows"};

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Decimal digits with an optional leading "+", fitting in 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // Unsigned from_chars accepts no sign, so "++5" and "-5" fail here, as does a number too big for
  // 64 bits. Comparing end with the end of the text also refuses a partial match such as "12a".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string decimal_text(std::uint64_t id) { return std::to_string(id); }

struct Import {
  props::Props props;
  markdown::Blocks blocks;
  std::string content;
  // Option lines read since the last element; they stay here until a flush produces a block to
  // carry them.
  std::vector<std::string> pending;
  std::vector<std::string> notes;
  // Slide, element or group id, and the matte's number as written in the text, for
  // resolve_mattes().
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> mattes;
  std::vector<std::string> warnings;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> folders;
  std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> scenes;
  // Slide and written element number to block id; an empty value marks a number claimed more than
  // once on that slide.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<std::uint64_t>> element_ids;
  // Zero stands for the first slide, which has no "---" block yet; tessarine_markdown() rekeys it
  // at the end.
  std::uint64_t slide = 0;

  Import() { props.set_history_enabled(false); }

  void add_content(std::string_view line) {
    content += line;
    content += '\n';
  }

  std::uint64_t fresh_group() {
    if (auto id = groups::fresh_id(props)) return *id;
    // The lane is exhausted only after 2^62 groups; reuse the last one.
    return props.allocation_watermarks().first;
  }

  std::uint64_t folder(std::uint64_t number) {
    // The slide is part of the key, so folder 3 on two slides gives two groups. On one slide the
    // first mention creates the group, whether that is a member element or the folder's own line.
    auto [it, fresh] = folders.try_emplace({slide, number}, 0);
    if (fresh) it->second = fresh_group();
    return it->second;
  }

  void remap_parent(std::uint64_t group) {
    // The parent read here is still a number from the text, so this must run once per group, after
    // its options are applied; a second run would map a real id as if it were a written number.
    if (const auto parent = groups::group_of(props, group)) groups::set_parent(props, group, folder(*parent));
  }

  void flush() {
    const std::size_t n = blocks.blocks.size();
    blocks.parse(content, props);
    content.clear();
    for (std::string& warning : blocks.warnings) warnings.push_back(std::move(warning));
    blocks.warnings.clear();
    // Without a new block the pending options stay queued, which lets several "::" lines in a row
    // gather for the same element.
    if (blocks.blocks.size() == n) return;
    // When one flush yields several blocks, the pending options go to the first of them alone.
    const tsr_blocks::Block& first = blocks.blocks[n];
    const std::uint64_t id = first.id;
    const deck::ElementKind kind = markdown::element_kind(first);
    const bool code = kind.tag == deck::ElementKind::Code;
    // Code options spread over several lines are applied in one call: the lines "a" and "b" become
    // the single line "a, b".
    if (code && pending.size() > 1) {
      std::string joined;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i) joined += ", ";
        joined += pending[i];
      }
      pending = {std::move(joined)};
    }
    options::Applied applied;
    for (const std::string& line : pending) {
      applied.merge(options::apply(props, Target::element(id), kind, line, warnings));
    }
    pending.clear();
    if (code) {
      std::string text = blocks.blocks[n].text;
      // Drops U+FFFC, the object replacement character, from a copy of the text; the block keeps
      // its own text unchanged.
      for (std::size_t at; (at = text.find("\xEF\xBF\xBC")) != std::string::npos;) text.erase(at, 3);
      walkthrough::finish_import(props, id, text, warnings);
    }
    // The options stored the folder number as written; it is replaced here by the group id for
    // this slide.
    if (const auto number = groups::group_of(props, id)) groups::set_parent(props, id, folder(*number));
    if (applied.scene) place_in_scene(id, *applied.scene);
    if (applied.element_id) {
      auto [it, fresh] = element_ids.try_emplace({slide, *applied.element_id}, id);
      // A repeated number makes the reference ambiguous, so neither element can be found by it
      // afterwards.
      if (!fresh) it->second = std::nullopt;
    }
    if (applied.matte) mattes.emplace_back(slide, id, *applied.matte);
  }

  void place_in_scene(std::uint64_t id, const std::string& name) {
    auto [it, fresh] = scenes.try_emplace({slide, name}, 0);
    if (fresh) it->second = fresh_group();
    const std::uint64_t group = it->second;
    const Target element = Target::element(id);
    const Target target = Target::element(group);
    props.set(element, "group", PropValue::text(decimal_text(group)));
    // The name doubles as the sign that the scene is set up. Later members skip this, so they
    // don't switch the scene back on after an earlier member's options turned it off.
    if (!props.get(target, "scene-3d.name")) {
      props.set(target, "scene-3d.name", PropValue::text(name));
      props.set(target, "scene-3d.enabled", PropValue::boolean(true));
    }
    for (const std::string_view key : kSceneKeys) {
      // Values move rather than copy, so the element ends up without scene keys. When several
      // members give the same key, the last one in the text wins.
      if (auto value = props.get(element, key)) {
        props.set(target, key, std::move(value));
        props.set(element, key, std::nullopt);
      }
    }
  }

  void finish_slide() {
    flush();
    // The flush found no element for these options; clearing them keeps them from reaching the
    // next slide.
    if (!pending.empty()) {
      warnings.emplace_back(kLeftOver);
      pending.clear();
    }
    if (!notes.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) joined += '\n';
        joined += notes[i];
      }
      // Written before line() moves on to the next slide id, so the notes land on the slide they
      // were written in.
      props.set(Target::slide(slide), "notes", PropValue::text(std::move(joined)));
      notes.clear();
    }
  }

  // A ";; layer-folder" line; false when its number is not a group id, so
  // the line is a note.
  bool layer_folder(std::string_view rest) {
    const std::size_t split = rest.find(" ::");
    if (split == std::string_view::npos) return false;
    const auto number = decimal(rest.substr(0, split));
    if (!number || !groups::is_group(*number)) return false;
    // Both checks come before the flush, so a rejected line has no effect here and line() can
    // still treat it as a note.
    flush();
    const std::uint64_t group = folder(*number);
    const auto applied = options::apply(props, Target::element(group), std::nullopt, rest.substr(split + 3), warnings);
    remap_parent(group);
    if (applied.matte) mattes.emplace_back(slide, group, *applied.matte);
    return true;
  }

  void resolve_mattes() {
    // Links are stored one by one in text order, so each validity check sees the ones accepted
    // before it.
    for (const auto& [slide_id, element, number] : mattes) {
      const auto found = element_ids.find({slide_id, number});
      const std::optional<std::uint64_t> matte = found == element_ids.end() ? std::nullopt : found->second;
      const Target target = Target::element(element);
      if (matte && framing::valid_matte(props, element, *matte)) {
        props.set(target, "mask.element", PropValue::text(decimal_text(*matte)));
        continue;
      }
      // A mask of kind "element" needs its target, so it is removed when that can't be resolved;
      // other mask kinds stay.
      if (const auto mask = props.get(target, "mask"); mask && mask->as_str() == "element") {
        props.set(target, "mask", std::nullopt);
      }
      warnings.push_back("Element matte " + decimal_text(number) + " is missing, ambiguous or circular");
    }
  }

  void line(std::string_view text) {
    // The deck and folder prefixes also start with ";;", so they are tested before the general
    // note case.
    if (text.starts_with(kDeckLine)) {
      flush();
      options::apply(props, Target::deck(), std::nullopt, text.substr(kDeckLine.size()), warnings);
      return;
    }
    if (text.starts_with("---")) {
      const std::string_view rest = trim(text.substr(3));
      // "---" and "--- :: x" start a slide, while "----" or "--- x" falls through and is kept as
      // Markdown content.
      if (rest.empty() || rest.starts_with("::")) {
        finish_slide();
        // The separator is itself a block, and its id becomes the slide's id.
        slide = blocks.push(BlockKind::Paragraph, "---");
        const std::string_view chunk = rest.empty() ? std::string_view() : rest.substr(2);
        options::apply(props, Target::slide(slide), std::nullopt, chunk, warnings);
        return;
      }
    }
    if (text.starts_with("***")) {
      const std::string_view rest = trim_start(text.substr(3));
      // Gives options to the current slide without starting a new one; a bare "***" remains
      // content.
      if (rest.starts_with("::")) {
        flush();
        options::apply(props, Target::slide(slide), std::nullopt, rest.substr(2), warnings);
        return;
      }
    }
    if (text.starts_with("::")) {
      flush();
      pending.emplace_back(text.substr(2));
      return;
    }
    if (text.starts_with(kFolderLine) && layer_folder(text.substr(kFolderLine.size()))) return;
    if (text.starts_with(";;")) {
      flush();
      std::string_view note = text.substr(2);
      // Removes one space only, so deeper indentation in a note survives.
      if (note.starts_with(' ')) note.remove_prefix(1);
      notes.emplace_back(note);
      return;
    }
    add_content(text);
  }
};

}  // namespace

Imported tessarine_markdown(std::string_view text) {
  Import state;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string expanded = code_steps::expand(text, state.warnings);

  // The open fence's character and run length; a length of 0 means none.
  char fence_char = '`';
  std::size_t fence_length = 0;
  std::size_t toggles = 0;
  std::string_view rest = expanded;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Fences are tested before toggles and directives, so "---", "::" or "</details>" inside code
    // stays code.
    if (fence_length > 0) {
      if (markdown::fence_end(line, fence_char, fence_length)) fence_length = 0;
      state.add_content(line);
      continue;
    }
    if (const auto opened = markdown::fence_start(line)) {
      fence_char = opened->first;
      fence_length = std::max<std::size_t>(opened->second, 1);
      state.add_content(line);
      continue;
    }
    const std::string_view trimmed = trim(line);
    const bool opens = trimmed == "<details>" || trimmed == "<details open>";
    // Toggles nest by count, and their directive-like lines remain content until the outermost one
    // closes. A stray "</details>" outside a toggle doesn't reach the decrement, so the count
    // can't drop below zero.
    if (toggles > 0 || opens) {
      if (opens) {
        ++toggles;
      } else if (trimmed == "</details>") {
        --toggles;
      }
      state.add_content(line);
      continue;
    }
    state.line(line);
  }

  // Flushes the last slide, whose elements and mattes must be recorded before the mattes are
  // resolved.
  state.finish_slide();
  state.resolve_mattes();
  arrange::migrate_placement(state.props);
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(std::move(state.blocks.blocks));
  // Needs the finished editor, since the first slide takes the id of the editor's first block.
  state.props.rekey({{Target::slide(0), Target::slide(editor.blocks().front().id)}});
  return Imported{std::move(editor), state.props.scratch(), std::move(state.warnings)};
}

}  // namespace tsr_model::import
