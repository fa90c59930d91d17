// Executor-name rules.
#include "framework/types/exec_name.h"

#include "framework/types/config.h"
#include "framework/types/package.h"

namespace types {

// The checks run in this order, so "#user.p.x" loses its "#" and is never qualified. "#" alone has
// one character and skips the first check, so on a chain titled "user.p.alpha." it becomes
// "user.p.alpha.#", while an empty name becomes the bare title.
std::string ExecName(const CorvaneConfig& cfg, std::string_view name) {
  if (name.size() > 1 && name[0] == '#') return std::string(name.substr(1));
  if (name.starts_with(ParaKey)) return std::string(name);
  if (!cfg.IsPara()) return std::string(name);
  return cfg.GetTitle() + std::string(name);
}

std::string GetParaExec(const CorvaneConfig& cfg, std::string_view executor) {
  if (!cfg.IsPara()) return std::string(executor);
  const std::string title = cfg.GetTitle();
  if (!executor.starts_with(title)) return std::string(executor);
  return std::string(executor.substr(title.size()));
}

bool IsMyParaExecName(const CorvaneConfig& cfg, std::string_view executor) {
  return executor.starts_with(ParaKey) && executor.starts_with(cfg.GetTitle());
}

std::pair<std::string, bool> GetParaExecTitleName(std::string_view executor) {
  if (executor.starts_with(ParaKey)) {
    // The search starts after the ParaKey prefix, so "user.p..x" gives "user.p.." and true; the
    // title keeps its closing point.
    size_t i = executor.find('.', ParaKey.size());
    if (i != std::string_view::npos) return {std::string(executor.substr(0, i + 1)), true};
  }
  return {std::string(), false};
}

std::string GetParaExecName(std::string_view executor) {
  if (!executor.starts_with(ParaKey)) return std::string(executor);
  int points = 0;
  for (size_t i = 0; i < executor.size(); ++i) {
    if (executor[i] != '.') continue;
    // The points of the "user.p." prefix count too: in "user.p.alpha.user.p.beta.x" the third
    // point follows "alpha", giving "user.p.beta.x", so only one title is removed.
    if (++points == 3) {
      if (i != executor.size() - 1) return std::string(executor.substr(i + 1));
      break;
    }
  }
  return std::string(executor);
}

std::string GetRealExecName(std::string_view executor) {
  std::string stripped = GetParaExecName(executor);
  std::string_view name = stripped;
  if (name.starts_with(ParaKey)) return stripped;
  if (name.starts_with(UserKey)) {
    std::string_view rest = name.substr(UserKey.size());
    // With no further point, find gives npos and the whole rest is taken ("user.evm" gives "evm");
    // "user." and "user..x" leave it empty and fall through.
    std::string_view real = rest.substr(0, rest.find('.'));
    if (!real.empty()) return std::string(real);
  }
  return stripped;
}

}  // namespace types
