// The per-user single-instance lock: a second copy of the program finds it held and ends.
#pragma once

#include <string>

class SingleInstance
{
  public:
    // name: the lock's name ("VARNO Kestrova3.0"); the lock file lives in the per-user
    // runtime folder ($XDG_RUNTIME_DIR, else the per-user cache folder).
    explicit SingleInstance(const char* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another process holds it.
    // The lock is released when the object goes or the process ends, even by a crash.
    bool Acquire();
    bool Held() const { return fd_ >= 0; }
    const std::string& LockPath() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
};
