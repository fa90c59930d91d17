#include "framework/types/startup.h"

#include <mutex>
#include <string_view>

#include "framework/common/address/address.h"
#include "framework/common/fatal.h"
#include "framework/common/log/log.h"
#include "framework/common/watcher.h"
#include "framework/system/crypto/init/init.h"
#include "framework/types/chaincfg/chaincfg.h"
#include "framework/types/msgjson/msgjson.h"
#include "framework/types/package.h"
#include "framework/types/records/registry.h"
#include "framework/types/transaction.h"

namespace types {

void Init() {
  common::RunStartupStep("types", [] {
    InitTables();
    RegisterRecords([](std::string_view file_name) {
      if (file_name == "db.proto") {
        SeedRandom();
      } else if (file_name == "transaction.proto") {
        InitTxCache();
      }
    });
  });
}

void StartFramework() {
  static std::once_flag once;
  // Every step ends the process itself when it fails (see common::RunStartupStep), so nothing
  // is ever thrown out of this once routine.
  std::call_once(once, [] {
    logging::Init();
    common::Init();
    init::Init();
    address::Init();
    msgjson::Init();
    chaincfg::Init();
    Init();
  });
}

}  // namespace types
