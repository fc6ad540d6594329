/*
 * Tests the embedded database on its own, with the signed-in account supplied by a function of the
 * fixture. Requests return tasks and are carried out in the order they were issued, so a test may
 * start several and wait for them later. Listener callbacks are queued until the test calls
 * MainThread::drain(). The tests cover ordering, how values and keys are stored, the write rule,
 * depth limits, failed saves and reloading from database.json. Those that tamper with that file
 * while the database is closed wait for Workers and release db first, then call open() and look at
 * what was loaded.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/support.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/embedded/embedded_database.h"
#include "platform/embedded/faults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/task.h"

using namespace plat;
using namespace plat::services;
using plat::embedded::EmbeddedDatabase;
using plat::embedded::faults;
using nlohmann::json;
namespace fs = std::filesystem;
using testsupport::uniqueTempFolder;
using testsupport::waitResult;

namespace {

template <class T>
std::string waitError(const Task<T>& t) {
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be used
  // in a function that returns a string.
  EXPECT_TRUE(t.wait(10)) << "task did not complete";
  EXPECT_TRUE(t.isFaulted());
  return t.exception();
}

// A database stand-in on a fresh folder, signed in as whatever `uid` holds.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    faults().clear();
    MainThread::markCurrent();
    fs::create_directories(folder);
    open();
  }
  void TearDown() override {
    // Background jobs finish before the database is released and the folder removed, so none of
    // them is still using the files.
    Workers::waitIdle();
    MainThread::drain();
    db.reset();
    faults().clear();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void open() {
    // The account is asked for through this function and not copied in, so signInAs() takes effect
    // without reopening. The lock is there because the database may call it from another thread
    // than the test's.
    db = std::make_shared<EmbeddedDatabase>(folder, [this]() -> std::optional<std::string> {
      std::lock_guard<std::mutex> l(uidMutex);
      return uid;
    });
  }
  // A new stand-in on the same folder, as at the next start of the game.
  void restart() {
    // The old object must have finished its writes and be gone before a new one reads the same
    // file.
    Workers::waitIdle();
    db.reset();
    open();
  }
  void signInAs(std::optional<std::string> id) {
    std::lock_guard<std::mutex> l(uidMutex);
    uid = std::move(id);
  }
  DatabaseReference root() { return db->rootReference(); }
  json read(std::string_view path) { return waitResult(root().child(path).getValueAsync()).value(); }

  fs::path folder = uniqueTempFolder("db");
  std::mutex uidMutex;
  std::optional<std::string> uid = std::string("alice");
  // Declared last and so destroyed first, because the function handed to the database uses
  // uidMutex and uid.
  std::shared_ptr<EmbeddedDatabase> db;
};

TEST(SerialQueue, RunsJobsOneAtATimeInPostOrder) {
  auto queue = plat::embedded::SerialQueue::create();
  std::atomic<int> running{0}, maxRunning{0};
  std::vector<int> order;  // only touched by the queue's jobs
  for (int i = 0; i < 200; ++i)
    queue->post([&, i] {
      int now = ++running;
      int seen = maxRunning.load();
      // Raises the maximum without a lock. When the exchange fails, seen is reloaded with the
      // current value, so the loop ends once seen has reached now. If two jobs overlapped, now
      // would be 2 and the check for 1 below would fail.
      while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
      }
      for (int k = 0; k < 20; ++k) std::this_thread::yield();  // room for a second job to overlap
      order.push_back(i);
      --running;
    });
  // The jobs hold references to locals of this test, so they must all be done before it looks at
  // them or returns.
  Workers::waitIdle();
  EXPECT_EQ(maxRunning.load(), 1);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(DatabaseTest, ReadsIssuedAfterWritesSeeThemInIssueOrder) {
  constexpr int kRounds = 40;
  auto coins = root().child("users/alice/quavels");
  std::vector<Task<void>> writes;
  std::vector<Task<DataSnapshot>> reads;
  // Issued without waiting: each read must see the write issued just before it,
  // including removals, raw sets and updates of the same key.
  for (int i = 0; i < kRounds; ++i) {
    // Takes turns between the four ways to change a key, so that over 40 rounds each one is
    // followed by a read ten times.
    switch (i % 4) {
      case 0: writes.push_back(coins.setValueAsync(i)); break;
      case 1: writes.push_back(coins.setRawJsonValueAsync(std::to_string(i))); break;
      case 2: writes.push_back(coins.parent()->updateChildrenAsync({{"quavels", i}})); break;
      case 3: writes.push_back(coins.removeValueAsync()); break;
    }
    writes.push_back(root().child("users/alice/other").setValueAsync(-i));
    reads.push_back(coins.getValueAsync());
  }
  // Every fourth round ended with a removal, the others with the round number. Round 6 (6 % 4 = 2)
  // updates to 6 and reads 6; round 7 (7 % 4 = 3) removes and must read as absent, not as 6.
  for (int i = 0; i < kRounds; ++i) {
    DataSnapshot s = waitResult(reads[i]);
    if (i % 4 == 3) {
      EXPECT_FALSE(s.exists()) << "read " << i;
    } else {
      ASSERT_TRUE(s.value().is_number_integer()) << "read " << i << ": " << s.value();
      EXPECT_EQ(s.value().get<int>(), i);
    }
  }
  for (auto& w : writes) waitResult(w);
}

TEST_F(DatabaseTest, SnapshotsOfAbsentAndPresentNodes) {
  DataSnapshot absent = waitResult(root().child("users/alice/nothing").getValueAsync());
  EXPECT_FALSE(absent.exists());
  EXPECT_EQ(absent.key(), "nothing");
  EXPECT_TRUE(absent.value().is_null());
  EXPECT_EQ(absent.getRawJsonValue(), std::nullopt);  // no value, not the text "null"
  EXPECT_EQ(absent.childrenCount(), 0u);

  auto pack = root().child("users/alice/SongPacked/PurchasedPack");
  waitResult(pack.setRawJsonValueAsync(R"({"purchasedPackLists":[{"packName":"Ostrel","IsPurchased":true},{"packName":"B","IsPurchased":true}]})"));
  DataSnapshot s = waitResult(pack.getValueAsync());
  ASSERT_TRUE(s.getRawJsonValue().has_value());
  json back = json::parse(*s.getRawJsonValue());
  ASSERT_TRUE(back["purchasedPackLists"].is_array());  // a stored list reads back as a list
  EXPECT_EQ(back["purchasedPackLists"][1]["packName"], "B");
  // Paths inside a snapshot reach into lists by index, so 0 is the first pack.
  EXPECT_TRUE(s.hasChild("purchasedPackLists/0/IsPurchased"));
  EXPECT_EQ(s.child("purchasedPackLists").childrenCount(), 2u);

  // Bad raw JSON fails clearly and leaves the stored value alone.
  std::string err = waitError(pack.setRawJsonValueAsync("{\"purchasedPackLists\": ["));
  EXPECT_NE(err.find("Invalid JSON"), std::string::npos) << err;
  EXPECT_EQ(waitResult(pack.getValueAsync()).value(), s.value());
}

TEST_F(DatabaseTest, NullAndEmptyValuesRemoveNodesAndEmptyParents) {
  waitResult(root().child("users/alice/a/b/c").setValueAsync(1));
  waitResult(root().child("users/alice/keep").setValueAsync("x"));
  // Writing an empty object is the same as removing the node. b and a then have no children left
  // and go as well, while keep holds users/alice in place.
  waitResult(root().child("users/alice/a/b/c").setValueAsync(json::object()));
  EXPECT_TRUE(read("users/alice/a").is_null());
  // A null between two values keeps its place, so that 3 stays at index 2.
  waitResult(root().child("users/alice/list").setValueAsync(json::array({1, nullptr, 3})));
  EXPECT_EQ(read("users/alice/list"), json::array({1, nullptr, 3}));
  waitResult(root().child("users/alice/keep").setValueAsync(nullptr));
  waitResult(root().child("users/alice/list").removeValueAsync());
  EXPECT_TRUE(read("users").is_null());  // the whole branch went with its last leaf
}

TEST_F(DatabaseTest, ChildrenComeInKeyOrder) {
  waitResult(root().child("users/alice/c").setValueAsync({{"b", 1}, {"10", 1}, {"2", 1}, {"a", 1}, {"-3", 1}}));
  std::vector<std::string> keys;
  for (const auto& c : waitResult(root().child("users/alice/c").getValueAsync()).children()) keys.push_back(c.key());
  // Whole numbers come first in numeric order, so 2 stands before 10 although it would sort after
  // it as text. The other keys follow as text.
  EXPECT_EQ(keys, (std::vector<std::string>{"-3", "2", "10", "a", "b"}));
}

TEST_F(DatabaseTest, PushKeysAreUniqueAndIncreasing) {
  auto items = root().child("users/alice/purchasedItems");
  std::vector<std::string> keys;
  std::map<std::string, json> values;
  for (int i = 0; i < 300; ++i) {
    auto ref = items.push();  // many within one millisecond
    keys.push_back(ref.key());
    values[ref.key()] = {{"name", "item" + std::to_string(i)}};
  }
  for (std::size_t i = 1; i < keys.size(); ++i) {
    ASSERT_EQ(keys[i].size(), 20u);
    ASSERT_LT(keys[i - 1], keys[i]) << "at " << i;
  }
  // This key is made after the 300 above, so its child is number 301 and sorts last.
  waitResult(items.push().setValueAsync({{"name", "item0"}}));  // a pushed child is written like any other
  values[keys[0]] = {{"name", "item0"}};
  waitResult(items.updateChildrenAsync(values));
  DataSnapshot s = waitResult(items.getValueAsync());
  ASSERT_EQ(s.childrenCount(), 301u);
  int i = 0;
  for (const auto& c : s.children()) {
    if (i == 300) break;  // the last push comes after all of these
    // Children come in key order, so names running from item0 to item299 show that key order is
    // push order.
    EXPECT_EQ(c.child("name").value(), "item" + std::to_string(i++));
  }
}

struct WriteCase {
  const char* who;  // signed-in account, or nullptr
  const char* path;
  bool allowed;
};

TEST_F(DatabaseTest, WritesFollowThePerUserRule) {
  const WriteCase cases[] = {
      {"alice", "users/alice/quavels", true},
      {"alice", "users/alice", true},
      {"alice", "users/bob/quavels", false},
      {"alice", "users/bob", false},
      {"alice", "users", false},
      {"alice", "", false},
      {"alice", "MixQueue/alice", true},
      {"alice", "Notifications/n1", true},
      {nullptr, "users/alice/quavels", false},
      {nullptr, "MixQueue/alice", false},
  };
  // Gives the other account a stored value, so that a refused write has something it could have
  // damaged.
  signInAs("bob");
  waitResult(root().child("users/bob/quavels").setValueAsync(5));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who ? c.who : "signed out") + " writing '" + c.path + "'");
    signInAs(c.who ? std::optional<std::string>(c.who) : std::nullopt);
    auto ref = std::string(c.path).empty() ? root() : root().child(c.path);
    // All writes of a case are started before the first wait. They must share one verdict,
    // whichever method is used.
    std::vector<Task<void>> tasks = {ref.setValueAsync(json{{"v", 1}}), ref.setRawJsonValueAsync("{\"v\":2}"),
                                     ref.removeValueAsync()};
    if (!ref.isRoot()) {  // at the root these two write top-level children, which is allowed
      tasks.push_back(ref.updateChildrenAsync({{"v", 3}}));
      tasks.push_back(ref.push().setValueAsync(4));
    }
    for (auto& t : tasks) {
      ASSERT_TRUE(t.wait(10));
      if (c.allowed) {
        EXPECT_FALSE(t.isFaulted()) << t.exception();
      } else {
        EXPECT_NE(t.exception().find("Permission denied"), std::string::npos) << t.exception();
      }
    }
  }
  signInAs(std::nullopt);
  EXPECT_EQ(read("users/bob/quavels"), 5);  // refused writes changed nothing; reads need no account
}

TEST_F(DatabaseTest, UpdateIsCheckedPathByPath) {
  // An update at the root touching another account's record is refused as a whole.
  std::string err = waitError(root().updateChildrenAsync({{"users/alice/a", 1}, {"users/bob/a", 1}}));
  EXPECT_NE(err.find("Permission denied"), std::string::npos);
  // This half would be allowed on its own, so its absence shows that no part of a refused update
  // is applied.
  EXPECT_TRUE(read("users/alice/a").is_null());
  waitResult(root().updateChildrenAsync({{"users/alice/a", 1}, {"users/alice/b/c", "x"}}));
  EXPECT_EQ(read("users/alice"), json({{"a", 1}, {"b", {{"c", "x"}}}}));
}

TEST_F(DatabaseTest, BadPathsAndKeysFailClearly) {
  for (const char* bad : {"users//x", "users/alice/", "/users", "users/a.b", "users/a$", "a#b", "a[0]", "x]"}) {
    SCOPED_TRACE(bad);
    // A bad path does not throw here. The reference carries the error, and each request made on it
    // fails with that text.
    auto ref = root().child(bad);
    EXPECT_FALSE(ref.error().empty());
    EXPECT_NE(waitError(ref.setValueAsync(1)).find("Invalid database path"), std::string::npos);
    EXPECT_NE(waitError(ref.getValueAsync()).find("Invalid database path"), std::string::npos);
  }
  // Keys inside a value follow the same rule as those in a path, so the dot is refused.
  std::string err = waitError(root().child("users/alice").setValueAsync({{"pack.name", 1}}));
  EXPECT_NE(err.find("Invalid key"), std::string::npos) << err;
  // JSON has no way to write NaN, so such a number is refused before it can be stored.
  err = waitError(root().child("users/alice/x").setValueAsync(std::nan("")));
  EXPECT_NE(err.find("finite"), std::string::npos) << err;
  EXPECT_TRUE(read("users").is_null());
}

TEST_F(DatabaseTest, DataSurvivesARestart) {
  waitResult(root().child("users/alice/quavels").setValueAsync(350));
  waitResult(root().child("users/alice/tiers").setValueAsync(json::array({0, 1, 2})));
  waitResult(root().child("users/alice/name").setValueAsync("Al"));
  // The old object is gone after this, so the values below can come from the file alone.
  restart();
  json q = read("users/alice/quavels");
  ASSERT_TRUE(q.is_number_integer()) << q;  // integers stay integers on disk
  EXPECT_EQ(q.get<long long>(), 350);
  EXPECT_EQ(read("users/alice/tiers"), json::array({0, 1, 2}));
  EXPECT_EQ(read("users/alice/name"), "Al");
  // No temporary files are left beside the data file.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_EQ(e.path().filename(), "database.json");
}

TEST_F(DatabaseTest, CorruptDataFileIsKeptAsideNotOverwritten) {
  waitResult(root().child("users/alice/quavels").setValueAsync(1));
  Workers::waitIdle();
  // Released before the file is replaced, so the old object cannot save over the damaged text.
  db.reset();
  const std::string garbage = "{\"users\": {\"alice\": {\"quavels\": 12";
  ASSERT_TRUE(writeFileAtomic(folder / "database.json", garbage));
  LogCapture cap;
  open();
  EXPECT_TRUE(cap.contains("database.json", LogLevel::Error));
  EXPECT_EQ(readFile(folder / "database.json.corrupt"), garbage);
  EXPECT_TRUE(read("users/alice/quavels").is_null());
  waitResult(root().child("users/alice/quavels").setValueAsync(2));
  EXPECT_EQ(readFile(folder / "database.json.corrupt"), garbage);  // still there after a write
  restart();
  EXPECT_EQ(read("users/alice/quavels"), 2);
}

// levels nested objects {"k":{"k":...{"k":1}}} as text: the leaf lies `levels` keys down.
std::string nestedObjectsText(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "{\"k\":";
  s += "1";
  s += std::string(levels, '}');
  return s;
}
// levels nested arrays [[...[]...]], built without recursion.
json nestedArrays(int levels) {
  // Counts the brackets: 1 gives [], 3 gives [[[]]]. The pointer moves to the innermost array on
  // each pass, which takes the place of a recursive call for each level.
  json root = json::array();
  json* at = &root;
  for (int i = 1; i < levels; ++i) {
    at->push_back(json::array());
    // Stays valid because each array receives just this one element, so it does not grow again and
    // move its contents.
    at = &(*at)[0];
  }
  return root;
}

TEST_F(DatabaseTest, StoredFileNestedTooDeepIsKeptAsideAndTheGameStarts) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Depth counts the keys from the root: users and alice are 2, so 31 more put the leaf at 33, one
  // past the limit of 32, and 38 more put it at 40. The last two texts are deep enough to exhaust
  // the stack of a reader that recurses once per level.
  const Case cases[] = {
      {"a leaf 33 levels down", "{\"users\":{\"alice\":" + nestedObjectsText(31) + "}}"},
      {"40 levels", "{\"users\":{\"alice\":" + nestedObjectsText(38) + "}}"},
      {"30000 levels of arrays", std::string(30000, '[') + std::string(30000, ']')},
      {"unclosed, 100000 deep", std::string(100000, '{')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workers::waitIdle();
    db.reset();
    // Also clears the copy set aside by the case before, so the one compared below belongs to this
    // case.
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    ASSERT_TRUE(writeFileAtomic(folder / "database.json", c.text));
    LogCapture cap;
    open();
    EXPECT_TRUE(cap.contains("Database file", LogLevel::Error));
    for (const auto& e : cap.entries()) EXPECT_LT(e.text.size(), 1000u) << "a log line quotes the file";
    EXPECT_EQ(readFile(folder / "database.json.corrupt"), c.text);
    EXPECT_FALSE(waitResult(root().getValueAsync()).exists());
    waitResult(root().child("users/alice/quavels").setValueAsync(5));  // writes work again
    EXPECT_EQ(read("users/alice/quavels"), 5);
  }
}

TEST_F(DatabaseTest, StoredFileAtTheDepthLimitLoads) {
  Workers::waitIdle();
  db.reset();
  // The leaf lies 32 keys below the root: users, alice and 30 more.
  ASSERT_TRUE(writeFileAtomic(folder / "database.json", "{\"users\":{\"alice\":" + nestedObjectsText(30) + "}}"));
  LogCapture cap;
  open();
  EXPECT_FALSE(cap.contains("Database file", LogLevel::Error));
  std::string path = "users/alice";
  for (int i = 0; i < 30; ++i) path += "/k";
  EXPECT_EQ(read(path), 1);
}

TEST_F(DatabaseTest, WritesNestedDeeperThanTheLimitAreRefused) {
  const std::string base = "users/alice/deep";  // 3 keys down
  auto ref = root().child(base);
  struct Case {
    const char* name;
    // Held as a function so that the write starts inside the loop, after the node was cleared, and
    // not while the table is built.
    std::function<Task<void>()> write;
    bool allowed;
  };
  // The path takes 3 of the 32 levels. An object of 29 levels ends at 3 + 29 = 32 and is accepted;
  // one of 30 ends at 33 and is refused.
  const Case cases[] = {
      {"set, leaf at 32", [&] { return ref.setValueAsync(json::parse(nestedObjectsText(29))); }, true},
      {"set, leaf at 33", [&] { return ref.setValueAsync(json::parse(nestedObjectsText(30))); }, false},
      {"raw set, leaf at 32", [&] { return ref.setRawJsonValueAsync(nestedObjectsText(29)); }, true},
      {"raw set, leaf at 33", [&] { return ref.setRawJsonValueAsync(nestedObjectsText(30)); }, false},
      {"raw set, 40 levels", [&] { return ref.setRawJsonValueAsync(nestedObjectsText(40)); }, false},
      {"set, 30000 levels", [&] { return ref.setValueAsync(nestedArrays(30000)); }, false},
      {"raw set, 30000 levels",
       [&] { return ref.setRawJsonValueAsync(std::string(30000, '[') + "1" + std::string(30000, ']')); }, false},
      {"update, 30000 levels",
       [&] {
         // Moved in: a copy of so deep a value recurses once per level.
         std::map<std::string, json> values;
         values.emplace("a", nestedArrays(30000));
         return ref.updateChildrenAsync(std::move(values));
       },
       false},
      {"update, path past the limit",
       [&] {
         // The depth can also come from the key of an update: 3 for the base, 1 for a and 30 for
         // the b parts make 34.
         std::string rel = "a";
         for (int i = 0; i < 30; ++i) rel += "/b";
         return ref.updateChildrenAsync({{rel, 1}});
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an accepted case stored, so that the null expected after a refusal says
    // something about this write.
    waitResult(ref.removeValueAsync());
    Task<void> t = c.write();
    ASSERT_TRUE(t.wait(10));
    if (c.allowed) {
      EXPECT_FALSE(t.isFaulted()) << t.exception();
      EXPECT_FALSE(read(base).is_null());
    } else {
      EXPECT_NE(t.exception().find("nested at most 32 levels"), std::string::npos) << t.exception();
      EXPECT_LT(t.exception().size(), 1000u);
      EXPECT_TRUE(read(base).is_null());  // nothing of a refused write is applied
    }
  }
  restart();  // what was stored is still readable
  EXPECT_TRUE(read(base).is_null());
}

TEST_F(DatabaseTest, ErrorsQuoteOnlyAShortPrefixOfABadValue) {
  const std::string huge(1 << 20, '7');
  auto ref = root().child("users/alice/x");
  const std::vector<Task<void>> writes = {
      ref.setRawJsonValueAsync(huge + "x"),                      // a number that goes bad at its end
      ref.setRawJsonValueAsync("{\"" + huge + ".\": 1}"),       // a bad key
      ref.setValueAsync({{huge + "$", 1}}),
      root().child(huge + "#").setValueAsync(1),                 // a bad path
      ref.updateChildrenAsync({{huge + "[", 1}}),
  };
  for (const auto& w : writes) {
    ASSERT_TRUE(w.wait(10));
    EXPECT_TRUE(w.isFaulted());
    // The offending text is over a million characters long, so the message must have cut it. The
    // failure output is cut as well, to 200 characters.
    EXPECT_LT(w.exception().size(), 1000u) << w.exception().substr(0, 200);
  }
}

TEST_F(DatabaseTest, StaleTemporariesOfKilledSavesGoAtStart) {
  waitResult(root().child("users/alice/quavels").setValueAsync(1));
  Workers::waitIdle();
  db.reset();
  // A save killed half-way, and a file that only looks alike.
  ASSERT_TRUE(writeFileAtomic(folder / "database.json.tmp2147483640_3", "{\"users\":"));
  // The same ending on another base name: the cleanup must go by the name of the data file and not
  // by the ending alone.
  ASSERT_TRUE(writeFileAtomic(folder / "notes.tmp2147483640_3", "mine"));
  open();
  EXPECT_FALSE(fs::exists(folder / "database.json.tmp2147483640_3"));
  EXPECT_TRUE(fs::exists(folder / "notes.tmp2147483640_3"));
  EXPECT_EQ(read("users/alice/quavels"), 1);
}

TEST_F(DatabaseTest, DataFileThatCannotBeOpenedIsLeftInPlaceAndNotOverwritten) {
  waitResult(root().child("users/alice/quavels").setValueAsync(250));
  Workers::waitIdle();
  db.reset();
  const auto before = readFile(folder / "database.json");
  ASSERT_TRUE(before);
  {
    // No descriptor left to open the file with.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit none = old;
    // Lowers the soft limit alone, because a process may raise that again up to the hard limit
    // without special rights. Descriptors already open keep working, but a new one cannot be had.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    LogCapture cap;
    // The limit is put back directly after this and before the checks, since those open files
    // themselves.
    open();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(cap.contains("cannot be read", LogLevel::Error));
  }
  // A file that cannot be opened is not known to be damaged, so it must not be renamed as corrupt.
  EXPECT_FALSE(fs::exists(folder / "database.json.corrupt"));
  // The database knows nothing of the stored 250, so saving now would replace the file with almost
  // nothing. Refusing the write prevents that.
  std::string err = waitError(root().child("users/alice/quavels").setValueAsync(0));
  EXPECT_NE(err.find("writes are refused"), std::string::npos) << err;
  EXPECT_EQ(readFile(folder / "database.json"), before);
  restart();  // the next start reads it as before
  EXPECT_EQ(read("users/alice/quavels"), 250);
}

TEST_F(DatabaseTest, WriteThatCannotBeSavedFailsAndIsUndone) {
  waitResult(root().child("users/alice/quavels").setValueAsync(1));
  Workers::waitIdle();
  // A folder where the data file should be: the rename over it fails.
  fs::remove(folder / "database.json");
  // A rename cannot put a file in the place of a directory, so the save fails at its last step.
  fs::create_directory(folder / "database.json");
  LogCapture cap;
  // Changes one key and adds another, so the undo has to restore the old 1 and also take the new
  // name away again.
  std::string err = waitError(root().child("users/alice").updateChildrenAsync({{"quavels", 2}, {"name", "A"}}));
  EXPECT_NE(err.find("could not save"), std::string::npos) << err;
  EXPECT_EQ(read("users/alice"), json({{"quavels", 1}}));
}

TEST_F(DatabaseTest, ListenersFireOnTheMainThread) {
  auto names = root().child("MixGames/g1/gameInfo/playerNames");
  const auto mainId = std::this_thread::get_id();
  std::vector<json> values;
  std::vector<std::string> added, changed, removed;
  bool offMain = false;
  // Makes a listener that appends key=value to the given list. The list is captured by reference
  // and so has to outlive the subscription's last callback. The flag is combined with |=, so one
  // call on a wrong thread is remembered.
  auto note = [&offMain, mainId](std::vector<std::string>& into) {
    return [&offMain, &into, mainId](const DatabaseEvent& ev) {
      offMain |= std::this_thread::get_id() != mainId;
      into.push_back(ev.snapshot.key() + "=" + ev.snapshot.value().dump());
    };
  };
  // Stored before the listeners exist, so that onChildAdded has to report a child that was already
  // there.
  waitResult(names.child("0").setValueAsync("Ann"));
  // Child 1 does not exist yet, which is why the first value recorded is null.
  auto valueSub = names.child("1").onValueChanged([&](const DatabaseEvent& ev) {
    offMain |= std::this_thread::get_id() != mainId;
    values.push_back(ev.snapshot.value());
  });
  // The returned subscription is dropped here, and the listener still has to receive its events.
  names.onChildAdded(note(added));
  names.onChildChanged(note(changed));
  auto removedSub = names.onChildRemoved(note(removed));

  waitResult(names.child("1").setValueAsync("Bo"));
  waitResult(names.child("1").setValueAsync("Bo"));  // same value: no change to report
  waitResult(names.child("0").setValueAsync("Anna"));
  // Written two levels above child 1, yet the listeners on the list and on the child itself must
  // both notice it.
  waitResult(root().child("MixGames/g1/gameInfo").updateChildrenAsync({{"playerNames/1", "Bob"}}));
  EXPECT_TRUE(values.empty());  // nothing runs until the main thread drains
  MainThread::drain();
  EXPECT_FALSE(offMain);
  EXPECT_EQ(values, (std::vector<json>{nullptr, "Bo", "Bob"}));  // current value first
  EXPECT_EQ(added, (std::vector<std::string>{"0=\"Ann\"", "1=\"Bo\""}));
  EXPECT_EQ(changed, (std::vector<std::string>{"0=\"Anna\"", "1=\"Bob\""}));

  valueSub.unsubscribe();
  // Started while the removal listener is still subscribed and waited for after it was taken away.
  auto last = names.child("1").removeValueAsync();
  removedSub.unsubscribe();  // unsubscribed after the event was queued: still silent
  waitResult(last);
  MainThread::drain();
  EXPECT_EQ(values.size(), 3u);
  EXPECT_TRUE(removed.empty());
}

TEST_F(DatabaseTest, InjectedFaultsFailOrHangOneRequest) {
  auto coins = root().child("users/alice/quavels");
  waitResult(coins.setValueAsync(1));
  // The fault applies to one request: the later writes on this path succeed.
  faults().failNext("database.set", "network down");
  EXPECT_EQ(waitError(coins.setValueAsync(2)), "network down");
  EXPECT_EQ(read("users/alice/quavels"), 1);  // a failed write is not applied

  faults().hangNext("database.get");
  auto hung = coins.getValueAsync();
  waitResult(coins.setValueAsync(3));
  EXPECT_EQ(read("users/alice/quavels"), 3);  // later requests carry on
  Workers::waitIdle();
  EXPECT_FALSE(hung.isCompleted());

  faults().failNext("database.listen", "listen refused");
  std::string error;
  int calls = 0;
  // A refused subscription is reported through the callback itself, with the reason in ev.error.
  coins.onValueChanged([&](const DatabaseEvent& ev) {
    ++calls;
    error = ev.error;
  });
  // Would trigger a second call if the listener were still active.
  waitResult(coins.setValueAsync(4));
  MainThread::drain();
  EXPECT_EQ(calls, 1);  // the error, then nothing: the listener is cancelled
  EXPECT_EQ(error, "listen refused");
}

}  // namespace
