#include "support/sort_fixture.h"

#include <cstring>

#include "core/settings.h"
#include "sort/bucket_sort.h"
#include "sort/numeric_sort.h"
#include "sort/sort_compare.h"
#include "support/test_settings.h"

namespace sorttest {

namespace {

std::vector<LineNode*> loaded;

void MoveBehind(LineNode* current, LineNode* s) {
  LineNode* p = current->prev;
  LineNode* following = current->next;
  p->next = following;
  if (following != nullptr) {
    following->prev = p;
  } else {
    TestRun.lines.last = p;
  }
  LineNode* after = s != nullptr ? s->next : TestRun.lines.first;
  current->prev = s;
  current->next = after;
  if (after != nullptr) after->prev = current;
  if (s != nullptr) {
    s->next = current;
  } else {
    TestRun.lines.first = current;
  }
}

}  // namespace

void StartClean() {
  StartTestRun();
  FreeIgnoreList();
  ResetSettings();
  SettingsRecord.switchFlags &= ~Verbose;
  loaded.clear();
}

void LoadLines(const std::vector<std::string>& texts, std::size_t column) {
  loaded.clear();
  const bool records = HasFlag(FixedRecords);
  for (const std::string& text : texts) {
    LineNode* node = AllocateNode(TestRun.store);
    const std::size_t size = records ? static_cast<std::size_t>(SettingsRecord.recordLength) : text.size() + 1;
    char* bytes = AllocateBytes(TestRun.store, size);
    std::memset(bytes, 0, size);
    std::memcpy(bytes, text.data(), std::min(text.size(), size));
    node->text = bytes;
    const std::size_t length = records ? size : std::strlen(bytes);
    node->key = bytes + std::min(column, length);
    AppendNode(TestRun.lines, node);
    loaded.push_back(node);
  }
  TestRun.counters.lineCount = static_cast<std::int32_t>(texts.size());
}

void SetRange(int beforeIndex, int endIndex) {
  TestRun.lines.rangeBefore = beforeIndex >= 0 ? loaded[beforeIndex] : nullptr;
  TestRun.lines.rangeEnd = endIndex >= 0 ? loaded[endIndex] : nullptr;
}

std::vector<std::string> ListTexts() {
  std::vector<std::string> texts;
  for (LineNode* line = TestRun.lines.first; line != nullptr; line = line->next) {
    texts.emplace_back(line->text, TextLength(Settings, line));
  }
  return texts;
}

std::vector<int> ListOrder() {
  std::vector<int> order;
  for (LineNode* line = TestRun.lines.first; line != nullptr; line = line->next) {
    int index = -1;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      if (loaded[i] == line) index = static_cast<int>(i);
    }
    order.push_back(index);
  }
  return order;
}

bool ListIsConsistent() {
  LineNode* prev = nullptr;
  for (LineNode* line = TestRun.lines.first; line != nullptr; line = line->next) {
    if (line->prev != prev) return false;
    prev = line;
  }
  return TestRun.lines.last == prev;
}

void LiteralTextPass(LineNode* lowerBound, LineNode* upperEnd) {
  LineNode* start = lowerBound != nullptr ? lowerBound->next : TestRun.lines.first;
  if (start == upperEnd || start->next == upperEnd) return;
  const bool whole = HasFlag(WholeLineKey);
  const std::size_t tie = TieLength(Settings);
  LineNode* current = start->next;
  LineNode* hint1 = current;
  LineNode* hint2 = current;
  while (current != upperEnd) {
    LineNode* following = current->next;
    LineNode* p = current->prev;
    if (LimitedCompare(Settings, p, current) >= 0) {
      LineNode* s = p;
      if (LimitedCompare(Settings, hint1, current) > 0) {
        s = hint1;
      } else if (LimitedCompare(Settings, hint2, current) > 0) {
        s = hint2;
      }
      if (whole) {
        while (s != lowerBound && s->prev != lowerBound && WholeCompare(Settings, s->prev, current) > 0)
          s = s->prev->prev;
        if (s != lowerBound && WholeCompare(Settings, s, current) > 0) s = s->prev;
      } else {
        while (s != lowerBound && LimitedCompare(Settings, s, current) > 0) s = s->prev;
        if (tie > 0) {
          while (s != lowerBound && LimitedCompare(Settings, s, current) == 0 && TieCompare(Settings, s, current) > 0)
            s = s->prev;
        }
      }
      if (s != p) {
        MoveBehind(current, s);
        hint2 = hint1;
        hint1 = current->next;
      }
    }
    current = following;
  }
}

void LiteralNumericPass(LineNode* before, LineNode* end) {
  LineNode* start = before != nullptr ? before->next : TestRun.lines.first;
  if (start == end || start->next == end) return;
  LineNode* current = start->next;
  LineNode* hint1 = current;
  LineNode* hint2 = current;
  auto number = [](const LineNode* line) { return ReadKeyNumber(Settings, line).value; };
  auto restGreater = [](const LineNode* s, const LineNode* c) {
    const char* rs = s->key + ReadKeyNumber(Settings, s).restFrom;
    const char* rc = c->key + ReadKeyNumber(Settings, c).restFrom;
    return CompareBytes(rs, KeyRoom(Settings, s, rs), rc, KeyRoom(Settings, c, rc), NoLimit, HasFlag(IgnoreCase)) > 0;
  };
  while (current != end) {
    LineNode* following = current->next;
    LineNode* p = current->prev;
    const std::int32_t v = number(current);
    if (number(p) >= v) {
      LineNode* s = p;
      if (number(hint1) > v) {
        s = hint1;
      } else if (number(hint2) > v) {
        s = hint2;
      }
      while (s != before && number(s) > v) s = s->prev;
      while (s != before && number(s) == v && restGreater(s, current)) s = s->prev;
      if (s != p) {
        MoveBehind(current, s);
        hint2 = hint1;
        hint1 = current->next;
      }
    }
    current = following;
  }
}

void LiteralSortRange() {
  const bool numeric = HasFlag(NumericSort | NumericDeleteOther);
  TestRun.lines.numericBefore = nullptr;
  TestRun.lines.numericEnd = nullptr;
  const Distribution found = BucketSort(Settings, ProcessingRange(TestRun.lines));
  TestRun.counters.deletedCount += found.deleted;
  if (!numeric || found.numericBlock.first == nullptr) {
    if (!HasFlag(NumericDeleteOther)) LiteralTextPass(TestRun.lines.rangeBefore, TestRun.lines.rangeEnd);
    return;
  }
  LiteralNumericPass(TestRun.lines.numericBefore, TestRun.lines.numericEnd);
  if (HasFlag(NumericDeleteOther)) return;
  LineNode* blockLast = TestRun.lines.numericEnd != nullptr ? TestRun.lines.numericEnd->prev : TestRun.lines.last;
  LiteralTextPass(blockLast, TestRun.lines.rangeEnd);
  // The anchor is taken anew: the walk may insert in front of it.
  TestRun.lines.numericEnd = blockLast->next;
}

}  // namespace sorttest
