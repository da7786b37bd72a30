// Owns the run settings: the switch bits, the key and filter bits, the switch
// values and the strings to ignore. The run's state holds one record, filled
// by the parser and the questions before loading; every stage gets it as const.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bits of switchFlags. The values are fixed: stages test unions of them.
enum : std::uint32_t {
  SortEnabled = 0x00000001,           ///< the lines are sorted
  Ascending = 0x00000002,             ///< clear: written in descending order
  DeleteEmpty = 0x00000004,           ///< empty lines are deleted
  DeleteDuplicates = 0x00000008,      ///< a line equal to its successor is deleted
  Reverse = 0x00000010,               ///< the order of the lines is reversed
  OverwriteInput = 0x00000020,        ///< without an output name, replace the first input
  IgnoreCase = 0x00000040,            ///< comparisons fold the letters A-Z
  SwitchesOpen = 0x00000080,          ///< later switches may still set bits
  JoinFiles = 0x00000100,             ///< several input files are joined
  RangeSet = 0x00000200,              ///< only a range of lines is processed
  RemoveChar = 0x00000400,            ///< removedChar is removed from the lines
  ReplaceChar = 0x00000800,           ///< removedChar is replaced by replacementChar
  IgnoreStringsFirst = 0x00001000,    ///< ignore strings skipped before the first sort
  DeleteWithoutPattern = 0x00002000,  ///< lines without deletePattern are deleted
  DeleteWithPattern = 0x00004000,     ///< lines with deletePattern are deleted
  WholeLineKey = 0x00008000,          ///< the key is the whole line
  Verbose = 0x00010000,               ///< banner, progress and reports are printed
  KeyDuplicates = 0x00020000,         ///< repeats are judged on the key part
  WriteWithoutPattern = 0x00040000,   ///< lines without sidePattern go to the side file
  WriteWithPattern = 0x00080000,      ///< lines with sidePattern go to the side file
  TrimTrailing = 0x00100000,          ///< trailing blanks and tabs are removed on load
  SkipHeadFirst = 0x00200000,         ///< header lines of the first file are skipped
  SkipHeadOthers = 0x00400000,        ///< header lines of further files are skipped
  FixedRecords = 0x00800000,          ///< the input is fixed-length records
  /// Set in the default word and cleared with the others by -r; no stage
  /// reads it. The bit stays so that the default word keeps its fixed value.
  DefaultMark = 0x01000000,
  DeleteContained = 0x02000000,      ///< a line that begins its successor is deleted
  IgnoreStringsSecond = 0x04000000,  ///< second sort pass with ignore strings skipped
  NumericSort = 0x08000000,          ///< numeric order
  NumericDeleteOther = 0x10000000,   ///< numeric order, non-numeric lines deleted
  SaveDeleted = 0x20000000,          ///< deleted lines go to the deleted-lines file
  ShowDeleted = 0x40000000,          ///< deleted lines are printed on the console
};

// Bits of keyAndFilterFlags: where the key starts and how it is ordered, and
// what the deletions take beside the lines they match.
enum : std::uint32_t {
  PatternKeyFirst = 0x002,   ///< key starts behind keyPattern before the first sort
  PatternKeySecond = 0x004,  ///< the same, for the second sort pass
  LexicalOrder = 0x010,      ///< lines are ordered through the collation table
  AlsoNextLine = 0x040,      ///< the line after a deleted line is shown or saved too
  MinLengthFilter = 0x080,   ///< short lines are deleted
  MaxLengthFilter = 0x100,   ///< long lines are deleted
};

/// A run without switches sorts ascending by whole lines, with later switches
/// still open and reports on.
constexpr std::uint32_t DefaultSwitchFlags =
    SortEnabled | Ascending | SwitchesOpen | WholeLineKey | Verbose | DefaultMark;
static_assert(DefaultSwitchFlags == 0x01018083, "the default bits are fixed");
/// Lexical order through the collation table.
constexpr std::uint32_t DefaultKeyAndFilterFlags = LexicalOrder;
constexpr std::int32_t DefaultSortLength = 8192;
/// A given output name keeps at most this many characters: every name the
/// system takes is shorter, and a longer one stays one that it refuses.
constexpr std::size_t OutputNameLimit = PATH_MAX;

