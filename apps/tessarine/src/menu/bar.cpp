/*
 * Builds the whole menu bar from one MenuState and turns the same kind of entry lists into popover
 * rows. Each menu function asks the state for items, then narrows them with when, which decides
 * whether they can be chosen, and check, which sets the tick. menu_bar puts the menus in order;
 * popup_items converts entries to rows, and activate sends what a chosen item stands for. The
 * functions that build menus only read the state, so a bar shows the moment it was built and must
 * be built again after a change.
 */
#include "tessarine/menu.hpp"

namespace tessarine::menu {

namespace payloads = tsr_app_commands::payloads;
using Kind = Command::Kind;
using tsr_document_session::Pane;

namespace {

Entry E(Item i) { return Entry::from(std::move(i)); }
Entry sep() { return Entry::separator(); }
Entry sub(std::string title, std::vector<Entry> entries) {
  return Entry::submenu(Menu(std::move(title), std::move(entries)));
}
void append(std::vector<Entry>& to, std::vector<Entry> more) {
  for (auto& e : more) to.push_back(std::move(e));
}

Menu file_menu(const MenuState& s) {
  std::vector<Entry> f{E(s.item("New", Kind::NewDocument)), E(s.item("Open\u2026", Kind::Load)),
                       E(s.item("Browse Documents\u2026", Kind::BrowseDocuments))};
  std::vector<Entry> recent;
  // Each command carries the position in s.recents, not the name, so position 0 opens the first
  // one listed and the list must not be reordered between building and choosing.
  for (std::size_t i = 0; i < s.recents.size(); ++i)
    recent.push_back(E(s.item(s.recents[i], Command::OpenRecent(i))));
  if (!recent.empty()) recent.push_back(sep());
  recent.push_back(E(s.item("Clear Menu", Kind::ClearRecents).when(!s.recents.empty())));
  f.push_back(sub("Open Recent", std::move(recent)));
  std::vector<Entry> shared;
  for (const auto& [id, title] : s.shared_documents) {
    if (const auto uuid = common::Uuid::parse(id)) shared.push_back(E(s.item(title, Command::OpenShared(*uuid))));
  }
  std::vector<Entry> copies;
  for (const auto& [id, label] : s.offline_copies) {
    if (const auto uuid = common::Uuid::parse(id)) copies.push_back(E(s.item(label, Command::OpenOfflineCopy(*uuid))));
  }
  // Recovered copies go in before the test below, so they count as content. With no shared
  // documents and one copy the submenu reads copies, separator, Refresh; with neither it holds
  // Refresh alone.
  if (!copies.empty()) shared.push_back(sub("Recovered Offline Copies", std::move(copies)));
  if (!shared.empty()) shared.push_back(sep());
  shared.push_back(E(s.item("Refresh Shared Documents", Kind::RefreshShared)));
  f.push_back(sub("Open Shared\u2026", std::move(shared)));
  f.push_back(E(s.item("Import Markdown\u2026", Kind::ImportMarkdown)));
  f.push_back(sep());
  // A second close item appears only in a native menu over a document window with more than one
  // tab. With tabs->first at 2 the menu offers Close Tab and Close Window; at 1 it offers a plain
  // Close. Close Tab and Close send the same command, CloseFocusedWindow.
  const bool tabbed = native(s.flavor) && !s.no_document_window && !s.other_window_focused &&
                      s.tabs && s.tabs->first > 1;
  f.push_back(E(s.item(tabbed ? "Close Tab" : "Close", Kind::CloseFocusedWindow)));
  if (tabbed) f.push_back(E(s.item("Close Window", Kind::CloseTabbedWindow)));
  f.push_back(E(s.item("Save", Kind::Save)));
  f.push_back(E(s.item(s.managed_documents ? "Duplicate" : "Save As\u2026", Kind::SaveAs)));
  if (s.can_edit_online) f.push_back(E(s.item("Save Version\u2026", Kind::SaveVersion)));
  if (s.online) f.push_back(E(s.item("Version History\u2026", Kind::VersionHistory)));
  // Linux shows the document's folder where macOS reveals it in Finder.
  if (!s.managed_documents)
    f.push_back(E(s.item("Show in Folder", Kind::RevealInFinder).when(s.has_file)));
  f.push_back(sep());
  f.push_back(E(s.item("Export Tessarine Copy\u2026", Kind::ExportCopy)));
  f.push_back(E(s.item("Export\u2026", Kind::ExportSheet).check(s.export_sheet)));
  if (s.can_print) f.push_back(E(s.item("Print\u2026", Kind::Print).when(!s.export_busy)));
  f.push_back(sep());
  // Copying the link and stopping need something published and no publish under way. Publishing
  // itself waits only for the busy flag, and one command serves both the first publish and an
  // update.
  const bool live = s.published && !s.publish_busy;
  f.push_back(
      sub("Share", {E(s.item("Collaborate\u2026", Kind::Collaborate)), sep(),
                    E(s.item(s.published ? "Update Published Presentation" : "Publish Presentation",
                             Kind::Publish)
                          .when(!s.publish_busy)),
                    E(s.item("Copy Viewer Link", Kind::CopyShareLink).when(live)),
                    E(s.item("Stop Sharing", Kind::StopSharing).when(live))}));
  f.push_back(E(s.item("Project Settings\u2026", Kind::ProjectSettings).check(s.project_settings)));
  // A native bar has Quit in its application menu, so only the other flavors get it here. Settings
  // in the Edit menu follows the same rule.
  if (!native(s.flavor)) {
    f.push_back(sep());
    f.push_back(E(s.item("Quit", Kind::Quit)));
  }
  return Menu("File", std::move(f));
}

Menu edit_menu(const MenuState& s) {
  std::vector<Entry> e{
      E(s.item("Undo", Kind::Undo).when(s.can_undo)),
      E(s.item("Redo", Kind::Redo).when(s.can_redo)),
      E(s.item("Undo Agent\u2019s Last Change", Kind::UndoAgent).when(s.can_undo_agent)), sep()};
  for (const auto& [title, kind] :
       {std::pair{"Cut", Kind::Cut}, std::pair{"Copy", Kind::Copy}, std::pair{"Paste", Kind::Paste},
        std::pair{"Select All", Kind::SelectAll}}) {
    e.push_back(E(s.item(title, kind).when(!s.presenting)));
  }
  e.push_back(sep());
  append(e, style_entries(s));
  e.push_back(sep());
  // Both items have two meanings. In the light table they act on the current slide, so the
  // selected element does not matter; elsewhere, and while presenting, they need a selected
  // element.
  Item duplicate = s.item("Duplicate", Kind::Duplicate);
  Item remove = s.item("Delete", Kind::DeleteElement);
  if (s.light_table && !s.presenting) {
    // The light table performs them on the current slide.
    duplicate.enabled = true;
    // The last slide cannot be deleted: with one slide the item is off, with two it is on.
    // Assigning enabled directly replaces whatever s.item had set.
    remove.enabled = s.slide_count() > 1;
  } else {
    duplicate = std::move(duplicate).when(s.element.has_value());
    remove = std::move(remove).when(s.element.has_value());
  }
  e.push_back(E(std::move(duplicate)));
  e.push_back(E(std::move(remove)));
  e.push_back(sep());
  e.push_back(sub(
      "Find",
      {E(s.item("Find\u2026", Kind::Find)), E(s.item("Find and Replace\u2026", Kind::FindReplace)),
       E(s.item("Find Next", Kind::FindNext)), E(s.item("Find Previous", Kind::FindPrevious))}));
  e.push_back(sep());
  e.push_back(
      sub("Editor",
          {E(s.item("Autocomplete While Typing", Kind::ToggleAutocomplete).check(s.autocomplete)),
           E(s.item("Vim Key Bindings", Kind::Vim).check(s.vim))}));
  // Without a proofreading value the submenu is left out altogether. The pair holds the spelling
  // switch first and the grammar switch second.
  if (s.proofreading) {
    e.push_back(
        sub("Spelling and Grammar", {E(s.item("Check Spelling While Typing", Kind::ToggleSpelling)
                                           .check(s.proofreading->first)),
                                     E(s.item("Check Grammar While Typing", Kind::ToggleGrammar)
                                           .check(s.proofreading->second))}));
  }
  if (!native(s.flavor)) {
    e.push_back(sep());
    e.push_back(E(s.item("Settings\u2026", Kind::Settings)));
  }
  return Menu("Edit", std::move(e));
}

Menu view_menu(const MenuState& s) {
  // At most one pane carries a tick, and neither does while the inspector is hidden or project
  // settings are open, whatever inspector_pane says.
  const bool pane_el = s.inspector && s.inspector_pane == Pane::Element && !s.project_settings;
  const bool pane_sl = s.inspector && s.inspector_pane == Pane::Slide && !s.project_settings;
  // Some ticks depend on more than their own flag. Layers needs the inspector shown as well, and
  // the 3D preview needs spatial. The animated background is a three-way value: absent disables
  // the row, false leaves it without a tick, true ticks it.
  std::vector<Entry> v{
      E(s.item("Navigator", Kind::ToggleNav).check(s.navigator)),
      sub("Inspector",
          {E(s.item("Show Inspector", Kind::ToggleInspector).check(s.inspector)), sep(),
           E(s.item("Element Inspector", Command::ShowPane(Pane::Element)).check(pane_el)),
           E(s.item("Slide Inspector", Command::ShowPane(Pane::Slide)).check(pane_sl)), sep(),
           E(s.item("Search Settings", Kind::InspectorSearch))}),
      E(s.item("Layers", Kind::ToggleLayers).check(s.layers && s.inspector)),
      sub("Preview", {E(s.item("Slide Preview", Kind::TogglePreview).check(s.slide_preview)),
                      E(s.item("3D Presentation Preview", Kind::TogglePresentationView)
                            .when(s.spatial)
                            .check(s.spatial && s.preview_3d)),
                      E(s.item("Animate Preview Background", Kind::ToggleBackgroundAnimation)
                            .when(s.animated_background.has_value())
                            .check(s.animated_background.value_or(false)))}),
      E(s.item("Status Bar", Kind::ToggleStatusBar).check(s.status_bar)),
      E(s.item("Speaker Notes", Kind::ToggleNotes).check(s.speaker_notes)),
      E(s.item("Speaker Notes Bar", Kind::ToggleNotesBar).check(s.notes_bar)),
      E(s.item("Hide Skipped Slides", Kind::ToggleHideSkipped).check(s.hide_skipped)),
      E(s.item("Light Table", Kind::LightTable).check(s.light_table)),
      E(s.item("Keyframes", Kind::Keyframes).check(s.keyframes)),
      sep(),
      E(s.item("Zoom In", Kind::ZoomIn).when(s.can_zoom_in)),
      E(s.item("Zoom Out", Kind::ZoomOut).when(s.can_zoom_out)),
      E(s.item("Zoom to Fit", Kind::ZoomFit).check(s.can_fit)),
      E(s.item("Actual Size", Kind::Zoom100)),
      sep()};
  append(v, guide_entries(s));
  v.push_back(sep());
  std::vector<Entry> looks;
  for (const auto a :
       {payloads::Appearance::Light, payloads::Appearance::Dark, payloads::Appearance::Auto}) {
    looks.push_back(E(s.item(std::string(payloads::title(a)), Command::SetAppearance(a))
                          .check(s.appearance == a)));
  }
  v.push_back(sub("Appearance", std::move(looks)));
  v.push_back(
      E(s.item(s.full_screen ? "Exit Full Screen" : "Enter Full Screen", Kind::ToggleFullScreen)));
  v.push_back(sep());
  v.push_back(E(s.item("Command Palette\u2026", Kind::OpenPalette)));
  v.push_back(E(s.item("Show Issues", Kind::Issues).when(s.issue_count != 0)));
  return Menu("View", std::move(v));
}

Menu slide_menu(const MenuState& s) {
  // slide_entries takes the slide index so that the bar can pass the current slide and a context
  // menu the clicked one.
  std::vector<Entry> e = slide_entries(s, s.current_slide);
  e.push_back(sep());
  e.push_back(E(s.item("Previous Slide", Kind::PrevSlide).when(s.current_slide != 0)));
  // Slides count from zero. With three slides, index 0 disables Previous, and index 2 disables
  // Next because 2 + 1 is not below 3. Adding one on the left, rather than subtracting from the
  // count, also gives the right answer for an empty deck.
  e.push_back(E(s.item("Next Slide", Kind::NextSlide).when(s.current_slide + 1 < s.slide_count())));
  e.push_back(sep());
  e.push_back(E(s.item("Clear Slide Overrides", Command::ClearPaneOverrides(Pane::Slide))
                    .when(s.slide_count() != 0)));
  return Menu("Slide", std::move(e));
}

Menu element_menu(const MenuState& s) {
  std::vector<Entry> e = element_entries(s);
  e.push_back(sep());
  append(e, picture_entries(s));
  e.push_back(sep());
  e.push_back(sub("Code Steps", code_entries(s)));
  e.push_back(sep());
  e.push_back(E(s.item("Clear Element Overrides", Command::ClearPaneOverrides(Pane::Element))
                    .when(s.element.has_value())));
  return Menu("Element", std::move(e));
}

}  // namespace

// Presenting changes only the first row's label; it sends PlayCurrent both ways. The three rows
// that step or reset builds depend on has_build_controls, while build_controls merely ticks the
// row that shows them.
std::vector<Entry> play_entries(const MenuState& s) {
  std::vector<Entry> p{
      E(s.item(s.presenting ? "Stop Presentation" : "Play from Current Slide", Kind::PlayCurrent)),
      E(s.item("Play from Beginning", Kind::PlayStart)),
      E(s.item("Present Fullscreen\u2026", Kind::PresentFullscreen)),
      sep(),
      E(s.item("Preview Slide Builds", Kind::PlaySlide)),
      E(s.item("Preview Transition", Kind::PreviewTransition)),
      sep(),
      E(s.item("Show Build Controls", Kind::ToggleBuilds).check(s.build_controls)),
      E(s.item("Next Build", Kind::PresentStep).when(s.has_build_controls)),
      E(s.item("Previous Build", Kind::BuildPrev).when(s.has_build_controls)),
      E(s.item("Reset Builds", Kind::Reset).when(s.has_build_controls)),
      sep(),
      E(s.item("Show Webcam Overlay", Kind::TogglePresentationCamera).check(s.webcam_overlay)),
      E(s.item("Presenter Window", Kind::TogglePresenter).check(s.presenter))};
  p.push_back(framerate_menu(s));
  return p;
}

// The order of the pushes is the order on the bar. The application menu and the standard items
// appear for a native flavor only, and the Window menu is dropped when the flavor is not native
// and no windows are listed.
std::vector<Menu> menu_bar(const MenuState& s) {
  std::vector<Menu> out;
  if (native(s.flavor)) {
    out.emplace_back("Tessarine", std::vector<Entry>{Entry::standard(StandardItem::About), sep(),
                                                     E(s.item("Settings\u2026", Kind::Settings)),
                                                     sep(), Entry::standard(StandardItem::Services),
                                                     sep(), Entry::standard(StandardItem::Hide),
                                                     Entry::standard(StandardItem::HideOthers),
                                                     Entry::standard(StandardItem::ShowAll), sep(),
                                                     E(s.item("Quit Tessarine", Kind::Quit))});
  }
  out.push_back(file_menu(s));
  out.push_back(edit_menu(s));
  out.push_back(view_menu(s));
  out.emplace_back("Insert", insert_entries(s, false));
  out.push_back(slide_menu(s));
  out.push_back(element_menu(s));
  out.emplace_back("Arrange", arrange_entries(s));
  out.emplace_back("Play", play_entries(s));
  const bool has_windows = !s.windows.empty();
  if (native(s.flavor) || has_windows) {
    std::vector<Entry> w;
    if (native(s.flavor)) {
      w.push_back(Entry::standard(StandardItem::Minimize));
      w.push_back(Entry::standard(StandardItem::Zoom));
      w.push_back(sep());
    }
    if (s.tabs && !s.no_document_window) {
      using payloads::TabCommand;
      const bool many = s.tabs->first > 1;
      w.push_back(
          E(s.item("Show Previous Tab", Command::WindowTab(TabCommand::Previous)).when(many)));
      w.push_back(E(s.item("Show Next Tab", Command::WindowTab(TabCommand::Next)).when(many)));
      w.push_back(
          E(s.item("Move Tab to New Window", Command::WindowTab(TabCommand::MoveToNewWindow))
                .when(many)));
      // tabs->second must exceed tabs->first for a merge to be offered: a first of 2 and a second
      // of 5 enable it, 3 and 3 do not.
      w.push_back(E(s.item("Merge All Windows", Command::WindowTab(TabCommand::MergeAll))
                        .when(s.tabs->second > s.tabs->first)));
      w.push_back(sep());
    }
    if (native(s.flavor)) w.push_back(Entry::standard(StandardItem::BringAllToFront));
    if (has_windows) {
      // This separator may come first, or follow another, on a bar that is not native; popup_items
      // removes such extras when the entries become rows.
      w.push_back(sep());
      for (const auto& item : s.windows) {
        // The command carries the window's own number, not its place in the list, so it still
        // names the same window if the list changes order.
        w.push_back(E(s.item(item.label(), Command::FocusWindow(item.number)).check(item.primary)));
      }
    }
    out.emplace_back("Window", std::move(w));
  }
  out.emplace_back("Help",
                   std::vector<Entry>{E(s.item("Tessarine User Guide", Kind::UserGuide)),
                                      E(s.item("Keyboard Shortcuts", Kind::ShortcutsHelp))});
  return out;
}

// Converts recursively and tidies separators, so callers may add them freely around parts that
// turn out empty. The list separator, A, separator, separator, B, separator becomes A, separator,
// B.
std::vector<tsr_design::popover::MenuItem> popup_items(const std::vector<Entry>& entries,
                                                       bool is_mac) {
  using tsr_design::popover::MenuItem;
  std::vector<MenuItem> out;
  for (const Entry& e : entries) {
    if (const Item* i = e.item()) {
      MenuItem row = i->action ? MenuItem::new_(*i->action, i->title, label_of(i->shortcut, is_mac))
                               : MenuItem::new_(i->command, i->title, label_of(i->shortcut, is_mac));
      out.push_back(std::move(row).checked_(i->checked.value_or(false)).disabled_(!i->enabled));
    } else if (e.is_separator()) {
      if (!out.empty() && !out.back().is_separator()) out.push_back(MenuItem::separator());
    } else if (const Menu* m = e.menu()) {
      auto children = popup_items(m->entries, is_mac);
      // A submenu is disabled when nothing in it can be chosen. none_of is true for an empty list,
      // so an empty submenu is disabled too, and a nested submenu counts only if it was left
      // enabled itself.
      const bool none = std::none_of(children.begin(), children.end(), [](const MenuItem& c) {
        return !c.is_separator() && !c.disabled;
      });
      out.push_back(MenuItem::submenu(m->title, std::move(children)).disabled_(none));
    }
  }
  if (!out.empty() && out.back().is_separator()) out.pop_back();
  return out;
}

// Takes one route only. An item with an action returns before the command is written, because its
// command may be a mere None, as in the Choose Window row of the context menus.
void activate(ecs::World& world, const Item& item) {
  if (item.action) {
    item.action->payload()->send(world);
    return;
  }
  world.write_message(Command(item.command));
}

}  // namespace tessarine::menu
