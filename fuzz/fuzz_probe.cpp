// The probe of an item on any bytes: open them with the decoder, take the information text and a thumbnail, as the
// item list does for every added file. No crash, no undefined behaviour, and the text keeps one line per entry.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FFDecoder.h"
#include "FuzzCheck.h"
#include "MediaTypes.h"

namespace {

// One file per process, rewritten for every input: the decoder reads files by name as it does in the program.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/fuzz_probe_" + std::to_string(getpid()) + ".bin";
  }();
  return path;
}

void RemoveInput() { std::remove(InputPath().c_str()); }

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  media::TFFDecoder decoder;
  decoder.SetMaxPictureSize(62, 41);  // the item row's thumbnail box
  const bool loaded = decoder.LoadFile(InputPath());
  // The open decoder keeps reading its file after the name is gone; libFuzzer's timed end skips exit handlers.
  RemoveInput();
  if (!loaded) {
    FUZZ_CHECK(!decoder.LastErrMsg().empty());
    return 0;
  }
  const std::string info = decoder.FileInfoText();
  FUZZ_CHECK(info.compare(0, 11, "File Name: ") == 0);
  FUZZ_CHECK(info.find("\r\nFormat Name: ") != std::string::npos);
  // Every line break is a line's own "\r\n": tags cannot add a bare one.
  for (size_t i = 0; i < info.size(); ++i)
    if (info[i] == '\n') FUZZ_CHECK(i > 0 && info[i - 1] == '\r');
  const media::TStreamFacts& facts = decoder.StreamFacts();
  FUZZ_CHECK(facts.Width >= 0 && facts.Height >= 0 && facts.SampleRate >= 0 && facts.Channels >= 0);
  if (!decoder.HasVideo() || !decoder.Decode()) return 0;
  media::TBitmap bmp;
  if (decoder.CopyToBitmap(bmp, 62, 41)) FUZZ_CHECK(!bmp.Empty());
  return 0;
}
