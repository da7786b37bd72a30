#include "core/loaded_order.h"

#include <cstdlib>

namespace {

LoadedOrder Record;
bool Recording = false;
bool Finished = false;
std::size_t Capacity = 0;
// The node after the last one recorded, when it continues its stretch.
LineNode* Following = nullptr;

}  // namespace

void ForgetLoadedOrder() {
  std::free(Record.stretches);
  Record = LoadedOrder{};
  Recording = false;
  Finished = false;
  Capacity = 0;
  Following = nullptr;
}

void StartLoadedOrder() {
  ForgetLoadedOrder();
  Recording = true;
}

bool RecordLoadedNode(LineNode* node) {
  if (!Recording) return false;
  if (node == Following && Record.stretchCount > 0) {
    ++Record.stretches[Record.stretchCount - 1].count;
  } else {
    if (Record.stretchCount == Capacity) {
      const std::size_t grown = Capacity == 0 ? 64 : Capacity * 2;
      void* more = std::realloc(Record.stretches, grown * sizeof(NodeStretch));
      if (more == nullptr) {
        ForgetLoadedOrder();
        return false;
      }
      Record.stretches = static_cast<NodeStretch*>(more);
      Capacity = grown;
    }
    Record.stretches[Record.stretchCount++] = NodeStretch{node, 1};
  }
  if (Record.lines == 0) Record.first = node;
  Record.last = node;
  ++Record.lines;
  Following = node + 1;
  return true;
}

bool RecordLoadedStretch(LineNode* first, std::size_t count) {
  if (count == 0) return Recording;
  // A stretch of its own, even behind one that ends where it begins: its
  // nodes lie one after another from first on.
  Following = nullptr;
  if (!RecordLoadedNode(first)) return false;
  Record.stretches[Record.stretchCount - 1].count = count;
  Record.lines += count - 1;
  Record.last = first + (count - 1);
  Following = nullptr;
  return true;
}

bool RecordingLoadedOrder() { return Recording; }

void FinishLoadedOrder(const LineList& lines) {
  if (!Recording) return;
  // The lines linked behind the recorded ones, by the loader's own loop.
  LineNode* node = Record.lines > 0 ? Record.last->next : nullptr;
  for (; node != nullptr; node = node->next) {
    if (!RecordLoadedNode(node)) return;
  }
  Recording = false;
  Finished = Record.lines > 0 && Record.first == lines.first && Record.last == lines.last;
  if (!Finished) ForgetLoadedOrder();
}

const LoadedOrder* LoadedOrderOf(const LineList& lines, const LineNode* head, const LineNode* end) {
  if (!Finished || end != nullptr || head != Record.first || lines.last != Record.last) return nullptr;
  return &Record;
}
