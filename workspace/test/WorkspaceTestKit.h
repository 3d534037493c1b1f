// What the workspace tests share: a registered depot in a fresh folder of the test install, the
// host's answers, jq as the outside reader of JSON texts and files, and the threads of adders
// that the concurrency tests run.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/testkit/Answers.h"

namespace nkwstest {
namespace fs = std::filesystem;

// A depot "Main" registered over a fresh folder of the running test.
inline fs::path MakeDepot(const std::string& name = "Main") {
  fs::path folder = nktest::Folder("depot_" + name);
  nktest::RegistryBuilder().Depot(name, folder).Apply();
  return folder;
}

// Runs jq -c filter on text (or, with fromFile, on the file at text) and answers its output
// without the final line break; "jq failed" when jq does not accept the input.
std::string Jq(const std::string& filter, const std::string& text, bool fromFile = false);

void WriteText(const fs::path& file, const std::string& text);
std::string ReadText(const fs::path& file);

// The error code of an answer text (-1 when there is none), freeing it.
int CodeOf(char* answer);

// One add of a concurrency test: the line it keeps (the id answered), or nullopt when it failed.
using AddItem = std::function<std::optional<std::string>(int thread, int index)>;
// Starts `threads` threads, thread t calling add(t, i) for i = 0..adds-1; once all are joined,
// writes the kept lines to lineFile, thread by thread, one a line. Answers 0 when no add failed,
// else 1 (the exit status of a writer process).
int RunAdders(int threads, int adds, const AddItem& add, const fs::path& lineFile);
// The ids of a file that RunAdders wrote.
std::vector<int> ReadIds(const fs::path& file);

}  // namespace nkwstest
