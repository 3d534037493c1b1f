// Pictures, thumbnails and uploads against their floors, ratios printed after the runs:
//   get/image1MiB      a get of a stored 1 MiB picture, against
//   floor/read1MiB     reading that file whole (target at most 1.3)
//   thumbs/jpeg4000    the thumbnail program on a 4000 x 3000 JPEG, against
//   floor/djpeg4       djpeg -scale 1/4 -outfile /dev/null on it (target at most 2)
//   upload/256MiB      a 256 MiB upload through curl to the upload server, against
//   floor/dd256MiB     dd conv=fdatasync of 256 MiB into the same folder (rate, at least 0.5)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"
#include "nkworkspace/ProjectImages.h"
#include "nkworkspace/UploadServer.h"
#include "support/RatioReport.h"

namespace {
namespace fs = std::filesystem;

// Each benchmark is timed beside a plain floor doing the same work, and main prints the ratios at
// the end. These paths are the state they share: MakeFixtures fills them once before any run, and
// the benchmarks only read them. Benchmarks run in order of registration, which matters because
// floor/read1MiB reads the file that get/image1MiB has stored.
fs::path g_root, g_jpeg, g_picture, g_body;
// Read from the upload server's reply in main. BM_Upload puts it into its URL, so it has to be set
// before the benchmarks run.
int g_port = 0;

// Gives 0 or 1 from RunAndWait's bool, not the command's own exit status. Callers put paths in
// single quotes, so spaces survive but a path must not hold a single quote itself.
int Shell(const std::string& command) {
  return nkos::RunAndWait({"/bin/sh", {"-c", command}, ""}, nkos::kInfinite, nullptr) ? 0 : 1;
}

void MakeFixtures() {
  g_root = nktest::TestInstall::Init().Root();
  // create_symlink throws if the link already exists, so the root has to be without these names.
  for (const char* program : {NK_SERVICES_PATH, NK_UPLOAD_SERVER_PATH})
    fs::create_symlink(program, g_root / fs::path(program).filename());
  nktest::RegistryBuilder().Depot("Main", g_root / "depot").Apply();
  fs::create_directories(g_root / "depot");
  // A 4000 x 3000 picture with detail in it, so its JPEG is of a usual size.
  const fs::path ppm = g_root / "big.ppm";
  {
    // The block closes the stream, so the last buffered bytes are on file before cjpeg opens it.
    std::ofstream out(ppm, std::ios::binary);
    // A maximum of 255 means one byte per sample, so 4000 x 3000 x 3 = 36 000 000 bytes must
    // follow.
    out << "P6 4000 3000 255\n";
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        // The casts keep the low 8 bits: x = 10, y = 20 gives 90, 60 ^ 10 = 54 and 200 >> 6 = 3.
        const char px[3] = {static_cast<char>(x * 7 + y), static_cast<char>(y * 3 ^ x),
                            static_cast<char>((x * y) >> 6)};
        out.write(px, 3);
      }
  }
  g_jpeg = g_root / "big.jpg";
  Shell("cjpeg -quality 90 '" + ppm.string() + "' > '" + g_jpeg.string() + "'");
  fs::remove(ppm);
  g_picture = g_root / "one.bin";
  Shell("head -c 1048576 /dev/urandom > '" + g_picture.string() + "'");
  g_body = g_root / "body.bin";
  // 256 x 1048576 bytes. BM_Upload and BM_Dd repeat this number for their byte rates, so change
  // all three together.
  Shell("head -c 268435456 /dev/urandom > '" + g_body.string() + "'");
}

// Stores the picture before the loop, so only the gets are timed.
void BM_GetImage(benchmark::State& state) {
  nkos::Buffer bytes;
  nkos::ReadWholeFile(g_picture.string(), bytes, 2 << 20);
  nkFreeMem(nkworkspace::SetPrjImage("Main", "P1", "app", "one", bytes.data,
                                     static_cast<uint32_t>(bytes.size), 0));
  for (auto _ : state) {
    char* data = nullptr;
    uint32_t len = 0;
    // The call is given no size for this array; "image/jpeg" with its NUL takes exactly 11.
    char mime[11];
    // Two buffers come back, the answer and the picture, and both are freed in each round.
    nkFreeMem(nkworkspace::GetPrjImageByName("Main", "P1", "app", "one", 0, &data, &len, mime));
    nkFreeMem(data);
  }
}
// UseRealTime adds "/real_time" to the reported name, which main's ratio table has to repeat.
BENCHMARK(BM_GetImage)->Name("get/image1MiB")->UseRealTime();

