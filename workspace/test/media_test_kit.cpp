// Programs, pictures and commands of the picture, file and upload tests.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "MediaTestKit.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkos/NkOsProcess.h"

namespace nkwstest {

void LinkPrograms() {
  const fs::path root = nktest::TestInstall::Init().Root();
  for (const char* program : {NK_SERVICES_PATH, NK_UPLOAD_SERVER_PATH}) {
    const fs::path target = root / fs::path(program).filename();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose program is missing still counts as
    // present. With exists on the plain path, create_symlink would be tried over such a link and
    // throw.
    if (!fs::exists(fs::symlink_status(target, ec))) fs::create_symlink(program, target);
  }
}

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  // The output is read to its end before pclose waits, so a command with much output cannot block
  // on a full pipe.
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and is reported as -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Writes a PPM, lets cjpeg turn it into a JPEG and returns the bytes. The names hold the process
// id and the size, so test processes running side by side keep apart. If cjpeg fails without
// output, the result is empty.
std::vector<uint8_t> MakeJpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  const fs::path dir = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const std::string stem =
      "pic_" + std::to_string(getpid()) + "_" + std::to_string(w) + "x" + std::to_string(h);
  const fs::path ppm = dir / (stem + ".ppm"), jpg = dir / (stem + ".jpg");
  {
    // The inner block closes the stream, so the whole picture is on disk before cjpeg reads it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6 " << w << " " << h << " 255\n";
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Stripes are 16 pixels wide and differ only in red: with r = 200, columns 0 to 15 get 200
        // and columns 16 to 31 get 55.
        const bool stripe = (x / 16) % 2 == 0;
        const char px[3] = {static_cast<char>(stripe ? r : 255 - r), static_cast<char>(g),
                            static_cast<char>(b)};
        out.write(px, 3);
      }
  }
  RunCommand("cjpeg -quality 90 '" + ppm.string() + "' > '" + jpg.string() + "'");
  std::vector<uint8_t> bytes = ReadBytes(jpg);
  fs::remove(ppm);
  fs::remove(jpg);
  return bytes;
}

std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, bool alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(size_t{w} * h * channels);
  // All channels of a pixel get the same value, alpha included: pixel 250 gets 250 and pixel 251
  // starts again at 0.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / channels) % 251);
  png_alloc_size_t size = 0;
  // Without a buffer, libpng only works out the size needed; the second call writes the picture
  // and sets size to the bytes used.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    return {};
  out.resize(size);
  return out;
}

std::pair<uint32_t, uint32_t> DjpegSize(const fs::path& jpeg) {
  // The shell reports the status of head, not of djpeg, so a picture djpeg rejects shows up as
  // missing header text below.
  const CommandResult r = RunCommand("djpeg -pnm '" + jpeg.string() + "' 2>/dev/null | head -c 40");
  if (r.status != 0) return {0, 0};
  std::istringstream in(r.out);
  std::string magic;
  uint32_t w = 0, h = 0;
  if (!(in >> magic >> w >> h) || (magic != "P6" && magic != "P5")) return {0, 0};
  return {w, h};
}

size_t RunningThumbnailers() {
  size_t running = 0;
  for (uint32_t pid : nkos::FindProcessesByImageName(u"NorkaServices", false)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. In "42 (a b) S 7", the state is S and the parent 7.
    const size_t close = line.rfind(')');
    // A process that ended since the search leaves no line to read and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long ppid = -1;
    fields >> state >> ppid;
    // Only direct children of this process count, and a zombie has already finished its work.
    if (ppid == getpid() && state != "Z") ++running;
  }
  return running;
}

bool WaitForThumbnailers(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (RunningThumbnailers() > 0) {
    // The time is checked after a count, so even a timeout of 0 looks once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace nkwstest
