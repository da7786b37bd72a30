// Owns the taking of plain lines into the list in bulk: the list's tail,
// the node supply and the counters held apart while a loop takes lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

/// Plain lines taken one after another, chained apart from the list and
/// linked behind it by Finish, which also leaves the node supply and the
/// counters as the lines taken have them. Held in registers in a loop.
class PlainLines {
 public:
  explicit PlainLines(RunData& run)
      : run_(run),
        next_(run.store.freeNodes.next),
        left_(run.store.freeNodes.left),
        lines_(run.counters.lineCount),
        fileLines_(run.counters.fileLineCount) {}

  /// Nodes left in the newest node block.
  std::size_t Left() const { return left_; }
  /// Lines read over all files, the lines taken among them.
  std::int64_t LineCount() const { return lines_; }
  /// Takes the count nodes from first on as the newest node block's.
  void TakeBlock(LineNode* first, std::size_t count) {
    next_ = first;
    left_ = count;
  }
  /// Takes the line of length bytes at p (Left() above 0): its text ends
  /// behind them, and its key is its text.
  LineNode* Take(char* p, std::size_t length) {
    p[length] = '\0';
    LineNode* node = next_++;
    --left_;
    node->text = p;
    node->key = p;  // as SetKey puts it when keys are texts
    AppendRun(taken_, node, node);
    ++lines_;
    ++fileLines_;
    return node;
  }
  void Finish() {
    if (taken_.first != nullptr) AppendRun(run_.lines, taken_.first, taken_.last);
    run_.store.freeNodes.next = next_;
    run_.store.freeNodes.left = left_;
    run_.counters.lineCount = lines_;
    run_.counters.fileLineCount = fileLines_;
  }

 private:
  RunData& run_;
  SideLines taken_{nullptr, nullptr};
  LineNode* next_;
  std::size_t left_;
  std::int64_t lines_;
  std::int64_t fileLines_;
};
