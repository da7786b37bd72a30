#include "sort/key_cache.h"

PassRules Pass;
