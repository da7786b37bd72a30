// Builds small line lists in the store the way the loader leaves them, for
// tests that call the editing and key operations directly.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/settings.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "support/test_settings.h"

namespace edittest {

/// Defaults, an empty store and an empty collation table, which other tests
/// of the same process may have filled.
inline void StartClean() {
  StartTestRun();
  FreeIgnoreList();
  ResetSettings();
}

/// Keys of the lines appended from now on start at column (0-based).
inline void KeysAtColumn(int column) {
  SettingsRecord.sortColumn = column;
  StartKeys(TestRun.figures);
}

/// Links one node per text after the current last line; keys at the column
/// of KeysAtColumn.
inline std::vector<LineNode*> AppendLines(const std::vector<std::string>& texts) {
  std::vector<LineNode*> nodes;
  for (const std::string& text : texts) {
    LineNode* node = AllocateNode(TestRun.store);
    node->text = AllocateBytes(TestRun.store, text.size() + 1);
    std::memcpy(node->text, text.data(), text.size());
    node->text[text.size()] = '\0';
    SetKey(Settings, TestRun.figures, TestRun.store, node, true);
    AppendNode(TestRun.lines, node);
    nodes.push_back(node);
    ++TestRun.counters.lineCount;
  }
  return nodes;
}

/// Fixed-length records cut from bytes, each without a terminating zero.
/// The buffer ends with the last record, so a read past it is caught by the
/// address sanitizer.
inline std::vector<LineNode*> AppendRecords(const std::string& bytes, int recordLength) {
  SettingsRecord.switchFlags |= FixedRecords;
  SettingsRecord.recordLength = recordLength;
  char* buffer = AllocateFileBuffer(TestRun.store, bytes.size());
  std::memcpy(buffer, bytes.data(), bytes.size());
  std::vector<LineNode*> nodes;
  for (std::size_t at = 0; at + static_cast<std::size_t>(recordLength) <= bytes.size(); at += recordLength) {
    LineNode* node = AllocateNode(TestRun.store);
    node->text = buffer + at;
    node->key = node->text;
    AppendNode(TestRun.lines, node);
    nodes.push_back(node);
    ++TestRun.counters.lineCount;
  }
  return nodes;
}

/// The texts of the list from first to last (records as their bytes).
inline std::vector<std::string> Texts(const LineNode* from = nullptr) {
  std::vector<std::string> texts;
  for (const LineNode* node = from != nullptr ? from : TestRun.lines.first; node != nullptr; node = node->next)
    texts.emplace_back(node->text, TextLength(Settings, node));
  return texts;
}

/// Appends an entry to the ignore list as the parser builds it.
inline void AddIgnoreString(const std::string& text) {
  IgnoreString* entry = new IgnoreString{};
  entry->length = static_cast<std::int32_t>(text.size());
  std::memcpy(entry->text, text.data(), text.size());
  IgnoreString** tail = &SettingsRecord.ignoreList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
}

}  // namespace edittest
