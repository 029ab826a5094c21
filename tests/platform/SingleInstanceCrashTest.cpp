// The single-instance lock is dropped by the system when its holder dies, even by a kill.
#include "platform/SingleInstance.h"
#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(SingleInstanceCrash, AKilledHolderLetsTheNextStartIn)
{
    TempDir dir;
    ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        SingleInstance holder("VARNO Kestrova3.0");
        char ok = holder.Acquire() ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause(); // held until killed
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1); // waits for the child to hold the lock
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
    {
        SingleInstance second("VARNO Kestrova3.0");
        EXPECT_FALSE(second.Acquire());
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    SingleInstance after("VARNO Kestrova3.0");
    EXPECT_TRUE(after.Acquire());
    EXPECT_TRUE(after.Held());
}

} // namespace
