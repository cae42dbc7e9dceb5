// The keyframe dock's lines of the application state dump.
#include <charconv>
#include <cstdio>
#include <string>
#include <variant>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/rehearsal.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_model/keyframes/sample.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes {

namespace kf = tsr_model::keyframes;

namespace dock {

// Turns a sampled value into display text by choosing a branch at compile time from the variant's
// alternative. An alternative with no branch of its own falls through to "Inherit", so a newly
// added one would read that way until it gets a branch here.
std::string sample_text(const kf::sample::Sample& sample) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>)
          return tsr_design::form::spec::format_num(2, v);
        else if constexpr (std::is_same_v<T, kf::Rgba>)
          return v.to_hex();
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "On" : "Off";
        else if constexpr (std::is_same_v<T, std::string>)
          return v.empty() ? std::string("(empty)") : v;
        else
          return "Inherit";
      },
      sample.value);
}

}  // namespace dock

namespace {

// With no precision given, std::to_chars writes the fewest digits that read back as the same
// float, so 240 gives "240" and 0.1F gives "0.1". It adds no terminating null, which is why the
// string is built from the returned end pointer.
std::string shortest(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Rounds to a set number of decimals, so 12.34 with one decimal gives "12.3". snprintf cuts a very
// long result to 63 characters instead of writing past the buffer.
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The switch has no default label, so compiler switch warnings can point at a tag added later. The
// final return covers a value outside the listed tags.
std::string_view kind_name(const kf::Track& track) {
  switch (track.kind().tag) {
    case kf::Kind::Number:
      return "number";
    case kf::Kind::Color:
      return "color";
    case kf::Kind::Held:
      return "held";
  }
  return "number";
}

}  // namespace

std::vector<std::string> describe(const KeyframeView& view, const state::Studio& studio) {
  std::vector<std::string> out;
  const std::string dot = " \u00b7 ";
  out.push_back("keyframes " + std::string(view.open ? "on" : "off") + dot + "frame " +
                std::to_string(view.frame()) + dot + (view.playing ? "playing" : "paused") + dot +
                "auto-key " + (view.auto_key ? "on" : "off") + dot + "dock " +
                (view.collapsed ? "collapsed" : "open") + " " + shortest(view.height) + "px" + dot +
                "page " + std::string(id(view.tab)) + dot + "zoom " + fixed(view.zoom, 1) +
                " px/frame" + dot + "scroll " + fixed(view.scroll, 0) + dot + "transition side " +
                std::string(kf::name(view.side)));
  // A closed dock still gets its lanes listed when the document has keyframes. Without them the
  // dump ends after the first line.
  if (!view.open && !studio.has_keyframes()) return out;

  const auto& session = *studio;
  std::string sampled = "keyframes sampled " + std::string(session.sampled ? "yes" : "no") + dot +
                        std::to_string(session.sampled ? session.sampled->issues.size() : 0) +
                        " issues" + dot + "selection " + std::to_string(view.selection.size()) +
                        " keys";
  if (view.selected_lane)
    sampled += dot + "lane " + tsr_model::props::debug_text(view.selected_lane->first) + " " +
               view.selected_lane->second.encode();
  if (view.preview) sampled += dot + "dragging (previewed, not stored)";
  out.push_back(std::move(sampled));
  if (view.rehearse) out.push_back(rehearsal::describe(studio, view));
  if (const auto& ask = session.keyframes.ask)
    out.push_back("keyframes ask \"" + ask->message + "\" at frame " + std::to_string(ask->frame) +
                  dot + std::to_string(ask->edits.size()) +
                  " edits held: Add Key or Edit Base Value");
  if (const auto* slide = session.current_slide()) {
    // The lanes come from the slide's owners and their stored tracks, not from the view, so the
    // dock's search text does not shorten this list.
    for (const auto& owner : sampling::slide_owners(session, *slide)) {
      for (const auto& stored : kf::tracks(session.props, owner)) {
        const auto& track = stored.track;
        const auto title =
            tsr_document_session::keyframes::lane_title(session, owner, track.address);
        std::string keys;
        // Frames are separated by spaces and a selected one gets a star: keys at 0, 12 and 30 with
        // 12 selected read "0 12* 30".
        for (const auto f : track.frames()) {
          if (!keys.empty()) keys += " ";
          keys += std::to_string(f);
          if (view.selection.contains(KeySel{owner, track.address, f})) keys += "*";
        }
        // The value is sampled from the stored track, so a drag in progress does not change it.
        out.push_back("  lane " + tsr_model::props::debug_text(owner) + " \"" + title.title +
                      "\" " + track.address.encode() + dot + std::string(kind_name(track)) + dot +
                      "keys " + keys + dot + "at playhead " +
                      dock::sample_text(track.sample(view.playhead)) +
                      (title.subtitle ? dot + "inactive: " + *title.subtitle : std::string()));
      }
    }
  }
  return out;
}

}  // namespace tessarine::keyframes
