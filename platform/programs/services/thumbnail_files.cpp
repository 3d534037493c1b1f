// Reading the picture and placing thumbnails beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ThumbnailFiles.h"
#include "WriteAll.h"

namespace nkthumb {
namespace {

// Loads a picture together with an identity made of device, inode, size and modification time, and
// puts thumbnails beside it only while that identity holds. ReadPicture takes the identity from
// the descriptor it reads; PlaceThumbnail gets it back later and has StillSame compare it with a
// fresh stat, once before the rename and once after. The time is kept in nanoseconds, so saves
// within one second can still be told apart.
Identity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A picture that can no longer be found counts as changed, because a failed stat also gives false.
bool StillSame(const std::string& picture, const Identity& identity) {
  struct stat st {};
  return ::stat(picture.c_str(), &st) == 0 && IdentityOf(st) == identity;
}

}  // namespace

bool ReadPicture(const std::string& path, std::vector<uint8_t>& bytes, Identity& identity,
                 std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file check
  // then turns it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "not a regular file";
  if (ok && static_cast<uint64_t>(st.st_size) > kMaxPictureBytes) {
    error = "larger than " + std::to_string(kMaxPictureBytes) + " bytes";
    ok = false;
  }
  if (ok) {
    // Taken from the open descriptor before the first read, so it belongs to the file whose bytes
    // are read, even if the path is replaced meanwhile.
    identity = IdentityOf(st);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file has shrunk since fstat; done then stays below the expected size and
      // the read fails as short.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) {
      error = "short read";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // Only a dot inside the file name, past its first character, starts an extension: "/a/pic.jpg"
  // gives "/a/pic", but "/a.b/pic" and "/a/.jpg" come back whole.
  if (dot == std::string::npos || dot <= nameStart) return path;
  return path.substr(0, dot);
}

Placed PlaceThumbnail(const std::string& picture, const Identity& identity,
                      const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string& error) {
  const size_t slash = target.rfind('/');
  // The temporary file goes into the target's own folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(folder.size());
  static unsigned counter = 0;
  // The store's folder scans never list ".nktmp-" names.
  const std::string temp = folder + ".nktmp-" + name + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return Placed::Failed;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // A rename keeps device and inode, so these values later tell whether the target is still the
  // file written here.
  struct stat mine {};
  const bool statted = ::fstat(fd, &mine) == 0;
  // The close stands first in the condition so that it runs even when writing failed.
  if (::close(fd) != 0 || !written || !statted) {
    ::unlink(temp.c_str());
    error = "cannot write " + temp;
    return Placed::Failed;
  }
  if (!StillSame(picture, identity)) {
    ::unlink(temp.c_str());
    return Placed::Stale;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot rename to " + target + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return Placed::Failed;
  }
  // A save that replaced the picture meanwhile deletes thumbnails after its write; one renamed
  // after that deletion is caught here and taken back (only while it is still ours).
  if (!StillSame(picture, identity)) {
    struct stat now {};
    if (::stat(target.c_str(), &now) == 0 && now.st_ino == mine.st_ino && now.st_dev == mine.st_dev)
      ::unlink(target.c_str());
    return Placed::Stale;
  }
  return Placed::Done;
}

}  // namespace nkthumb
