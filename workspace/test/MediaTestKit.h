// What the picture, file and upload tests share: the programs linked into the test install
// folder, pictures made with outside tools or libpng, and commands run through the shell of the
// test (never of the library).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nkwstest {
namespace fs = std::filesystem;

// Links NorkaServices and ViDuveviZiraVavovi of the build into the install folder (once).
void LinkPrograms();

// A w x h JPEG made by cjpeg from a PPM of one colour with a stripe (so it is not uniform).
std::vector<uint8_t> MakeJpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b);
// A w x h PNG (RGBA when alpha) written by libpng.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, bool alpha);

struct CommandResult {
  int status = -1;  // exit status, or -1
  std::string out;  // stdout
};
CommandResult RunCommand(const std::string& command);

std::vector<uint8_t> ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes);

// Width and height that djpeg decodes (from its PNM header), or {0, 0}.
std::pair<uint32_t, uint32_t> DjpegSize(const fs::path& jpeg);

// How many NorkaServices started by this process run now.
size_t RunningThumbnailers();
// Waits until no NorkaServices started by this process runs (at most timeoutMs).
bool WaitForThumbnailers(uint32_t timeoutMs = 30000);

}  // namespace nkwstest