/// One string to skip at the start of a key; never empty.
struct IgnoreString {
  std::int32_t length;  ///< number of characters in text
  char text[16];        ///< at most 15 characters and the terminating NUL
  IgnoreString* next;   ///< the following entry, or none
};

class Collation;

struct RunSettings {
  std::uint32_t switchFlags;        ///< bits above: what runs and how
  std::uint32_t keyAndFilterFlags;  ///< bits of the key and of the filters
  std::int32_t sortColumn;          ///< 0-based column where the key starts
  /// Equal keys are ordered by the bytes before this column; worked out
  /// from sortColumn once the switches are read.
  std::int32_t tieColumn;
  std::int32_t sortLength;     ///< key characters compared
  std::int32_t rangeFirst;     ///< first range line minus 1; 0: from the start
  std::int32_t rangeLast;      ///< last range line plus 1; 0: to the end
  std::int32_t skipFirst;      ///< header lines skipped in the first file
  std::int32_t skipOthers;     ///< header lines skipped in every further file
  std::int32_t joinCount;      ///< number of input files joined
  std::int32_t recordLines;    ///< lines per record: -z asks for and keeps it; no stage reads it
  std::int32_t recordLength;   ///< byte length of a fixed-length record
  std::int32_t minLineLength;  ///< threshold of the short-line filter
  std::int32_t maxLineLength;  ///< threshold of the long-line filter
  char removedChar;            ///< character to remove or replace; NUL: none
  char replacementChar;        ///< character put in its place; NUL: none
  char deletePattern[64];      ///< search text of the pattern deletion
  char sidePattern[64];        ///< search text of the side-file selection
  char sideSuffix[16];         ///< ".ohne" for -q, ".mit" for -Q
  char keyPattern[64];         ///< search text behind which the key starts
  char lineEnd[4];             ///< line end written after every output line
  char outputMode[4];          ///< "wb" new file, "ab" append
  /// The output file name given by -o or the keyword to, at most
  /// OutputNameLimit characters; empty: none given. Room is left for the
  /// default name (an input name and ".lirk"), which the run's output name
  /// keeps whole, so it can never name the input file itself.
  char outputName[OutputNameLimit + 1 + 8];
  IgnoreString* ignoreList;  ///< strings skipped at the key start, in order
  /// Bytes the run may hold in memory (--memory); 0: not given, so
  /// LIRK_MEMORY or the default share of physical memory decides.
  std::uint64_t memoryBudget;
  /// Folder of the temporary files (--temp-dir); empty: TMPDIR or /tmp.
  char tempDir[4096];
  std::int32_t fieldFirst;      ///< --field: the key starts at this field, from 1; 0: no field key
  std::int32_t fieldLast;       ///< --field=N,M: the key ends with field M; 0: at the line end
  std::int32_t fieldSeparator;  ///< --separator: the byte between fields; NoSeparator: blanks and tabs split
  /// The collation table of the run, read once before the switches are
  /// carried out and owned by the run's state; none: no table.
  const Collation* collation;
  /// The threads a step may share its work among, at least 1: as many as
  /// the processors allow, within the user's maximum (--threads).
  unsigned workers;
  /// A test's run: the calling thread of every step on threads leaves the
  /// pieces to the threads it starts, so every piece runs on a worker, and
  /// a step has its workers even on one processor. False in a program's run.
  bool piecesToWorkers;
  /// For the sort of one key range of a spread run whose output is placed:
  /// the output file exists, and the result goes into it from byte placedAt
  /// on, exactly placedSize bytes. -1: the output is written as ever.
  std::int64_t placedAt;
  std::uint64_t placedSize;  ///< the bytes the placed result fills

  /// True when any of bits is set in switchFlags.
  bool Has(std::uint32_t bits) const { return (switchFlags & bits) != 0; }
  /// True when any of bits is set in keyAndFilterFlags.
  bool HasKeyOrFilter(std::uint32_t bits) const { return (keyAndFilterFlags & bits) != 0; }
};

/// fieldSeparator without --separator: a field is a run of other bytes than
/// blanks and tabs with the blanks and tabs before it.
constexpr std::int32_t NoSeparator = -1;

/// Every field at its default: the settings of a run before its command line
/// is carried out.
RunSettings DefaultSettings();

/// Frees the entries of the ignore list of settings and empties it.
void FreeIgnoreList(RunSettings& settings);
