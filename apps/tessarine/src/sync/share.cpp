// The share flow: the sheet opened for the front document, its actions
// turned into cloud requests, their results applied to the documents, links
// copied, and the front document's summary kept for the sheet.
#include "tessarine/sync/share.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "tessarine/editor/clipboard.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/open/cache.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/kick.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_sync_ui/share.hpp"
#include "tsr_sync_ui/share_ui.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"

namespace tessarine::sync::share {

namespace ss = tsr_sync_ui::share;
namespace doc = tsr_document_session::document;
namespace clipboard = tessarine::editor::clipboard;
using ss::SessionId;
using tsr_app_commands::command::Command;

// A clipboard write that may take several frames. The session and account are those at the moment
// of copying, so actions can drop the result once the sheet has moved to another document or
// account.
struct PendingCopy {
  clipboard::Transfer transfer;
  SessionId session;
  std::optional<common::Uuid> account;
  ss::CopyLink link = ss::CopyLink::App;
};

// Kept between runs of actions. The cursors remember which messages were already read, and there
// is at most one copy under way, since a new one overwrites the old.
struct ActionsState {
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<ss::Action> actions;
  std::optional<PendingCopy> copy;
  clipboard::Clipboard board;
};

namespace {

using Outcome = tsr_sync_ui::open::Outcome<ss::Reply>;

// Dereferences without a check, so the Sheet resource must exist. receive and actions both return
// early when it doesn't, before anything reaches this.
ss::Sheet& sheet_of(ecs::World& world) { return world.resource_mut<ss::Sheet>()->get(); }

// A fresh sheet: closed and empty, for that account.
void reset_sheet(ecs::World& world, std::optional<common::Uuid> account) {
  // Replacing the whole resource also drops its pending list, so replies still under way for the
  // previous account are never applied.
  ss::Sheet fresh;
  fresh.account = account;
  world.insert_resource(std::move(fresh));
}

// A scan over the open documents. Gives nullopt when the session was closed in the meantime, which
// finish relies on to discard late replies.
std::optional<ecs::Entity> document_of(ecs::World& world, SessionId session) {
  for (const auto& [e, studio] : world.query<ecs::Entity, const state::Studio>())
    if (studio->id == session) return e;
  return std::nullopt;
}

struct Front {
  ecs::Entity entity;
  SessionId session;
};
// Gives a result only when the active entity has both a Studio and an EditorDocument, so callers
// may dereference the Studio of the returned entity without testing it again.
std::optional<Front> front(ecs::World& world) {
  const auto e = doc::active_document_entity(world);
  if (!e) return std::nullopt;
  const auto* studio = world.get<state::Studio>(*e);
  if (!studio || !world.get<doc::EditorDocument>(*e)) return std::nullopt;
  return Front{*e, (*studio)->id};
}

// Makes the document count as changed without an edit: with the editor at revision 5 the marker
// says 4 was saved, so the two differ. The remembered saved text is cleared as well.
void mark_unsaved(state::Studio& studio, const tsr_blocks::Editor& editor) {
  studio->saved =
      tsr_document_session::SavedMarker{editor.revision() - 1, studio->props.revision()};
  studio.saved_text.reset();
}

// The session's own path wins over the media path. Gives nullopt for a document that has neither.
std::optional<std::filesystem::path> file_of(const state::Studio& studio) {
  if (studio->path) return studio->path;
  if (studio.media.path) return std::filesystem::path(*studio.media.path);
  return std::nullopt;
}

// Applies one reply to the document that asked for it, found by session rather than by what is in
// front now. The document is updated even if the sheet was closed or moved on, while sheet fields
// change only if the sheet still shows that document.
void finish(ecs::World& world, const ss::Pending& entry, Outcome result) {
  const auto e = document_of(world, entry.session);
  if (!e) return;
  auto studio_ref = world.get_mut<state::Studio>(*e);
  auto editor_ref = world.get_mut<doc::EditorDocument>(*e);
  if (!studio_ref || !editor_ref) return;
  state::Studio& studio = studio_ref->get();
  tsr_blocks::Editor& editor = editor_ref->get().editor;
  // The replica recorded at dispatch must still be the one bound. A document that was bound to
  // another replica since then ignores the reply.
  if (!studio.sync || studio.sync->binding.replica != entry.replica) return;
  Sync& sync = *studio.sync;
  // A closed sheet has no document, and an empty optional never equals a session, so this is false
  // then too.
  const bool shown = world.get_resource<ss::Sheet>()->document == entry.session;
  const auto sheet_status = [&](std::string text) {
    if (shown) sheet_of(world).status = std::move(text);
  };
  if (!result) {
    studio->set_status(result.error(), true);
    sheet_status(result.error());
    return;
  }
  // Shared ending for Started and Ended. Both change the binding in memory, so the document is
  // marked unsaved and the catalog is told to update.
  const auto bound = [&](std::string_view text) {
    mark_unsaved(studio, editor);
    studio->set_status(std::string(text), false);
    world.write_message(tsr_sync_ui::open::CatalogChanged{});
    sheet_status(std::string(text));
  };
  std::visit(
      [&](auto& reply) {
        using R = std::decay_t<decltype(reply)>;
        if constexpr (std::is_same_v<R, ss::replies::Loaded>) {
          if (!shown) return;
          sheet_of(world).roster = std::move(reply.roster);
          sheet_of(world).status.clear();
        } else if constexpr (std::is_same_v<R, ss::replies::Invited>) {
          if (!shown) return;
          ss::Sheet& sheet = sheet_of(world);
          sheet.roster = std::move(reply.roster);
          sheet.status = "Invited " + reply.email + ". Copy a deck link to share with them.";
          sheet.invited = reply.email;
        } else if constexpr (std::is_same_v<R, ss::replies::Removed>) {
          // Done whether or not the sheet is shown, because the online member list belongs to the
          // document and not to the sheet.
          if (sync.online) sync.online->forget_member(reply.user);
          if (shown) {
            ss::Sheet& sheet = sheet_of(world);
            std::erase_if(sheet.roster.members,
                          [&](const ss::Person& p) { return p.user_id == reply.user; });
            sheet.status.clear();
            // The row is erased at once for display, then the roster is loaded again from the
            // cloud. actions runs after receive in the chain and picks this message up.
            world.write_message(ss::Action{ss::actions::Refresh{}});
          }
          studio->set_status("Participant removed.", false);
        } else if constexpr (std::is_same_v<R, ss::replies::Started>) {
          // The id sent: the replica's when an expired share of this id is shared again.
          const auto expired = sync.expired_replica();
          // If the expired share had id D and D was sent again, the binding gets replica R as its
          // id. With no expired share, or one with a different id, it gets D itself.
          const common::Uuid id =
              expired && expired->document == entry.document ? entry.replica : entry.document;
          if (const auto path = file_of(studio))
            open::cache::remember_original(entry.account, id, entry.replica, entry.document, *path);
          sync.binding.document = id.to_string();
          sync.binding.lane = reply.lane.index();
          sync.binding.role = "owner";
          sync.online = tsr_sync_ui::online::Online::for_verified_user(entry.account);
          // Cleared only after the id above was worked out from it, since that choice depends on
          // the expired record.
          sync.restore_expired_replica(std::nullopt);
          sync.binding.enable_journals(editor, studio->props);
          if (shown) world.write_message(ss::Action{ss::actions::Refresh{}});
          bound(kStarted);
        } else if constexpr (std::is_same_v<R, ss::replies::Ended>) {
          // Detaching gets a freshly made id. On failure the error goes to the document's status
          // and the steps below, including marking it unsaved, are skipped.
          auto detached = sync.detach(common::Uuid::new_v4().to_string(), editor, studio->props);
          if (!detached) {
            studio->set_status(detached.error(), true);
            return;
          }
          if (shown) {
            sheet_of(world).roster = {};
            sheet_of(world).confirm_end = false;
          }
          bound(kEnded);
        }
      },
      *result);
}

}  // namespace

// Gives nullopt both when there is no Credentials resource and when the credentials carry no
// account.
std::optional<common::Uuid> account_id(const ecs::World& world) {
  const auto* credentials = world.get_resource<Credentials>();
  return credentials ? credentials->account : std::nullopt;
}

// Collects finished replies without waiting. The account is compared first, so a sign-in, sign-out
// or switch resets the sheet before any reply is looked at.
void receive(ecs::World& world, std::optional<common::Uuid> account) {
  if (!world.contains_resource<ss::Sheet>()) return;
  if (world.get_resource<ss::Sheet>()->account != account) {
    reset_sheet(world, account);
    return;
  }
  if (const auto open = world.get_resource<ss::Sheet>()->document) {
    if (const auto e = document_of(world, *open)) {
      const auto* studio = world.get<state::Studio>(*e);
      if (studio->sync && studio->sync->online &&
          studio->sync->online->access_denied_for(account)) {
        // Access to the open document was denied for this account, so the sheet is closed and
        // emptied, its other pending requests included.
        reset_sheet(world, account);
        return;
      }
    }
  }
  // Finished entries are moved out first and applied after the loop, because finish changes the
  // sheet that owns the list being walked.
  std::vector<std::pair<ss::Pending, Outcome>> taken;
  {
    auto& pending = sheet_of(world).pending;
    std::vector<ss::Pending> kept;
    for (ss::Pending& entry : pending) {
      // Skipping an entry here drops it, as it reaches neither list. Without an account that
      // happens to all of them.
      if (!account || entry.account != *account) continue;
      auto got = entry.reply.try_recv();
      using Status = net::Received<Outcome>::Status;
      if (got.status == Status::Value) {
        Outcome result = std::move(*got.value);
        taken.emplace_back(std::move(entry), std::move(result));
      } else if (got.status == Status::Closed) {
        // The sender went away without a reply. It is turned into an error, so finish reports it
        // like any other failure and the entry doesn't stay pending.
        taken.emplace_back(std::move(entry), std::unexpected(std::string(kInterrupted)));
      } else {
        kept.push_back(std::move(entry));
      }
    }
    pending = std::move(kept);
  }
  for (auto& [entry, result] : taken) finish(world, entry, std::move(result));
}

namespace {

// Clears only the document. Pending requests stay, so their replies still reach the documents they
// were sent for.
void close_sheet(ecs::World& world) { sheet_of(world).document.reset(); }

// Resets what belongs to one viewing of the sheet but leaves the account and the pending list
// alone.
void open_sheet(ecs::World& world, SessionId session) {
  ss::Sheet& sheet = sheet_of(world);
  sheet.document = session;
  sheet.confirm_end = false;
  sheet.roster = {};
  sheet.status.clear();
  sheet.invited.reset();
  sheet.invite_role = ss::Role::Editor;
}

// Returns nullopt unless exactly one email field exists, and an empty string when it holds only
// whitespace. For " ab " the first kept index is 1 and the last is 2, so 2 - 1 + 1 = 2 characters
// are returned.
std::optional<std::string> email_text(ecs::World& world) {
  std::vector<std::string> fields;
  for (const auto& [e, field] : world.query<ecs::Entity, const ::ui::EditableText>())
    if (world.get<ss::ui::Email>(e)) fields.push_back(field.text);
  if (fields.size() != 1) return std::nullopt;
  const std::string& t = fields.front();
  const auto first = t.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return std::string();
  return t.substr(first, t.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Starts one request for the front document, unless something is missing.
void dispatch(ecs::World& world, const Front& at, ss::Request request, const std::string& target) {
  // An empty or malformed id doesn't parse, so the user sees the not-saved message and no request
  // is made.
  const auto document = common::Uuid::parse(target);
  if (!document) {
    sheet_of(world).status = kNotSaved;
    return;
  }
  const auto* credentials = world.get_resource<Credentials>();
  const auto account = world.get_resource<ss::Sheet>()->account;
  if (!credentials || !credentials->cloud || !account) {
    sheet_of(world).status = kSignIn;
    return;
  }
  // Needs a Studio with sync set. actions returns before its loop when there is none.
  const common::Uuid replica = world.get<state::Studio>(at.entity)->sync->binding.replica;
  auto job = ss::run(*credentials->cloud, *account, *document, replica, std::move(request));
  auto rx = tsr_sync_ui::open::kick<ss::Reply>(std::move(job), wake_for(world));
  ss::Sheet& sheet = sheet_of(world);
  // Keeps the receiver together with the account, session, replica and document as sent, which
  // receive and finish later use to match the reply.
  sheet.pending.push_back(ss::Pending{std::move(rx), *account, at.session, replica, *document});
  sheet.status = kContacting;
}

}  // namespace

// Both queues are read before any early return, so messages that arrive with no sheet or no front
// document are used up and not acted on later.
void actions(ecs::World& world, ecs::Local<ActionsState> state) {
  bool collaborate = false;
  if (auto* queue = world.messages<Command>())
    state->commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Command::Kind::Collaborate) collaborate = true;
    });
  std::vector<ss::Action> asked;
  if (auto* queue = world.messages<ss::Action>())
    state->actions.read(*queue, [&](const ss::Action& a) { asked.push_back(a); });
  if (!world.contains_resource<ss::Sheet>()) return;
  const auto at = front(world);

