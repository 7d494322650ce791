/*
 * Shows the current job's video settings in six lists and writes the user's choices back into that
 * job. FillControlData loads the codec names, then FillVideoSubItemData loads the five lists that
 * depend on the job's video entry. Several lists show one text and store another, so positions
 * link an entry's items to its data. The handlers change only a job that EditableJob allows, and
 * Notify tells the outside which views need refreshing.
 */
#include "FRMParamVideo.h"

#include "ParamLists.h"
#include "ParamChoices.h"

using namespace params;

namespace {
constexpr int kListX = 108;
constexpr int kRightMargin = 12;  // lists keep this gap to the right edge
}  // namespace

TParamVideoFrm::TParamVideoFrm(profiles::TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), Adapter(adapter) {
  setObjectName("TParamVideoFrm");
  setFixedHeight(170);
  setMinimumWidth(216);
  // Created first so that the labels and lists are stacked above it.
  pbBackground = new TParamStripesBox(this);
  pbBackground->setGeometry(rect());

  MakeLabel(this, QStringLiteral("视频编码器:"), 6, 7);
  MakeLabel(this, QStringLiteral("视频分辨率:"), 6, 36);
  MakeLabel(this, QStringLiteral("比特率:"), 6, 63);
  MakeLabel(this, QStringLiteral("帧率:"), 6, 91);
  MakeLabel(this, QStringLiteral("缩放模式:"), 6, 119);
  MakeLabel(this, QStringLiteral("宽高比:"), 6, 147);
  cbbVCdec = MakeList(this, "cbbVCdec", kListX, 4, 96);
  cbbFrmSize = MakeList(this, "cbbFrmSize", kListX, 33, 96);
  cbbBitrate = MakeList(this, "cbbBitrate", kListX, 61, 96);
  cbbFRate = MakeList(this, "cbbFRate", kListX, 89, 96);
  cbbZoom = MakeList(this, "cbbZoom", kListX, 117, 96);
  cbbScreen = MakeList(this, "cbbScreen", kListX, 145, 96);

  // Only a user's choice emits activated, so the fill methods can select entries without writing
  // to the job.
  const auto activated = qOverload<int>(&QComboBox::activated);
  connect(cbbVCdec, activated, this, &TParamVideoFrm::cbbVCdecChange);
  connect(cbbFrmSize, activated, this, &TParamVideoFrm::cbbFrmSizeChange);
  connect(cbbBitrate, activated, this, &TParamVideoFrm::cbbBitrateChange);
  connect(cbbFRate, activated, this, &TParamVideoFrm::cbbFRateChange);
  connect(cbbZoom, activated, this, &TParamVideoFrm::cbbZoomChange);
  connect(cbbScreen, activated, this, &TParamVideoFrm::cbbScreenChange);
}

// Used for both resizing and enabling, so a new list has to be added here to take part in either.
QList<QComboBox*> TParamVideoFrm::Lists() const {
  return {cbbVCdec, cbbFrmSize, cbbBitrate, cbbFRate, cbbZoom, cbbScreen};
}

void TParamVideoFrm::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  pbBackground->setGeometry(rect());
  // Lists grow with the frame but keep at least 96: a width of 260 gives 260 - 108 - 12 = 140.
  for (QComboBox* cb : Lists()) cb->resize(qMax(96, width() - kListX - kRightMargin), cb->height());
}

void TParamVideoFrm::FillControlData() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !job->Profile) return;
  const profiles::TProfile& p = *job->Profile;
  if (p.VCodecs.empty()) {
    // A profile without video codecs leaves the section empty and disabled. The panel sets its
    // enabled state before filling, so this result lasts.
    SetControlsState(true, false);
    return;
  }
  profiles::TTextList names;
  for (const auto& entry : p.VCodecs) names.push_back(entry->Name);
  FillList(cbbVCdec, names, profiles::IndexOfText(names, p.DefaultVCodec));
  FillVideoSubItemData();
}

