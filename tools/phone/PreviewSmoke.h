#pragma once

#include "foundation/Value.h"

#include <optional>

// The smoke run's preview step: the first ring the recommendations lead to (the first recommendation that
// opens a category, then that category's first ring) is previewed for two seconds through the player, and
// the progress calls heard are printed. The reply is that of the recommendations step (none when it failed).
bool runPreviewSmokeStep(const std::optional<fnd::Value>& recommendationsReply);
