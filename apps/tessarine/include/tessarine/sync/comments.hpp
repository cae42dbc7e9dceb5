// Comment threads on shared documents, the editor side: which document and
// viewer a piece of comment interface belongs to (`Scope`), the window's
// review state (`Review`: the open thread or the comment being started, the
// sidebar and its filters, pin placement), the systems that route comment
// commands and clicks and carry them out, the anchors of new comments, the
// commented ranges the block editor underlines, the dump's comment lines and
// the scripted `comment` step. The threads themselves live in the property
// store (tsr_model/comments.hpp); nothing here stores comments of its own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/sync/steps.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/comments.hpp"
#include "ui/paint.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::sync::comments {

using tsr_app_commands::payloads::CommentAction;

inline constexpr std::string_view kReadOnly = "This document is read-only";
inline constexpr std::string_view kChooseSlide = "Choose a slide";
inline constexpr std::string_view kChooseElement = "Choose an element";
inline constexpr std::string_view kOpenFirst = "Open a comment first";
inline constexpr std::string_view kSelectText = "Select text for this comment";
inline constexpr std::string_view kOneBlock = "Select text within one block for this comment";
inline constexpr std::string_view kNoElement = "The selected text has no element";
inline constexpr std::string_view kOffsetTooLarge = "Text offset too large";
inline constexpr std::string_view kCannotAnchor = "Could not anchor the selected text";
inline constexpr std::string_view kNotShared = "Comments are available on shared documents";
inline constexpr std::string_view kSlideGone = "The comment\u2019s slide is no longer available";
// "Comment {id} is missing".
std::string missing(std::uint64_t id);

// The document and viewer a piece of comment interface was built for.
struct Scope {
  tsr_document_session::SessionId session;
  std::optional<common::Uuid> room;
  std::optional<common::Uuid> replica;
  std::optional<common::Uuid> account;
  bool shared = false;

  // The scope of the studio's document now; the account is the signed-in
  // collaboration account (`Credentials`) when the world has one.
  static Scope current(const state::Studio& studio, const ecs::World& world);
  friend bool operator==(const Scope&, const Scope&) = default;
};
std::ostream& operator<<(std::ostream& os, const Scope& scope);

// A comment button's message: acted on only while its scope is current.
struct Scoped {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::Scoped";
  Scope scope;
  CommentAction action;
  friend bool operator==(const Scoped&, const Scoped&) = default;
};
std::ostream& operator<<(std::ostream& os, const Scoped& scoped);

// What kind of target a new comment asks for.
namespace at {
struct Automatic {
  friend bool operator==(const Automatic&, const Automatic&) = default;
};
struct Element {
  friend bool operator==(const Element&, const Element&) = default;
};
struct Slide {
  friend bool operator==(const Slide&, const Slide&) = default;
};
struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Text {
  friend bool operator==(const Text&, const Text&) = default;
};
}  // namespace at
using At = std::variant<at::Automatic, at::Element, at::Slide, at::Point, at::Text>;

// The review's selection: an open thread, or a new comment being started.
struct NewComment {
  tsr_model::props::Owner owner;
  tsr_model::comments::Anchor anchor;
  friend bool operator==(const NewComment&, const NewComment&) = default;
};
using Selection = std::variant<std::uint64_t, NewComment>;

struct ContextPoint {
  tsr_document_session::SessionId session;
  std::uint64_t slide = 0;
  std::array<float, 2> point{};
  friend bool operator==(const ContextPoint&, const ContextPoint&) = default;
};

// What `pick_point` hands the stage while the on-stage comment is typed.
struct Placement {
  std::uint64_t slide = 0;
  std::array<float, 2> point{};
  Scope scope;
};

// The window's comment review.
struct Review {
  static constexpr const char* ecs_type_name = "tessarine::sync::comments::Review";
  std::optional<ContextPoint> context_point;
  bool placement = false;
  std::uint64_t placement_slide = 0;
  std::optional<std::uint64_t> reveal;
  std::optional<Selection> selection;
  std::optional<Scope> scope;
  std::uint64_t reply_generation = 0;
  bool open = false;
  bool show_resolved = false;
  bool mentions_only = false;

  // Binding to another scope closes the sidebar and drops the selection
  // and placement; the filters and the generation survive.
  void bind(const Scope& next);
  // Placement still valid for the studio; switched off when not.
  bool placing(const state::Studio& studio);
  void cancel_placement() { placement = false; }
  std::optional<Placement> pick_point(float x, float y);
  // The selected thread's id, when a thread is selected.
  std::optional<std::uint64_t> thread() const;
};

// --- Queries
// Comments are available: an in-process room, a cloud binding or an
// in-memory shared chat.
bool shared(const state::Studio& studio);
// Writes allowed; comments-only counts.
bool writable(const state::Studio& studio);
// The local user's author identity; `signed_in` is the signed-in account's
// id and name.
tsr_model::comments::Author author(const state::Studio& studio,
                                   const std::optional<tsr_model::comments::Author>& signed_in);
// The signed-in review author the world's `Credentials` carry, if any.
std::optional<tsr_model::comments::Author> review_author(const ecs::World& world);
// The author colour token: the member's colour in an online session, else a
// hash of the id text.
tsr_design::tokens::Tok colour(const state::Studio& studio, std::string_view author_id);
std::optional<std::size_t> slide_index(const state::Studio& studio, const tsr_model::props::Owner& owner);

// --- Anchors, underlines and the dump
std::expected<std::pair<tsr_model::props::Owner, tsr_model::comments::Anchor>, std::string> anchor(
    state::Studio& studio, tsr_blocks::Editor& editor, const At& target);
struct TextRange {
  std::size_t start = 0, end = 0;
  ui::Color colour;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};
// The open, placeable text anchors of one block, in collection order.
std::vector<TextRange> text_ranges(state::Studio& studio, const tsr_blocks::Editor& editor, std::size_t block);
void dump(const state::Studio& studio, std::string& out);
// The text up to the first line feed, a carriage return before it dropped.
std::string first_line(std::string_view text);

// --- Actions
// Resolve, Reopen or Remove of one thread.
std::expected<void, std::string> edit(state::Studio& studio, CommentAction action);
// After a post: the thread selected, the generation raised, the edit timed.
void posted(state::Studio& studio, Review& review, std::uint64_t thread);
std::expected<void, std::string> save_point_comment(state::Studio& studio, Review& review,
                                                    const ecs::World& world, const Placement& placement,
                                                    std::string_view text);

// Runs a scripted comment step on the document (the active one when none
// is given). It never touches the review.
std::expected<void, std::string> run(const Step& step, ecs::World& world, std::optional<ecs::Entity> document);
// The step's debug form: `Step { at: Slide, text: "…" }`.
std::string debug_text(const Step& step);

// The review per window; `route`, the composer's input and `apply` in the
// Commands phase; the composer's Enter in post-update.
class CommentsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::comments::CommentsPlugin"; }
};

}  // namespace tessarine::sync::comments