void TParamVideoFrm::FillVideoSubItemData() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  const profiles::TVideoCodc* v = job ? job->VideoCodc : nullptr;
  if (!v) {
    // No entry: nothing of another job's entry may stay on show.
    for (QComboBox* cb : {cbbFrmSize, cbbBitrate, cbbFRate, cbbZoom, cbbScreen}) ClearList(cb);
    return;
  }
  // The job stores the value from SizeData, so its position there selects the matching text in
  // SizeItems. This needs both lists to be in the same order.
  FillList(cbbFrmSize, v->SizeItems, PositionOfValue(v->SizeData, job->FrameSize));
  // An empty aspect in the job selects the first entry without a search.
  FillList(cbbScreen, v->AspectItems, job->Aspect.empty() ? 0 : PositionOfValue(v->AspectData, job->Aspect));
  // "default" in the job means the bitrate of the codec entry, so the list selects that value
  // instead of looking for the word.
  const std::string& bitrate = job->VBitrate == "default" ? v->Bitrate : job->VBitrate;
  FillList(cbbBitrate, v->BitrateItems, profiles::IndexOfText(v->BitrateItems, bitrate));
  FillList(cbbFRate, v->FrameRateItems, PositionOfValue(v->FrameRateData, job->FrameRate));
  FillList(cbbZoom, v->ZoomItems, PositionOfValue(v->ZoomData, job->Zoom));
}

void TParamVideoFrm::SetControlsState(bool clear, bool enabled) {
  for (QComboBox* cb : Lists()) {
    if (clear) ClearList(cb);
    cb->setEnabled(enabled);
  }
}

// Null unless the current item has a profile and is not converting; the handlers stop on null, so
// a running conversion keeps its settings.
profiles::TMediaInfo* TParamVideoFrm::EditableJob() const {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  return job && job->Profile && !job->Converting ? job : nullptr;
}

// The quick panel is told first, then the item list; both signals are emitted after the handler
// has finished with the job.
void TParamVideoFrm::Notify(bool quick, bool sizes) {
  if (quick) emit quickParamsChanged();
  if (sizes) emit sizeEstimatesChanged();
}

void TParamVideoFrm::cbbVCdecChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  const std::string name = S(cbbVCdec->itemText(index));
  // Matches by the shown name and stops at the first hit, so with duplicate names the later entry
  // cannot be reached.
  for (const auto& entry : job->Profile->VCodecs) {
    if (entry->Name != name) continue;
    profiles::TVideoCodc& v = *entry;
    // Points into the profile's own entry, which has to stay alive as long as the job refers to
    // it. The values below replace the job's earlier choices, as those belonged to the previous
    // codec.
    job->VideoCodc = &v;
    job->VCodec = v.Codec;
    job->FrameSize = v.Size;
    job->Aspect = v.Aspect;
    job->VBitrate = v.Bitrate;
    job->FrameRate = v.FrameRate;
    job->Zoom = v.Zoom;
    // Reads the entry and values just set, so it has to come after them.
    FillVideoSubItemData();
    Notify(true, true);
    return;
  }
}

void TParamVideoFrm::cbbFrmSizeChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc || index < 0) return;
  std::string value;
  // The size is looked up by its shown text rather than by position. If the text has no value, the
  // job keeps its frame size, though the signals still go out.
  if (ValueOfText(job->VideoCodc->SizeItems, job->VideoCodc->SizeData, S(cbbFrmSize->itemText(index)), value))
    job->FrameSize = value;
  Notify(true, true);
}

void TParamVideoFrm::cbbBitrateChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  // Bitrates have no separate data list, so the text is the stored value.
  job->VBitrate = S(cbbBitrate->itemText(index));
  Notify(true, true);
}

void TParamVideoFrm::cbbFRateChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc) return;
  std::string value;
  // Takes the value at the chosen position; when there is none, the frame rate stays. No signal is
  // sent for this choice.
  if (ValueAt(job->VideoCodc->FrameRateData, index, value)) job->FrameRate = value;
}

void TParamVideoFrm::cbbZoomChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc) return;
  std::string value;
  // Stores the zoom value behind the chosen text, again without a signal.
  if (ValueAt(job->VideoCodc->ZoomData, index, value)) job->Zoom = value;
}

void TParamVideoFrm::cbbScreenChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc) return;
  std::string value;
  if (ValueAt(job->VideoCodc->AspectData, index, value)) job->Aspect = value;
  // The aspect is announced to the quick panel only; no new size estimate is requested.
  Notify(true, false);
}

