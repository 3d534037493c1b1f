// The commands of nkmodeldb; each answers the process exit code.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace nkmodeldb {

// Command-line words after the command: positional arguments and --options (a flag's value is
// "true"; an option given twice keeps every value in order).
struct Args {
  std::vector<std::string> positional;
  std::multimap<std::string, std::string> options;
  bool Has(const std::string& key) const { return options.count(key) > 0; }
  std::string Get(const std::string& key, const std::string& fallback = "") const;
  std::vector<std::string> All(const std::string& key) const;
  double Number(const std::string& key, double fallback) const;  // throws on a bad number
};
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags);

int CmdCreate(const Args& a);
int CmdCity(const Args& a);
int CmdImport(const Args& a);
int CmdCheck(const Args& a);
int CmdDumpModel(const Args& a);
int CmdPack(const Args& a, int form);
int CmdRegistry(const Args& a);  // add-token, add-source, add-depot

}  // namespace nkmodeldb
