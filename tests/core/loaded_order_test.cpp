// The first sort of a list that is still as its loader recorded it takes
// the lines' count and order from the record instead of walking the list;
// every other sort, and a list changed behind the record, walks the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/loaded_order.h"
#include "core/settings.h"
#include "sort/sort_range.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

// Two equal lines, which a stable sort keeps in the order it finds them:
// the record has them as loaded, the list the other way round.
const std::vector<std::string> kTexts = {"a0", "z", "b", "b", "c"};
const std::vector<int> kRecordOrder = {0, 2, 3, 4, 1};
const std::vector<int> kListOrder = {0, 3, 2, 4, 1};

// Loads kTexts, records the list as loaded (the first line by the thread
// that takes lines, the rest as the loader's own loop links them) and
// swaps the equal lines behind the record's back.
class LoadedOrder : public sorttest::SortFixture {
 protected:
  void LoadRecordAndSwap() {
    StartClean();
    settings.switchFlags |= WholeLineKey;
    LoadLines(kTexts);
    StartLoadedOrder(run.loaded);
    ASSERT_TRUE(RecordLoadedNode(run.loaded, run.lines.first));
    FinishLoadedOrder(run.loaded, run.lines);
    ASSERT_NE(LoadedOrderOf(run.loaded, run.lines, run.lines.first, nullptr), nullptr);
    ASSERT_EQ(LoadedOrderOf(run.loaded, run.lines, run.lines.first, nullptr)->lines, kTexts.size());
    LineNode* before = run.lines.first->next;  // "z"
    LineNode* first = before->next;
    LineNode* second = first->next;
    LineNode* after = second->next;
    before->next = second;
    second->prev = before;
    second->next = first;
    first->prev = second;
    first->next = after;
    after->prev = first;
    ASSERT_EQ(ListOrder(), (std::vector<int>{0, 1, 3, 2, 4}));
  }
};

struct RecordCase {
  const char* name;
  std::function<void()> change;  // what happens between the load and the sort
  SortPass pass;
  std::vector<int> order;
};

TEST_F(LoadedOrder, FirstSortTakesTheRecordOnlyWhileTheListIsAsLoaded) {
  const std::vector<RecordCase> rows = {
      {"FirstPass", [] {}, SortPass::First, kRecordOrder},
      {"SecondPass", [] {}, SortPass::Second, kListOrder},
      {"PatternDeletionBefore", [this] { settings.switchFlags |= DeleteWithPattern; }, SortPass::First, kListOrder},
      {"RangeFromTheSecondLine", [this] { SetRange(0, -1); }, SortPass::First, {0, 3, 2, 4, 1}},
  };
  for (const RecordCase& row : rows) {
    LoadRecordAndSwap();
    row.change();
    SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), row.pass, 0);
    EXPECT_TRUE(ListIsConsistent()) << row.name;
    EXPECT_EQ(ListOrder(), row.order) << row.name;
    EXPECT_EQ(LoadedOrderOf(run.loaded, run.lines, run.lines.first, nullptr), nullptr)
        << row.name << ": the sort forgets the record";
  }
}

TEST_F(LoadedOrder, ListThatGrewBehindTheRecordIsWalked) {
  LoadRecordAndSwap();
  LoadLines({"d"});
  EXPECT_EQ(LoadedOrderOf(run.loaded, run.lines, run.lines.first, nullptr), nullptr);
  SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), SortPass::First, 0);
  EXPECT_TRUE(ListIsConsistent());
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"a0", "b", "b", "c", "d", "z"}));
}

// Nodes that follow one another in memory form one stretch, which holds
// only for the whole list from its first line.
TEST_F(LoadedOrder, ConsecutiveNodesShareAStretch) {
  LoadLines({"x", "y", "z"});
  LineNode* first = run.lines.first;
  StartLoadedOrder(run.loaded);
  for (LineNode* node = first; node != nullptr; node = node->next) ASSERT_TRUE(RecordLoadedNode(run.loaded, node));
  FinishLoadedOrder(run.loaded, run.lines);
  const ::LoadedOrder* order = LoadedOrderOf(run.loaded, run.lines, first, nullptr);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->stretchCount, 1U);
  EXPECT_EQ(order->stretches[0].first, first);
  EXPECT_EQ(order->stretches[0].count, 3U);
  EXPECT_EQ(LoadedOrderOf(run.loaded, run.lines, first->next, nullptr), nullptr);
  EXPECT_EQ(LoadedOrderOf(run.loaded, run.lines, first, first->next->next), nullptr);
  ForgetLoadedOrder(run.loaded);
  EXPECT_EQ(LoadedOrderOf(run.loaded, run.lines, first, nullptr), nullptr);
}

// A stretch recorded whole stays apart from the one before it, even where
// it continues it in memory, and the nodes the loader's loop links behind
// it are recorded one by one.
TEST_F(LoadedOrder, StretchesRecordedWholeStayApart) {
  LoadLines({"v", "w", "x", "y", "z"});
  LineNode* first = run.lines.first;
  ASSERT_EQ(first->next->next, first + 2);
  StartLoadedOrder(run.loaded);
  ASSERT_TRUE(RecordLoadedStretch(run.loaded, first, 2));
  ASSERT_TRUE(RecordLoadedStretch(run.loaded, first + 2, 0));
  ASSERT_TRUE(RecordLoadedStretch(run.loaded, first + 2, 2));
  EXPECT_TRUE(RecordingLoadedOrder(run.loaded));
  FinishLoadedOrder(run.loaded, run.lines);
  EXPECT_FALSE(RecordingLoadedOrder(run.loaded));
  const ::LoadedOrder* order = LoadedOrderOf(run.loaded, run.lines, first, nullptr);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->lines, 5U);
  ASSERT_EQ(order->stretchCount, 3U);
  EXPECT_EQ(order->stretches[0].first, first);
  EXPECT_EQ(order->stretches[0].count, 2U);
  EXPECT_EQ(order->stretches[1].first, first + 2);
  EXPECT_EQ(order->stretches[1].count, 2U);
  EXPECT_EQ(order->stretches[2].first, first + 4);
  EXPECT_EQ(order->stretches[2].count, 1U);
  EXPECT_EQ(order->last, run.lines.last);
  ForgetLoadedOrder(run.loaded);
}

}  // namespace
