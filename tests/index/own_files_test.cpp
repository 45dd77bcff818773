// The index is made of the project's own regular files: anything else where
// the database, a file SQLite keeps beside it or their folder belongs is
// refused, naming it, before SQLite reads or creates a file; and what a
// copy or build killed halfway left behind is cleared by the next one.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/indexer.h"
#include "index/schema.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using indexer::Indexer;
using testing::make_project;
using testing::query_int;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

// The names in `folder`, sorted; none when it is missing.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code missing;
  for (fs::directory_iterator it(folder, missing), end; !missing && it != end; it.increment(missing)) {
    names.push_back(it->path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

class OwnIndexFiles : public ::testing::Test {
 protected:
  OwnIndexFiles() : project_(make_project(dir_.path() / "proj", "Demo")) {
    write_file(root() / "tasks/T-001.md", task_text("T-001", "Mine"));
    fs::create_directories(root() / ".vostrel");
    // Another project with an index of its own, closed.
    const auto other = make_project(dir_.path() / "other", "Other");
    write_file(other.root / "tasks/T-900.md", task_text("T-900", "Theirs"));
    EXPECT_TRUE(Indexer::index_new_project(other).has_value());
  }

  fs::path root() const { return project_.root; }
  fs::path own(const std::string& name) const { return root() / ".vostrel" / name; }
  fs::path other_index() const { return dir_.path() / "other" / ".vostrel" / "index.db"; }

  // The other project's index folder as it was built: its index alone,
  // holding its one task.
  void expect_other_untouched(const std::string& trace) {
    EXPECT_EQ(names_in(other_index().parent_path()), std::vector<std::string>{"index.db"}) << trace;
    auto db = schema::open_connection(other_index().string());
    ASSERT_TRUE(db.has_value()) << trace;
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM tasks WHERE id = 'T-900'"), 1) << trace;
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM tasks"), 1) << trace;
  }

  TempDir dir_;
  project::Project project_;
};

// What can stand where a file of the index belongs, other than the file.
struct Planted {
  std::string what;
  std::function<void(const fs::path& at, const fs::path& other_index, const fs::path& nowhere)> plant;
};

const Planted kNotRegularFiles[] = {
    {"a link to another project's index",
     [](const fs::path& at, const fs::path& other, const fs::path&) { fs::create_symlink(other, at); }},
    {"a dangling link",
     [](const fs::path& at, const fs::path&, const fs::path& nowhere) { fs::create_symlink(nowhere, at); }},
    {"a folder", [](const fs::path& at, const fs::path&, const fs::path&) { fs::create_directory(at); }},
    {"a FIFO",
     [](const fs::path& at, const fs::path&, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
};

TEST_F(OwnIndexFiles, AnythingButARegularFileAtTheIndexOrBesideItIsRefusedNamingIt) {
  const fs::path nowhere = dir_.path() / "nowhere.db";
  for (const char* name : {"index.db", "index.db-wal", "index.db-shm", "index.db-journal"}) {
    for (const auto& planted : kNotRegularFiles) {
      const std::string trace = std::string(name) + ", " + planted.what;
      planted.plant(own(name), other_index(), nowhere);
      const std::string refused = "filesystem error at " + own(name).string() + ": not a regular file";

      auto opened = Indexer::open(root());
      ASSERT_FALSE(opened.has_value()) << trace;
      EXPECT_EQ(opened.error().message(), refused) << trace;
      auto built = Indexer::index_new_project(project_);
      ASSERT_FALSE(built.has_value()) << trace;
      EXPECT_EQ(built.error().message(), refused) << trace;

      EXPECT_EQ(names_in(root() / ".vostrel"), std::vector<std::string>{name}) << trace;
      EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << trace;
      expect_other_untouched(trace);
      fs::remove(own(name));
    }
  }
}

TEST_F(OwnIndexFiles, AFreshCloneWithALinkBesideAMissingIndexBuildsNothing) {
  fs::create_symlink(other_index(), own("index.db-wal"));
  auto built = Indexer::index_if_missing(project_, {});
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(),
            "filesystem error at " + own("index.db-wal").string() + ": not a regular file");
  EXPECT_EQ(names_in(root() / ".vostrel"), (std::vector<std::string>{"index.db-wal", "write.lock"}));
  expect_other_untouched("");
}

TEST_F(OwnIndexFiles, AnIndexFolderThatIsNotItselfAFolderIsRefusedBeforeAnythingIsMadeInIt) {
  const fs::path other_folder = other_index().parent_path();
  for (const bool dangling : {false, true}) {
    const std::string trace = dangling ? "dangling link" : "link to another project's index folder";
    fs::remove_all(root() / ".vostrel");
    fs::create_directory_symlink(dangling ? dir_.path() / "gone" : other_folder, root() / ".vostrel");
    const std::string refused = "filesystem error at " + (root() / ".vostrel").string() + ": not a folder";

    auto opened = Indexer::open(root());
    ASSERT_FALSE(opened.has_value()) << trace;
    EXPECT_EQ(opened.error().message(), refused) << trace;
    auto built = Indexer::index_new_project(project_);
    ASSERT_FALSE(built.has_value()) << trace;
    EXPECT_EQ(built.error().message(), refused) << trace;
    auto if_missing = Indexer::index_if_missing(project_, {});
    ASSERT_FALSE(if_missing.has_value()) << trace;
    EXPECT_EQ(if_missing.error().message(), refused) << trace;
    EXPECT_FALSE(fs::exists(dir_.path() / "gone")) << trace;
    expect_other_untouched(trace);
  }
}

// Whatever takes the write lock to copy, build or rebuild the index first
// removes what a copy or build killed halfway left beside it, however
// recent or old: temporary names of the database and of its companions,
// and the companions of a temporary database. Nothing else is touched, and
// a link named like a left-over file is neither followed nor removed.
TEST_F(OwnIndexFiles, EveryTakerOfTheWriteLockRemovesWhatAKilledCopyOrBuildLeftAndNothingElse) {
  const std::string mark = ".vostrel-tmp-4242-0123456789abcdef";
  const std::string left = "index.db" + mark;
  struct Entry {
    std::string name;
    bool removed;
  };
  const Entry entries[] = {
      {left, true},
      {left + "-wal", true},
      {left + "-shm", true},
      {left + "-journal", true},
      {"index.db.vostrel-tmp-1-ffffffffffffffff", true},
      {"index.db-wal" + mark, true},
      {"index.db-shm" + mark, true},
      {"index.db-journal" + mark, true},
      {"index.db.vostrel-tmp-4242-0123456789ABCDEF", false},
      {left + ".bak", false},
      {"index.dbx" + mark, false},
      {"index.db-walx" + mark, false},
      {"write.lock" + mark, false},
      {"project.json.vostrel-tmp-4242-0123456789abcdef", false},
      {"notes.txt", false},
  };
  // Each taker with what puts the index in the state that makes it take
  // the lock: none, shared with another folder through a hard link, or
  // built for another folder.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::function<bool()> take;
  } takers[] = {
      {"index_new_project", [] {}, [&] { return Indexer::index_new_project(project_).has_value(); }},
      {"index_if_missing", [] {}, [&] { return Indexer::index_if_missing(project_, {}).has_value(); }},
      {"own_shared_files",
       [&] {
         ASSERT_TRUE(Indexer::index_new_project(project_).has_value());
         fs::create_hard_link(own("index.db"), dir_.path() / "snapshot.db");
       },
       [&] { return Indexer::own_shared_files(project_, {}).has_value(); }},
      {"rebuild_if_built_elsewhere",
       [&] {
         const auto was = make_project(dir_.path() / "was", "Demo");
         write_file(was.root / "tasks/T-001.md", task_text("T-001", "Mine"));
         ASSERT_TRUE(Indexer::index_new_project(was).has_value());
         fs::remove_all(root() / ".vostrel");
         fs::rename(was.root / ".vostrel", root() / ".vostrel");
       },
       [&] {
         auto opened = Indexer::open(root());
         return opened.has_value() && opened->rebuild_if_built_elsewhere(project_, {}).has_value();
       }},
  };
  for (const auto& taker : takers) {
    for (const bool backdated : {false, true}) {
      const std::string trace = std::string(taker.name) + (backdated ? ", three hours old" : ", fresh");
      fs::remove_all(root() / ".vostrel");
      fs::remove_all(dir_.path() / "snapshot.db");
      fs::create_directories(root() / ".vostrel");
      taker.prepare();
      for (const auto& entry : entries) {
        write_file(own(entry.name), "left over");
        if (backdated)
          fs::last_write_time(own(entry.name), fs::file_time_type::clock::now() - std::chrono::hours(3));
      }
      // A link named like a left-over file is nobody's copy or build.
      fs::create_symlink(other_index(), own("index.db.vostrel-tmp-7-00000000000000aa"));

      ASSERT_TRUE(taker.take()) << trace;
      for (const auto& entry : entries) {
        EXPECT_EQ(fs::exists(own(entry.name)), !entry.removed) << trace << ": " << entry.name;
      }
      EXPECT_TRUE(fs::is_symlink(own("index.db.vostrel-tmp-7-00000000000000aa"))) << trace;
      EXPECT_TRUE(fs::is_regular_file(own("index.db"))) << trace;
      expect_other_untouched(trace);
    }
  }
}

}  // namespace
}  // namespace vostrel::index
