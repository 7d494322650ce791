// The application data adapter: folders, listener tables, category list, log routing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Fixtures.h"
#include "UnitPfDataAdapter.h"

using namespace profiles;
namespace fs = std::filesystem;

namespace {

// Folders are created first because an ofstream does not make them. The stream is a temporary, so
// it is closed, and the file complete, when the statement ends.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs each case in a temp folder holding a small catalogue; the adapter reads it from the working directory.
class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    Previous = buf;
    // Resolved to its real path so that it equals what getcwd reports after the chdir below; a
    // temp folder reached through a symbolic link would otherwise fail the folder comparisons.
    Dir = fs::canonical(fixtures::TempDir("profiles_adapter_")).string();
    const std::string profile =
        "<p unique_id=\"u\"><name>N</name><full_name>F</full_name><desc>D</desc><icon>I</icon>"
        "<catalog>C</catalog><ext_name items=\"mp4\">mp4</ext_name></p>";
    Write(Dir + "/Profile/one.xml", profile);
    // The entries carry the awkward cases: one profile file referenced three times, a comma inside
    // a view name, and a second "iPad" category that is empty.
    Write(Dir + "/Profile/general.xml",
          "<g><name>G</name><catalog>"
          "<c name=\"iPad\" icon=\"0\" viewname=\"iPad\"><p href=\"one.xml\"/><p href=\"one.xml\"/></c>"
          "<c name=\"Audio\" icon=\"1\" viewname=\"Sound,Music\"><p href=\"one.xml\"/></c>"
          "<c name=\"iPad\" icon=\"2\" viewname=\"Again\"/>"
          "</catalog></g>");
    ASSERT_EQ(chdir(Dir.c_str()), 0);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is put back before the folder
    // under it is deleted. The error_code form keeps a failed removal from throwing.
    ASSERT_EQ(chdir(Previous.c_str()), 0);
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string Previous, Dir;
};

TEST_F(Adapter, CreationFindsFoldersAndLoadsTheCatalogue) {
  setenv("USERPROFILE", "/users/me", 1);
  TPfDataAdapter a;
  EXPECT_EQ(a.AppDir, Dir + "/");
  EXPECT_EQ(a.LibDirName, "LibAV");
  EXPECT_EQ(a.DataService->BaseDir, Dir + "/");
  EXPECT_EQ(a.OutputDir, "/users/me/My Documents/Video Converter");
  EXPECT_FALSE(fs::exists("/users/me"));  // not created here
  EXPECT_EQ(a.DataService->General->Name, "G");
  EXPECT_EQ(a.CurrentItem, nullptr);
  EXPECT_EQ(a.CurrentProfile, nullptr);

  unsetenv("USERPROFILE");
  setenv("HOME", "/home/someone", 1);
  // A second adapter is needed because the output folder is worked out at creation. With
  // USERPROFILE gone, HOME supplies the base.
  EXPECT_EQ(TPfDataAdapter().OutputDir, "/home/someone/My Documents/Video Converter");
  a.SetOutputDir("/tmp/out");
  EXPECT_EQ(a.OutputDir, "/tmp/out");
}

TEST_F(Adapter, BrokenCatalogueThrowsOutOfCreation) {
  // general.xml still refers to this file, so the load fails inside the constructor and the caller
  // never gets a half-filled adapter.
  fs::remove(Dir + "/Profile/one.xml");
  EXPECT_THROW(TPfDataAdapter(), ECatalogueError);
}

TEST_F(Adapter, CategoryListIsBuiltOnceInCatalogueOrder) {
  TPfDataAdapter a;
  const TTextList& list = a.GetCategoryList();
  // Each entry is name, icon and view name joined by commas, and the repeated "iPad" is kept
  // rather than merged.
  EXPECT_EQ(list, (TTextList{"iPad,0,iPad", "Audio,1,Sound,Music", "iPad,2,Again"}));
  EXPECT_EQ(ReadCommaList(list[1]).size(), 4u);  // a comma in a view name splits it again
  // The same address twice shows that the stored list is handed out, not a fresh copy.
  EXPECT_EQ(&a.GetCategoryList(), &list);
}

TEST_F(Adapter, FindCategoryProfilesTakesTheFirstExactName) {
  TPfDataAdapter a;
  auto* ipad = a.FindCategoryProfiles("iPad");
  ASSERT_NE(ipad, nullptr);
  // The result points into the loaded catalogue, so it is valid only as long as that is. The later
  // "iPad" has no profiles, so a size of 2 also proves the first one was taken.
  EXPECT_EQ(ipad, &a.DataService->General->Categories[0].second->Profiles);
  EXPECT_EQ(ipad->size(), 2u);
  // Two references to one file give two separate profile objects.
  EXPECT_NE((*ipad)[0].get(), (*ipad)[1].get());
  EXPECT_EQ(a.FindCategoryProfiles("ipad"), nullptr);
  EXPECT_EQ(a.FindCategoryProfiles("Missing"), nullptr);
  ASSERT_NE(a.FindCategoryProfiles("Audio"), nullptr);
  EXPECT_EQ(a.FindCategoryProfiles("Audio")->size(), 1u);
}

