// Program entry: the application object under the window system, start-up, the event loop
// and the end.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/CorvaneApp.h"
#include "common/Memory.h"
#include "platform/DisplayChoice.h"
#include "platform/WindowHost.h"

namespace
{

// For automated runs only: KESTROVA_TEST_QUIT_MS asks the window to quit after that long.
class QuitRequest
{
  public:
    void Start(WindowHost* host, int milliseconds)
    {
        thread_ = std::thread([this, host, milliseconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return stop_; }))
                host->Post(WM_PANEL_QUIT, 0, 0);
        });
    }
    ~QuitRequest()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeBuffers();
    // Each argument stays whole, so a path with blanks or a switch inside a path keeps its
    // meaning.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help, the version and a command line that cannot be used need no window, lock or
    // settings: they are answered before anything starts, with or without a display.
    const int answered = AnswerCommandLine(ParseCommandLine(arguments));
    if (answered >= 0)
        return answered;
    // Chosen before the window system starts: without a display it would abort in its plugin.
    const bool unattended = ChooseOffscreenWithoutDisplay();
    // Every argument is the program's own (a photo's name may look like a toolkit option), so
    // the window system is handed none.
    int windowingArgc = 1;
    WindowApplication windowing(windowingArgc, argv, KESTROVA_APP_ID);
    int code = 0;
    {
        CCorvaneApp app;
        app.SetUnattended(unattended);
        QuitRequest quit;
        if (app.InitInstance(arguments)) {
            if (const char* ms = std::getenv("KESTROVA_TEST_QUIT_MS"))
                quit.Start(&app.GetMainWindow()->Host(), std::atoi(ms));
            if (!app.GetMainWindow()->Host().IsDestroyed())
                windowing.Run();
        }
        code = app.ExitInstance();
    }
    return code;
}
