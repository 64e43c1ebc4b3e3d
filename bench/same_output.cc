/*
 * Checks whether two output files hold the same bytes apart from record time stamps, mapping each
 * whole file into memory and setting why when they do not match. SameOutput first requires equal
 * sizes. It then finds each difference with FirstDifference and lets it pass only when both files
 * have a record stamp that covers it. The next search starts after that stamp.
 */
#include "bench/same_output.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "tests/time_stamp.h"

namespace {

// A whole file, mapped read-only.
class Mapped {
 public:
  explicit Mapped(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0)
        close(fd);
      return;
    }
    ok_ = true;
    size_ = static_cast<size_t>(st.st_size);
    // An empty file has nothing to map, so it stays ok with no data and text() gives an empty
    // view; two empty files therefore compare equal.
    if (size_ > 0) {
      data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data_ == MAP_FAILED) {
        data_ = nullptr;
        ok_ = false;
      }
    }
    close(fd);
  }
  ~Mapped() {
    if (data_ != nullptr)
      munmap(data_, size_);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;

  bool ok() const { return ok_; }
  std::string_view text() const {
    return data_ != nullptr ? std::string_view(static_cast<const char*>(data_), size_)
                            : std::string_view();
  }

 private:
  bool ok_ = false;
  void* data_ = nullptr;
  size_t size_ = 0;
};

// The offset of the first byte at or after `from` where `a` and `b`, of equal
// size, differ; their size if none does.
size_t FirstDifference(std::string_view a, std::string_view b, size_t from) {
  constexpr size_t kBlock = 4096;
  for (size_t at = from; at < a.size(); at += kBlock) {
    size_t n = a.size() - at < kBlock ? a.size() - at : kBlock;
    // memcmp finds the differing block quickly, and the byte loop then finds the exact offset;
    // that loop must stop inside this block, because memcmp saw a difference there.
    if (memcmp(a.data() + at, b.data() + at, n) != 0) {
      while (a[at] == b[at])
        ++at;
      return at;
    }
  }
  return a.size();
}

}  // namespace

bool SameOutput(const std::string& a, const std::string& b, std::string* why) {
  Mapped ma(a);
  Mapped mb(b);
  if (!ma.ok() || !mb.ok()) {
    *why = "cannot read " + (ma.ok() ? b : a);
    return false;
  }
  std::string_view ta = ma.text();
  std::string_view tb = mb.text();
  if (ta.size() != tb.size()) {
    *why = a + " holds " + std::to_string(ta.size()) + " bytes, " + b + " " +
           std::to_string(tb.size());
    return false;
  }
  for (size_t at = 0;;) {
    size_t diff = FirstDifference(ta, tb, at);
    if (diff == ta.size())
      return true;
    // A difference is allowed only inside the time stamp of a record.
    size_t s = diff >= kStampSize - 1 ? diff - (kStampSize - 1) : 0;
    // Only a stamp that starts between kStampSize - 1 bytes before the difference and the
    // difference itself can cover it, and it must start at the same offset in both files.
    while (s <= diff && !(IsRecordStampAt(ta, s) && IsRecordStampAt(tb, s)))
      ++s;
    if (s > diff) {
      *why = a + " and " + b + " differ at byte " + std::to_string(diff);
      return false;
    }
    // Bytes inside the stamp are skipped whatever they hold; differences after it are still
    // checked.
    at = s + kStampSize;
  }
}
