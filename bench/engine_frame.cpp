// One frame of the engine with 2,000 active objects and 1,000 waiting routines.
// Goal: under 0.5 ms per frame on one core.
#include <benchmark/benchmark.h>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace {

class Ticker : public plat::Component {
 public:
  int ticks = 0;
  bool flag = false;
  void update() override { ++ticks; }
  plat::Routine WaitLong() { co_await plat::waitSeconds(1e9); }
  plat::Routine WaitFlag() { co_await plat::waitUntil([this] { return flag; }); }
  plat::Routine EveryFrame() {
    for (;;) co_await plat::nextFrame();
  }
};

void BM_EngineFrame(benchmark::State& state) {
  plat::Engine::reset();
  auto& engine = plat::Engine::instance();
  std::vector<Ticker*> tickers;
  for (int i = 0; i < 2000; ++i) {
    plat::GameObject* parent = plat::GameObject::create("Object " + std::to_string(i));
    tickers.push_back(&parent->addComponent<Ticker>());
  }
  // A third of the routines wait for time, a third for a condition, a third a frame at a time.
  for (int i = 0; i < 1000; ++i) {
    Ticker* t = tickers[static_cast<std::size_t>(i)];
    if (i % 3 == 0)
      t->startRoutine(t->WaitLong());
    else if (i % 3 == 1)
      t->startRoutine(t->WaitFlag());
    else
      t->startRoutine(t->EveryFrame());
  }
  engine.step(1.0 / 120);
  for (auto _ : state) engine.step(1.0 / 120);
  state.counters["objects"] = 2000;
  state.counters["routines"] = 1000;
  plat::Engine::reset();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
