// A headless session for the inspector tests: the UI schedule, the document
// session systems and the inspector plugin over one active document of a
// few blocks, with the field ids and forms the tests read and edit through.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace inspector_test {

// The id of a field named as the inspector's external fields are.
inline tsr_design::form::spec::FieldId field(std::string_view text) {
  auto f = tsr_inspector_ui::bindings::Binding::external_field(text);
  EXPECT_TRUE(f.has_value()) << text;
  return f.value_or(tsr_design::form::spec::FieldId{});
}

class InspectorSession : public ::testing::Test {
 protected:
  // The document's blocks: a title and three paragraphs unless a world
  // stands on others.
  virtual std::vector<tsr_blocks::Block> blocks() const {
    using tsr_blocks::Block;
    using tsr_blocks::BlockKind;
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
            Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "C")};
  }
  void SetUp() override {
    using tsr_document_session::document::EditorDocument;
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(blocks())});
    app.world().insert(doc, tessarine::state::Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    app.update();
  }

 public:
  tessarine::state::Studio& studio() { return app.world().get_mut<tessarine::state::Studio>(doc)->get(); }
  tsr_model::props::Props& props() { return studio()->props; }
  // How many Undos the history holds, counted on a copy.
  std::size_t undo_steps() {
    auto copy = props();
    std::size_t n = 0;
    while (copy.can_undo() && n < 1000) {
      copy.undo();
      ++n;
    }
    return n;
  }
  // A form over the rows whose scope selects the elements (the first is
  // the primary).
  tsr_design::form::spec::Form form_over(std::vector<tsr_design::form::spec::RowSpec> rows,
                                         std::vector<std::uint64_t> elements) {
    namespace spec = tsr_design::form::spec;
    studio()->element = elements.front();
    studio()->picked.assign(elements.begin() + 1, elements.end());
    spec::Form form;
    form.sections.push_back(spec::SectionSpec::new_("el-basics", "Basics").with_rows(std::move(rows)));
    form.scope = tsr_inspector_ui::edit_scope(*studio(), studio()->selection(), elements);
    return form;
  }

  ecs::App app;
  ecs::Entity doc{};
};

}  // namespace inspector_test
