// What the annotation tests share: the folder of a project's annotations, calls that answer
// parsed JSON, and pictures of every accepted format written byte by byte from their headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "WorkspaceTestKit.h"
#include "nkworkspace/Annotations.h"

namespace nkwstest {

struct Picture {
  const char* kind;       // what `file -b` must say
  const char* extension;  // the stored file's extension
  std::vector<uint8_t> bytes;
};
// BMP, GIF87a, GIF89a, TIFF II and MM, PNG and JPEG, each a 1×1 picture.
std::vector<Picture> SamplePictures();
// `file -b` of a file.
std::string FileKind(const fs::path& file);

// The answer parsed (nullopt-like: a "null" tree for NULL), freed.
nktest::Answer Take(char* answer);

std::string Bytes(const std::vector<uint8_t>& v);

}  // namespace nkwstest
