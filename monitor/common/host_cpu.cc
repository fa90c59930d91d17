// Processor descriptions, per-processor times, load averages and process counts.
#include "monitor/common/host_metrics.h"
#include "monitor/common/host_read.h"

namespace monitor::common {
namespace {

using types::CpuRecord;
using types::CpuTimesRecord;

// "8192 KB" -> 8192.
bool ParseCacheSize(std::string_view v, int32_t* out) {
  // Only a trailing " KB", blank included, is removed, so "28160 KB" gives 28160; a value with any
  // other unit keeps it and is handed to ParseI32 as it is.
  if (v.ends_with(" KB")) v.remove_suffix(3);
  return host::ParseI32(host::Trim(v), out);
}

// Applies one "key : value" line of a processor entry; false on a malformed number.
bool ApplyCpuinfoLine(std::string_view key, std::string_view value, CpuRecord* c) {
  // Each matching key overwrites its field, so a key repeated within one entry keeps its last
  // value; keys not listed here are ignored and count as well formed.
  if (key == "vendor_id" || key == "vendorId") {
    c->VendorID = std::string(value);
  } else if (key == "cpu family") {
    c->Family = std::string(value);
  } else if (key == "model") {
    c->Model = std::string(value);
  } else if (key == "model name" || key == "cpu") {
    c->ModelName = std::string(value);
    // Only POWER7 and POWER8 strings are rewritten: the first blank-separated word becomes Model
    // ("POWER8E (raw), altivec supported" gives "POWER8E"), while ModelName keeps the whole
    // string. Other names, POWER9 among them, keep whatever their own keys set.
    if (value.starts_with("POWER8") || value.starts_with("POWER7")) {
      const std::vector<std::string_view> words = host::Fields(value);
      c->Model = std::string(words.front());
      c->Family = "POWER";
      c->VendorID = "IBM";
    }
  } else if (key == "stepping") {
    return host::ParseI32(value, &c->Stepping);
  } else if (key == "revision") {
    // Only the text before the first '.' is parsed, so "2.1" gives Stepping 2; with no '.', find
    // returns npos and substr keeps the whole value.
    return host::ParseI32(value.substr(0, value.find('.')), &c->Stepping);
  } else if (key == "physical id") {
    c->PhysicalID = std::string(value);
  } else if (key == "core id") {
    c->CoreID = std::string(value);
  } else if (key == "cpu MHz") {
    return host::ParseDouble(value, &c->Mhz);
  } else if (key == "clock") {
    std::string_view v = value;
    // A trailing "MHz" is dropped and the rest trimmed, so "2900MHz" and "2900 MHz" both give
    // 2900.
    if (v.ends_with("MHz")) v.remove_suffix(3);
    return host::ParseDouble(host::Trim(v), &c->Mhz);
  } else if (key == "cache size") {
    return ParseCacheSize(value, &c->CacheSize);
  } else if (key == "flags" || key == "Features") {
    std::vector<std::string> flags;
    // The views point into the file text, which is gone once ReadCpuInfo returns, so each flag is
    // copied into an owned string.
    for (std::string_view f : host::Fields(value)) flags.emplace_back(f);
    c->Flags = std::move(flags);
  } else if (key == "microcode") {
    c->Microcode = std::string(value);
  }
  return true;
}

// Fills what the processor's sysfs directory knows better than /proc/cpuinfo.
void ApplySysfs(CpuRecord* c) {
  const std::string dir = "devices/system/cpu/cpu" + std::to_string(c->CPU) + "/";
  // A core id taken from /proc/cpuinfo wins; topology/core_id is read only when there was none,
  // and only its first line, trimmed, is used.
  if (c->CoreID.empty()) {
    if (auto text = host::ReadFile(host::SysPath(dir + "topology/core_id"))) {
      const std::vector<std::string_view> lines = host::Lines(*text);
      if (!lines.empty()) c->CoreID = std::string(host::Trim(lines.front()));
    }
  }
  // When this file is readable and numeric it replaces any cpuinfo MHz. It is read as kHz (3700000
  // gives 3700), and a result above 9999 is divided once more: 3400000000 / 1000 = 3400000, which
  // becomes 3400.
  if (auto text = host::ReadFile(host::SysPath(dir + "cpufreq/cpuinfo_max_freq"))) {
    double khz = 0;
    if (host::ParseDouble(host::Trim(*text), &khz)) {
      double mhz = khz / 1000;
      if (mhz > 9999) mhz /= 1000;
      c->Mhz = mhz;
    }
  }
}

}  // namespace

// A new entry starts at each "processor" line; lines before the first entry are ignored. Any
// malformed number, the processor index included, makes the whole result null, as does an
// unreadable file. Sysfs is applied only after parsing, so it sees each entry's final CoreID.
std::optional<std::vector<CpuRecord>> ReadCpuInfo() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("cpuinfo"));
  if (!text) return std::nullopt;
  std::vector<CpuRecord> out;
  std::string processor_name;  // an ARM-style "Processor" line, for entries without a name
  for (std::string_view line : host::Lines(*text)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = host::Trim(line.substr(0, colon));
    const std::string_view value = host::Trim(line.substr(colon + 1));
    // The match is case-sensitive. Its value names every entry started after it, until a later
    // "model name" or "cpu" line for that entry overrides it.
    if (key == "Processor") {
      processor_name = std::string(value);
      continue;
    }
    if (key == "processor") {
      CpuRecord c;
      if (!host::ParseI32(value, &c.CPU)) return std::nullopt;
      // Each listed logical processor counts as one core.
      c.Cores = 1;
      c.ModelName = processor_name;
      out.push_back(std::move(c));
      continue;
    }
    if (out.empty()) continue;
    if (!ApplyCpuinfoLine(key, value, &out.back())) return std::nullopt;
  }
  for (CpuRecord& c : out) ApplySysfs(&c);
  return out;
}

