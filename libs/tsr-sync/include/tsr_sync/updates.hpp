// Cutting a document's changes into update blobs no larger than a byte
// limit: at change boundaries first, then before operations on root
// containers, then at the middle counter, the lower half first.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "crdt/doc.hpp"
#include "tsr_sync/error.hpp"

namespace tsr_sync {

// Everything beyond `since`: one blob when it fits the limit, else the cut
// ranges; empty when `since` covers the document.
Result<std::vector<crdt::Bytes>> export_updates_batched(crdt::Doc& doc, const crdt::VersionVector& since,
                                                        std::size_t limit);
// The spans (one per peer) as blobs of at most `limit` bytes, each span's in
// ascending counters, spans by peer id; UpdateLimit when one operation alone
// is larger.
Result<std::vector<crdt::Bytes>> export_update_ranges(crdt::Doc& doc, std::vector<crdt::IdSpan> spans,
                                                      std::size_t limit);
// The counters of the operations on root containers, in order, of changes
// in the CRDT's JSON change form; empty for text that is not that form.
std::vector<crdt::Counter> root_operation_starts(std::string_view changes_json);

}  // namespace tsr_sync
