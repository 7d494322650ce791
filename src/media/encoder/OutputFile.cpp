/*
 * Turns an output plan into opened encoders, container streams and a file on disk, and later gives
 * that file its final name or deletes it. ConfigureOutput makes the plan and a Configurator
 * carries it out: container, streams, muxer settings, then the file. The muxer's bytes pass
 * through a custom AVIO buffer to a descriptor on a temporary ".part" file. OutputFile holds the
 * state shared by these steps: the folder's descriptor, the file's descriptor and its inode
 * number. Commit and Discard use the folder and inode to act on the file created here and not on
 * another one under the same name.
 */
#include "encoder/OutputFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <cstring>
#include <ctime>
#include <new>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "FFLogger.h"
#include "encoder/Colour.h"
#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/OutputPlan.h"
#include "encoder/PlanSteps.h"

namespace media {
namespace enc {

namespace {

// Size of the write buffer and of the read-back buffer, 262144 bytes.
constexpr int kWriteBufferSize = 256 * 1024;

// Write callback of the output's AVIO context. It reports either the full size or an error, so a
// partial write stays inside the loop.
int WriteToFd(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    // write may take fewer bytes than offered: after 100 of 300, the next turn offers the
    // remaining 200 from buf + 100.
    ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0) {
      // A signal that interrupts the call before anything is written is no failure; the same bytes
      // are tried again.
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return size;
}

// Seek callback of the output's AVIO context; muxers use it to go back and patch what they wrote.
int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  // AVSEEK_SIZE asks for the file's size and must leave the position where it is.
  if (whence & AVSEEK_SIZE) {
    struct stat sb {};
    return ::fstat(fd, &sb) == 0 ? static_cast<int64_t>(sb.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know, so it is masked out.
  off_t r = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : static_cast<int64_t>(r);
}

// The muxer's second pass (fast start moves the index to the front) reads the file back while it writes it. It
// would open it again by name, which a link put in its place could turn to another file: it reads our own
// descriptor instead, at a position of its own.
struct ReadBack {
  int fd = -1;
  // Kept apart from the descriptor's offset, which belongs to the writing side.
  int64_t pos = 0;
};

int ReadFromFd(void* opaque, uint8_t* buf, int size) {
  auto* rb = static_cast<ReadBack*>(opaque);
  for (;;) {
    // pread leaves the descriptor's offset alone; a plain read would move the place where the
    // muxer writes next.
    ssize_t n = ::pread(rb->fd, buf, static_cast<size_t>(size), static_cast<off_t>(rb->pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    // The end of the file must be reported as AVERROR_EOF, since a read callback must not return 0
    // for it.
    if (n == 0) return AVERROR_EOF;
    rb->pos += n;
    return static_cast<int>(n);
  }
}

// Moves just the stored position; the next ReadFromFd applies it. Sizes and SEEK_END ask the file
// anew, because it can still grow between calls.
int64_t SeekReadBack(void* opaque, int64_t offset, int whence) {
  auto* rb = static_cast<ReadBack*>(opaque);
  struct stat sb {};
  if (whence & AVSEEK_SIZE) return ::fstat(rb->fd, &sb) == 0 ? static_cast<int64_t>(sb.st_size) : AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: rb->pos = offset; break;
    case SEEK_CUR: rb->pos += offset; break;
    case SEEK_END:
      if (::fstat(rb->fd, &sb) != 0) return AVERROR(errno);
      rb->pos = sb.st_size + offset;
      break;
    default: return AVERROR(EINVAL);
  }
  return rb->pos;
}

// Installed as io_open by CreateOutputFile, which also copies partName into the muxer's url; that
// is why the comparison with url succeeds for the second pass. The new context borrows the
// OutputFile's descriptor and owns its ReadBack and buffer until CloseOwnFile.
int OpenOwnFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
  const auto* out = static_cast<const OutputFile*>(s->opaque);
  // Only our own output, only for reading; nothing else is opened by name on behalf of a muxer.
  if (!out || out->fd < 0 || !url || out->partName != url || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
  // The nothrow form gives null instead of an exception, which must not travel through FFmpeg's C
  // code.
  auto* rb = new (std::nothrow) ReadBack{out->fd, 0};
  auto* buf = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
  *pb = rb && buf ? avio_alloc_context(buf, kWriteBufferSize, 0, rb, ReadFromFd, nullptr, SeekReadBack) : nullptr;
  // Either allocation or the context itself may have failed; freeing a null pointer does nothing,
  // so one path covers these cases.
  if (!*pb) {
    av_free(buf);
    delete rb;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int CloseOwnFile(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  // The descriptor stays open, since the OutputFile still writes through it.
  delete static_cast<ReadBack*>(pb->opaque);
  // The buffer is freed through the context because AVIO may have replaced the one first handed
  // over.
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}

}  // namespace

// "/out/a.mp4" becomes "/out/a.mp4.part": the same folder, so the final rename stays within one
// file system.
std::string PartName(const std::string& fileName) { return fileName + ".part"; }

namespace {

// "/out/a.mp4" gives "a.mp4"; a name without a slash comes back unchanged.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/out/a.mp4" gives "/out", "/a.mp4" gives "/", and a bare "a.mp4" gives "." for the current
// folder.
std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Creates the temporary file and connects the muxer to it. Returns 0 or a negative AVERROR code;
// out.oc must already be allocated. AVERROR(EEXIST) can mean that the final name or the temporary
// name is taken.
int CreateOutputFile(OutputFile& out) {
  const std::string dir = DirName(out.fileName);
  // The folder is held by descriptor, so the later check, rename and delete work in this same
  // folder even if its path comes to mean another one.
  const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return AVERROR(errno);
  // The final name must be free now; the rename at the end checks again.
  struct stat sb {};
  // Links are not followed, so a link that points nowhere still counts as a taken name.
  if (::fstatat(dirFd, BaseName(out.fileName).c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) {
    ::close(dirFd);
    return AVERROR(EEXIST);
  }
  // Only a new regular file: an existing file, link, pipe (whose open waits for a reader) or device is refused.
  // Read and write: a fast-start pass reads back what was written (OpenOwnFile).
  const std::string part = PartName(out.fileName);
  // O_EXCL makes the test for an existing name and the creation a single step, leaving no gap
  // between them.
  int fd = ::openat(dirFd, BaseName(part).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    ::close(dirFd);
    return AVERROR(err);
  }
  // From here the OutputFile owns both descriptors, and a later failure is cleaned up through
  // Discard and the destructor.
  out.dirFd = dirFd;
  out.fd = fd;
  out.partName = part;
  out.createdFile = true;
  // Commit and Discard compare this inode with whatever carries the temporary name by then.
  if (::fstat(fd, &sb) == 0) out.partInode = sb.st_ino;
  // Muxers that read back what they wrote (the mp4 fast start) open the file by this name.
  av_freep(&out.oc->url);
  // FFmpeg frees url itself, so it must be a copy from its own allocator.
  out.oc->url = av_strdup(part.c_str());
  auto* buf = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
  // The context keeps the address of out.fd, and opaque below keeps that of out: the OutputFile
  // must not move in memory while the container is in use.
  AVIOContext* pb = buf ? avio_alloc_context(buf, kWriteBufferSize, 1, &out.fd, nullptr, WriteToFd, SeekFd) : nullptr;
  if (!pb || !out.oc->url) {
    av_free(buf);
    return AVERROR(ENOMEM);
  }
  out.oc->pb = pb;
  // The muxer's default flushes the buffer after every packet: one write per sound frame (4,600 for two minutes
  // of MP3, against the command line's 9). The buffer is written when full and at the end.
  out.oc->flush_packets = 0;
  // Tells FFmpeg that pb belongs to the caller; CloseFile tests the same flag before it frees pb.
  out.oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  out.oc->opaque = &out;
  out.oc->io_open = OpenOwnFile;
  out.oc->io_close2 = CloseOwnFile;
  return 0;
}

CopyOutput::~CopyOutput() { av_bsf_free(&bsf); }

// Closes the descriptors but deletes nothing: an unfinished temporary file goes away through
// Discard. The folder's descriptor lives until here because Commit and Discard may need it after
// CloseFile.
OutputFile::~OutputFile() {
  CloseFile();
  if (dirFd >= 0) ::close(dirFd);
}

// Writes out what is still buffered, then closes. Returns the first error met, or 0. A second call
// finds pb null and fd at -1 and does nothing.
int OutputFile::CloseFile() {
  int err = 0;
  if (oc && (oc->flags & AVFMT_FLAG_CUSTOM_IO) && oc->pb) {
    // Up to a whole buffer may still wait in memory, so the flush must come before the descriptor
    // is closed.
    avio_flush(oc->pb);
    // The context remembers write errors, so a failure during earlier packets shows up here too.
    err = oc->pb->error;
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
  }
  if (fd >= 0) {
    // Some file systems report a failed write as late as close; a flush error found before takes
    // precedence.
    if (::close(fd) != 0 && err == 0) err = AVERROR(errno);
    fd = -1;
  }
  return err;
}

// Removes the unfinished output. A committed file is left alone, and clearing createdFile at the
// end makes a repeated call harmless, as when OpenFile and then ConfigureOutput both discard.
void OutputFile::Discard() {
  CloseFile();
  // Only the plain file we created is ever deleted; never through a link put in its place.
  struct stat sb {};
  if (createdFile && !committed && dirFd >= 0) {
    const std::string part = BaseName(partName);
    // A regular file with the recorded inode is required; with anything else at the temporary
    // name, nothing is deleted.
    if (::fstatat(dirFd, part.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(sb.st_mode) &&
        sb.st_ino == partInode)
      ::unlinkat(dirFd, part.c_str(), 0);
  } else if (createdFile && !committed && !fileName.empty() && ::lstat(fileName.c_str(), &sb) == 0 &&
             S_ISREG(sb.st_mode)) {
    // A muxer that opened its file itself.
    std::remove(fileName.c_str());
  }
  createdFile = false;
}

// Gives the temporary file its final name without replacing anything. It does not close the file
// or report write errors; those come from CloseFile. Without a folder descriptor, as with muxers
// that need no file, there is nothing to rename and the answer is true.
bool OutputFile::Commit(std::string* error) {
  if (dirFd < 0 || committed) return true;
  const std::string part = BaseName(partName), name = BaseName(fileName);
  // Only the file we wrote takes the name: never a link or another file put at the temporary name.
  struct stat partSb {};
  if (::fstatat(dirFd, part.c_str(), &partSb, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = "The output folder of " + fileName + " was deleted during the conversion";
    return false;
  }
  if (!S_ISREG(partSb.st_mode) || partSb.st_ino != partInode) {
    *error = "The temporary file " + partName + " was replaced during the conversion; it is left untouched";
    return false;
  }
  // RENAME_NOREPLACE fails with EEXIST if the final name has been taken since CreateOutputFile
  // looked, where a plain rename would overwrite that file.
  int rc = static_cast<int>(::syscall(SYS_renameat2, dirFd, part.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE));
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without the no-replace rename: a link never replaces a name either.
    rc = ::linkat(dirFd, part.c_str(), dirFd, name.c_str(), 0);
    if (rc == 0) ::unlinkat(dirFd, part.c_str(), 0);
  }
  if (rc != 0) {
    // Kept before the messages are built, since string work may change errno.
    const int err = errno;
    if (err == EEXIST) {
      *error = "Output file " + fileName + " already exists (it was made while converting); it is left untouched";
    } else if (err == ENOENT) {
      *error = "The output folder of " + fileName + " was deleted during the conversion";
    } else {
      *error = "Could not give the output file its name " + fileName + ": " + std::strerror(err);
    }
    return false;
  }
  // Set before the folder is checked, so a Discard after a false return below does not delete the
  // renamed file.
  committed = true;
  // The folder may have gone after the rename, taking the file with it.
  struct stat dirSb {}, sb {};
  // A deleted folder stays reachable through its open descriptor but has a link count of 0.
  if (::fstat(dirFd, &dirSb) != 0 || dirSb.st_nlink == 0 ||
      ::fstatat(dirFd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || sb.st_ino != partInode || sb.st_nlink == 0) {
    *error = "The output folder of " + fileName + " was deleted during the conversion";
    return false;
  }
  return true;
}

namespace {

// -vtag/-atag: a number when the whole text reads as one, else a FourCC.
uint32_t ParseTag(const std::string& s) {
  char* end = nullptr;
  // Base 0 accepts decimal, hex with 0x and octal with a leading 0, so "010" is read as 8.
  long v = std::strtol(s.c_str(), &end, 0);
  if (end && *end == '\0' && end != s.c_str()) return static_cast<uint32_t>(v);
  char buf[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < s.size(); ++i) buf[i] = s[i];
  // The first character goes into the lowest byte: "avc1" becomes 0x31637661. Shorter texts are
  // padded with zero bytes and longer ones cut at four.
  return AV_RL32(buf);
}

void Log(const std::vector<PlanNote>& notes) {
  for (const auto& n : notes) LogMessage(n.level, n.text);
}

// An entry replaces an earlier one with the same key, so the callers copy the source's metadata
// first and put the plan's entries on top.
void PutAll(AVDictionary** d, const OptionList& list) {
  for (const auto& kv : list) av_dict_set(d, kv.first.c_str(), kv.second.c_str(), 0);
}

// Text for the log with its own leading space; 128500 bit/s reads " 128 kbit/s", and an encoder
// without a set bitrate adds nothing.
std::string Kbits(const AVCodecContext* enc) {
  return enc->bit_rate > 0 ? " " + std::to_string(enc->bit_rate / 1000) + " kbit/s" : "";
}

// Opens the encoders and the file as the plan says.
class Configurator {
 public:
  // Keeps references to the input, file name, plan and error collector, so these must outlive the
  // Configurator.
  Configurator(InputFile& in, const std::string& fileName, const OutputPlan& plan, LibErrors& errs,
               OutputFile* out, std::string* error, int videoThreads)
      : in_(in), file_(fileName), plan_(plan), errs_(errs), out_(out), error_(error), videoThreads_(videoThreads) {}

  // The container comes first because streams are created inside it, and the order of these calls
  // sets the stream order in the output: video, sound, subtitles, cover. On false the output is
  // left half built, and ConfigureOutput discards it.
  bool Run() {
    out_->fileName = file_;
    Log(plan_.notes);
    if (!AllocContainer()) return false;
    if (plan_.hasVideo && !OpenVideo()) return false;
    if (plan_.hasAudio && !OpenAudio(plan_.audio, &out_->audio)) return false;
    for (const AudioPlan& ap : plan_.moreAudio) {
      std::unique_ptr<AudioOutput> ao;
      if (!OpenAudio(ap, &ao)) return false;
      if (ao) out_->moreAudio.push_back(std::move(ao));  // a copy is among the copies
    }
    // Sound tracks that are not kept are not read.
    for (int i : in_.audios) {
      // A track can be in use as the main encoded sound, a further encoded one or a copy. With
      // tracks 1, 2 and 3, where 1 is encoded and 3 copied, track 2 is switched off.
      bool used = out_->audio && out_->audio->source == i;
      for (const auto& ao : out_->moreAudio) used = used || ao->source == i;
      for (const auto& c : out_->copies) used = used || c->inIndex == i;
      in_.ic->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    for (const SubtitlePlan& sp : plan_.subtitles)
      if (!OpenSubtitle(sp)) return false;
    // ChooseStreams switched off everything but the video and sound, so a stream that supplies
    // pictures has to be switched on again.
    if (out_->video && out_->video->pictures.stream >= 0)
      in_.ic->streams[out_->video->pictures.stream]->discard = AVDISCARD_DEFAULT;
    if (plan_.cover && !AddCover()) return false;
    // Must precede OpenFile, which hands the collected muxer options to FFmpeg.
    SetupMuxer();
    if (plan_.chapters && !CopyChapters()) return false;
    return OpenFile();
  }

 private:
  bool AllocContainer() {
    AVFormatContext* oc = nullptr;
    // For a muxer name FFmpeg does not know this is null, and the next call then guesses the
    // format from the file name.
    const AVOutputFormat* ofmt = av_guess_format(plan_.mux.muxer.c_str(), nullptr, nullptr);
    int err = avformat_alloc_output_context2(&oc, ofmt, nullptr, file_.c_str());
    if (err < 0 || !oc) {
      *error_ = av::ErrMsg("Could not create the " + plan_.mux.muxer + " output", err < 0 ? err : AVERROR(ENOMEM));
      return false;
    }
    out_->oc.reset(oc);
    return true;
  }

  AVCodecContext* NewEncoder(const std::string& name, av::CodecContextPtr& holder, const AVCodec** codec) {
    *codec = avcodec_find_encoder_by_name(name.c_str());
    holder = av::MakeCodecContext(*codec);
    AVCodecContext* enc = holder.get();
    // Such containers keep codec headers once, outside the packets; the flag has to be set before
    // the encoder is opened to take effect.
    if (out_->oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return enc;
  }

  // The source's stream as it is: its parameters, its side data (the picture's turn, HDR), its tag.
  bool OpenCopy(AVStream* ist, const std::string& tag, const std::string& bsfName, const OptionList& metadata) {
    // Early returns free the bitstream filter too, through CopyOutput's destructor.
    auto c = std::make_unique<CopyOutput>();
    c->inIndex = ist->index;
    c->inTb = ist->time_base;
    c->video = ist->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const AVCodecParameters* par = ist->codecpar;
    if (!bsfName.empty()) {
      const AVBitStreamFilter* f = av_bsf_get_by_name(bsfName.c_str());
      // Each step runs only if the one before succeeded, so err holds the first failure.
      int err = f ? av_bsf_alloc(f, &c->bsf) : AVERROR_BSF_NOT_FOUND;
      if (err >= 0) err = avcodec_parameters_copy(c->bsf->par_in, ist->codecpar);
      if (err >= 0) {
        c->bsf->time_base_in = ist->time_base;
        err = av_bsf_init(c->bsf);
      }
      if (err < 0) {
        *error_ = av::ErrMsg("Could not set up the " + bsfName + " filter for the copied stream", err);
        return false;
      }
      // The packets that reach the muxer come out of the filter, so its output parameters and
      // clock count from here, not the source's.
      par = c->bsf->par_out;
      c->inTb = c->bsf->time_base_out;
    }
    AVStream* st = avformat_new_stream(out_->oc.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, par) < 0) {
      *error_ = "Could not create the copied stream";
      return false;
    }
    // With 0 the muxer picks the tag that fits its container; the source's tag may belong to
    // another format.
    st->codecpar->codec_tag = tag.empty() ? 0 : ParseTag(tag);
    st->time_base = ist->time_base;
    st->avg_frame_rate = ist->avg_frame_rate;
    st->r_frame_rate = ist->r_frame_rate;
    st->sample_aspect_ratio = ist->sample_aspect_ratio;
    st->disposition = ist->disposition;
    for (int i = 0; i < ist->nb_side_data; ++i) {
      const AVPacketSideData& sd = ist->side_data[i];
      // The stream owns the new buffer, so the data is copied into it. An entry that cannot be
      // allocated is skipped.
      if (uint8_t* d = av_stream_new_side_data(st, sd.type, sd.size)) std::memcpy(d, sd.data, sd.size);
    }
    av_dict_copy(&st->metadata, ist->metadata, 0);
    // A null value deletes the entry.
    av_dict_set(&st->metadata, "encoder", nullptr, 0);
    PutAll(&st->metadata, metadata);
    c->st = st;
    // Added last: OpenAudio takes copies.back() right after this call to adjust the new stream.
    out_->copies.push_back(std::move(c));
    return true;
  }

  bool OpenVideo() {
    const VideoPlan& vp = plan_.video;
    Log(vp.notes);
    // A copied picture leaves out_->video empty and the hook unset, since no frames are encoded.
    if (vp.copy) return OpenCopy(in_.VideoStream(), vp.tag, "", vp.streamMetadata);
    AVStream* ist = in_.VideoStream();
    auto vo = std::make_unique<VideoOutput>();
    const AVCodec* codec = nullptr;
    AVCodecContext* enc = NewEncoder(vp.encoder, vo->enc, &codec);
    const AVRational rate{vp.rateNum, vp.rateDen}, sar{vp.sarNum, vp.sarDen};
    enc->width = vp.width;
    enc->height = vp.height;
    enc->pix_fmt = av_get_pix_fmt(vp.pixFmt.c_str());
    enc->sample_aspect_ratio = sar;
    // One tick lasts one frame: 30000/1001 fps gives a time base of 1001/30000.
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    // 0 leaves the number of threads to the encoder library.
    enc->thread_count = std::max(0, videoThreads_);
    if (!vp.tag.empty()) enc->codec_tag = ParseTag(vp.tag);
    ApplyColour(vp, enc);
    // ABR at the given bitrate, as classic runs did; without one libx264 keeps its CRF default.
    AVStream* st = OpenEncoderStream(enc, codec, vp.options, "video");
    if (!st) return false;
    st->time_base = enc->time_base;
    st->avg_frame_rate = rate;
    st->r_frame_rate = rate;
    st->sample_aspect_ratio = sar;
    AddHdrSideData(vp, st);
    av_dict_copy(&st->metadata, ist->metadata, 0);
    // These two entries describe the stored source picture and its encoder, not the picture
    // encoded here.
    av_dict_set(&st->metadata, "rotate", nullptr, 0);
    av_dict_set(&st->metadata, "encoder", nullptr, 0);
    PutAll(&st->metadata, vp.streamMetadata);
    vo->st = st;
    // 0/1 marks a rate that is not held constant; the stream itself still carries the planned
    // rate.
    vo->rate = vp.constantRate ? rate : AVRational{0, 1};
    vo->undecodedDrops = vp.undecodedDrops;
    vo->chain = vp.chain;
    vo->burn = vp.burn;
    vo->burnFromFile = vp.burnFromFile;
    vo->pictures = vp.pictures;
    vo->picX = vp.picX;
    vo->picY = vp.picY;
    vo->picW = vp.picW;
    vo->picH = vp.picH;
    LogMessage(llInfo, "Video: " + vp.encoder + " " + std::to_string(vp.width) + "x" + std::to_string(vp.height) +
                           " " + vp.pixFmt + " " + RateText(rate) + " fps" + Kbits(enc));
    out_->video = std::move(vo);
    out_->hook = plan_.hook;
    return true;
  }

  // Fills *slot for an encoded track and leaves it empty for a copied one, which goes to
  // out_->copies. A source index outside the input's streams falls back to the chosen sound track.
  bool OpenAudio(const AudioPlan& ap, std::unique_ptr<AudioOutput>* slot) {
    Log(ap.notes);
    AVStream* ist = ap.source >= 0 && ap.source < static_cast<int>(in_.ic->nb_streams) ? in_.ic->streams[ap.source]
                                                                                        : in_.AudioStream();
    if (ap.copy) {
      if (!OpenCopy(ist, ap.tag, ap.bitstreamFilter, ap.streamMetadata)) return false;
      AVStream* st = out_->copies.back()->st;
      // With several tracks the plan decides which one is the default; a single track keeps the
      // source's flags from OpenCopy.
      if (!plan_.moreAudio.empty()) st->disposition = ap.isDefault ? AV_DISPOSITION_DEFAULT : 0;
      KeepTitle(st);
      return true;
    }
    auto ao = std::make_unique<AudioOutput>();
    ao->source = ist->index;
    const AVCodec* codec = nullptr;
    AVCodecContext* enc = NewEncoder(ap.encoder, ao->enc, &codec);
    MakeLayout(ap.channels, ap.layoutMask, &enc->ch_layout);
    enc->sample_rate = ap.sampleRate;
    enc->sample_fmt = av_get_sample_fmt(ap.sampleFmt.c_str());
    // Timestamps count samples: at 48000 Hz, one second is 48000 ticks.
    enc->time_base = AVRational{1, ap.sampleRate};
    if (ap.bits > 0) enc->bits_per_raw_sample = ap.bits;
    enc->thread_count = 0;
    if (!ap.tag.empty()) enc->codec_tag = ParseTag(ap.tag);
    AVStream* st = OpenEncoderStream(enc, codec, ap.options, "audio");
    if (!st) return false;
    st->time_base = enc->time_base;
    av_dict_copy(&st->metadata, ist->metadata, 0);
    av_dict_set(&st->metadata, "encoder", nullptr, 0);
    PutAll(&st->metadata, ap.streamMetadata);
    if (!plan_.moreAudio.empty()) st->disposition = ap.isDefault ? AV_DISPOSITION_DEFAULT : 0;
    KeepTitle(st);
    ao->st = st;
    // Read after opening, because the encoder sets frame_size then. AAC, for example, wants 1024
    // samples at a time; 0 means that frames of varying length are accepted.
    ao->frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size;
    ao->chain = ap.chain;
    LogMessage(llInfo, "Audio: " + ap.encoder + " " + std::to_string(enc->sample_rate) + " Hz " +
                           std::to_string(enc->ch_layout.nb_channels) + " ch" + Kbits(enc));
    *slot = std::move(ao);
    return true;
  }

  // A subtitle track: its decoder (with the character set its text is in), the encoder for the container, the
  // stream. A file that cannot be read is left out with a note; the conversion goes on.
  bool OpenSubtitle(const SubtitlePlan& sp) {
    // Returning true without adding a track is how one is left out; false is kept for a stream
    // that cannot be created. The output stream is made after the decoder and encoder have opened,
    // so a track left out leaves no empty stream behind.
    auto so = std::make_unique<SubtitleOutput>();
    so->source = sp.source;
    const AVCodecParameters* par = nullptr;
    const AVDictionary* meta = nullptr;
    if (sp.source >= 0) {
      AVStream* ist = in_.ic->streams[sp.source];
      par = ist->codecpar;
      meta = ist->metadata;
      so->name = "subtitle stream " + std::to_string(sp.source);
    } else {
      so->name = "subtitle file " + sp.file;
      std::string bytes;
      if (FILE* f = std::fopen(sp.file.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < 16 * 1024 * 1024) bytes.append(buf, n);
        std::fclose(f);
      }
      // Guessed from the file's raw bytes, of which reading stops at 16 MiB.
      so->charset = DetectCharset(bytes);
      AVFormatContext* raw = nullptr;
      // No bytes means that the file could not be opened or is empty; otherwise FFmpeg opens it a
      // second time to split it into packets.
      if (bytes.empty() || avformat_open_input(&raw, av::LocalUrl(sp.file, true).c_str(), nullptr, nullptr) < 0) {
        LogMessage(llWarning, "The " + so->name + " cannot be read; it is left out");
        return true;
      }
      so->file.reset(raw);
      // The first subtitle stream in the file is taken; -1 also remains when the probe fails.
      int idx = -1;
      if (avformat_find_stream_info(raw, nullptr) >= 0)
        for (unsigned i = 0; i < raw->nb_streams; ++i)
          if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && idx < 0) idx = static_cast<int>(i);
      if (idx < 0) {
        LogMessage(llWarning, "The " + so->name + " holds no subtitles; it is left out");
        return true;
      }
      so->fileStream = idx;
      par = raw->streams[idx]->codecpar;
    }
    const AVCodec* dcodec = avcodec_find_decoder(par->codec_id);
    const AVCodec* ecodec = avcodec_find_encoder_by_name(sp.encoder.c_str());
    if (!dcodec || !ecodec) {
      LogMessage(llWarning, "The " + so->name + " cannot be converted to " + sp.encoder + "; it is left out");
      return true;
    }
    so->dec = av::MakeCodecContext(dcodec);
    if (!so->dec || avcodec_parameters_to_context(so->dec.get(), par) < 0) throw std::bad_alloc();
    // Packets given to this decoder must carry their times in microseconds.
    so->dec->pkt_timebase = AV_TIME_BASE_Q;
    if (avcodec_open2(so->dec.get(), dcodec, nullptr) < 0) {
      LogMessage(llWarning, "The " + so->name + " cannot be decoded; it is left out");
      return true;
    }
    so->enc = av::MakeCodecContext(ecodec);
    AVCodecContext* enc = so->enc.get();
    // Subtitle times are kept in milliseconds.
    enc->time_base = AVRational{1, 1000};
    if (so->dec->subtitle_header && so->dec->subtitle_header_size > 0) {
      // The header holds the text styles that encoders read while opening, so it is copied before
      // avcodec_open2. The extra zero byte ends the text, and the buffer comes from FFmpeg's
      // allocator because the context frees it.
      enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(so->dec->subtitle_header_size + 1));
      if (!enc->subtitle_header) throw std::bad_alloc();
      std::memcpy(enc->subtitle_header, so->dec->subtitle_header, so->dec->subtitle_header_size);
      enc->subtitle_header_size = so->dec->subtitle_header_size;
    }
    if (out_->oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    errs_.Clear();
    int err = avcodec_open2(enc, ecodec, nullptr);
    if (err < 0) {
      LogMessage(llWarning, WithReason("The " + so->name + " cannot be encoded as " + sp.encoder, err, errs_.Text()));
      return true;
    }
    AVStream* st = avformat_new_stream(out_->oc.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc) < 0) {
      *error_ = "Could not create the subtitle stream";
      return false;
    }
    st->time_base = enc->time_base;
    if (meta) av_dict_copy(&st->metadata, meta, 0);
    // The plan's language replaces the one copied from the source.
    if (!sp.language.empty()) av_dict_set(&st->metadata, "language", sp.language.c_str(), 0);
    KeepTitle(st);
    so->st = st;
    // Switched on again only now, so the packets of a track left out are not read.
    if (sp.source >= 0) in_.ic->streams[sp.source]->discard = AVDISCARD_DEFAULT;
    LogMessage(llInfo, "Subtitles: " + so->name + " as " + sp.encoder + (sp.language.empty() ? "" : " (" + sp.language + ")") +
                           (so->charset.empty() ? "" : ", read as " + so->charset));
    out_->subtitles.push_back(std::move(so));
    return true;
  }

  // MP4 and MOV keep a track's name only as its handler's name.
  void KeepTitle(AVStream* st) {
    const std::string mux = out_->oc->oformat->name;
    // Looks the title up in the stream's metadata, so this has to run after that metadata is
    // filled in.
    const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
    if (title && (mux == "mp4" || mux == "mov" || mux == "ipod"))
      av_dict_set(&st->metadata, "handler_name", title->value, 0);
  }

  // Creates the cover's stream; the picture's one packet stays with the input and is not written
  // here.
  bool AddCover() {
    AVStream* ist = in_.CoverStream();
    AVStream* st = avformat_new_stream(out_->oc.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, ist->codecpar) < 0) {
      *error_ = "Could not create the cover picture's stream";
      return false;
    }
    st->codecpar->codec_tag = 0;
    st->disposition = AV_DISPOSITION_ATTACHED_PIC;
    st->time_base = ist->time_base;
    av_dict_copy(&st->metadata, ist->metadata, 0);
    out_->cover = st;
    return true;
  }

  // The chapters that meet the converted span, on the output's clock and cut to it.
  bool CopyChapters() {
    const AVFormatContext* ic = in_.ic.get();
    AVFormatContext* oc = out_->oc.get();
    // The instant of the input's clock that becomes 0 in the output. With a container start of 1 s
    // and a seek to 10 s it is 11 s, so a chapter from 8 s to 20 s becomes -3 s to 9 s and is
    // stored as 0 to 9 s.
    const int64_t from = in_.startUs + in_.seekUs + plan_.mux.startUs;
    const int64_t span = plan_.mux.durationUs > 0 ? plan_.mux.durationUs : INT64_MAX;
    int kept = 0;
    for (unsigned i = 0; i < ic->nb_chapters; ++i) {
      const AVChapter* c = ic->chapters[i];
      const int64_t start = av_rescale_q(c->start, c->time_base, AV_TIME_BASE_Q) - from;
      const int64_t end = av_rescale_q(c->end, c->time_base, AV_TIME_BASE_Q) - from;
      // A chapter that merely touches the edge of the span is left out, so none ends up with no
      // length.
      if (end <= 0 || start >= span) continue;
      auto* oc2 = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
      // Grows the array by one with FFmpeg's allocator, since the container frees the array and
      // its chapters. If this fails, the old array is still valid and still owned by the
      // container.
      auto** grown = oc2 ? static_cast<AVChapter**>(av_realloc_array(oc->chapters, oc->nb_chapters + 1,
                                                                     sizeof(*oc->chapters)))
                         : nullptr;
      if (!grown) {
        av_free(oc2);
        *error_ = "Could not copy the chapters";
        return false;
      }
      oc->chapters = grown;
      oc->chapters[oc->nb_chapters++] = oc2;
      oc2->id = c->id;
      oc2->time_base = AV_TIME_BASE_Q;
      oc2->start = std::max<int64_t>(0, start);
      oc2->end = std::min(end, span);
      av_dict_copy(&oc2->metadata, c->metadata, 0);
      ++kept;
    }
    if (kept < static_cast<int>(ic->nb_chapters))
      LogMessage(llInfo, std::to_string(ic->nb_chapters - kept) + " chapters outside the converted part left out");
    return true;
  }

  // Opens the encoder with its options and gives it a stream of the output; null with the reason on failure.
  AVStream* OpenEncoderStream(AVCodecContext* enc, const AVCodec* codec, const OptionList& options,
                              const std::string& kind) {
    const std::string cname = codec->name;
    av::Dict opts;
    PutAll(opts.Ref(), options);
    // Drops older messages, so a failure quotes what this encoder said.
    errs_.Clear();
    // Options the encoder recognises are taken out of opts; what is left is listed in the warning
    // below.
    int err = avcodec_open2(enc, codec, opts.Ref());
    if (err < 0) {
      *error_ = WithReason("Could not open " + kind + " encoder " + cname, err, errs_.Text());
      return nullptr;
    }
    if (opts.Count() > 0) LogMessage(llWarning, "Options not used by " + cname + ": " + opts.Keys());
    AVStream* st = avformat_new_stream(out_->oc.get(), nullptr);
    if (!st) {
      *error_ = "Could not create the " + kind + " stream";
      return nullptr;
    }
    // Done after opening, when the encoder's headers and final settings exist.
    err = avcodec_parameters_from_context(st->codecpar, enc);
    if (err < 0) {
      *error_ = av::ErrMsg("Could not pass the " + kind + " encoder's parameters", err);
      return nullptr;
    }
    return st;
  }

  void SetupMuxer() {
    const MuxPlan& mp = plan_.mux;
    AVFormatContext* oc = out_->oc.get();
    if (mp.packetSize > 0) oc->packet_size = static_cast<unsigned>(mp.packetSize);
    oc->max_delay = mp.maxDelayUs;
    PutAll(out_->muxOptions.Ref(), mp.options);
    Log(mp.notes);
    // Metadata: the input's, then the given entries under their present names.
    av_dict_copy(&oc->metadata, in_.ic->metadata, 0);
    // Replaces the source's encoder entry; the plan's entries come after and can override both.
    av_dict_set(&oc->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    PutAll(&oc->metadata, mp.metadata);
    out_->startUs = mp.startUs;
    out_->durationUs = mp.durationUs;
    out_->copyTs = mp.copyTs;
  }

  bool OpenFile() {
    AVFormatContext* oc = out_->oc.get();
    // Muxers with this flag need no file from us; the folder descriptor then stays at -1 and
    // Commit has nothing to do.
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
      int err = CreateOutputFile(*out_);
      if (err == AVERROR(EEXIST)) {
        *error_ = "Output file " + file_ + " already exists (a file, link, pipe or device); it is left untouched";
        return false;
      }
      if (err < 0) {
        *error_ = av::ErrMsg("Could not open output file " + file_, err);
        return false;
      }
    }
    // The muxer checks its streams now (codec tags, aspect, rates), so a bad combination fails here.
    errs_.Clear();
    // Takes out the options it uses, as the encoders do, so the remainder can be reported.
    int err = avformat_init_output(oc, out_->muxOptions.Ref());
    if (err >= 0 && out_->muxOptions.Count() > 0)
      LogMessage(llWarning, "Options not used by the " + plan_.mux.muxer + " muxer: " + out_->muxOptions.Keys());
    if (err < 0) {
      *error_ = WithReason("Could not write header for output file " + file_ + " (incorrect codec parameters ?)",
                           err, errs_.Text());
      // Deletes the temporary file just created; the Discard in ConfigureOutput then finds nothing
      // left to do.
      out_->Discard();
      return false;
    }
    return true;
  }

  InputFile& in_;
  const std::string& file_;
  const OutputPlan& plan_;
  LibErrors& errs_;
  OutputFile* out_;
  std::string* error_;
  int videoThreads_ = 0;
};

}  // namespace

// Plans and opens the output for an input already chosen and probed. On false the output has been
// discarded, temporary file included, and *error holds the reason.
bool ConfigureOutput(InputFile& in, const std::string& fileName, const TOutputOptions& oo, LibErrors& errs,
                     OutputFile* out, std::string* error, int videoThreads) {
  // A negative thread count is treated as 0.
  out->threads = std::max(0, videoThreads);
  out->audioWanted = !oo.DisableAudio;
  OutputPlan plan;
  // The plan is complete before any encoder or file is opened, so a refused plan leaves the disk
  // untouched.
  if (PlanOutput(DescribeSource(in), fileName, oo, &plan, error, &errs)) {
    Configurator c(in, fileName, plan, errs, out, error, videoThreads);
    if (c.Run()) return true;
  }
  out->Discard();
  return false;
}

}  // namespace enc
}  // namespace media
