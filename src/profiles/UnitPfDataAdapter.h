#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "CommaText.h"
#include "EntyMediaInfo.h"
#include "UnitPfDataService.h"

namespace profiles {

using TProfileListener = std::function<void(TProfile*)>;
using TItemListener = std::function<void(TMediaInfo*)>;
// Where the operation log goes: append a line, or replace the whole text. The shell registers its control panel.
struct TLogSink {
  std::function<void(const std::string&)> AddLine;
  std::function<void(const std::string&)> SetText;
};

// The one object through which the user interface shares application data. UI thread only.
class TPfDataAdapter {
 public:
  // Finds the folders and loads the catalogue; throws ECatalogueError when it cannot be read.
  TPfDataAdapter();

  std::string AppDir;                       // working directory + "/"
  std::string LibDirName = "LibAV";
  std::unique_ptr<TPfDataService> DataService;
  std::string OutputDir;                    // $USERPROFILE or $HOME + "/My Documents/Video Converter"
  TMediaInfo* CurrentItem = nullptr;
  TProfile* CurrentProfile = nullptr;

  void SetOutputDir(const std::string& dir);
  void SetCurrentProfile(TProfile* profile);
  void SetCurrentItem(TMediaInfo* item);
  // "Name,Icon,ViewName" per category; built once, the same object every time.
  const TTextList& GetCategoryList();
  // The profiles of the first category with that name, or nullptr.
  std::vector<std::unique_ptr<TProfile>>* FindCategoryProfiles(const std::string& name);
  void RegisterProfileListener(int slot, TProfileListener listener);
  void RegisterItemListener(int slot, TItemListener listener);

  void AddLogLine(const std::string& text);
  void SetLogText(const std::string& text);
  // Lines written before a sink exists are kept and handed to the sink when it is registered.
  void SetLogSink(TLogSink sink);

 private:
  std::array<TProfileListener, 6> ProfileListeners;
  std::array<TItemListener, 6> ItemListeners;
  std::unique_ptr<TTextList> CategoryList;
  TLogSink Sink;
  TTextList PendingLog;      // lines written before a sink existed, in order
  std::string PendingText;   // a whole text set before a sink existed; the pending lines follow it
  bool HasPendingText = false;
};

}  // namespace profiles
