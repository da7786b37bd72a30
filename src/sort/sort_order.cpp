#include "sort/sort_order.h"

BlockOrder::BlockOrder(LineNode** nodes, std::size_t count, bool owned)
    : owned_(owned ? nodes : nullptr), slots_(nodes), count_(count), numbered_(false) {}

BlockOrder::BlockOrder(std::uint32_t* numbers, std::size_t count, LineNode* const* blocks)
    : owned_(numbers), slots_(numbers), blocks_(blocks), count_(count), numbered_(true) {}

void BlockOrder::Put(LineStore& store, std::size_t i, LineNode* node) {
  // The slots are the order's own memory, or that of the order it looks at.
  if (numbered_) {
    const_cast<std::uint32_t*>(static_cast<const std::uint32_t*>(slots_))[i] = NodeNumber(store, node);
  } else {
    const_cast<LineNode**>(static_cast<LineNode* const*>(slots_))[i] = node;
  }
}

namespace {

// A sorted list lies all over memory: each line costs a cache miss for its
// node and one for its text. Walking alongside the order, a walk asks for
// the node NodeAhead lines on and for the text TextAhead lines on, so both
// are in the cache when their turn comes.
constexpr std::size_t NodeAhead = 16;
constexpr std::size_t TextAhead = 8;

void FetchAhead(const BlockOrder& block, std::size_t position, bool forward) {
  const std::size_t count = block.Count();
  if (forward) {
    if (position + NodeAhead < count) Prefetch(block.At(position + NodeAhead));
    if (position + TextAhead < count) Prefetch(block.At(position + TextAhead)->text);
  } else {
    if (position >= NodeAhead) Prefetch(block.At(position - NodeAhead));
    if (position >= TextAhead) Prefetch(block.At(position - TextAhead)->text);
  }
}

// The block whose first line (last, walking backward) is node.
const BlockOrder* FindBlock(const SortOrder& order, const LineNode* node, bool forward, std::size_t* position) {
  for (const BlockOrder& block : order.blocks) {
    if (block.Count() == 0) continue;
    const std::size_t start = forward ? 0 : block.Count() - 1;
    if (block.At(start) == node) {
      *position = start;
      return &block;
    }
  }
  return nullptr;
}

// Moves the position on to node; the scan only goes forward, so following
// a block costs at most its length.
bool FollowBlock(const BlockOrder& block, const LineNode* node, bool forward, std::size_t* position) {
  if (forward) {
    for (std::size_t i = *position + 1; i < block.Count(); ++i) {
      if (block.At(i) == node) {
        *position = i;
        return true;
      }
    }
  } else {
    for (std::size_t i = *position; i-- > 0;) {
      if (block.At(i) == node) {
        *position = i;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

LookAhead::LookAhead(const SortOrder& order, Direction direction)
    : order_(order),
      forward_(direction == Direction::Forward),
      follow_(order.blocks[0].Count() > 0 || order.blocks[1].Count() > 0) {}

void LookAhead::At(const LineNode* node) {
  if (!follow_) return;
  if (block_ == nullptr) {
    block_ = FindBlock(order_, node, forward_, &position_);
  } else if (!FollowBlock(*block_, node, forward_, &position_)) {
    block_ = nullptr;
    follow_ = false;
  }
  if (block_ != nullptr) FetchAhead(*block_, position_, forward_);
}
