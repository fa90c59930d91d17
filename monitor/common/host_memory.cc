// Memory and swap records from /proc/meminfo, /proc/zoneinfo, /proc/vmstat and sysinfo.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_read.h"

namespace monitor::common {
namespace {

using types::MemoryRecord;
using types::SwapRecord;

// Maps one meminfo key straight onto a MemoryRecord member, so ReadVirtualMemory can write through
// the member pointer without a switch.
struct MeminfoKey {
  std::string_view name;
  uint64_t MemoryRecord::*member;
  bool pages;  // a page count, not a kB figure
};

// Cached and SReclaimable are read into their members first; Cached gets SReclaimable added
// afterwards.
constexpr MeminfoKey kMeminfoKeys[] = {
    {"MemTotal", &MemoryRecord::Total, false},
    {"MemAvailable", &MemoryRecord::Available, false},
    {"MemFree", &MemoryRecord::Free, false},
    {"Active", &MemoryRecord::Active, false},
    {"Inactive", &MemoryRecord::Inactive, false},
    {"Buffers", &MemoryRecord::Buffers, false},
    {"Cached", &MemoryRecord::Cached, false},
    {"Writeback", &MemoryRecord::Writeback, false},
    {"Dirty", &MemoryRecord::Dirty, false},
    {"WritebackTmp", &MemoryRecord::WritebackTmp, false},
    {"Shmem", &MemoryRecord::Shared, false},
    {"Slab", &MemoryRecord::Slab, false},
    {"SReclaimable", &MemoryRecord::SReclaimable, false},
    {"SUnreclaim", &MemoryRecord::SUnreclaim, false},
    {"PageTables", &MemoryRecord::PageTables, false},
    {"SwapCached", &MemoryRecord::SwapCached, false},
    {"CommitLimit", &MemoryRecord::CommitLimit, false},
    {"Committed_AS", &MemoryRecord::CommittedAS, false},
    {"HighTotal", &MemoryRecord::HighTotal, false},
    {"HighFree", &MemoryRecord::HighFree, false},
    {"LowTotal", &MemoryRecord::LowTotal, false},
    {"LowFree", &MemoryRecord::LowFree, false},
    {"SwapTotal", &MemoryRecord::SwapTotal, false},
    {"SwapFree", &MemoryRecord::SwapFree, false},
    {"Mapped", &MemoryRecord::Mapped, false},
    {"VmallocTotal", &MemoryRecord::VMallocTotal, false},
    {"VmallocUsed", &MemoryRecord::VMallocUsed, false},
    {"VmallocChunk", &MemoryRecord::VMallocChunk, false},
    {"HugePages_Total", &MemoryRecord::HugePagesTotal, true},
    {"HugePages_Free", &MemoryRecord::HugePagesFree, true},
    {"Hugepagesize", &MemoryRecord::HugePageSize, false},
};

// The value of a "Key:   123 kB" line in bytes (or as given for page counts); false when it is
// not a number or does not fit.
bool MeminfoValue(std::string_view rest, bool pages, uint64_t* out) {
  // Only the first field is read and the "kB" unit is ignored. "  16384 kB" gives 16384 * 1024 =
  // 16777216 bytes.
  const std::vector<std::string_view> f = host::Fields(rest);
  uint64_t v = 0;
  if (f.empty() || !host::ParseU64(f[0], &v)) return false;
  if (pages) {
    *out = v;
    return true;
  }
  // MulU64 reports overflow as nullopt, which becomes false here so the whole record fails.
  const std::optional<uint64_t> bytes = host::MulU64(v, 1024);
  if (!bytes) return false;
  *out = *bytes;
  return true;
}

// Sum of the "low" watermarks of all zones, in pages; nullopt when unreadable.
std::optional<uint64_t> ZoneLowWatermarkPages() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("zoneinfo"));
  if (!text) return std::nullopt;
  uint64_t sum = 0;
  for (std::string_view line : host::Lines(*text)) {
    const std::vector<std::string_view> f = host::Fields(line);
    // Only lines of exactly two fields starting with "low" count. Lines with any other first field
    // or field count are skipped.
    if (f.size() != 2 || f[0] != "low") continue;
    uint64_t v = 0;
    // One unparsable value or an overflowing sum makes the estimate unusable rather than leaving
    // it partial.
    if (!host::ParseU64(f[1], &v) || __builtin_add_overflow(sum, v, &sum)) return std::nullopt;
  }
  return sum;
}

// The kernel's estimate of memory available without swapping, for kernels whose meminfo lacks
// MemAvailable; nullopt when zoneinfo cannot be used.
std::optional<uint64_t> EstimateAvailable(uint64_t free, uint64_t active_file,
                                          uint64_t inactive_file, uint64_t sreclaimable) {
  const std::optional<uint64_t> low_pages = ZoneLowWatermarkPages();
  if (!low_pages) return std::nullopt;
  // Watermarks are in pages while the other inputs are bytes. A failed sysconf falls back to 4096.
  const long page = ::sysconf(_SC_PAGESIZE);
  using Big = __int128;
  const Big low = static_cast<Big>(*low_pages) * (page > 0 ? page : 4096);
  Big available = static_cast<Big>(free) - low;
  Big page_cache = static_cast<Big>(active_file) + inactive_file;
  // Each part keeps at least half of itself. For example, free 1000 MiB, low 100, file 600 and
  // reclaimable 200 give 900 + 500 + 100 = 1500 MiB.
  page_cache -= std::min(page_cache / 2, low);
  available += page_cache;
  available += static_cast<Big>(sreclaimable) - std::min(static_cast<Big>(sreclaimable) / 2, low);
  if (available < 0) return 0;
  if (available > static_cast<Big>(UINT64_MAX)) return UINT64_MAX;
  return static_cast<uint64_t>(available);
}

}  // namespace