  // 1. The copy under way.
  if (state->copy) {
    const ss::Sheet& sheet = *world.get_resource<ss::Sheet>();
    // The copy is abandoned as soon as the sheet, the account or the front document differs from
    // when it began, so its message can't appear on another document's sheet.
    if (sheet.document != state->copy->session || sheet.account != state->copy->account || !at ||
        at->session != state->copy->session) {
      state->copy.reset();
    } else if (auto done = state->copy->transfer.poll()) {
      sheet_of(world).status = *done ? std::string(ss::copied(state->copy->link)) : done->error();
      state->copy.reset();
    } else {
      // The transfer isn't finished, so another frame is requested in order to poll it again.
      world.write_message(ecs::RequestRedraw{});
    }
  }
  // 2. Another document came to the front.
  if (const auto open = world.get_resource<ss::Sheet>()->document;
      open && (!at || at->session != *open))
    close_sheet(world);
  if (!at) return;

  state::Studio* studio = &world.get_mut<state::Studio>(at->entity)->get();
  const bool shared = studio->sync && studio->sync->is_shared();
  // 4. Opening.
  const bool open_asked = std::ranges::any_of(asked, [&](const ss::Action& a) {
    // An Open action counts only for the front session and only if it is already shared. The
    // Collaborate command has no such condition and also opens the sheet for an unshared document.
    const auto* o = a.as<ss::actions::Open>();
    return o && o->session == at->session && shared;
  });
  if (collaborate || open_asked) {
    open_sheet(world, at->session);
    // Put at the front so the roster is requested before the other actions of this run. For an
    // unshared document the loop below skips it.
    if (studio->sync) asked.insert(asked.begin(), ss::Action{ss::actions::Refresh{}});
  }
  if (!studio->sync) return;
  {
    const auto account = world.get_resource<ss::Sheet>()->account;
    if (studio->sync->online && studio->sync->online->access_denied_for(account)) {
      close_sheet(world);
      return;
    }
  }
  for (const ss::Action& action : asked) {
    // Fetched again for each action, since an earlier one may have changed the world.
    studio = &world.get_mut<state::Studio>(at->entity)->get();
    Sync& sync = *studio->sync;
    const ss::Sheet& sheet = *world.get_resource<ss::Sheet>();
    bool menu_removal = false;
    if (const auto* r = action.as<ss::actions::RemoveFromMenu>()) {
      // Removal from a menu works without the sheet being open, so it is checked here instead: it
      // must concern the front document, target a current member other than the user, and come
      // from a member manager whose verified identity is the sheet's account.
      menu_removal = r->session == at->session && sheet.account != r->user && sync.online &&
                     sync.online->manages_members() &&
                     sync.online->verified_user() == sheet.account &&
                     sync.online->member_role(r->user).has_value();
      if (!menu_removal) continue;
    } else if (sheet.document != at->session) {
      // Other actions need the sheet open on the front document. As the sheet is read anew each
      // round, a Close earlier in the batch also stops those that follow it.
      continue;
    }
    if (action.is<ss::actions::Close>()) {
      close_sheet(world);
    } else if (action.is<ss::actions::Save>()) {
      close_sheet(world);
      world.write_message(Command(Command::Kind::Save));
    } else if (action.is<ss::actions::Account>()) {
      close_sheet(world);
      world.write_message(settings::OpenAccount{});
    } else if (action.is<ss::actions::End>()) {
      // Only asks for confirmation. The request to end the share is sent by ConfirmEnd.
      sheet_of(world).confirm_end = true;
    } else if (action.is<ss::actions::CancelEnd>()) {
      sheet_of(world).confirm_end = false;
    } else if (const auto* role = action.as<ss::actions::SetInviteRole>()) {
      sheet_of(world).invite_role = role->role;
    } else if (const auto* copy = action.as<ss::actions::Copy>()) {
      if (!sync.is_shared()) continue;
      if (copy->link == ss::CopyLink::Editor && ss::editor_origin().empty()) {
        sheet_of(world).status = kNoEditorOrigin;
        continue;
      }
      const std::string link = ss::url(copy->link, sync.binding.document);
      // The sheet's status isn't set yet. The polling step at the top does that on a later run,
      // once the transfer reports success or an error.
      state->copy = PendingCopy{state->board.write(world, clipboard::Contents{link, std::nullopt}),
                                at->session, world.get_resource<ss::Sheet>()->account, copy->link};
      world.write_message(ecs::RequestRedraw{});
    } else if (!world.get_resource<ss::Sheet>()->blocked(at->session)) {
      // From here on the actions contact the cloud, and they are reached only while the sheet
      // isn't blocked for this session. Those above are local and work regardless.
      const std::string& cloud_id = sync.binding.document;
      if (action.is<ss::actions::Start>()) {
        if (shared) continue;
        // Starting uses the id stored with the document's media, as an unshared document has no
        // cloud id to address. Without one it must be saved first.
        const auto& own = studio->media.document_id;
        if (!own) {
          sheet_of(world).status = kNotSaved;
          continue;
        }
        // The expired share's id goes along with the request. finish compares the same record with
        // the id sent to decide which id the new binding gets.
        const auto expired = sync.expired_replica();
        dispatch(world, *at,
                 ss::requests::Create{ss::shared_title(studio->session().title()),
                                      expired ? std::optional(expired->document) : std::nullopt},
                 *own);
      } else if (!sync.is_shared()) {
        // The requests below address the share through its cloud id, so an unshared document stops
        // here. That includes the Refresh queued when its sheet opens.
        continue;
      } else if (action.is<ss::actions::ConfirmEnd>()) {
        dispatch(world, *at, ss::requests::End{}, cloud_id);
      } else if (action.is<ss::actions::Refresh>()) {
        dispatch(world, *at, ss::requests::Load{}, cloud_id);
      } else if (const auto* remove = action.as<ss::actions::Remove>()) {
        dispatch(world, *at, ss::requests::Remove{remove->user}, cloud_id);
      } else if (const auto* from_menu = action.as<ss::actions::RemoveFromMenu>()) {
        dispatch(world, *at, ss::requests::Remove{from_menu->user}, cloud_id);
      } else if (action.is<ss::actions::Invite>()) {
        const auto email = email_text(world);
        if (!email || email->empty()) {
          sheet_of(world).status = kNoEmail;
          continue;
        }
        const ss::Role role =
            world.get_resource<ss::Sheet>()->invite_role.value_or(ss::Role::Editor);
        dispatch(world, *at, ss::requests::Invite{*email, role}, cloud_id);
      } else if (const auto* assign = action.as<ss::actions::Assign>()) {
        dispatch(world, *at, ss::assign(assign->user, assign->role), cloud_id);
      } else if (const auto* revoke = action.as<ss::actions::Revoke>()) {
        dispatch(world, *at, ss::revoke(revoke->email), cloud_id);
      }
    }
  }
}

