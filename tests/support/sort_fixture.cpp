/*
 * Loads strings as nodes of a doubly linked list, sorts that list by relinking the nodes, and
 * reads the result back as texts or as load indexes. The node pointers are kept in load order, so
 * an index still finds its line after the walks have moved it. A full sort first distributes the
 * lines with BucketSort and then runs the insertion walks over the blocks this leaves. Loading
 * already depends on the record and length settings, so these must be set before it.
 */
#include "support/sort_fixture.h"

#include <cstring>

#include "core/settings.h"
#include "sort/bucket_sort.h"
#include "sort/numeric_sort.h"
#include "sort/sort_compare.h"
#include "support/test_settings.h"

namespace sorttest {

// Needs a current that has a predecessor and an s other than current. With A B C D, moving D
// behind A makes C the last node and gives A D B C.
void SortFixture::MoveBehind(LineNode* current, LineNode* s) {
  LineNode* p = current->prev;
  LineNode* following = current->next;
  p->next = following;
  if (following != nullptr) {
    following->prev = p;
  } else {
    run.lines.last = p;
  }
  // Read after the unlinking: if s was the direct predecessor, its next already skips current, so
  // current is never linked to itself.
  LineNode* after = s != nullptr ? s->next : run.lines.first;
  current->prev = s;
  current->next = after;
  if (after != nullptr) after->prev = current;
  if (s != nullptr) {
    s->next = current;
  } else {
    run.lines.first = current;
  }
}

void SortFixture::StartClean() {
  run.Restart();
  settings.Reset();
  settings.switchFlags &= ~Verbose;
  loaded_.clear();
}

void SortFixture::LoadLines(const std::vector<std::string>& texts, std::size_t column) {
  loaded_.clear();
  const bool records = settings.Has(FixedRecords);
  for (const std::string& text : texts) {
    LineNode* node = AllocateNode(run.store);
    // A record has a fixed size: with length 5, "abc" gets two zero bytes and "abcdefg" is cut to
    // "abcde". Other lines get one byte more than the text for the closing zero.
    const std::size_t size = records ? static_cast<std::size_t>(settings.recordLength) : text.size() + 1;
    char* bytes = AllocateBytes(run.store, size);
    std::memset(bytes, 0, size);
    std::memcpy(bytes, text.data(), std::min(text.size(), size));
    node->text = bytes;
    const std::size_t length = records ? size : std::strlen(bytes);
    // A column behind the end is pulled back to it: "ab" with column 5 has its key at offset 2, an
    // empty key.
    node->key = bytes + std::min(column, length);
    AppendNode(run.lines, node);
    loaded_.push_back(node);
  }
  run.counters.lineCount = static_cast<std::int32_t>(texts.size());
}

void SortFixture::SetRange(int beforeIndex, int endIndex) {
  run.lines.rangeBefore = beforeIndex >= 0 ? loaded_[beforeIndex] : nullptr;
  run.lines.rangeEnd = endIndex >= 0 ? loaded_[endIndex] : nullptr;
}

std::vector<std::string> SortFixture::ListTexts() const {
  std::vector<std::string> texts;
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) {
    texts.emplace_back(line->text, TextLength(settings, line));
  }
  return texts;
}

std::vector<int> SortFixture::ListOrder() const {
  std::vector<int> order;
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) {
    int index = -1;
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
      if (loaded_[i] == line) index = static_cast<int>(i);
    }
    order.push_back(index);
  }
  return order;
}

// Follows next and checks that each prev names the node just left. A loop in next ends the walk as
// well, since a node entered twice cannot have two predecessors. An empty list needs last to be
// null.
bool SortFixture::ListIsConsistent() const {
  LineNode* prev = nullptr;
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) {
    if (line->prev != prev) return false;
    prev = line;
  }
  return run.lines.last == prev;
}

