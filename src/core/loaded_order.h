// Owns the record of the list's order as loaded: the stretches of nodes that
// lie one after another in the store, in list order, for a sort to place them.
#pragma once

#include <cstddef>

#include "core/line_store.h"

/// count nodes from first on, one after another in memory and in the list.
struct NodeStretch {
  LineNode* first;
  std::size_t count;
};

/// The whole list as its loader left it, built up stretch by stretch.
struct LoadedOrder {
  NodeStretch* stretches = nullptr;
  std::size_t stretchCount = 0;
  std::size_t lines = 0;
  LineNode* first = nullptr;  ///< first line of the list when it was recorded
  LineNode* last = nullptr;   ///< last line of the list when it was recorded
};

/// Starts a record of lines linked from the start of an empty list.
void StartLoadedOrder();
/// Adds node, linked behind the lines recorded; false (and the record is
/// forgotten) when memory for it runs out.
bool RecordLoadedNode(LineNode* node);
/// Adds the count nodes from first on, linked behind the lines recorded, as
/// a stretch of their own; false (and the record is forgotten) when memory
/// for it runs out.
bool RecordLoadedStretch(LineNode* first, std::size_t count);
/// True while a record is being built.
bool RecordingLoadedOrder();
/// Ends the record: the lines linked behind the recorded ones are added,
/// and it holds lines from its first to its last, or is forgotten.
void FinishLoadedOrder(const LineList& lines);
/// Forgets the record: the list has changed or is another one.
void ForgetLoadedOrder();

/// The record when lines from head to its end is still exactly the lines
/// recorded (head the first of them, the last of the list the last of
/// them); none otherwise. The caller vouches that no line was relinked.
const LoadedOrder* LoadedOrderOf(const LineList& lines, const LineNode* head, const LineNode* end);
