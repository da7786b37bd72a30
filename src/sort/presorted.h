// Owns the check of a block for lines already in order or in reverse order,
// one comparison a line on the list, and the turning round of a reversed
// block; neither needs an array.
#pragma once

#include <cstddef>

#include "core/line_store.h"

struct BlockPass;
struct PassRules;

enum class Presorted { Ascending, Descending, Mixed };

/// The order of two lines read straight from their keys and texts, as the
/// block sort under way orders them.
int TextOrder(const RunSettings& settings, const PassRules& rules, const LineNode* x, const LineNode* y);

/// Walks the block from head (up to end, at most most lines) while it keeps
/// one direction; walked is the number of lines passed, equalSeen whether
/// two neighbours compared equal. A block in ascending order reports its
/// progress as it is walked.
Presorted CheckPresorted(const RunSettings& settings, BlockPass& pass, const LineNode* head, const LineNode* end,
                         std::size_t most, std::size_t* walked, bool* equalSeen);

/// Turns a block in strictly descending order round: every line swaps its links.
void ReverseBlock(LineList& list, LineNode* before, LineNode* end, LineNode* head);

/// Turns a block in descending order round; the lines of each run of equal
/// keys keep their order.
void ReverseKeepingTies(const RunSettings& settings, const PassRules& rules, LineList& list, LineNode* before,
                        LineNode* end, LineNode* head);
