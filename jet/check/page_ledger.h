#pragma once
// The page ledger: which pages the global usage map has free, and, once
// every structure has claimed its pages, the pages owned by nothing and those
// in use that the global map has free.

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

class PageLedger {
 public:
  explicit PageLedger(CheckContext& context) : c_(context) {}

  void check_global_map();
  void check_unowned_pages();

 private:
  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
