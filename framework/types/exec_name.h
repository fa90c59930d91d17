// Executor names: qualifying a name with a parallel chain's title and finding the real executor
// behind a qualified or user name.
//
// Pure functions of their arguments, except those taking the chain's configuration, which read
// its title under the configuration's own lock; safe from any thread.
#ifndef FRAMEWORK_TYPES_EXEC_NAME_H_
#define FRAMEWORK_TYPES_EXEC_NAME_H_

#include <string>
#include <string_view>
#include <utility>

namespace types {

class CorvaneConfig;

// The name as this chain writes it: a leading "#" (on a name longer than one character) is
// dropped on every chain; a "user.p." name stays as it is; on a parallel chain any other name
// gets the chain's title in front.
std::string ExecName(const CorvaneConfig& cfg, std::string_view name);

// The executor without this chain's title; unchanged off a parallel chain or without the title.
std::string GetParaExec(const CorvaneConfig& cfg, std::string_view executor);

// Whether the executor is qualified with this chain's title.
bool IsMyParaExecName(const CorvaneConfig& cfg, std::string_view executor);

// The title part of a parallel-chain executor ("user.p.alpha." of "user.p.alpha.token") and
// true; the empty text and false when there is no point after the chain's name.
std::pair<std::string, bool> GetParaExecTitleName(std::string_view executor);

// The executor without any parallel-chain title: the bytes after the third point of a "user.p."
// name, unless that point ends the name; every other name unchanged.
std::string GetParaExecName(std::string_view executor);

// The real executor behind a name: the title stripped; a remaining "user.p." name as it is; for
// "user.x.y" the part "x" (unless empty); otherwise the stripped name.
std::string GetRealExecName(std::string_view executor);

}  // namespace types

#endif  // FRAMEWORK_TYPES_EXEC_NAME_H_
