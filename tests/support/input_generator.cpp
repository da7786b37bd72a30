// Seeded random inputs for the tables that compare runs on disk with the run
// in memory: lines rolled as empty, fixed or repeated, or made new by a
// table's own rule, and records drawn from an alphabet.
#include "support/input_generator.h"

#include <vector>

namespace lirktest {

std::string GeneratedLines(unsigned seed, int count, const LineRules& rules) {
  Dice dice(seed);
  std::vector<std::string> earlier;
  std::string text;
  for (int i = 0; i < count; ++i) {
    const unsigned roll = rules.rollBelow > 0 ? dice.Below(rules.rollBelow) : 0;
    std::string line;
    if (roll < rules.fixedBelow) {
      line = rules.fixedText;
    } else if (roll < rules.repeatBelow && !earlier.empty()) {
      line = earlier[dice.Below(earlier.size())];
    } else {
      line = rules.fresh(dice, roll, i);
    }
    if (rules.repeatBelow > 0) earlier.push_back(line);
    text += line + (rules.crLfEvery > 0 && i % rules.crLfEvery == 0 ? "\r\n" : "\n");
  }
  return text;
}

std::string GeneratedRecords(unsigned seed, int count, int length, const RecordRules& rules) {
  Dice dice(seed);
  std::vector<std::string> earlier;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string record;
    if (i == 0 && !rules.first.empty()) {
      record = rules.first;
    } else if (rules.repeatIn > 0 && dice.Below(rules.repeatIn) == 0 && !earlier.empty()) {
      record = earlier[dice.Below(earlier.size())];
    } else {
      for (int j = 0; j < length; ++j) record += dice.Pick(rules.alphabet);
    }
    if (rules.repeatIn > 0) earlier.push_back(record);
    bytes += record;
  }
  return bytes;
}

std::string Records(unsigned seed, int count, int length) {
  return GeneratedRecords(seed, count, length, {std::string("abAB\0\n\r\x84", 8), 0, ""});
}

}  // namespace lirktest
