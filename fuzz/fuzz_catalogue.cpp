// The catalogue loader on any files: it either loads or throws ECatalogueError, and never crashes.
// An input holds up to three files separated by a line "@@": the general file, one profile file ("p.xml") and one
// codec file ("c.xml"), so that the references between them can be followed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "UnitPfDataService.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"general.xml", "p.xml", "c.xml"};

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(Folder(), ec);
}

void Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (!text.empty()) FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), f) == text.size());
  std::fclose(f);
}

// Touches every loaded field, so that whatever the loader stored is read once.
size_t Walk(const profiles::TGeneral& general) {
  size_t n = general.Name.size();
  for (const auto& category : general.Categories)
    for (const auto& profile : category.second->Profiles) {
      n += profile->FullName.size() + profile->DefaultExt.size();
      n += profile->ExtItems.size();
      for (const auto& v : profile->VCodecs) {
        n += v->Codec.size() + v->Size.size() + v->Bitrate.size();
        if (v->SizeItems) n += v->SizeItems->size();
        if (v->SizeData) n += v->SizeData->size();
      }
      for (const auto& a : profile->ACodecs) {
        n += a->Codec.size() + a->Bitrate.size();
        if (a->ChannelsData) n += a->ChannelsData->size();
      }
    }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (fs::temp_directory_path() / "zelvano_fuzz_catalogue_XXXXXX").string();
  FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
  Folder() = tmpl + "/";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A reference that climbs out of the folder could reach a device file that never ends; the loader reads only the
  // program's own catalogue, so such paths are not what is tested here.
  if (input.find("..") != std::string::npos) return 0;
  size_t begin = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = input.find("\n@@\n", begin);
    if (i == 2 || end == std::string::npos) end = input.size();
    Write(Folder() + kFiles[i], begin < input.size() ? input.substr(begin, end - begin) : std::string());
    begin = end + 4;
  }

  profiles::TPfDataService service;
  service.BaseDir = Folder();
  try {
    FUZZ_CHECK(service.LoadCatalogue("", "general.xml"));
    FUZZ_CHECK(service.General != nullptr);
    volatile size_t n = Walk(*service.General);
    (void)n;
  } catch (const profiles::ECatalogueError& e) {
    FUZZ_CHECK(e.what()[0] != '\0');
    FUZZ_CHECK(service.General != nullptr);  // a failed load keeps the catalogue it had
  }
  return 0;
}