TEST_F(Adapter, ListenersRunInSlotOrder) {
  TPfDataAdapter a;
  std::vector<int> calls;
  TProfile picked;
  TMediaInfo item;
  for (int slot : {5, 3, 1, 0, 2}) {  // registration order does not matter; slot 4 stays empty
    // The slot is captured by value because the listener outlives the loop variable; the other
    // captures are locals of the test.
    a.RegisterProfileListener(slot, [&, slot](TProfile* p) {
      EXPECT_EQ(p, &picked);
      EXPECT_EQ(a.CurrentProfile, &picked);  // stored before anyone is told
      calls.push_back(slot);
    });
    // Item listeners add 10, so the shared record shows which table ran: slot 3 gives 13 here and
    // 3 for a profile.
    a.RegisterItemListener(slot, [&, slot](TMediaInfo* i) {
      EXPECT_EQ(i, a.CurrentItem);
      calls.push_back(10 + slot);
    });
  }
  a.SetCurrentProfile(&picked);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 5}));

  calls.clear();
  a.SetCurrentItem(&item);
  a.SetCurrentItem(&item);    // the same item again still notifies
  a.SetCurrentItem(nullptr);  // and so does none
  EXPECT_EQ(calls, (std::vector<int>{10, 11, 12, 13, 15, 10, 11, 12, 13, 15, 10, 11, 12, 13, 15}));
  EXPECT_EQ(a.CurrentItem, nullptr);

  // Registering again replaces the slot, even from inside a running listener.
  calls.clear();
  a.RegisterProfileListener(1, [&](TProfile*) {
    calls.push_back(100);
    // The replacement takes effect from the next notification: the first call records 100 in slot
    // 1, the second 200.
    a.RegisterProfileListener(1, [&](TProfile*) { calls.push_back(200); });
  });
  a.SetCurrentProfile(&picked);
  a.SetCurrentProfile(&picked);
  EXPECT_EQ(calls, (std::vector<int>{0, 100, 2, 3, 5, 0, 200, 2, 3, 5}));

  // Slots run from 0 to 5; these two calls try one step past each end.
  EXPECT_THROW(a.RegisterProfileListener(6, nullptr), std::out_of_range);
  EXPECT_THROW(a.RegisterItemListener(-1, nullptr), std::out_of_range);
}

TEST_F(Adapter, NoListenersIsFine) {
  TPfDataAdapter a;
  TProfile p;
  // Empty slots have to be skipped in both tables.
  a.SetCurrentProfile(&p);
  a.SetCurrentItem(nullptr);
  EXPECT_EQ(a.CurrentProfile, &p);
}

TEST_F(Adapter, LogLinesWaitForTheSink) {
  TPfDataAdapter a;
  std::vector<std::string> log;
  a.AddLogLine("lost");
  // Setting the whole text discards the lines queued before it, so "lost" never reaches the sink.
  a.SetLogText("first");
  a.AddLogLine("second");
  a.AddLogLine("");
  // The first callback takes single lines and the second the whole text; "+" and "=" record which
  // one ran. The backlog is delivered within this call, and an empty line still counts as one.
  a.SetLogSink({[&](const std::string& s) { log.push_back("+" + s); },
                [&](const std::string& s) { log.push_back("=" + s); }});
  EXPECT_EQ(log, (std::vector<std::string>{"=first", "+second", "+"}));

  a.AddLogLine("***failed");
  a.SetLogText("snapshot");
  EXPECT_EQ(log, (std::vector<std::string>{"=first", "+second", "+", "+***failed", "=snapshot"}));

  // Nothing is replayed twice.
  std::vector<std::string> other;
  // The backlog went to the first sink, so a later one starts with nothing. The text callback may
  // be null here as no text is pending.
  a.SetLogSink({[&](const std::string& s) { other.push_back(s); }, nullptr});
  EXPECT_TRUE(other.empty());
}

TEST_F(Adapter, LinesOnlyBeforeTheSinkKeepTheirOrder) {
  TPfDataAdapter a;
  std::vector<std::string> log;
  for (const char* s : {"a", "b", "c"}) a.AddLogLine(s);
  // A "?" would appear if the whole-text callback ran although no text had been set.
  a.SetLogSink({[&](const std::string& s) { log.push_back(s); }, [&](const std::string&) { log.push_back("?"); }});
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
