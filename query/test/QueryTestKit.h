// What the attribute tests share: the model databases they read and change, registered as data
// sources of the test install, and the answers of the query layer as texts.
//
// "values" (class id 10 "VALUES", "取值", no set): fields R (3, "实数", "Base"), I (2, "整数",
// "base"), S (4/8, "文字", ""), D (5, "时间", "Base"), P (6, "附件", "其他"), RO (2, "只读",
// read-only, not nullable), Q (7, "七"), NN (2, "非空", not nullable), X (2, "缺列": registered, no
// column); objects 1 "V1" (R 12.34567, I 7, S "DN%%c200", D 946684800, P 3 bytes, RO 1), 2 "V2" (R
// -12.34567, S "", P empty blob), 3 "中文名" (R 0.99996), 4 "V4" (R 2.5e9), 5 "V5" (R 12.34565), 6
// "V6" (R 12.34563). Class 20 "LOOPA" and 21 "LOOPB" without fields: object A1 is owned by
// LOOPB.B1, B1 by LOOPA.A1. Class 22 "ORPHAN" without fields: object O1 owned by NOSUCH.X. Class 23
// "PLAIN" without fields: object P1 without owner. Class 30 "MODELS" without fields, whose models
// classes 31 "USERA" (NM "名称" group "g1", H "高") and 32 "USERB" (NN "名称" group "g2", W "宽")
// use.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "nkcore/testkit/ModelDbBuilder.h"

namespace querytest {
// Writes the database with `build` into a fresh file and registers it under a new data-source
// name, which it answers. Each call gives a database of its own.
std::string NewSource(const std::string& stem,
                      const std::function<void(const std::filesystem::path&)>& build);
std::string AttributeClassesSource();  // nktest::AttributeClasses
std::string ValuesSource();            // "values" above
void WriteValues(const std::filesystem::path& file);
std::filesystem::path FileOf(const std::string& source);

// Takes an answer of the query layer: its text (freed here); "(null)" for NULL. When outLen is
// given it must be the text's length plus 1.
std::string Text(char* answer, const uint32_t* outLen = nullptr);
// The sqlite3 shell's output for the statement (or dot command) on the file.
std::string Shell(const std::filesystem::path& file, const std::string& command);
}  // namespace querytest