void SortFixture::LiteralTextPass(LineNode* lowerBound, LineNode* upperEnd) {
  LineNode* start = lowerBound != nullptr ? lowerBound->next : run.lines.first;
  // No walk is needed for fewer than two lines. The first test also covers an empty list, where
  // start is null and must not be followed.
  if (start == upperEnd || start->next == upperEnd) return;
  const bool whole = settings.Has(WholeLineKey);
  const std::size_t tie = TieLength(settings);
  LineNode* current = start->next;
  LineNode* hint1 = current;
  LineNode* hint2 = current;
  while (current != upperEnd) {
    // Saved before any move, as current->next afterwards points back into the sorted part.
    LineNode* following = current->next;
    LineNode* p = current->prev;
    if (LimitedCompare(settings, p, current) >= 0) {
      LineNode* s = p;
      // Lines before current are already in order, so a hint with a greater key lies behind the
      // insertion point and the search may start there instead of at p.
      if (LimitedCompare(settings, hint1, current) > 0) {
        s = hint1;
      } else if (LimitedCompare(settings, hint2, current) > 0) {
        s = hint2;
      }
      if (whole) {
        // Goes back two nodes at a time, and the line after the loop corrects by one. With 1 3 5 7
        // 9 and current 4, s jumps from 9 to 5, stops because 3 is not greater, then steps to 3.
        // Testing s->prev against lowerBound keeps the double step inside the block.
        while (s != lowerBound && s->prev != lowerBound && WholeCompare(settings, s->prev, current) > 0)
          s = s->prev->prev;
        if (s != lowerBound && WholeCompare(settings, s, current) > 0) s = s->prev;
      } else {
        while (s != lowerBound && LimitedCompare(settings, s, current) > 0) s = s->prev;
        if (tie > 0) {
          while (s != lowerBound && LimitedCompare(settings, s, current) == 0 && TieCompare(settings, s, current) > 0)
            s = s->prev;
        }
      }
      if (s != p) {
        MoveBehind(current, s);
        hint2 = hint1;
        // Taken after the move, so it is the line current was put in front of.
        hint1 = current->next;
      }
    }
    current = following;
  }
}

// Orders by number, then by the text behind it. If keys read as 10 with rest b, 9, and 10 with
// rest a, the 9 goes to the front, then the last line passes the first one on its rest: 9, 10a,
// 10b.
void SortFixture::LiteralNumericPass(LineNode* before, LineNode* end) {
  LineNode* start = before != nullptr ? before->next : run.lines.first;
  if (start == end || start->next == end) return;
  LineNode* current = start->next;
  LineNode* hint1 = current;
  LineNode* hint2 = current;
  auto number = [this](const LineNode* line) { return ReadKeyNumber(settings, line).value; };
  auto restGreater = [this](const LineNode* s, const LineNode* c) {
    const char* rs = s->key + ReadKeyNumber(settings, s).restFrom;
    const char* rc = c->key + ReadKeyNumber(settings, c).restFrom;
    return CompareBytes(rs, KeyRoom(settings, s, rs), rc, KeyRoom(settings, c, rc), NoLimit, settings.Has(IgnoreCase)) >
           0;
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

void SortFixture::LiteralSortRange() {
  const bool numeric = settings.Has(NumericSort | NumericDeleteOther);
  // Cleared first so that the bounds of an earlier sort cannot reach the walks below.
  run.lines.numericBefore = nullptr;
  run.lines.numericEnd = nullptr;
  const Distribution found = BucketSort(settings, ProcessingRange(run.lines));
  run.counters.deletedCount += found.deleted;
  if (!numeric || found.numericBlock.first == nullptr) {
    if (!settings.Has(NumericDeleteOther)) LiteralTextPass(run.lines.rangeBefore, run.lines.rangeEnd);
    return;
  }
  LiteralNumericPass(run.lines.numericBefore, run.lines.numericEnd);
  if (settings.Has(NumericDeleteOther)) return;
  // The numeric walk may have changed which line ends the block, so it is looked up only now. A
  // null numericEnd means the block reaches the end of the list.
  LineNode* blockLast = run.lines.numericEnd != nullptr ? run.lines.numericEnd->prev : run.lines.last;
  LiteralTextPass(blockLast, run.lines.rangeEnd);
  // The anchor is taken anew: the walk may insert in front of it.
  run.lines.numericEnd = blockLast->next;
}

}  // namespace sorttest
