// Registries, the clock and the start-up steps of the core types.
#include "framework/types/package.h"

#include <cstdlib>

#include "framework/types/system_logs.h"
#include "framework/types/tlog.h"

namespace types {
namespace {

// The clock offset: a plain atomic value, constant-initialised to 0.
constinit std::atomic<int64_t> delta_time_nanos{0};

}  // namespace

std::map<std::string, std::shared_ptr<CorvaneConfig>>& CliSysParam() {
  static std::map<std::string, std::shared_ptr<CorvaneConfig>> registry;
  return registry;
}

std::map<std::string, Create>& RegModuleInit() {
  static std::map<std::string, Create> registry;
  return registry;
}

std::map<std::string, Create>& RegExecInit() {
  static std::map<std::string, Create> registry;
  return registry;
}

std::map<std::string, std::shared_ptr<ExecutorType>>& ExecutorMap() {
  static std::map<std::string, std::shared_ptr<ExecutorType>> registry;
  return registry;
}

int64_t DeltaTimeNanos() { return delta_time_nanos.load(std::memory_order_relaxed); }

void SetDeltaTimeNanos(int64_t nanos) { delta_time_nanos.store(nanos, std::memory_order_relaxed); }

std::chrono::system_clock::time_point Now() {
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds(DeltaTimeNanos()));
}

void InitTables() {
  CliSysParam();
  RegModuleInit();
  RegExecInit();
  SystemLog();
  ExecutorMap();
  Tlog();
}

void SeedRandom() {
  const int64_t nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count();
  // The C library generator takes an unsigned int seed: the low bits of the clock vary most.
  std::srand(static_cast<unsigned>(nanos));
}

}  // namespace types
