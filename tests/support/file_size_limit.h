#pragma once
// A full disk for a test: while a FileSizeLimit lives, a write that would make a file of this
// process, or of a program it starts, longer than the limit fails (EFBIG), as a write to a full
// disk fails (ENOSPC). It works for every user, root included, where an unwritable folder does not.

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace tessilor::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Without this, a write past the limit ends the program with SIGXFSZ instead of failing.
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

} // namespace tessilor::testing
