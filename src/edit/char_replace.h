// Owns the removal or replacement of one character in the lines of the
// processing range, and its report; the keys of changed lines follow the edit.
#pragma once

/// Removes or replaces RemovedChar in every line of the range.
void ReplaceCharacters();

/// The sentence on what the character step did.
void PrintCharacterReport();
