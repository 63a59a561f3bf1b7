#pragma once
// The list of what a repair could not bring through, as `compact` prints it
// on standard error ("lost: ...") and as `check` foretells it ("a repair
// would lose: ..."): one line per loss, table first.
#include <ostream>
#include <vector>

#include "jet/check/salvage_plan.h"

namespace mervane::cli {

enum class LossTense { Lost, WouldLose };

void print_losses(const std::vector<jet::Loss>& losses, std::ostream& err, LossTense tense = LossTense::Lost);

}  // namespace mervane::cli
