// Owns the order a sort left its lines in, handed on as the sort's result,
// and the look ahead by which later walks fetch lines before they reach them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/line_store.h"

/// The lines of one block in the order a sort left them: node addresses, or
/// node numbers for a large block.
class BlockOrder {
 public:
  BlockOrder() = default;
  /// Takes an array from AllocateScratch, which it frees; with owned false
  /// the array belongs to another order and is only looked at.
  BlockOrder(LineNode** nodes, std::size_t count, bool owned = true);
  /// Numbers of nodes in the node blocks of their store, which stay where
  /// they are while the store lives.
  BlockOrder(std::uint32_t* numbers, std::size_t count, LineNode* const* blocks);

  std::size_t Count() const { return count_; }
  /// Puts node into slot i: for a step that rearranges the lines of the
  /// block after its sort, so that the order still describes the list;
  /// store: the one the lines lie in.
  void Put(LineStore& store, std::size_t i, LineNode* node);
  /// The slots: node numbers when Numbered(), else node addresses; for a
  /// walk that keeps them in registers.
  const void* Slots() const { return slots_; }
  bool Numbered() const { return numbered_; }
  /// The node blocks numbered slots name their nodes in.
  LineNode* const* Blocks() const { return blocks_; }
  LineNode* At(std::size_t i) const {
    return numbered_ ? NumberedNode(blocks_, static_cast<const std::uint32_t*>(slots_)[i])
                     : static_cast<LineNode* const*>(slots_)[i];
  }

 private:
  struct FreeScratchBlock {
    void operator()(void* block) const { FreeScratch(block); }
  };
  std::unique_ptr<void, FreeScratchBlock> owned_;
  const void* slots_ = nullptr;
  LineNode* const* blocks_ = nullptr;
  std::size_t count_ = 0;
  bool numbered_ = false;
};

/// What a sort pass leaves for the walks after it: the order of each block
/// it sorted through an array (in numeric order, the numeric block and the
/// text lines behind it). The list alone decides what a walk visits; the
/// order only lets it fetch ahead.
struct SortOrder {
  std::array<BlockOrder, 2> blocks;
  /// An array the blocks only look at, freed with the order.
  BlockOrder arrays;
};

/// Fetches lines into the cache ahead of a walk through the list, along the
/// order the sort left; the walk itself follows the list. A walk that leaves
/// the order (lines removed since) finds it again further on; one the order
/// no longer describes goes on without fetching.
class LookAhead {
 public:
  LookAhead(const SortOrder& order, Direction direction);
  /// Called for every node the walk visits, in walking order.
  void At(const LineNode* node);

 private:
  const SortOrder& order_;
  bool forward_;
  bool follow_;
  const BlockOrder* block_ = nullptr;
  std::size_t position_ = 0;
};