void active_document(ecs::World& world) {
  if (!world.contains_resource<ss::ShareDocument>()) return;
  // Stays without a record when the sheet is closed, shows another document or the document has no
  // sync, which clears an earlier summary.
  ss::ShareDocument wanted;
  const auto* sheet = world.get_resource<ss::Sheet>();
  const auto at = front(world);
  if (sheet && at && sheet->document == at->session) {
    const state::Studio& studio = *world.get<state::Studio>(at->entity);
    if (studio.sync) {
      const Sync& sync = *studio.sync;
      std::optional<std::string> status;
      if (sync.online) status = std::string(sync.online->status());
      wanted.record = ss::ShareRecord{sync.binding.role, studio->title(),
                                      at->session,       std::move(status),
                                      sync.is_shared(),  studio.media.document_id.has_value()};
    }
  }
  // Inserted only on a difference, so an unchanged summary leaves the resource untouched.
  if (!(*world.get_resource<ss::ShareDocument>() == wanted))
    world.insert_resource(std::move(wanted));
}

namespace {
void receive_system(ecs::World& world) { receive(world, account_id(world)); }
}  // namespace

void SharePlugin::build(ecs::App& app) {
  app.add_plugins(ss::ShareUiPlugin{});
  // The order matters: replies are applied before new actions are judged, the summary is built
  // from the result of both, and the share widgets run after all three and see the same frame's
  // state.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::sync::share::receive", &receive_system),
                 ecs::system("tessarine::sync::share::actions", &actions),
                 ecs::system("tessarine::sync::share::active_document", &active_document))
          .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
          .after("tessarine::actions::handle_actions")
          .before(ss::share_widgets()));
}

}  // namespace tessarine::sync::share
