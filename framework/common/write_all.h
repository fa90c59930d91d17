// Writing a whole buffer to a descriptor: the writers of standard output and standard error, and
// the logger's stream writers, share it.
//
// Safe to call from many threads; callers that need their bytes kept together hold a lock.
#ifndef FRAMEWORK_COMMON_WRITE_ALL_H_
#define FRAMEWORK_COMMON_WRITE_ALL_H_

#include <span>
#include <string_view>

namespace common {

// Writes all of `bytes` to `fd`, retrying after interrupted calls and partial writes. A
// descriptor set non-blocking that can take no more is waited for until it can, as a blocking
// one would be. Returns false, with errno set, when a write (or the wait) failed; the bytes
// before the failure may have been written.
bool WriteAll(int fd, std::string_view bytes);

// As WriteAll, for the bytes of `pieces` one after another, written with gathering writes, so
// that nothing is copied or allocated to join them.
bool WriteAllPieces(int fd, std::span<const std::string_view> pieces);

}  // namespace common

#endif  // FRAMEWORK_COMMON_WRITE_ALL_H_