void BM_ReadFile(benchmark::State& state) {
  const std::string path = (g_root / "depot/P1/prjData/app/NamedImages/one.jpg").string();
  for (auto _ : state) {
    nkos::Buffer bytes;
    nkos::ReadWholeFile(path, bytes, 2 << 20);
    benchmark::DoNotOptimize(bytes.data);
  }
}
BENCHMARK(BM_ReadFile)->Name("floor/read1MiB")->UseRealTime();

void BM_Thumbnails(benchmark::State& state) {
  for (auto _ : state) {
    nkos::RunAndWait({NK_SERVICES_PATH, {"CreateThumbnail", g_jpeg.string()}, ""}, 60000, nullptr);
  }
}
// The work happens in a child process, whose CPU time the default clock would not count.
BENCHMARK(BM_Thumbnails)->Name("thumbs/jpeg4000")->UseRealTime();

void BM_Djpeg(benchmark::State& state) {
  for (auto _ : state) {
    nkos::RunAndWait(
        {"/usr/bin/djpeg", {"-scale", "1/4", "-outfile", "/dev/null", g_jpeg.string()}, ""}, 60000,
        nullptr);
  }
}
BENCHMARK(BM_Djpeg)->Name("floor/djpeg4")->UseRealTime();

void BM_Upload(benchmark::State& state) {
  // -T alone would send a PUT, hence -X POST. The quotes keep the shell from treating the ? as a
  // pattern.
  const std::string command = "curl -s -o /dev/null -X POST -T '" + g_body.string() +
                              "' 'http://127.0.0.1:" + std::to_string(g_port) +
                              "/upload?name=body.bin'";
  for (auto _ : state) Shell(command);
  state.SetBytesProcessed(state.iterations() * 268435456);
}
// Fixing the count also adds "/iterations:3" to the name looked up in main.
BENCHMARK(BM_Upload)->Name("upload/256MiB")->Iterations(3)->UseRealTime();

void BM_Dd(benchmark::State& state) {
  // fdatasync makes dd flush the data before it exits, so the disk write is part of its time.
  const std::string command = "dd if='" + g_body.string() + "' of='" +
                              (g_root / "upLod" / "dd.bin").string() +
                              "' bs=1M conv=fdatasync 2>/dev/null";
  for (auto _ : state) Shell(command);
  state.SetBytesProcessed(state.iterations() * 268435456);
}
BENCHMARK(BM_Dd)->Name("floor/dd256MiB")->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  MakeFixtures();
  ::setenv("NORKA_UPLOAD_MAX_MB", "512", 1);
  // The size limit is put in the environment first, so that whatever this call starts inherits it.
  char* run = nkworkspace::UploadLodRun();
  const std::string text = run != nullptr ? run : "";
  nkFreeMem(run);
  // The searched text is 7 characters long: in {"Port":8123} it is found at 1, and atoi reads from
  // 8 up to the first non-digit.
  const size_t at = text.find("\"Port\":");
  g_port = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 7);
  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  // The upload's rate against dd's is dd's time over the upload's.
  nkbench::PrintRatios(
      r, {{"get/image1MiB/real_time", "floor/read1MiB/real_time", 1.3, "get / read"},
          {"thumbs/jpeg4000/real_time", "floor/djpeg4/real_time", 2, "thumbnails / djpeg 1/4"},
          {"floor/dd256MiB/iterations:3/real_time", "upload/256MiB/iterations:3/real_time", 0.5,
           "upload rate / dd rate", nkbench::Bound::AtLeast}});
  // The server is needed until the last upload has run, so it is stopped only here.
  nkFreeMem(nkworkspace::UploadLodExit());
  benchmark::Shutdown();
  return 0;
}
