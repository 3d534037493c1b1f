// The data sources of the search tests: small model databases whose classes name one attribute
// "Height" by different columns, each showing a route or an edge of the search.
//
// "srch-a": 10 HOUSE (HGT "Height", NM "Name"; H1..H4 = 10, 20, 30, 40, stored extents),
//   11 TOWER (TH "Height"; T1 = 50 with its own model, T2 = 60 and T3 = 70 stored extents),
//   20 TREES (no fields; "oak" and "O'Brien" with stored extents) whose models 21 TREEUSE
//   (MODELREF 20, TU "Height"; U1 = 35 → oak, U2 = 45 → O'Brien, U3 = 5 → oak) uses,
//   22 GHOSTUSE (MODELREF 19, no such class; GH "Height"; G1 = 33), 23 LAMPUSE (MODELREF 24,
//   LH "Height"; L1 = 41 → lamp) with 24 LAMPS ("lamp", stored extent),
//   30 PARK (OWNER 30, PH "Height"; P1 = 80, P2 = 90, P3 = 95, neither extent nor model) with
//   31 PARTS (OWNER 30; components with models owned by P1 and P2), 40 PLAIN (X "Other").
// "srch-b": 5 BLDG (HEIGHT_M "Height", NAME_T "Name"; 1..3 = 100, 15, 200, stored extents).
// "srch-c": only model references: 7 USE (MODELREF 8, H "Height"; R1 = 300 → m1), 8 MODELS,
//   10 GHOST (MODELREF 9, no such class; GH "Height"; G1 = 500).
// "srch-d": 9 LOW (HH "Height"; one object = 1): nothing above 30.
// "srch-e": 12 NOALIAS (Q "Quality"): no class carries "Height".
// "srch-many": 3 MANY (MH "Height"; 10 005 objects = 31.., stored extents).
// The depot "srchdepot" holds "b2.nkd", a copy of srch-b, reached as "srchdepot/b2.nkd".
#pragma once
#include <filesystem>
#include <string>

namespace searchtest {
// Writes and registers every data source once per process; answers the folder of the files.
const std::filesystem::path& SearchSources();
// The file of a registered data source of this kit ("srch-a" → …/a.nkd).
std::filesystem::path FileOf(const std::string& source);
// nkQuerySearchA's answer (freed here), "(null)" for NULL.
std::string Search(const std::string& request);
// jq's compact output for the JSON text and filter.
std::string Jq(const std::string& json, const std::string& filter);
}  // namespace searchtest