std::optional<MemoryRecord> ReadVirtualMemory() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("meminfo"));
  if (!text) return std::nullopt;
  MemoryRecord r;
  // Active(file) and Inactive(file) have no record members, so they are kept in locals just for
  // the estimate.
  bool has_available = false, has_active_file = false, has_inactive_file = false,
       has_sreclaimable = false;
  uint64_t active_file = 0, inactive_file = 0;
  for (std::string_view line : host::Lines(*text)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = host::Trim(line.substr(0, colon));
    const std::string_view rest = line.substr(colon + 1);
    if (key == "Active(file)" || key == "Inactive(file)") {
      uint64_t v = 0;
      // Any known line that fails to parse drops the whole record rather than reporting a partial
      // one.
      if (!MeminfoValue(rest, false, &v)) return std::nullopt;
      (key == "Active(file)" ? active_file : inactive_file) = v;
      (key == "Active(file)" ? has_active_file : has_inactive_file) = true;
      continue;
    }
    for (const MeminfoKey& k : kMeminfoKeys) {
      if (k.name != key) continue;
      // Keys absent from the file leave the record's default in their member.
      if (!MeminfoValue(rest, k.pages, &(r.*k.member))) return std::nullopt;
      if (key == "MemAvailable") has_available = true;
      if (key == "SReclaimable") has_sreclaimable = true;
      break;
    }
  }
  // This runs after the loop, so it holds whatever order Cached and SReclaimable appear in.
  r.Cached = host::SatAdd(r.Cached, r.SReclaimable);
  if (!has_available) {
    std::optional<uint64_t> estimate;
    // All three inputs must have been seen. Otherwise a missing one would read as zero and skew
    // the estimate.
    if (has_active_file && has_inactive_file && has_sreclaimable) {
      estimate = EstimateAvailable(r.Free, active_file, inactive_file, r.SReclaimable);
    }
    r.Available = estimate ? *estimate : host::SatAdd(r.Cached, r.Free);
  }
  // Total, less Free, Buffers and the Cached that now includes SReclaimable, with each step done
  // through SubClamp.
  r.Used = host::SubClamp(host::SubClamp(host::SubClamp(r.Total, r.Free), r.Buffers), r.Cached);
  r.UsedPercent = host::Percent(static_cast<double>(r.Used), static_cast<double>(r.Total));
  r.Wired = 0;
  r.Laundry = 0;
  return r;
}

uint64_t ReadMemTotal() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("meminfo"));
  if (!text) return 0;
  for (std::string_view line : host::Lines(*text)) {
    // Only the first MemTotal line is used. 9 is the length of "MemTotal:".
    if (!line.starts_with("MemTotal:")) continue;
    uint64_t v = 0;
    return MeminfoValue(line.substr(9), false, &v) ? v : 0;
  }
  return 0;
}

std::optional<SwapRecord> ReadSwapMemory() {
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) return std::nullopt;
  // sysinfo gives swap in mem_unit units, and a zero unit is taken as 1 so the totals are not
  // zeroed.
  const uint64_t unit = si.mem_unit > 0 ? si.mem_unit : 1;
  const std::optional<uint64_t> total = host::MulU64(si.totalswap, unit);
  const std::optional<uint64_t> free = host::MulU64(si.freeswap, unit);
  if (!total || !free) return std::nullopt;

  SwapRecord r;
  r.Total = *total;
  r.Free = *free;
  r.Used = host::SubClamp(r.Total, r.Free);
  r.UsedPercent = host::Percent(static_cast<double>(r.Used), static_cast<double>(r.Total));

  const std::optional<std::string> text = host::ReadFile(host::ProcPath("vmstat"));
  // The totals above are discarded too when vmstat cannot be read.
  if (!text) return std::nullopt;
  struct Key {
    std::string_view name;
    uint64_t SwapRecord::*member;
  };
  constexpr Key kKeys[] = {{"pswpin", &SwapRecord::Sin},
                           {"pswpout", &SwapRecord::Sout},
                           {"pgpgin", &SwapRecord::PgIn},
                           {"pgpgout", &SwapRecord::PgOut},
                           {"pgfault", &SwapRecord::PgFault}};
  for (std::string_view line : host::Lines(*text)) {
    const std::vector<std::string_view> f = host::Fields(line);
    if (f.size() < 2) continue;
    for (const Key& k : kKeys) {
      if (k.name != f[0]) continue;
      uint64_t v = 0;
      if (!host::ParseU64(f[1], &v)) return std::nullopt;
      // Counters are scaled by a fixed 4096 rather than the sysconf page size. pswpin 10 gives
      // 40960.
      const std::optional<uint64_t> bytes = host::MulU64(v, 4096);
      if (!bytes) return std::nullopt;
      r.*k.member = *bytes;
      break;
    }
  }
  return r;
}

}  // namespace monitor::common
