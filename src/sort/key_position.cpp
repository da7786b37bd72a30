#include "sort/key_position.h"

void PositionKeys(int) {}
