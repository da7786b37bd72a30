// Seeded random inputs for the tables that compare runs on disk with the run
// in memory: lines rolled as empty, fixed or repeated, or made new by a
// table's own rule, and records drawn from an alphabet.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace lirktest {

/// The choices of one generated input, the same for the same seed.
class Dice {
 public:
  explicit Dice(unsigned seed) : random_(seed) {}
  /// A number from 0 to n - 1.
  unsigned Below(std::size_t n) { return static_cast<unsigned>(random_() % n); }
  /// One entry of list.
  template <typename List>
  const auto& Pick(const List& list) {
    return list[Below(std::size(list))];
  }

 private:
  std::mt19937 random_;
};

/// How the lines of an input are made. Each line first rolls a number below
/// rollBelow (none when it is 0): rolls below fixedBelow give fixedText,
/// further rolls below repeatBelow a copy of an earlier line (once there is
/// one); every other line is made by fresh from the roll and its number.
struct LineRules {
  unsigned rollBelow = 0;
  unsigned fixedBelow = 0;
  std::string fixedText;  ///< an empty line unless given
  unsigned repeatBelow = 0;
  std::function<std::string(Dice& dice, unsigned roll, int index)> fresh;
  int crLfEvery = 0;  ///< lines 0, crLfEvery, 2 crLfEvery, ... end in CR LF
};

/// count lines made by rules from seed, each with its line end.
std::string GeneratedLines(unsigned seed, int count, const LineRules& rules);

/// How records are made: from the bytes of alphabet, each alike, or, one in
/// repeatIn (none when it is 0), a copy of an earlier record; the first is
/// first where that is given.
struct RecordRules {
  std::string alphabet;
  unsigned repeatIn = 0;
  std::string first;
};

/// count records of length bytes made by rules from seed.
std::string GeneratedRecords(unsigned seed, int count, int length, const RecordRules& rules);

/// Records of length bytes, any byte values.
std::string Records(unsigned seed, int count, int length);

}  // namespace lirktest
