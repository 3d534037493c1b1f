// Loads the built library and checks its dynamic symbol table against the export list.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

extern "C" int nk_public_headers_are_c(void);

namespace {
std::vector<std::string> ListedExports() {
  std::ifstream in(NK_EXPORTS_LIST);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    auto b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] == '#') continue;
    auto e = line.find_last_not_of(" \t\r");
    names.push_back(line.substr(b, e - b + 1));
  }
  return names;
}

struct Library {
  void* h = dlopen(NK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (h) dlclose(h);
  }
};
}  // namespace

TEST(ExportedSymbols, EveryListedNameResolves) {
  Library lib;
  ASSERT_NE(lib.h, nullptr) << dlerror();
  for (const auto& name : ListedExports()) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(lib.h, name.c_str()), nullptr);
  }
}

TEST(ExportedSymbols, InternalNamesStayHidden) {
  Library lib;
  ASSERT_NE(lib.h, nullptr) << dlerror();
  // Internal helpers of the frame must never become part of the ABI by accident.
  for (const char* name : {"LockGlobalSection", "_Z17LockGlobalSectionv", "Base64Encode",
                           "_Z12Base64EncodePKhj", "_Z10HmacSha256iPKhjPhPi"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dlsym(lib.h, name), nullptr);
  }
}

TEST(ExportedSymbols, PublicHeadersCompileAsC) { EXPECT_EQ(nk_public_headers_are_c(), 0); }
