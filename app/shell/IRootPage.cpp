/*
 * Holds one unowned pointer, null until set, for callers to fetch.
 */
#include "shell/IRootPage.h"

namespace {
IRootPage* g_root = nullptr;
}

IRootPage* _root()
{
    return g_root;
}

void setRoot(IRootPage* root)
{
    g_root = root;
}
