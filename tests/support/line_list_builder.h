// Builds small line lists in the store the way the loader leaves them, for
// tests that call the editing and key operations directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/settings.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "support/test_settings.h"

namespace edittest {

/// A test's own settings and run, with the lines it appends.
class LineListFixture : public ::testing::Test {
 protected:
  LineListFixture() { StartClean(); }

  /// Defaults and an empty store, as other tests of the same process may
  /// have left the store filled.
  void StartClean() {
    run.Restart();
    settings.Reset();
  }

  /// Keys of the lines appended from now on start at column (0-based).
  void KeysAtColumn(int column) {
    settings.sortColumn = column;
    StartKeys(run.figures);
  }

  /// Links one node per text after the current last line; keys at the column
  /// of KeysAtColumn.
  std::vector<LineNode*> AppendLines(const std::vector<std::string>& texts) {
    std::vector<LineNode*> nodes;
    for (const std::string& text : texts) {
      LineNode* node = AllocateNode(run.store);
      node->text = AllocateBytes(run.store, text.size() + 1);
      std::memcpy(node->text, text.data(), text.size());
      node->text[text.size()] = '\0';
      SetKey(settings, run.figures, run.store, node, true);
      AppendNode(run.lines, node);
      nodes.push_back(node);
      ++run.counters.lineCount;
    }
    return nodes;
  }

  /// Fixed-length records cut from bytes, each without a terminating zero.
  /// The buffer ends with the last record, so a read past it is caught by the
  /// address sanitizer.
  std::vector<LineNode*> AppendRecords(const std::string& bytes, int recordLength) {
    settings.switchFlags |= FixedRecords;
    settings.recordLength = recordLength;
    char* buffer = AllocateFileBuffer(run.store, bytes.size());
    std::memcpy(buffer, bytes.data(), bytes.size());
    std::vector<LineNode*> nodes;
    for (std::size_t at = 0; at + static_cast<std::size_t>(recordLength) <= bytes.size(); at += recordLength) {
      LineNode* node = AllocateNode(run.store);
      node->text = buffer + at;
      node->key = node->text;
      AppendNode(run.lines, node);
      nodes.push_back(node);
      ++run.counters.lineCount;
    }
    return nodes;
  }

  /// The texts of the list from first to last (records as their bytes).
  std::vector<std::string> Texts(const LineNode* from = nullptr) const {
    std::vector<std::string> texts;
    for (const LineNode* node = from != nullptr ? from : run.lines.first; node != nullptr; node = node->next)
      texts.emplace_back(node->text, TextLength(settings, node));
    return texts;
  }

  /// Appends an entry to the ignore list as the parser builds it.
  void AddIgnoreString(const std::string& text) {
    IgnoreString* entry = new IgnoreString{};
    entry->length = static_cast<std::int32_t>(text.size());
    std::memcpy(entry->text, text.data(), text.size());
    IgnoreString** tail = &settings.ignoreList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
  }

  lirktest::TestSettings settings;  ///< the settings the test hands to the stages
  lirktest::TestRunData run;        ///< the run the lines are appended to
};

}  // namespace edittest
