// A refused sign-in of the embedded authentication stand-in: an unknown e-mail and a wrong
// password must take the same time (both verify one Argon2id hash), so the answer's speed
// does not tell which e-mails have accounts. Goal: the two means within 10 % of each other.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/embedded/embedded_auth.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

struct Stand {
  fs::path folder;
  std::shared_ptr<plat::embedded::EmbeddedAuth> auth;
  Stand() {
    std::random_device rd;
    folder = fs::temp_directory_path() / ("velmora_bench_auth_" + std::to_string(rd()));
    plat::setLogEcho(false);
    auth = std::make_shared<plat::embedded::EmbeddedAuth>(folder);
    auth->setRequireVerifiedEmail(false);
    auth->createUserWithEmailAndPasswordAsync("known@example.com", "the-right-one").wait(30);
    auth->signOut();
  }
  ~Stand() {
    auth.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

void refusedSignIn(benchmark::State& state, const char* email) {
  Stand stand;
  int i = 0;
  for (auto _ : state) {
    // Each try an hour after the last: failures that far apart never lock the account.
    auto t = stand.auth->signInWithEmailAndPasswordAsync(email, "guess-" + std::to_string(i++));
    t.wait(30);
    benchmark::DoNotOptimize(t.isFaulted());
    state.PauseTiming();
    auto later = std::chrono::system_clock::now() + std::chrono::hours(1) * i;
    stand.auth->setClock([later] { return later; });
    state.ResumeTiming();
  }
}

void BM_SignInWrongPassword(benchmark::State& state) { refusedSignIn(state, "known@example.com"); }
void BM_SignInUnknownEmail(benchmark::State& state) { refusedSignIn(state, "nobody@example.com"); }

BENCHMARK(BM_SignInWrongPassword)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SignInUnknownEmail)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
