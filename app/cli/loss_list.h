#pragma once
// The list of what a repair could not bring through, as `compact` and
// `check` print it on standard error: one line per loss, table first.
#include <ostream>
#include <vector>

#include "jet/check/salvage_plan.h"

namespace mervane::cli {

void print_losses(const std::vector<jet::Loss>& losses, std::ostream& err);

}  // namespace mervane::cli
