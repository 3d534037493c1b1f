// The shared fixtures and helpers of the attribute tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "QueryTestKit.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkHostApi.h"

namespace querytest {
namespace {
// Makes databases on demand and registers each under a new name, so tests can change their own
// copy. This mutex guards the source map and the counter below, and is held while a file is built
// and registered. WriteValues fills a database with field types, rounding cases, owner loops and
// registry oddities. Text and Shell fetch what the API answered and what the file really holds.
std::mutex g_mutex;
std::map<std::string, std::filesystem::path> g_sources;
int g_next = 0;

nktest::ObjectSpec Obj(int32_t id, std::string name) {
  nktest::ObjectSpec o;
  o.id = id;
  o.name = std::move(name);
  return o;
}
}  // namespace

// The counter is shared by all stems, so after attrs1 the next call with stem values gives
// values2. The mutex is not recursive: build must not call NewSource or FileOf.
std::string NewSource(const std::string& stem,
                      const std::function<void(const std::filesystem::path&)>& build) {
  std::lock_guard lock(g_mutex);
  const std::string name = stem + std::to_string(++g_next);
  const auto dir = nktest::TestInstall::Init().MakeFolder("sources");
  const auto file = dir / (name + ".nkd");
  build(file);
  // Entered only after build returns, so a build that throws registers nothing.
  g_sources[name] = file;
  nktest::RegistryBuilder registry;
  // The registry is written from the whole map, so sources made earlier are listed again beside
  // the new one.
  for (const auto& [n, f] : g_sources) registry.DataSource(n, f);
  registry.Apply();
  return name;
}

std::filesystem::path FileOf(const std::string& source) {
  std::lock_guard lock(g_mutex);
  // An unknown name throws std::out_of_range.
  return g_sources.at(source);
}

std::string AttributeClassesSource() {
  return NewSource("attrs", [](const auto& f) { nktest::AttributeClasses(f); });
}

void WriteValues(const std::filesystem::path& file) {
  nktest::ModelDbBuilder b(file);
  nktest::FieldSpec ro{"RO", "只读", "", 2};
  ro.edit = false;
  ro.nullable = false;
  nktest::FieldSpec nn{"NN", "非空", "", 2};
  nn.nullable = false;
  // The groups Base and base differ only in case, and Base appears again after other groups.
  b.Class(10, "VALUES", "取值", std::nullopt,
          {{"R", "实数", "Base", 3},
           {"I", "整数", "base", 2},
           {"S", "文字", "", 4, 8},
           {"D", "时间", "Base", 5},
           {"P", "附件", "其他", 6},
           ro,
           {"Q", "七", "", 7},
           nn});
  b.Class(20, "LOOPA", "环甲", std::nullopt);
  b.Class(21, "LOOPB", "环乙", std::nullopt);
  b.Class(22, "ORPHAN", "孤", std::nullopt);
  b.Class(23, "PLAIN", "平", std::nullopt);
  b.Class(30, "MODELS", "模型", std::nullopt);
  // USERA and USERB both refer to class 30. Their first fields share an alias but differ in field
  // name, group and size.
  b.Class(31, "USERA", "甲", std::nullopt, {{"NM", "名称", "g1", 4, 16}, {"H", "高", "", 3}},
          std::nullopt, std::nullopt, 30);
  b.Class(32, "USERB", "乙", std::nullopt, {{"NN", "名称", "g2", 4, 8}, {"W", "宽", "", 3}},
          std::nullopt, std::nullopt, 30);
  // V1 fills six of the eight fields; Q and NN get no value.
  auto v1 = Obj(1, "V1");
  v1.attrs = {{"R", 12.34567},
              {"I", int64_t{7}},
              {"S", std::string("DN%%c200")},
              {"D", int64_t{946684800}},
              {"P", std::vector<uint8_t>{1, 2, 3}},
              {"RO", int64_t{1}}};
  b.Object(10, v1);
  auto v2 = Obj(2, "V2");
  v2.attrs = {{"R", -12.34567}, {"S", std::string("")}, {"P", std::vector<uint8_t>{}}};
  b.Object(10, v2);
  // At four decimals 0.99996 carries over to 1.0000 and 12.34563 goes down to 12.3456, while
  // 12.34565 is written exactly halfway between two results.
  const std::array<std::pair<const char*, double>, 4> reals{
      {{"中文名", 0.99996}, {"V4", 2.5e9}, {"V5", 12.34565}, {"V6", 12.34563}}};
  int32_t id = 3;
  for (const auto& [name, r] : reals) {
    auto o = Obj(id++, name);
    o.attrs = {{"R", r}};
    b.Object(10, o);
  }
  // A1 is owned by B1 and B1 by A1, so a walk up the owners never reaches a top by itself.
  auto a1 = Obj(1, "A1");
  a1.owner = "LOOPB.B1";
  b.Object(20, a1);
  auto b1 = Obj(1, "B1");
  b1.owner = "LOOPA.A1";
  b.Object(21, b1);
  auto o1 = Obj(1, "O1");
  // The owner's class does not exist in this file.
  o1.owner = "NOSUCH.X";
  b.Object(22, o1);
  b.Object(23, Obj(1, "P1"));
  // A registered field whose column the table lacks, after the others.
  b.Sql(
      "INSERT INTO GeoColumRegistry (GEOCLASS, FIELDNAME, ALIASNAME, TYPE, SIZE, ENABLEEDIT, "
      "ENABLENULL) VALUES (10, 'X', '缺列', 2, 0, 1, 1)");
  // The object id registered as a system field.
  b.Sql(
      "INSERT INTO GeoColumRegistry (GEOCLASS, FIELDNAME, ALIASNAME, TYPE, SIZE, ENABLEEDIT, "
      "ENABLENULL) VALUES (10, 'OBJID', '编号', 1, 0, 1, 0)");
  b.Write();
}

std::string ValuesSource() {
  return NewSource("values", WriteValues);
}

// The length, closing zero included, is checked only when outLen is given. The answer is freed
// here in both cases.
std::string Text(char* answer, const uint32_t* outLen) {
  if (answer == nullptr) return "(null)";
  std::string text(answer);
  if (outLen != nullptr) {
    EXPECT_EQ(*outLen, text.size() + 1);
  }
  nkFreeMem(answer);
  return text;
}

// The command is put in double quotes for the shell, so it must not contain any itself; SQL texts
// in single quotes pass through.
std::string Shell(const std::filesystem::path& file, const std::string& command) {
  const std::string line = "sqlite3 '" + file.string() + "' \"" + command + "\"";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    ::pclose(pipe);
  }
  return out;
}
}  // namespace querytest
