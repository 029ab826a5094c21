// Benchmark of the user-interface engine: composing the largest panel of our ui.def and
// redrawing one control (an opaque button alone, a label through a compose of its area), each
// against a memcpy of the whole canvas measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiIds.h"
#include "ui/UtilUI.h"

#include "BenchSupport.h"

namespace
{
// Stands in for a real window with fixed sizes and a Present that does nothing, so the timings
// hold the engine's own drawing and no transfer to a screen.
class NullWindow : public UiWindow
{
  public:
    SIZE GetOuterSize() override { return {780, 550}; }
    SIZE GetClientSize() override { return {780, 550}; }
    SIZE GetDesktopSize() override { return {1920, 1080}; }
    bool MoveWindow(int, int, int, int) override { return true; }
    void Present(const DibSurface&, const RECT&, const RECT&, const RECT*) override {}
    uint32_t GetModifiers() override { return 0; }
};

struct Fixture {
    // Declared before ui, which is given its address: members are destroyed in reverse order, so
    // the window outlives the engine.
    NullWindow window;
    std::unique_ptr<UtilUI> ui;
    int largest = 0;
    int button = 0;
    double memcpyNs = 1;

    Fixture()
    {
        const std::string def = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/ui.def";
        ui = std::make_unique<UtilUI>(&window, def.c_str());
        size_t most = 0;
        // Panel numbers run from 1 to PanelCount() inclusive. The strict comparison keeps the
        // first panel on a tie: with 4, 9 and 9 controls, panel 2 is chosen.
        for (int n = 1; n <= ui->PanelCount(); ++n)
            if (ui->GetPanel(n)->controls.size() > most) {
                most = ui->GetPanel(n)->controls.size();
                largest = n;
            }
        ui->ShowPanel(largest, 0);
        // There is no break, so the last push button in the normal state wins. Starting from
        // UI_NORMAL makes the first switch to UI_FOCUS a real change.
        for (const auto& c : ui->GetPanel(largest)->controls)
            if (c && c->kind == UI_PUSHBUTTON && c->state == UI_NORMAL)
                button = c->id;
        // The reference: copying the canvas once, as presenting a whole frame would.
        const size_t bytes = ui->Canvas().header.biSizeImage;
        std::vector<uint8_t> copy(bytes);
        const int rounds = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            std::memcpy(copy.data(), ui->Canvas().pixels, bytes);
            // Without these two calls the compiler could drop the memcpy, since nothing reads the
            // copy.
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        const auto t1 = std::chrono::steady_clock::now();
        memcpyNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds;
    }
};

// The fixture is built on the first call and then shared, so ui.def is loaded and the reference
// measured once. State that one benchmark leaves in the panel is what the next one starts from.
Fixture& Get()
{
    static Fixture f;
    return f;
}

// Call it after the timing loop, when the iteration count is final. A total of 6,000,000 ns over 3
// iterations gives 2 ms each; with memcpyNs at 500,000, x_memcpy is 4.
void Report(benchmark::State& state, double totalNs)
{
    const double each = totalNs / static_cast<double>(state.iterations());
    state.counters["ms"] = each / 1e6;
    state.counters["x_memcpy"] = each / Get().memcpyNs;
}

// Repeats the fixture's reference copy, so x_memcpy near 1 shows that the reference still holds
// for this run.
void BM_CanvasMemcpy(benchmark::State& state)
{
    Fixture& f = Get();
    const size_t bytes = f.ui->Canvas().header.biSizeImage;
    std::vector<uint8_t> copy(bytes);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), f.ui->Canvas().pixels, bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        total += benchsupport::NanosecondsSince(t0);
    }
    Report(state, total);
}
BENCHMARK(BM_CanvasMemcpy);

void BM_ComposeLargestPanel(benchmark::State& state)
{
    Fixture& f = Get();
    const RECT client = f.ui->ClientRect();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.ui->ComposePanels(&f.ui->Canvas(), client);
        total += benchsupport::NanosecondsSince(t0);
    }
    state.SetLabel("panel " + std::to_string(f.largest) + ", " +
                   std::to_string(f.ui->GetControlCount(f.largest)) + " controls");
    Report(state, total);
}
BENCHMARK(BM_ComposeLargestPanel)->Unit(benchmark::kMillisecond);

void BM_RedrawOneControl(benchmark::State& state)
{
    Fixture& f = Get();
    int toggle = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The toggle goes 1, 0, 1, so within a run no call asks for the state the call before it
        // set.
        f.ui->SetControlState(f.largest, f.button, (toggle ^= 1) ? UI_FOCUS : UI_NORMAL, 1);
        total += benchsupport::NanosecondsSince(t0);
    }
    Report(state, total);
}
BENCHMARK(BM_RedrawOneControl)->Unit(benchmark::kMillisecond);

// A label has no opaque picture of its own: its area is composed again from the whole stack.
void BM_RedrawComposedLabel(benchmark::State& state)
{
    Fixture& f = Get();
    const int label = UiGridLabelId(0);
    int toggle = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The text alternates for the same reason as the button's state, here between one and
        // three characters.
        f.ui->SetControlText(f.largest, label, (toggle ^= 1) ? "1" : "one", 1);
        total += benchsupport::NanosecondsSince(t0);
    }
    Report(state, total);
}
BENCHMARK(BM_RedrawComposedLabel)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Must come before the first Get(), which builds the engine. The final 0 keeps a platform the
    // caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
