// Owns the building of the record of the list's order as loaded (a run's
// LoadedOrder): the stretches of nodes that lie one after another in the
// store, in list order, for a sort to place them.
#pragma once

#include <cstddef>

#include "core/line_store.h"

/// Starts record anew, for lines linked from the start of an empty list.
void StartLoadedOrder(LoadedOrder& record);
/// Adds node, linked behind the lines recorded; false (and the record is
/// forgotten) when memory for it runs out.
bool RecordLoadedNode(LoadedOrder& record, LineNode* node);
/// Adds the count nodes from first on, linked behind the lines recorded, as
/// a stretch of their own; false (and the record is forgotten) when memory
/// for it runs out.
bool RecordLoadedStretch(LoadedOrder& record, LineNode* first, std::size_t count);
/// True while the record is being built.
bool RecordingLoadedOrder(const LoadedOrder& record);
/// Ends the record: the lines linked behind the recorded ones are added,
/// and it holds lines from its first to its last, or is forgotten.
void FinishLoadedOrder(LoadedOrder& record, const LineList& lines);
/// Forgets the record: the list has changed or is another one.
void ForgetLoadedOrder(LoadedOrder& record);

/// The record when lines from head to its end is still exactly the lines
/// recorded (head the first of them, the last of the list the last of
/// them); none otherwise. The caller vouches that no line was relinked.
const LoadedOrder* LoadedOrderOf(const LoadedOrder& record, const LineList& lines, const LineNode* head,
                                 const LineNode* end);
