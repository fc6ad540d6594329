/*
 * Exercises tasks, the main-thread queue, the worker pool and log capture together. A TaskSource
 * completes a Task once, with a value or an error, and continuations pass the result on, either on
 * a worker or through the queue that MainThread::drain empties. The tests then check lifetime: a
 * chain lives as long as something can still complete it. The last two cover Workers::Hold, which
 * keeps queued jobs from starting and waits for running ones.
 */
#include "platform/log.h"
#include "platform/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace plat;

TEST(Task, CompletesOnceWithValueOrError) {
  TaskSource<int> src;
  auto t = src.task();
  EXPECT_FALSE(t.isCompleted());
  EXPECT_TRUE(src.setResult(7));
  // The second completion is refused and reported as false, and the value 7 stays.
  EXPECT_FALSE(src.setError("late"));
  EXPECT_TRUE(t.isCompletedSuccessfully());
  EXPECT_EQ(t.result(), 7);

  auto f = Task<void>::fromError("boom");
  EXPECT_TRUE(f.isFaulted());
  EXPECT_EQ(f.exception(), "boom");
  EXPECT_THROW(f.result(), std::logic_error);
}

TEST(Task, ContinuationsRunOnWorkerThenMainThread) {
  // Main-thread continuations need to know which thread is the main one, so it is marked before
  // any is queued.
  MainThread::markCurrent();
  auto mainId = std::this_thread::get_id();
  std::thread::id workerId, mainSeen;
  auto first = runOnWorker([] { return 20; });
  auto second = first.continueWith([&](Task<int> t) {
    workerId = std::this_thread::get_id();
    return t.result() + 1;
  });
  auto third = second.continueWithOnMainThread([&](Task<int> t) {
    mainSeen = std::this_thread::get_id();
    return t.result() * 2;
  });
  ASSERT_TRUE(second.wait());
  EXPECT_NE(workerId, mainId);
  EXPECT_FALSE(third.isCompleted());  // waits for the main thread to drain
  // The queue is emptied by this thread alone, so waiting on `third` here without draining would
  // hang. The loop gives up after 1000 turns. The values run 20, 21, 42.
  for (int i = 0; i < 1000 && !third.isCompleted(); ++i) {
    MainThread::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(third.isCompleted());
  EXPECT_EQ(mainSeen, mainId);
  EXPECT_EQ(third.result(), 42);
}

TEST(Task, ThrowingContinuationFaultsItsTask) {
  auto t = Task<int>::fromResult(1).continueWith([](Task<int>) -> int { throw std::runtime_error("bad"); });
  ASSERT_TRUE(t.wait());
  EXPECT_TRUE(t.isFaulted());
  EXPECT_EQ(t.exception(), "bad");
}

TEST(Log, CaptureSeesLinesFromAnyThread) {
  LogCapture cap;
  std::thread th([] { logWarning("from worker"); });
  // Joining first fixes the order of the two lines for indexOf below.
  th.join();
  logError("from main");
  EXPECT_TRUE(cap.contains("from worker", LogLevel::Warning));
  EXPECT_FALSE(cap.contains("from worker", LogLevel::Error));
  EXPECT_LT(cap.indexOf("from worker"), cap.indexOf("from main"));
}

TEST(Task, ContinuationChainOfANeverCompletedTaskIsFreedWithIt) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    // A request that hangs: its source is dropped without ever completing the task.
    Task<int> hung = TaskSource<int>().task();
    auto a = hung.continueWith([token](Task<int> t) { return t.result() + 1; });
    auto b = a.continueWithOnMainThread([token](Task<int>) {});
    auto c = hung.continueWith([token](Task<int>) {});
    // After this, the copies inside the continuations are the last owners of the token, so it
    // expires when the chain is freed.
    token.reset();
  }
  EXPECT_TRUE(watch.expired()) << "the chain of a hung task outlived every handle on it";
}

TEST(Task, ContinuationRunsWhenOnlyTheSourceIsLeft) {
  TaskSource<int> src;
  std::atomic<int> seen{0};
  // The continuation shares ownership of this source, and `finished` reports its end without
  // holding any handle on the chain under test.
  auto done = std::make_shared<TaskSource<void>>();
  src.task().continueWith([&seen, done](Task<int> t) {
    seen = t.result();
    done->setResult();
  });  // every task handle dropped here
  Task<void> finished = done->task();
  src.setResult(5);
  ASSERT_TRUE(finished.wait());
  EXPECT_EQ(seen.load(), 5);
}

TEST(Workers, AHoldKeepsQueuedJobsWaitingUntilItEnds) {
  std::atomic<int> ran{0};
  {
    Workers::Hold hold;
    for (int i = 0; i < 8; ++i) Workers::run([&ran] { ++ran; });
    // Nothing may start while the hold lives, however long the pool is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
    // With a hold in place the queued jobs cannot finish, so waiting is refused with an exception.
    EXPECT_THROW(Workers::waitIdle(), std::logic_error) << "it would never return";
    {
      Workers::Hold inner;  // holds nest: the outer one still holds after this
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
  }
  Workers::waitIdle();
  EXPECT_EQ(ran.load(), 8);
}

TEST(Workers, AHoldIsTakenOnceTheJobsRunningHaveEnded) {
  std::atomic<bool> go{false}, jobDone{false}, doneAtHold{false};
  Workers::run([&] {
    while (!go) std::this_thread::yield();
    jobDone = true;
  });
  std::thread holder([&] {
    Workers::Hold hold;
    doneAtHold = jobDone.load();
  });
  // The job spins until this is set, so a hold requested while the job runs cannot be granted
  // before this line.
  go = true;
  holder.join();
  EXPECT_TRUE(doneAtHold.load());
  Workers::waitIdle();
}
