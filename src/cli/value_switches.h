// Owns the switches that carry values and questions: key column and length,
// range, join count, line end, patterns, characters, records and lengths.
#pragma once

#include "core/settings.h"

/// -c, -C: column and key length; keyDuplicates for -C.
void SetColumnAndLength(RunSettings& settings, const char* value, bool keyDuplicates);

/// -f (last false) or -l (last true): a bound of the processing range.
void SetRangeBound(RunSettings& settings, const char* value, bool last);

/// -j, -J: the number of files read and joined.
void SetJoinCount(RunSettings& settings, const char* value);

/// -O: the line end of the output file.
void SetLineEnd(RunSettings& settings, const char* value);

/// -p, -P, -q, -Q, named by their letter: deletion or side-file pattern.
void SetSearchPattern(RunSettings& settings, char letter, const char* value);

/// -s (replace false) and -S (replace true): character removal or replacement.
void SetCharacters(RunSettings& settings, const char* value, bool replace);

/// -y (second false) and -Y (second true): the pattern behind which the key starts.
void SetKeyPattern(RunSettings& settings, const char* value, bool second);

/// -Z: fixed-length records and their key length.
void SetFixedRecords(RunSettings& settings, const char* value);

/// -U (longest false) and -V (longest true): a line-length threshold.
void SetLengthLimit(RunSettings& settings, const char* value, bool longest);

/// -z: lines per record.
void SetRecordLines(RunSettings& settings, const char* value);

/// -h: header lines skipped in the first and in every further file.
void SetHeaderSkips(RunSettings& settings, const char* value);
