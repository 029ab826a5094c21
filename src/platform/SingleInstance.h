// The per-user single-instance lock: a second copy of the program finds it held and ends.
#pragma once

#include <string>

class SingleInstance
{
  public:
    // name: the lock's name ("VARNO Kestrova3.0"); the lock file lives in a folder only this
    // user can write (mode 0700, this user's, not a link): "kestrova" in the session's runtime
    // folder ($XDG_RUNTIME_DIR, which must exist), else the per-user cache folder. It is opened
    // below that folder and never through a link.
    explicit SingleInstance(const char* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Outcome {
        Acquired,      // this process holds the lock from now on
        HeldElsewhere, // another process holds it
        Failed,        // the lock file cannot be made or locked; Problem() says why
    };
    // The lock is released when the object goes or the process ends, even by a crash.
    Outcome Lock();
    // True when this process now holds the lock.
    bool Acquire() { return Lock() == Outcome::Acquired; }
    bool Held() const { return fd_ >= 0; }
    const std::string& LockPath() const { return path_; }
    const std::string& Problem() const { return problem_; }

  private:
    std::string name_;
    std::string path_;
    std::string problem_;
    int fd_ = -1;
};
