/*
 * Holds the application's shared state and passes changes on: the constructor fixes the folders
 * and loads the catalogue, the setters store a pointer and then call the listener slots in order,
 * and log output goes to the registered sink or waits in the pending members until there is one.
 * The current profile and item are raw pointers that the adapter does not own, and listeners run
 * inside the setter's own call.
 */
#include "UnitPfDataAdapter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace profiles {

namespace {

std::string WorkingDir() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "./";
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string DefaultOutputDir() {
  const char* home = std::getenv("USERPROFILE");
  if (!home || !*home) home = std::getenv("HOME");
  return std::string(home ? home : "") + "/My Documents/Video Converter";
}

void CheckSlot(int slot) {
  if (slot < 0 || slot > 5) throw std::out_of_range("listener slot " + std::to_string(slot) + " is not 0 to 5");
}

}  // namespace

TPfDataAdapter::TPfDataAdapter() {
  AppDir = WorkingDir();
  LibDirName = "LibAV";
  DataService = std::make_unique<TPfDataService>();
  OutputDir = DefaultOutputDir();
  DataService->LoadCatalogue("Profile/", "general.xml");
}

void TPfDataAdapter::SetOutputDir(const std::string& dir) { OutputDir = dir; }

// The pointer is stored before the loop, so a listener that reads CurrentProfile sees the new
// value. Setting the same profile again still notifies, and a null pointer is passed on as it is.
void TPfDataAdapter::SetCurrentProfile(TProfile* profile) {
  CurrentProfile = profile;
  for (size_t i = 0; i < ProfileListeners.size(); ++i) {
    // A copy, so that a listener may re-register its slot while it runs.
    const TProfileListener listener = ProfileListeners[i];
    if (listener) listener(profile);
  }
}

void TPfDataAdapter::SetCurrentItem(TMediaInfo* item) {
  CurrentItem = item;
  for (size_t i = 0; i < ItemListeners.size(); ++i) {
    const TItemListener listener = ItemListeners[i];
    if (listener) listener(item);
  }
}

const TTextList& TPfDataAdapter::GetCategoryList() {
  if (!CategoryList) {
    // The list is finished before it is stored, so an exception halfway leaves CategoryList unset
    // and the next call starts again.
    auto list = std::make_unique<TTextList>();
    for (const auto& entry : DataService->General->Categories) {
      const TProfileAdp& c = *entry.second;
      list->push_back(JoinCommaList({c.Name, c.Icon, c.ViewName}));
    }
    CategoryList = std::move(list);
  }
  return *CategoryList;
}

std::vector<std::unique_ptr<TProfile>>* TPfDataAdapter::FindCategoryProfiles(const std::string& name) {
  for (auto& entry : DataService->General->Categories)
    if (entry.second->Name == name) return &entry.second->Profiles;
  return nullptr;
}

void TPfDataAdapter::RegisterProfileListener(int slot, TProfileListener listener) {
  CheckSlot(slot);
  ProfileListeners[slot] = std::move(listener);
}

void TPfDataAdapter::RegisterItemListener(int slot, TItemListener listener) {
  CheckSlot(slot);
  ItemListeners[slot] = std::move(listener);
}

void TPfDataAdapter::AddLogLine(const std::string& text) {
  if (Sink.AddLine) {
    Sink.AddLine(text);
    return;
  }
  PendingLog.push_back(text);
}

// Example without a sink: line "a", text "T", then line "b" leaves "T" in PendingText and only "b"
// in PendingLog.
void TPfDataAdapter::SetLogText(const std::string& text) {
  if (Sink.SetText) {
    Sink.SetText(text);
    return;
  }
  // The new text replaces whatever was written before it.
  PendingLog.clear();
  PendingText = text;
  HasPendingText = true;
}

void TPfDataAdapter::SetLogSink(TLogSink sink) {
  Sink = std::move(sink);
  if (HasPendingText && Sink.SetText) {
    HasPendingText = false;
    Sink.SetText(std::exchange(PendingText, std::string()));
  }
  if (Sink.AddLine) {
    TTextList lines;
    // Swapped into a local first, so PendingLog is already empty while the lines go out and each
    // is handed over once.
    lines.swap(PendingLog);
    for (const std::string& line : lines) Sink.AddLine(line);
  }
}

}  // namespace profiles
