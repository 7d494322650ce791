/*
 * Shows the current job's audio settings in five lists and writes the user's choices back into
 * that job. FillControlData loads the codec names and then calls FillAudioSubItemData, which loads
 * the lists that depend on the job's audio entry. The change handlers get their job from
 * EditableJob, so nothing is written while it is converting. Picking a codec resets the dependent
 * values in the job before those lists are filled again.
 */
#include "FRMParamAudio.h"

#include "ParamLists.h"
#include "ParamChoices.h"

using namespace params;

namespace {
constexpr int kListX = 108;
constexpr int kRightMargin = 12;
constexpr int kVolume100 = 3;  // position of "100%"
}  // namespace

TParamAudioFrm::TParamAudioFrm(profiles::TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), Adapter(adapter) {
  setObjectName("TParamAudioFrm");
  setFixedHeight(140);
  setMinimumWidth(216);
  // Created before the labels and lists so that it lies beneath them; later siblings are stacked
  // on top.
  pbBackground = new TParamStripesBox(this);
  pbBackground->setGeometry(rect());

  MakeLabel(this, QStringLiteral("音频编码器:"), 6, 7);
  MakeLabel(this, QStringLiteral("采样率:"), 6, 36);
  MakeLabel(this, QStringLiteral("码率:"), 6, 64);
  MakeLabel(this, QStringLiteral("声道:"), 6, 92);
  MakeLabel(this, QStringLiteral("音量:"), 6, 120);
  cbbACdc = MakeList(this, "cbbACdc", kListX, 4, 96);
  cbbSRate = MakeList(this, "cbbSRate", kListX, 33, 96);
  cbbABitrate = MakeList(this, "cbbABitrate", kListX, 61, 96);
  cbbAChanel = MakeList(this, "cbbAChanel", kListX, 89, 96);
  cbbVolumn = MakeList(this, "cbbVolumn", kListX, 117, 96);
  {
    const QSignalBlocker block(cbbVolumn);
    cbbVolumn->addItems({"0%", "20%", "50%", "100%", "150%", "200%", "300%"});
    cbbVolumn->setCurrentIndex(kVolume100);
  }

  // The activated signal comes only from a user's choice, so filling or selecting in code does not
  // run the handlers.
  const auto activated = qOverload<int>(&QComboBox::activated);
  connect(cbbACdc, activated, this, &TParamAudioFrm::cbbACdcChange);
  connect(cbbSRate, activated, this, &TParamAudioFrm::cbbSRateChange);
  connect(cbbABitrate, activated, this, &TParamAudioFrm::cbbABitrateChange);
  connect(cbbAChanel, activated, this, &TParamAudioFrm::cbbAChanelChange);
  connect(cbbVolumn, activated, this, &TParamAudioFrm::cbbVolumnChange);
}

QList<QComboBox*> TParamAudioFrm::Lists() const { return {cbbACdc, cbbSRate, cbbABitrate, cbbAChanel, cbbVolumn}; }

void TParamAudioFrm::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  pbBackground->setGeometry(rect());
  // The lists take the width left of the right margin, but at least 96. At the minimum width of
  // 216 that is 216 - 108 - 12 = 96; at 300 it is 180.
  for (QComboBox* cb : Lists()) cb->resize(qMax(96, width() - kListX - kRightMargin), cb->height());
}

void TParamAudioFrm::FillControlData() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !job->Profile) return;
  const profiles::TProfile& p = *job->Profile;
  if (p.ACodecs.empty()) {
    // As for video: a profile without sound leaves the section empty and disabled.
    SetControlsState(true, false);
    return;
  }
  profiles::TTextList names;
  for (const auto& entry : p.ACodecs) names.push_back(entry->Name);
  FillList(cbbACdc, names, profiles::IndexOfText(names, p.DefaultACodec));
  FillAudioSubItemData();
}

// Needs the job's AudioCodc; without one the three dependent lists are emptied, so no choices of
// an earlier job remain.
void TParamAudioFrm::FillAudioSubItemData() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  const profiles::TAudioCodc* a = job ? job->AudioCodc : nullptr;
  if (!a) {
    for (QComboBox* cb : {cbbSRate, cbbABitrate, cbbAChanel}) ClearList(cb);
    return;
  }
  FillList(cbbSRate, a->SampleRateItems, profiles::IndexOfText(a->SampleRateItems, job->SampleRate));
  // A job bitrate of "default" stands for the entry's own bitrate, so that one is looked up. With
  // "default" in the job and "128" in the entry, the list selects "128".
  const std::string& bitrate = job->ABitrate == "default" ? a->Bitrate : job->ABitrate;
  FillList(cbbABitrate, a->BitrateItems, profiles::IndexOfText(a->BitrateItems, bitrate));
  // The list shows ChannelsItems while the job stores a value from ChannelsData, so the position
  // is found in the data and used for the items.
  FillList(cbbAChanel, a->ChannelsItems, PositionOfValue(a->ChannelsData, job->Channels));
}

void TParamAudioFrm::SetControlsState(bool clear, bool enabled) {
  if (clear) {
    for (QComboBox* cb : {cbbACdc, cbbSRate, cbbABitrate, cbbAChanel}) ClearList(cb);
    // The volume choices are fixed and added only in the constructor, so this list goes back to
    // 100% instead of being emptied.
    SelectPosition(cbbVolumn, kVolume100);
  }
  for (QComboBox* cb : Lists()) cb->setEnabled(enabled);
}

// The job that may be changed, or null when there is no current item, it has no profile, or it is
// converting.
profiles::TMediaInfo* TParamAudioFrm::EditableJob() const {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  return job && job->Profile && !job->Converting ? job : nullptr;
}

void TParamAudioFrm::cbbACdcChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  const std::string name = S(cbbACdc->itemText(index));
  for (const auto& entry : job->Profile->ACodecs) {
    // The entry is found by its shown name; if two entries share a name, the first one is taken.
    if (entry->Name != name) continue;
    profiles::TAudioCodc& a = *entry;
    // The job points at the profile's own entry, not at a copy, so that entry must outlive this
    // pointer.
    job->AudioCodc = &a;
    job->ACodec = a.Codec;
    job->ABitrate = a.Bitrate;
    job->SampleRate = a.SampleRate;
    job->Channels = a.Channels;
    // Runs after the job's fields are set, because it selects by them, and before the signals, so
    // listeners find job and lists in step.
    FillAudioSubItemData();
    emit quickParamsChanged();
    emit sizeEstimatesChanged();
    return;
  }
}

void TParamAudioFrm::cbbSRateChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  job->SampleRate = S(cbbSRate->itemText(index));
}

void TParamAudioFrm::cbbABitrateChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  // The shown text itself is stored, which is why FillAudioSubItemData finds it again by text.
  job->ABitrate = S(cbbABitrate->itemText(index));
  emit quickParamsChanged();
  emit sizeEstimatesChanged();
}

void TParamAudioFrm::cbbAChanelChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->AudioCodc) return;
  std::string value;
  // The job stores the data value behind the position, not the shown text; if there is none, the
  // old value stays.
  if (ValueAt(job->AudioCodc->ChannelsData, index, value)) job->Channels = value;
}

void TParamAudioFrm::cbbVolumnChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || index < 0) return;
  // The shown percentage is converted before it is stored, so a text added to the list must be one
  // that VolumeOfText can read.
  job->Volume = VolumeOfText(S(cbbVolumn->itemText(index)));
}

