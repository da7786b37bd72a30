#include "edit/char_replace.h"

void ReplaceCharacters() {}

void PrintCharacterReport() {}
