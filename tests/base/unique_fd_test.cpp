#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace orvane {
namespace {

// Whether `fd` still names an open descriptor of this process. Asked right
// after the close it checks, before anything could reuse the number.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
};

TEST(UniqueFd, ClosesWhatItOwnsOnceAndNothingElse) {
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  {
    UniqueFd read_end(p.read_end);
    UniqueFd write_end(p.write_end);
    EXPECT_TRUE(read_end.valid());
    EXPECT_EQ(read_end.get(), p.read_end);

    // Moving hands the descriptor over: the moved-from one closes nothing.
    UniqueFd moved(std::move(write_end));
    EXPECT_FALSE(write_end.valid());
    EXPECT_EQ(moved.get(), p.write_end);
    write_end = UniqueFd();
    EXPECT_TRUE(is_open(p.write_end));

    // Assigning over an owner closes what it held before.
    moved = std::move(read_end);
    EXPECT_FALSE(read_end.valid());
    EXPECT_FALSE(is_open(p.write_end));
    EXPECT_TRUE(is_open(p.read_end));
  }
  // The end of the scope closes the last owner.
  EXPECT_FALSE(is_open(p.read_end));
}

TEST(UniqueFd, ReleaseGivesUpWithoutClosingAndResetCloses) {
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  int released;
  {
    UniqueFd owner(p.read_end);
    released = owner.release();
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_EQ(released, p.read_end);
  EXPECT_TRUE(is_open(p.read_end));
  ::close(p.read_end);

  UniqueFd owner(p.write_end);
  owner.reset();
  EXPECT_FALSE(owner.valid());
  EXPECT_FALSE(is_open(p.write_end));
  // A second reset, and the destructor after it, close nothing.
  owner.reset();
}

}  // namespace
}  // namespace orvane
