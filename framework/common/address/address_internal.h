// Pieces of the address package that its tests reach.
#ifndef FRAMEWORK_COMMON_ADDRESS_ADDRESS_INTERNAL_H_
#define FRAMEWORK_COMMON_ADDRESS_ADDRESS_INTERNAL_H_

#include <string>
#include <string_view>

#include "framework/common/lru_cache.h"

namespace address::internal {

using Cache = common::LruCache<std::string, std::string>;

// Base58 with the Bitcoin alphabet, each leading zero byte written as "1".
std::string Base58Encode(std::string_view bytes);

// The public-key-to-text cache (valid after Init).
Cache& PubKey2AddrCache();

}  // namespace address::internal

#endif  // FRAMEWORK_COMMON_ADDRESS_ADDRESS_INTERNAL_H_
