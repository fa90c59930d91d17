/*
 * Checks the interface-name filter, the /proc/net/dev counters and the live interface list, and
 * how the node snapshot from GetNodeInfo narrows the raw lists. The file-based cases point the
 * readers at a test-data root or a temporary tree; the live case depends on the host, which must
 * have a loopback.
 */
#include <gtest/gtest.h>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_testing.h"
#include "monitor/common/node_info.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;
using testing::TestData;

TEST(ValidInterface, DropsBridgesLoopbacksAndContainerLinks) {
  struct Case {
    const char* name;
    bool valid;
  };
  // The cases expect matching to be case-sensitive ("Lo" passes), to be by prefix ("dockerish"
  // fails), to drop "br-" but keep "br0", and to let the empty name through.
  const Case kCases[] = {
      {"eth0", true},     {"ens3", true},      {"wlp2s0", true},     {"bond0", true},
      {"lo", false},      {"loop0", false},    {"lowpan0", false},   {"loopback1", false},
      {"docker0", false}, {"veth12ab", false}, {"vboxnet0", false},  {"br-1a2b", false},
      {"br0", true},      {"", true},          {"dockerish", false}, {"Lo", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidInterface(c.name), c.valid);
  }
}

TEST(ReadNetIOCounters, ColumnsAndFiltering) {
  ScopedRoots roots(TestData("stats"));
  const auto all = ReadNetIOCounters();
  ASSERT_TRUE(all.has_value());
  // The raw reader keeps all nine lines, while the snapshot keeps only the two valid names, in
  // file order.
  EXPECT_EQ(all->size(), 9u);

  const types::NodeInfo n = GetNodeInfo();
  ASSERT_TRUE(n.NetIOCounters.has_value());
  ASSERT_EQ(n.NetIOCounters->size(), 2u);
  const types::NetIORecord& eth0 = (*n.NetIOCounters)[0];
  EXPECT_EQ(eth0.Name, "eth0");
  EXPECT_EQ(eth0.BytesRecv, 1000u);
  EXPECT_EQ(eth0.PacketsRecv, 10u);
  EXPECT_EQ(eth0.Errin, 1u);
  EXPECT_EQ(eth0.Dropin, 2u);
  EXPECT_EQ(eth0.Fifoin, 3u);
  EXPECT_EQ(eth0.BytesSent, 2000u);
  EXPECT_EQ(eth0.PacketsSent, 20u);
  EXPECT_EQ(eth0.Errout, 4u);
  EXPECT_EQ(eth0.Dropout, 5u);
  EXPECT_EQ(eth0.Fifoout, 6u);
  const types::NetIORecord& ens3 = (*n.NetIOCounters)[1];
  EXPECT_EQ(ens3.Name, "ens3");  // no blank after the colon
  EXPECT_EQ(ens3.BytesRecv, 5u);
  EXPECT_EQ(ens3.Fifoout, 14u);
}

TEST(ReadNetIOCounters, MalformedFileMakesTheListNull) {
  // Each bad line follows this two-line header, so the reader gets past the skipped lines before
  // failing.
  constexpr char kHeader[] = "Inter-| Receive | Transmit\n face |bytes ...|bytes ...\n";
  const char* kBad[] = {
      "  eth0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",   // no colon
      "  eth0: 1 2 3\n",                                   // too few columns
      "  eth0: 1 2 3 4 5 6 7 8 x 10 11 12 13 14 15 16\n",  // bad number
      "  eth0: 1 2 3 4 5 6 7 8 -9 10 11 12 13 14 15 16\n",
  };
  for (const char* line : kBad) {
    SCOPED_TRACE(line);
    TempTree tree({{"proc/net/dev", std::string(kHeader) + line}});
    ScopedRoots roots(tree.root());
    EXPECT_FALSE(ReadNetIOCounters().has_value());
    // The snapshot passes the failure on as a null counter list instead of an empty one.
    EXPECT_FALSE(GetNodeInfo().NetIOCounters.has_value());
  }
  // Only the header: no interface, an empty list.
  TempTree tree({{"proc/net/dev", kHeader}});
  ScopedRoots roots(tree.root());
  const auto none = ReadNetIOCounters();
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(ReadInterfaces, LiveListIsFilteredInTheSnapshot) {
  const auto all = ReadInterfaces();
  ASSERT_TRUE(all.has_value());
  bool has_loopback = false;
  int64_t last_index = 0;
  for (const types::InterfaceRecord& i : *all) {
    SCOPED_TRACE(i.Name);
    // The list is sorted by index, so indexes never decrease.
    EXPECT_GE(i.Index, last_index);  // the system's order
    last_index = i.Index;
    EXPECT_TRUE(i.Addrs.has_value());
    if (i.Flags) {
      EXPECT_FALSE(i.Flags->empty());
    }
    if (i.Name == "lo") {
      has_loopback = true;
      // The loopback's all-zero link address is reported as empty.
      EXPECT_EQ(i.HardwareAddr, "");
      ASSERT_TRUE(i.Flags.has_value());
      EXPECT_NE(std::find(i.Flags->begin(), i.Flags->end(), "loopback"), i.Flags->end());
      ASSERT_TRUE(i.Addrs.has_value());
      bool v4 = false;
      for (const types::InterfaceAddr& a : *i.Addrs) v4 = v4 || a.Addr == "127.0.0.1/8";
      EXPECT_TRUE(v4);
    }
  }
  EXPECT_TRUE(has_loopback);
  const types::NodeInfo n = GetNodeInfo();
  ASSERT_TRUE(n.NetInterfaces.has_value());
  for (const types::InterfaceRecord& i : *n.NetInterfaces) EXPECT_TRUE(ValidInterface(i.Name));
}

}  // namespace
}  // namespace monitor::common
