// The option records of one encoder task. Fields are in record order; the utilities' InitInputOptions and
// InitOutputOptions reset them. Times are microseconds, bitrates bits per second. File names are UTF-8.
#pragma once
#include <cstdint>
#include <limits>
#include <string>

namespace media {

constexpr int64_t AV_NO_TIME = std::numeric_limits<int64_t>::min();

struct TInputOptions {
  std::string FileName;        // -i
  std::string FileFormat;      // -f before -i; empty lets FFmpeg probe
  int64_t StartTime = AV_NO_TIME;  // -ss before -i
  int ProgramID = -1;          // -programid, applied when >= 0
  std::string ExtOptions;      // name=value per line
  int Reserved1 = 0;
  int Reserved2 = 0;
};

struct TOutputOptions {
  std::string FileName;
  std::string FileExt;         // with its dot; read by the option builder, not the encoder
  std::string FileFormat;      // -f
  int PacketSize = -1;         // -packetsize, > 0
  int MuxRate = -1;            // -muxrate, > 0
  float MuxDelay = -1.0f;      // -muxdelay, seconds, > 0
  float MuxPreload = -1.0f;    // -muxpreload, seconds, > 0

  std::string AudioCodec;      // -acodec
  std::string AudioPreset;     // -apre
  bool DisableAudio = false;   // -an
  int AudioVolume = -1;        // -vol, 256 = unchanged, >= 0
  int AudioChannels = -1;      // -ac
  int AudioSampleRate = -1;    // -ar
  int AudioBitrate = -1;       // -ab, > 0
  int AudioBitrateTolerance = -1;  // -abt, > 0
  std::string AudioLanguage;   // -alang
  int AudioSync = 0;           // -async
  std::string AudioTag;        // -atag

  std::string VideoCodec;      // -vcodec
  std::string VideoPreset;     // -vpre
  bool DisableVideo = false;   // -vn
  std::string FrameRate;       // -r
  std::string FrameSize;       // -s WxH
  std::string FrameAspectRatio;  // -aspect
  int CropTop = -1;            // pixels, cropped before scaling
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int GopSize = -1;            // -g, > 0
  int VideoBitrate = -1;       // -b, > 0
  int VideoMaxRate = -1;       // -maxrate, > 0
  int VideoMinRate = -1;       // -minrate, > 0
  int VideoBitrateTolerance = -1;  // -bt, > 0
  int VideoBufSize = -1;       // -bufsize, > 0
  int VideoSync = -1;          // -vsync
  std::string VideoTag;        // -vtag
  std::string VideoFilters;    // -vf
  std::string VideoLanguage;   // -vlang

  std::string SubtitleCodec;   // -scodec
  std::string SubtitlePreset;  // -spre
  bool DisableSubtitle = false;  // -sn
  std::string SubtitleLanguage;  // -slang

  bool InputSync = false;      // -isync
  bool CopyTimestamps = false; // -copyts
  int64_t StartTime = AV_NO_TIME;  // -ss for the output
  int64_t Duration = AV_NO_TIME;   // -t; also the progress total
  double Timestamp = -1.0;     // -timestamp: 0 now, > 0 that date (days since 1899-12-30), < 0 nothing

  int Year = -1;               // -metadata year, > 0
  int Track = -1;              // -metadata track, > 0
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;

  int Target = 0;              // 0 none, 1 vcd, 2 svcd, 3 dvd
  int NormType = 0;            // 0 automatic, 1 PAL, 2 NTSC
  int NormDefault = 1;         // 1 PAL, other NTSC: used when automatic cannot tell

  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  int HookBitsPixel = 24;
  bool Join = false;
  std::string ExtOptions;      // name=value per line ("<CRLF>" may stand for a line break)
  int Reserved1 = 0;
  int Reserved2 = 0;

  // How the picture fits the frame; beyond the classic options, which cannot say it.
  std::string Zoom;            // "keep": fitted undistorted; anything else stretches to the frame
  bool FixedFrameSize = false; // the format takes only the exact frame size: keep puts black bars around the picture
  // Crop margins in percent of the picture as displayed; used when the pixel margins above are unset.
  double CropTopPct = 0, CropBottomPct = 0, CropLeftPct = 0, CropRightPct = 0;
  std::string MaxFrameRate;    // a ceiling: a source rate at or below it stays, twice a rate below it is halved
  int VideoPeakRate = -1;      // bits a second the device takes at most, over any second; > 0
  std::string H264Level;       // "3.1": Main profile within 1280x720; "4.0"/"4.1": High within 1920x1080
  bool FrameTurns = false;     // a portrait picture takes the frame size turned (the device turns with it)
  bool FrameSizeCeiling = false; // the frame size is a most: a source within it keeps its own size
  // A source stream that the iPads of today play as it is (and that the container takes) is copied, not
  // converted; the options then apply to the other streams only.
  bool CopyPlayable = false;
  // With no -ar: the rates the entry offers ("44100,48000"); a source rate not among them becomes the nearest.
  // Empty: the source's rate as the encoder takes it.
  std::string AudioRates;
  // The sound tracks kept: "all", "default" or stream numbers ("1,2"); empty: all of them where the container holds
  // several, else the default one.
  std::string AudioTracks;
  // The subtitle track drawn into the picture (and then not kept as a track): a stream number, the files beside
  // the source counting on after the last stream in the order the information text lists them; -1: none.
  int BurnSubtitle = -1;
  // Surround sound is kept twice where the container holds several tracks: stereo as the audio entry makes it,
  // then AC-3 (the source's own when it is AC-3 or E-AC-3 and nothing changes it).
  bool SurroundBeside = false;
};

}  // namespace media
