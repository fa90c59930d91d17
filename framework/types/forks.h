// The fork registry: fork names and dapp fork keys to activation heights.
//
// A system fork name never contains a point; a dapp fork key is the dapp's name, a point and the
// fork's name ("token.ForkX"). A key that is not registered reads as MaxHeight (never active at a
// real height) and writes one error line through tlog.
//
// Thread-safety: no lock of its own. Filled during set-up; afterwards only read, from any number
// of threads.
#ifndef FRAMEWORK_TYPES_FORKS_H_
#define FRAMEWORK_TYPES_FORKS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace types {

class Forks {
 public:
  using Map = std::map<std::string, int64_t, std::less<>>;

  // Sets the height of a system fork; a name with a point is fatal "name must not have dot".
  void SetFork(std::string_view name, int64_t height);
  // Like SetFork for a name already registered; otherwise fatal "replace a not exist key  " + name.
  void ReplaceFork(std::string_view name, int64_t height);
  // Sets dapp + "." + name; a name (not the dapp) with a point is fatal "name must not have dot".
  void SetDappFork(std::string_view dapp, std::string_view name, int64_t height);
  // Like SetDappFork for a key already registered; otherwise fatal
  // "replace a not exist key  " + dapp + "." + name.
  void ReplaceDappFork(std::string_view dapp, std::string_view name, int64_t height);

  // The height of `key`; MaxHeight (after one error line) when it is not registered.
  int64_t GetFork(std::string_view key) const;
  bool HasFork(std::string_view key) const;
  // GetFork(dapp + "." + name).
  int64_t GetDappFork(std::string_view dapp, std::string_view name) const;

  // Sets every registered key to `height`.
  void SetAllFork(int64_t height);
  const Map& GetAll() const { return forks_; }

  // True when height is -1 or height >= GetFork(key). GetFork runs first, so an unregistered key
  // logs its line also for -1.
  bool IsFork(int64_t height, std::string_view key) const;
  // The IsFork rule on dapp + "." + name.
  bool IsDappFork(int64_t height, std::string_view dapp, std::string_view name) const;

  // Registers the 23 system forks of the test net with their heights.
  void SetTestNetFork();

 private:
  Map forks_;
};

}  // namespace types

#endif  // FRAMEWORK_TYPES_FORKS_H_
