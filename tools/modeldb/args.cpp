// Command-line words of nkmodeldb: positional arguments and --options.
#include <cstdlib>
#include <stdexcept>

#include "commands.h"

namespace nkmodeldb {

// Sorts the words of a command line into positional arguments and options, and reads them back.
// ParseArgs fills an Args once; Get, All and Number then look options up by their key without the
// dashes.
std::string Args::Get(const std::string& key, const std::string& fallback) const {
  auto it = options.find(key);
  return it == options.end() ? fallback : it->second;
}

std::vector<std::string> Args::All(const std::string& key) const {
  std::vector<std::string> out;
  auto [first, last] = options.equal_range(key);
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  return out;
}

// The fallback serves only an absent option. A present one must be a number to its last character,
// so "12x" throws.
double Args::Number(const std::string& key, double fallback) const {
  if (!Has(key)) return fallback;
  std::string text = Get(key);
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end)
    throw std::invalid_argument("--" + key + " wants a number, not '" + text + "'");
  return v;
}

Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string w = argv[i];
    if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
      std::string key = w.substr(2);
      bool flag = false;
      for (const auto& f : flags) flag = flag || f == key;
      if (flag) {
        a.options.emplace(key, "true");
      } else if (i + 1 < argc) {
        // The next word is the value whatever it looks like, so "--fe -5" stores "-5".
        a.options.emplace(key, argv[++i]);
      } else {
        throw std::invalid_argument("--" + key + " wants a value");
      }
    } else if (w == "-o" && i + 1 < argc) {
      a.options.emplace("o", argv[++i]);
    } else {
      a.positional.push_back(w);
    }
  }
  return a;
}

}  // namespace nkmodeldb
