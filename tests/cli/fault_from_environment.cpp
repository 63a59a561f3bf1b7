// Linked into mervane-cli-faults, the test suite's copy of mervane-cli:
// arms the fault plan from MERVANE_FAULT before main() runs, for the
// process's whole life. "CALL:N[:on][:kill][:ERRNO]", as "read:3:on:5": the
// third read fails with EIO (5), and with "on" every later one too; with
// "kill" the process is killed at that call instead.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/fault_injection.h"

namespace {

using mervane::faults::Call;
using mervane::faults::Plan;

std::unique_ptr<mervane::faults::FaultScope> armFromEnvironment() {
  const char* text = std::getenv("MERVANE_FAULT");
  if (text == nullptr || *text == '\0') return nullptr;
  const std::string spec(text);
  Plan plan;
  const std::size_t colon = spec.find(':');
  const std::string call = spec.substr(0, colon);
  for (std::size_t i = 0; i < mervane::faults::kCallKinds; ++i)
    if (call == mervane::faults::call_name(static_cast<Call>(i))) plan.call = static_cast<Call>(i);
  std::string rest = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
  plan.nth = std::strtoull(rest.c_str(), nullptr, 10);
  plan.from_nth_on = rest.find(":on") != std::string::npos;
  if (rest.find(":kill") != std::string::npos) plan.effect = mervane::faults::Effect::Kill;
  const std::size_t last = rest.rfind(':');
  if (last != std::string::npos && std::isdigit(static_cast<unsigned char>(rest[last + 1])))
    plan.error = std::atoi(rest.c_str() + last + 1);
  return std::make_unique<mervane::faults::FaultScope>(std::vector<Plan>{plan});
}

const std::unique_ptr<mervane::faults::FaultScope> armed = armFromEnvironment();

}  // namespace
