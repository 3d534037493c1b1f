// Loading modules, their symbols and error numbers, and the folder of the object holding code.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "nkos/NkOs.h"
#include "nkos/NkOsModule.h"
#include "os_test_support.h"

namespace {
using nkos_test::TempDir;
using nkos_test::WriteText;

// Builds the expected value for ModuleFolderOf. Links are resolved first, so "/proc/self/exe"
// yields the program's real folder, and the final slash is kept: "/a/b.so" gives "/a/". A file
// that cannot be resolved gives an empty string.
std::string FolderOfFile(const std::string& file) {
  char real[PATH_MAX];
  if (realpath(file.c_str(), real) == nullptr) return {};
  std::string r = real;
  return r.substr(0, r.rfind('/') + 1);
}

TEST(OsModule, LoadErrors) {
  TempDir t;
  EXPECT_EQ(nkos::LoadModule(t / "libMissing.so"), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 126u);
  // This file exists but is no loadable object, so the error must differ from the 126 of a missing
  // file.
  WriteText(t / "libText.so", "this is text\n");
  EXPECT_EQ(nkos::LoadModule(t / "libText.so"), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 193u);
  EXPECT_EQ(nkos::GetModuleSymbol(nullptr, "malloc"), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 87u);
}

TEST(OsModule, SymbolsAndFolder) {
  void* module = nkos::LoadModule(NK_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(nkos::LoadModule(NK_TEST_MODULE), module);  // loaded once
  EXPECT_EQ(nkos::GetModuleSymbol(module, "nkosTestModuleMissing"), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 127u);
  using AnswerFn = int (*)();
  auto answer = reinterpret_cast<AnswerFn>(nkos::GetModuleSymbol(module, "nkosTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);

  // Any address inside the module identifies it; here it is the function just looked up.
  const std::string folder = nkos::ModuleFolderOf(reinterpret_cast<const void*>(answer));
  EXPECT_EQ(folder, FolderOfFile(NK_TEST_MODULE));
  EXPECT_EQ(folder.back(), '/');
}

TEST(OsModule, FolderOfTheProgramAndOfNothing) {
  // Static storage lies in the program's own image, while the stack variable below belongs to no
  // loaded object and so has no folder.
  static int inProgram = 0;
  EXPECT_EQ(nkos::ModuleFolderOf(&inProgram), FolderOfFile("/proc/self/exe"));
  EXPECT_EQ(nkos::ModuleFolderOf(nullptr), "");
  int onStack = 0;
  EXPECT_EQ(nkos::ModuleFolderOf(&onStack), "");
}
}  // namespace
