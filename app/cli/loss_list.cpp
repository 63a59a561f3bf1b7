#include "app/cli/loss_list.h"

#include <string>

namespace mervane::cli {

void print_losses(const std::vector<jet::Loss>& losses, std::ostream& err, LossTense tense) {
  const char* opening = tense == LossTense::Lost ? "lost: " : "a repair would lose: ";
  for (const jet::Loss& loss : losses)
    err << opening << (loss.table.empty() ? std::string("database") : "table " + loss.table) << ": "
        << loss.description << " (" << loss.code << ")\n";
}

}  // namespace mervane::cli
