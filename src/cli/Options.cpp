// The options are declared once, in kOptions: getopt_long parses them from it and the usage lists them from it.
#include "Options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "CommaText.h"

namespace cli {
namespace {

// Text and Jobs make getopt expect a value, Flag and Help do not; Take chooses its action by the
// same kind.
enum class TKind { Flag, Text, Jobs, Help };

// One row of the option table. The member pointers let a constant row name a field of whichever
// Args is being filled.
struct TOption {
  const char* name;
  char shortName;  // 0: long form only
  TKind kind;
  // A Text row may set this too: it then records that the option was given, as haveProfile does
  // for --profile. Null when nothing needs to know.
  bool Args::*flag;         // Flag: the field it sets
  std::string Args::*text;  // Text: the field that takes the value
  // Empty for an option without a value, never null, because Shown reads its first character.
  const char* value;        // the value's name in the usage
  const char* needs;        // what a missing value is called in the error
  // PrintOption uses this text as a printf format with one int argument, so a literal percent sign
  // must be doubled and at most one %d may appear.
  const char* help;         // lines after the first are indented under the first
};

// The row order is the order in the usage. It also sets the keys of the long-only options, but
// these are worked out from the table at each use, so rows can be added or moved freely.
constexpr TOption kOptions[] = {
    {"list-profiles", 0, TKind::Flag, &Args::listProfiles, nullptr, "", "",
     "one line per profile: category, TAB, name, TAB, full name"},
    {"info", 0, TKind::Flag, &Args::info, nullptr, "", "",
     "what the program's list shows of each file: format, length, size, streams,\n"
     "the picture's colour; with --profile, which streams it would copy;\n"
     "one block per file, exit 1 when a file cannot be opened"},
    {"profile", 0, TKind::Text, &Args::haveProfile, &Args::profile, "NAME", "a name",
     "the profile whose name or full name is NAME, in any letter case"},
    {"out", 0, TKind::Text, nullptr, &Args::outDir, "DIR", "a folder",
     "output folder (created when missing); default\n"
     "$USERPROFILE or $HOME + \"/My Documents/Video Converter\""},
    {"jobs", 0, TKind::Jobs, nullptr, nullptr, "N", "a number from 1 to 64",
     "convert N files at a time (default: what suits this machine, now %d); more\n"
     "than the free memory holds is lowered to what it holds"},
    {"jobs-force", 0, TKind::Flag, &Args::jobsForce, nullptr, "", "",
     "keep the --jobs number even when the free memory cannot hold that many"},
    {"size", 0, TKind::Text, nullptr, &Args::size, "WxH", "a size WxH", "frame size, one of the video entry's sizes"},
    {"video-bitrate", 0, TKind::Text, nullptr, &Args::videoBitrate, "K", "a bitrate in kbit/s",
     "video bitrate in kbit/s (768 or 768K), one of the video entry's bitrates"},
    {"audio-bitrate", 0, TKind::Text, nullptr, &Args::audioBitrate, "K", "a bitrate in kbit/s",
     "audio bitrate in kbit/s, one of the audio entry's bitrates"},
    {"ext", 0, TKind::Text, nullptr, &Args::ext, "EXT", "an extension",
     "output extension, one of the profile's extensions"},
    {"video-entry", 0, TKind::Text, nullptr, &Args::videoEntry, "NAME", "an entry name",
     "the profile's video entry of that name (default: the profile's own)"},
    {"audio-entry", 0, TKind::Text, nullptr, &Args::audioEntry, "NAME", "an entry name",
     "the profile's audio entry of that name"},
    {"audio-tracks", 0, TKind::Text, nullptr, &Args::audioTracks, "all|default|N,M", "all, default or stream numbers",
     "the sound tracks kept: all (default, where the container holds several),\n"
     "the source's default one, or the streams numbered as --info prints them"},
    {"burn-subtitles", 0, TKind::Text, nullptr, &Args::burnSubtitles, "N", "a stream number",
     "draw that subtitle track into the picture (numbered as --info prints them;\n"
     "the files beside the source count on after the last stream)"},
    {"progress", 0, TKind::Flag, &Args::progress, nullptr, "", "",
     "percentages on stderr even when it is not a terminal (one line per change)"},
    {"keep-partial", 0, TKind::Flag, &Args::keepPartial, nullptr, "", "",
     "keep the incomplete file of a stopped or failed file (default: removed)"},
    {"verbose", 'v', TKind::Flag, &Args::verbose, nullptr, "", "", "pass the media libraries' log to stderr"},
    {"help", 'h', TKind::Help, nullptr, nullptr, "", "", "this text"},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
// The entry for -- in kTail is spaced to this column by hand and has to follow a change here.
constexpr size_t kHelpColumn = 23;

const char* const kHead =
    "usage: video-convert --list-profiles\n"
    "       video-convert --info FILE...\n"
    "       video-convert --profile NAME [options] [--] FILE...\n"
    "\n"
    "Reads the catalogue in Profile/ beside this program. A value follows its option as --out DIR or --out=DIR.\n";
const char* const kTail =
    "  --                   every argument after it is a file, even one that begins with a dash\n"
    "                       (or write such a name as ./-name)\n"
    "Prints the output path of each finished file. Exits 0 when every file converted whole, 1 when a file\n"
    "failed, 3 when every file converted but at least one holds less than its source (a source cut short, a\n"
    "sound track that cannot be converted); the fact is on stderr. A file is written as NAME.part and takes its\n"
    "name only when whole. Ctrl-C, SIGTERM and SIGHUP stop and exit 130, 143 and 129, within 20 seconds\n"
    "whatever is under way; a second Ctrl-C ends at once. Unfinished files are removed.\n";

// getopt_long's key of an option: its short letter, else a number past every character.
int KeyOf(int index) { return kOptions[index].shortName ? kOptions[index].shortName : 256 + index; }

// The way back from KeyOf: 'v' finds --verbose and 259 finds --out, the row at index 3. The -1 for
// a key of no row is how Refused and ParseArgs tell an unknown option from a known one used
// wrongly.
int IndexOfKey(int key) {
  for (int i = 0; i < kOptionCount; ++i)
    if (KeyOf(i) == key) return i;
  return -1;
}

// Gives "--verbose, -v" or "--out DIR".
std::string Shown(const TOption& o) {
  std::string s = std::string("--") + o.name;
  if (o.shortName) s += std::string(", -") + o.shortName;
  if (*o.value) s += std::string(" ") + o.value;
  return s;
}

void PrintOption(std::ostream& os, const TOption& o) {
  char help[512];
  // Only the --jobs text has a %d; the other texts ignore the argument. A text longer than the
  // buffer is cut.
  std::snprintf(help, sizeof help, o.help, queue::DefaultJobs());
  std::string first = "  " + Shown(o);
  // "  --out DIR" has 11 characters and gets 12 spaces to reach column 23. "  --audio-tracks
  // all|default|N,M" has 32, so one space follows and its help starts further right.
  first.append(first.size() < kHelpColumn - 1 ? kHelpColumn - first.size() : 1, ' ');
  os << first;
  for (const char* c = help; *c; ++c) {
    os << *c;
    if (*c == '\n') os << std::string(kHelpColumn, ' ');
  }
  os << "\n";
}

// The argument getopt refused. A long option has been stepped over; an unknown letter sits in a word of
// letters that is stepped over only once its last letter is read.
std::string Refused(int argc, char** argv) {
  // True for a word of short letters such as -xv, false for a lone dash and for anything that
  // begins with two.
  auto letters = [&](int i) { return i >= 1 && i < argc && argv[i][0] == '-' && argv[i][1] && argv[i][1] != '-'; };
  // An unknown long option leaves no letter in optopt and goes straight to the last return.
  if (optopt > 0 && optopt < 256 && IndexOfKey(optopt) < 0) {
    const int last = optind - 1;
    // In -vx the refused x is the last letter, so optind has moved past the word.
    if (letters(last) && argv[last][std::strlen(argv[last]) - 1] == optopt) return argv[last];
    // In -xv the v is still unread, so optind points at the word itself.
    if (letters(optind)) return argv[optind];
  }
  return optind >= 1 && optind <= argc ? argv[optind - 1] : "";
}

// Takes one parsed option; returns -1 to go on, else the exit code.
int Take(const TOption& o, const char* value, Args& a) {
  // A missing value and an empty one become the same, so --out at the end of the line and --out=
  // give the same error.
  const std::string v = value ? value : "";
  switch (o.kind) {
    // Help ends the parsing with exit code 0: later arguments are not looked at and the
    // combination is not checked.
    case TKind::Help:
      PrintUsage(std::cout);
      return kExitOk;
    case TKind::Flag:
      a.*o.flag = true;
      return -1;
    case TKind::Text:
      if (v.empty()) return UsageError(std::string("--") + o.name + " needs " + o.needs);
      // A repeated option overwrites the earlier value, so the last one counts.
      a.*o.text = v;
      if (o.flag) a.*o.flag = true;
      return -1;
    case TKind::Jobs: {
      long long n = 0;
      // The range is checked before the value is narrowed to int. Zero is refused, which leaves 0
      // in Args::jobs to mean that no number was given.
      if (!profiles::TryParseInt(v, n) || n < 1 || n > 64) return UsageError("--jobs needs a number from 1 to 64");
      a.jobs = static_cast<int>(n);
      return -1;
    }
  }
  return -1;
}

// Listing is tested first, then --info, then converting. --info may come with a profile or without
// one; converting needs both a profile and files.
int CheckCombination(const Args& a) {
  if (a.listProfiles) {
    if (a.info || a.haveProfile || !a.files.empty()) return UsageError("--list-profiles takes no profile and no files");
    return -1;
  }
  if (a.info) {
    if (a.files.empty()) return UsageError("--info needs files");
    return -1;
  }
  if (!a.haveProfile) return UsageError("no --profile given");
  if (a.files.empty()) return UsageError("no files given");
  return -1;
}

}  // namespace

void PrintUsage(std::ostream& os) {
  os << kHead;
  for (const TOption& o : kOptions) PrintOption(os, o);
  os << kTail;
}

// The code returned is not negative, so Take, CheckCombination and ParseArgs can pass it on as
// their own result and stop there.
int UsageError(const std::string& why) {
  std::cerr << "video-convert: " << why << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

int ParseArgs(int argc, char** argv, Args& a) {
  std::vector<option> longs;
  std::string shorts = ":";  // a missing value is reported as ':', not '?'
  for (int i = 0; i < kOptionCount; ++i) {
    const TOption& o = kOptions[i];
    const bool hasValue = o.kind == TKind::Text || o.kind == TKind::Jobs;
    // With a null flag pointer getopt_long returns the key itself, which leads back to the row.
    longs.push_back({o.name, hasValue ? required_argument : no_argument, nullptr, KeyOf(i)});
    if (o.shortName) shorts += std::string(1, o.shortName) + (hasValue ? ":" : "");
  }
  // getopt_long finds the end of the list by this zeroed entry.
  longs.push_back({nullptr, 0, nullptr, 0});
  // Silences getopt's own messages, since the errors are worded here.
  opterr = 0;
  optind = 0;  // a fresh scan
  for (int key; (key = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
    // Meaningful only when getopt reports an error: optopt then holds the key of the known option
    // at fault. After a good option k is not used.
    const int k = IndexOfKey(optopt);
    // Take refuses the null value and words the error from the table.
    if (key == ':') return Take(kOptions[k], nullptr, a);
    // A known option refused is a flag given a value (--progress=1).
    if (key == '?' && k >= 0) return UsageError(std::string("--") + kOptions[k].name + " takes no value");
    if (key == '?')
      return UsageError("unknown option " + Refused(argc, argv) +
                        " (a file whose name begins with a dash goes after --)");
    const int rc = Take(kOptions[IndexOfKey(key)], optarg, a);
    if (rc >= 0) return rc;
  }
  // By default GNU getopt_long moves file names behind the options, so in "a.avi --out d b.avi"
  // both files are found here, in the order given, with whatever followed --.
  for (int i = optind; i < argc; ++i) a.files.push_back(argv[i]);
  return CheckCombination(a);
}

}  // namespace cli