std::optional<std::vector<CpuTimesRecord>> ReadCpuTimes() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("stat"));
  if (!text) return std::nullopt;
  const double ticks = static_cast<double>(ClockTicksPerSecond());
  std::vector<CpuTimesRecord> out;
  const std::vector<std::string_view> lines = host::Lines(*text);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].starts_with("cpu")) break;
    const std::vector<std::string_view> f = host::Fields(lines[i]);
    if (f.size() < 8) continue;  // too short to hold the seven required columns
    // Slot k holds field k, so col[0] stays unused; absent columns stay 0, and any beyond the
    // tenth are ignored.
    double col[11] = {};
    bool ok = true;
    for (size_t k = 1; k < f.size() && k <= 10; ++k) {
      uint64_t v = 0;
      if (!host::ParseU64(f[k], &v)) {
        ok = false;
        break;
      }
      col[k] = static_cast<double>(v) / ticks;
    }
    if (!ok) continue;
    CpuTimesRecord t;
    t.CPU = std::string(f[0]);
    t.User = col[1];
    t.Nice = col[2];
    t.System = col[3];
    t.Idle = col[4];
    t.Iowait = col[5];
    t.Irq = col[6];
    t.Softirq = col[7];
    t.Steal = col[8];
    t.Guest = col[9];
    t.GuestNice = col[10];
    out.push_back(std::move(t));
  }
  return out;
}

std::optional<types::LoadRecord> ReadLoadAvg() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("loadavg"));
  if (!text) return std::nullopt;
  const std::vector<std::string_view> f = host::Fields(*text);
  types::LoadRecord r;
  // Fewer than three fields, or any one that does not parse, gives null rather than a partial
  // record.
  if (f.size() < 3 || !host::ParseDouble(f[0], &r.Load1) || !host::ParseDouble(f[1], &r.Load5) ||
      !host::ParseDouble(f[2], &r.Load15)) {
    return std::nullopt;
  }
  return r;
}

// ProcsTotal is the part after the slash in the fourth field, so "3/245" gives 245. Both files
// must be readable. Keys missing from stat leave their fields as the record's default, but a bad
// number for any of them fails the whole record.
std::optional<types::LoadMiscRecord> ReadLoadMisc() {
  const std::optional<std::string> loadavg = host::ReadFile(host::ProcPath("loadavg"));
  if (!loadavg) return std::nullopt;
  const std::vector<std::string_view> f = host::Fields(*loadavg);
  if (f.size() < 4) return std::nullopt;
  const size_t slash = f[3].find('/');
  types::LoadMiscRecord r;
  if (slash == std::string_view::npos || !host::ParseI64(f[3].substr(slash + 1), &r.ProcsTotal)) {
    return std::nullopt;
  }
  const std::optional<std::string> stat = host::ReadFile(host::ProcPath("stat"));
  if (!stat) return std::nullopt;
  for (std::string_view line : host::Lines(*stat)) {
    const std::vector<std::string_view> s = host::Fields(line);
    if (s.size() < 2) continue;
    // A key that appears again on a later line overwrites the earlier value.
    int64_t* member = s[0] == "procs_running"   ? &r.ProcsRunning
                      : s[0] == "procs_blocked" ? &r.ProcsBlocked
                      : s[0] == "ctxt"          ? &r.Ctxt
                                                : nullptr;
    if (member != nullptr && !host::ParseI64(s[1], member)) return std::nullopt;
  }
  return r;
}

}  // namespace monitor::common
