// Builds line lists in the store for the sort tests and keeps the literal
// insertion walks of the final pass as the reference order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_store.h"
#include "support/test_settings.h"

namespace sorttest {

/// A sort test's own settings and run, with the lines it loads.
class SortFixture : public ::testing::Test {
 protected:
  SortFixture() { StartClean(); }

  /// Fresh settings and store; quiet, so no progress or messages are printed.
  void StartClean();

  /// Loads texts as the list; every key at column (0-based). For fixed records
  /// set recordLength first: the texts are then records of that length.
  void LoadLines(const std::vector<std::string>& texts, std::size_t column = 0);

  /// Sets rangeBefore and rangeEnd to the lines at these 0-based indexes (-1: none).
  void SetRange(int beforeIndex, int endIndex);

  /// The texts of the list from first to last; records as recordLength bytes.
  std::vector<std::string> ListTexts() const;

  /// The list from first to last as indexes into the texts last loaded.
  std::vector<int> ListOrder() const;

  /// True when every next/prev pair, first and last agree.
  bool ListIsConsistent() const;

  /// The final pass as an insertion walk over the block after lowerBound up to
  /// upperEnd (exclusive), exactly as the program's documentation describes it.
  void LiteralTextPass(LineNode* lowerBound, LineNode* upperEnd);
  void LiteralNumericPass(LineNode* before, LineNode* end);

  /// The whole sort with the literal distribution and literal walks.
  void LiteralSortRange();

  lirktest::TestSettings settings;  ///< the settings the test hands to the stages
  lirktest::TestRunData run;        ///< the run the lines are loaded into

 private:
  /// Moves current behind s (none: to the front of the list).
  void MoveBehind(LineNode* current, LineNode* s);

  std::vector<LineNode*> loaded_;  ///< the nodes of the texts last loaded
};

}  // namespace sorttest
