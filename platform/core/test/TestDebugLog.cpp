// nkDebugLog and the registry's "diagnostics": trace lines only with trace on, one log line per
// call whatever line breaks the text holds, the sink named by the registry.
#include <fstream>
#include <sstream>

#include "CoreTest.h"
#include "nkos/NkOs.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

std::string LogText() {
  std::string all;
  const fs::path folder = nktest::TestInstall::Init().Root() / "log";
  if (!fs::exists(folder)) return all;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST(DebugLog, TraceAndLineBreaks) {
  fs::remove_all(nktest::TestInstall::Init().Root() / "log");
  nktest::RegistryBuilder().Diagnostics("file", false).Apply();
  ASSERT_TRUE(nkos::DebugEnabled());
  EXPECT_FALSE(nkDebugTraceEnabled());
  nkDebugLog(u"ZTRDBG hidden while trace is off");
  nkDebugLog(u"\r\n\nfirst part\r\nsecond part\nthird part\r\n");
  nkDebugLogA("ansi 中文 line");
  nkDebugLog(nullptr);
  nkDebugLogA(nullptr);
  nkDebugLog(std::u16string(5000, u'x').c_str());

  nktest::RegistryBuilder().Diagnostics("file", true).Apply();
  EXPECT_TRUE(nkDebugTraceEnabled());
  nkDebugLog(u"ZTRDBG shown with trace on");

  const std::string log = LogText();
  EXPECT_EQ(log.find("hidden while trace is off"), std::string::npos);
  EXPECT_EQ(CountLines(log, "ZTRDBG shown with trace on"), 1);
  // One line, the breaks written as the two characters "\n", the leading ones dropped.
  EXPECT_EQ(CountLines(log, "first part\\nsecond part\\nthird part"), 1) << log;
  EXPECT_EQ(CountLines(log, "second part"), 1);
  EXPECT_EQ(CountLines(log, "ansi 中文 line"), 1);
  // A long text is cut, not split over lines.
  EXPECT_EQ(CountLines(log, std::string(4096, 'x')), 1);
  EXPECT_EQ(CountLines(log, std::string(4097, 'x')), 0);

  nktest::RegistryBuilder().Diagnostics("off", true).Apply();
  EXPECT_FALSE(nkos::DebugEnabled());
  EXPECT_FALSE(nkDebugTraceEnabled());
}
