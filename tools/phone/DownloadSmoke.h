#pragma once

// The smoke run's download step: one ring of the category list, downloaded through the shared download list
// into the data folder, reported with its file, size and status.

#include "foundation/Value.h"

#include <optional>

// categoriesReply: the reply of the category list ("data"."list" of category nodes), none when that step
// failed. Prints the step's line; true when the ring arrived (status 4) and its file is there.
bool runDownloadSmokeStep(const std::optional<fnd::Value>& categoriesReply);
