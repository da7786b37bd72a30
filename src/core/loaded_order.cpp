/*
 * Builds a run-length record of the list as lines are linked, so nodes that are neighbours in
 * memory share one stretch. StartLoadedOrder comes first, the Record functions then extend the
 * record, and FinishLoadedOrder compares its ends with the list's; until that succeeds
 * LoadedOrderOf returns none. Running out of memory drops the whole record, and later recording
 * calls return false.
 */
#include "core/loaded_order.h"

#include <cstdlib>

void ForgetLoadedOrder(LoadedOrder& record) {
  std::free(record.stretches);
  record = LoadedOrder{};
}

void StartLoadedOrder(LoadedOrder& record) {
  ForgetLoadedOrder(record);
  record.recording = true;
}

bool RecordLoadedNode(LoadedOrder& record, LineNode* node) {
  if (!record.recording) return false;
  // Nodes 0, 1, 2 of a block followed by node 7 give two stretches, of 3 and 1.
  if (node == record.following && record.stretchCount > 0) {
    ++record.stretches[record.stretchCount - 1].count;
  } else {
    if (record.stretchCount == record.capacity) {
      const std::size_t grown = record.capacity == 0 ? 64 : record.capacity * 2;
      void* more = std::realloc(record.stretches, grown * sizeof(NodeStretch));
      // A failed realloc leaves the old array allocated, so ForgetLoadedOrder still has it to
      // free.
      if (more == nullptr) {
        ForgetLoadedOrder(record);
        return false;
      }
      record.stretches = static_cast<NodeStretch*>(more);
      record.capacity = grown;
    }
    record.stretches[record.stretchCount++] = NodeStretch{node, 1};
  }
  if (record.lines == 0) record.first = node;
  record.last = node;
  ++record.lines;
  record.following = node + 1;
  return true;
}

bool RecordLoadedStretch(LoadedOrder& record, LineNode* first, std::size_t count) {
  if (count == 0) return record.recording;
  // A stretch of its own, even behind one that ends where it begins: its
  // nodes lie one after another from first on.
  record.following = nullptr;
  if (!RecordLoadedNode(record, first)) return false;
  record.stretches[record.stretchCount - 1].count = count;
  // RecordLoadedNode has already counted the first node.
  record.lines += count - 1;
  record.last = first + (count - 1);
  // RecordLoadedNode left following at first + 1, inside this stretch; cleared, the next node
  // opens a stretch of its own.
  record.following = nullptr;
  return true;
}

bool RecordingLoadedOrder(const LoadedOrder& record) { return record.recording; }

void FinishLoadedOrder(LoadedOrder& record, const LineList& lines) {
  if (!record.recording) return;
  // The lines linked behind the recorded ones, by the loader's own loop.
  LineNode* node = record.lines > 0 ? record.last->next : nullptr;
  for (; node != nullptr; node = node->next) {
    if (!RecordLoadedNode(record, node)) return;
  }
  record.recording = false;
  // An empty record never counts as finished.
  record.finished = record.lines > 0 && record.first == lines.first && record.last == lines.last;
  if (!record.finished) ForgetLoadedOrder(record);
}

const LoadedOrder* LoadedOrderOf(const LoadedOrder& record, const LineList& lines, const LineNode* head,
                                 const LineNode* end) {
  if (!record.finished || end != nullptr || head != record.first || lines.last != record.last) return nullptr;
  return &record;
}
