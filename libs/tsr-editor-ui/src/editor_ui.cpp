#include "tsr_editor_ui/editor_ui.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "tsr_app_commands/command.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/node.hpp"

namespace tsr_editor_ui {

namespace {

bool white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// The text without leading and trailing Unicode white space.
std::string_view trimmed(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < n) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, n, c);
    if (c < 0 || !white_space(c)) break;
    begin = next;
  }
  std::int32_t end = n;
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !white_space(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

bool is_separator(const tsr_blocks::Block& block) {
  return block.kind.tag == tsr_blocks::BlockKind::Paragraph && block.indent == 0 && trimmed(block.text) == "---";
}

void EditorUiPlugin::build(ecs::App& app) {
  if (!app.world().contains_resource<style::EditorStyle>()) app.insert_resource(style::EditorStyle{});
  app.add_message<tsr_app_commands::command::Command>();
  // Table rows follow their laid-out cells once the frame's layout is known.
  app.add_systems(ecs::PostUpdate, ecs::system("tsr_editor_ui::measure_tables", [](ecs::World& w) {
                                     (void)render::measure_tables(w);
                                   }).after(ui::UiSystems::post_layout()));
  app.add_systems(ecs::Update, ecs::system("tsr_editor_ui::slash::picture_requests",
                                           [](ecs::World& w) { slash::picture_requests(w); }));

  // The overlay relationship: the view's list follows its overlays.
  app.add_observer([](ecs::Trigger<ecs::OnInsert<EditorOverlayOf>>& t, ecs::Commands c) {
    const ecs::Entity node = t.target();
    c.queue([node](ecs::World& w) {
      const auto* of = w.get<EditorOverlayOf>(node);
      if (!of || !w.is_alive(of->view)) return;
      // A node moved from one view to another leaves the first list.
      const ecs::Entity view = of->view;
      for (auto [e, list] : w.query<ecs::Entity, EditorOverlays>()) {
        if (e == view) continue;
        const auto& seen = list.read().nodes;
        if (std::find(seen.begin(), seen.end(), node) == seen.end()) continue;
        auto& nodes = list->nodes;
        nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
      }
      if (!w.get<EditorOverlays>(view)) w.insert(view, EditorOverlays{});
      auto list = w.get_mut<EditorOverlays>(view);
      if (std::find((*list)->nodes.begin(), (*list)->nodes.end(), node) == (*list)->nodes.end())
        (*list)->nodes.push_back(node);
    });
  });
  app.add_observer([](ecs::Trigger<ecs::OnRemove<EditorOverlayOf>>& t, ecs::Query<const EditorOverlayOf> of,
                      ecs::Commands c) {
    const ecs::Entity node = t.target();
    const auto* o = of.get(node);
    if (!o) return;
    const ecs::Entity view = o->view;
    c.queue([node, view](ecs::World& w) {
      if (!w.is_alive(view)) return;
      auto list = w.get_mut<EditorOverlays>(view);
      if (!list) return;
      auto& nodes = (*list)->nodes;
      nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    });
  });
  app.add_observer([](ecs::Trigger<ecs::OnRemove<EditorOverlays>>& t, ecs::Query<const EditorOverlays> lists,
                      ecs::Commands c) {
    const auto* list = lists.get(t.target());
    if (!list) return;
    for (ecs::Entity node : list->nodes) c.queue([node](ecs::World& w) {
        if (w.is_alive(node)) w.despawn(node);
      });
  });
}

}  // namespace tsr_editor_ui
