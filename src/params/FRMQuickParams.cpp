/*
 * Builds the quick panel's widgets and runs two opposite flows between them and the adapter's
 * current job. Inward, a change of item or profile arrives through two registered listeners, which
 * set the enabled state and then refill the lists with signals blocked. Outward, a user's pick
 * passes the editable-job check, is written into the target jobs and ends in signals for other
 * panels. Inward the order matters: enabling comes first, because the fill then disables the lists
 * for which the profile has no entries.
 */
#include "FRMQuickParams.h"

#include <QVBoxLayout>

#include "ParamLists.h"
#include "ParamChoices.h"

using namespace params;

namespace {

// A narrow literal: QString's implicit conversion reads its bytes as UTF-8, so the compiler has to
// keep UTF-8 as the execution character set.
const char kNoProfile[] = "未选择方案";

// The order must match TQuality (high 0, normal 1, low 2, custom 3): the handlers hand the bare
// list index to ApplyQuality, and the result of QualityOf is selected as an index.
QStringList QualityEntries() {
  return {QStringLiteral("高(输出文件大)"), QStringLiteral("普通"), QStringLiteral("低(输出文件小)"),
          QStringLiteral("自定义")};
}

}  // namespace

TQuickParamsFrm::TQuickParamsFrm(profiles::TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), Adapter(adapter) {
  setObjectName("TQuickParamsFrm");
  setMinimumSize(236, 350);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  spnlQPTitle = new QLabel(QStringLiteral("快速参数设置"), this);
  spnlQPTitle->setObjectName("spnlQPTitle");
  spnlQPTitle->setFixedHeight(33);
  spnlQPTitle->setContentsMargins(8, 0, 0, 0);
  QFont title = spnlQPTitle->font();
  title.setBold(true);
  spnlQPTitle->setFont(title);
  layout->addWidget(spnlQPTitle);
  auto* body = new QWidget(this);
  body->setObjectName("spnlQPContent");
  layout->addWidget(body, 1);

  lblProname = MakeLabel(body, QStringLiteral("当前选择的转换方案"), 17, 9);
  lblProname->setObjectName("lblProname");
  mmoProDescrip = new QPlainTextEdit(body);
  mmoProDescrip->setObjectName("mmoProDescrip");
  mmoProDescrip->setReadOnly(true);
  mmoProDescrip->setGeometry(17, 30, 200, 70);
  mmoProDescrip->setPlainText(kNoProfile);

  lblScreen = MakeLabel(body, QStringLiteral("显示比例:"), 17, 108);
  lblScreen->setObjectName("lblScreen");
  cbbScreen = MakeList(body, "cbbScreen", 17, 127, 200);
  lblFrmSize = MakeLabel(body, QStringLiteral("屏幕大小:"), 17, 158);
  lblFrmSize->setObjectName("lblFrmSize");
  cbbFrmSize = MakeList(body, "cbbFrmSize", 17, 177, 201);
  lblVQuality = MakeLabel(body, QStringLiteral("视频质量:"), 17, 208);
  lblVQuality->setObjectName("lblVQuality");
  cbbVQuality = MakeList(body, "cbbVQuality", 17, 226, 201);
  lblAQuality = MakeLabel(body, QStringLiteral("音频质量:"), 17, 259);
  lblAQuality->setObjectName("lblAQuality");
  cbbAQuality = MakeList(body, "cbbAQuality", 17, 278, 201);
  for (QComboBox* cb : {cbbVQuality, cbbAQuality}) {
    // A combo box makes its first added entry current, so the index goes back to -1 to show no
    // quality before a job is loaded.
    const QSignalBlocker block(cb);
    cb->addItems(QualityEntries());
    cb->setCurrentIndex(-1);
  }

  // activated: the user's choice only; filling the lists never reaches the job.
  connect(cbbScreen, qOverload<int>(&QComboBox::activated), this, &TQuickParamsFrm::cbbScreenChange);
  connect(cbbFrmSize, qOverload<int>(&QComboBox::activated), this, &TQuickParamsFrm::cbbFrmSizeChange);
  connect(cbbVQuality, qOverload<int>(&QComboBox::activated), this, &TQuickParamsFrm::cbbVQualityChange);
  connect(cbbAQuality, qOverload<int>(&QComboBox::activated), this, &TQuickParamsFrm::cbbAQualityChange);

  // The lambdas capture this, so the destructor has to empty the same two slots. The adapter is
  // used again there and must outlive the frame.
  Adapter.RegisterItemListener(3, [this](profiles::TMediaInfo* item) { CurrentItemChanged(item); });
  Adapter.RegisterProfileListener(2, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
}

TQuickParamsFrm::~TQuickParamsFrm() {
  Adapter.RegisterItemListener(3, nullptr);
  Adapter.RegisterProfileListener(2, nullptr);
}

// With keep true the contents stay and just the enabled state changes, ready for a refill. With
// keep false the quality lists go to normal, whereas FillControlData leaves them without a
// selection when the job has no matching codec entry.
void TQuickParamsFrm::ResetControlsState(bool keep, bool enabled) {
  if (!keep) {
    mmoProDescrip->setPlainText(kNoProfile);
    ClearList(cbbScreen);
    ClearList(cbbFrmSize);
    SelectPosition(cbbVQuality, qNormal);
    SelectPosition(cbbAQuality, qNormal);
  }
  for (QComboBox* cb : {cbbScreen, cbbFrmSize, cbbVQuality, cbbAQuality}) cb->setEnabled(enabled);
}

// Disables lists but never enables one, so ResetControlsState must run first; otherwise a list
// disabled for an earlier profile would stay disabled.
void TQuickParamsFrm::FillControlData() {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job) {
    for (QComboBox* cb : {cbbScreen, cbbFrmSize, cbbVQuality, cbbAQuality}) cb->setEnabled(false);
    return;
  }
  if (!job->Profile) {
    // Nothing to show; callers normally reset before, this keeps a stray call harmless.
    ResetControlsState(false, false);
    return;
  }
  mmoProDescrip->setPlainText(Q(job->Profile->FullName) + "\n" + QString(31, '-') + "\n" + Q(job->Profile->Desc));

  // A profile without video (or audio) entries offers nothing there: its lists stay empty and disabled, whatever
  // entry the job kept from an earlier profile.
  const bool hasVideo = !job->Profile->VCodecs.empty() && job->VideoCodc;
  const bool hasAudio = !job->Profile->ACodecs.empty() && job->AudioCodc;
  if (!hasVideo)
    for (QComboBox* cb : {cbbScreen, cbbFrmSize, cbbVQuality}) cb->setEnabled(false);
  if (!hasAudio) cbbAQuality->setEnabled(false);
  if (const profiles::TVideoCodc* v = hasVideo ? job->VideoCodc : nullptr) {
    // Texts and values are parallel lists: the index found among the values selects the text. A
    // size that the codec entry does not list gives -1, hence no selection.
    FillList(cbbFrmSize, v->SizeItems, PositionOfValue(v->SizeData, job->FrameSize));
    // An aspect that was never set shows the first entry instead of an empty selection.
    FillList(cbbScreen, v->AspectItems, job->Aspect.empty() ? 0 : PositionOfValue(v->AspectData, job->Aspect));
    // With bitrates 500, 1000, 2000 and a default of 1000, a job at 2000 selects position 0 (high)
    // and a job at 1500 position 3 (custom).
    SelectPosition(cbbVQuality, QualityOf(v->BitrateItems, job->VBitrate, v->Bitrate));
  } else {
    // Another job's sizes must not stay on show for a job without a video entry.
    ClearList(cbbFrmSize);
    ClearList(cbbScreen);
    SelectPosition(cbbVQuality, -1);
  }
  if (const profiles::TAudioCodc* a = hasAudio ? job->AudioCodc : nullptr)
    SelectPosition(cbbAQuality, QualityOf(a->BitrateItems, job->ABitrate, a->Bitrate));
  else
    SelectPosition(cbbAQuality, -1);
}

// The enabled state comes from the item passed in, but FillControlData reads Adapter.CurrentItem,
// so the adapter has to update that before it calls this listener.
void TQuickParamsFrm::CurrentItemChanged(profiles::TMediaInfo* item) {
  if (item && item->Profile) {
    ResetControlsState(true, !item->Converting);
    FillControlData();
  } else {
    ResetControlsState(false, false);
  }
}

// The profile argument is tested for null and not used further; what appears comes from the
// current job's own Profile.
void TQuickParamsFrm::CurrentProfileChanged(profiles::TProfile* profile) {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !profile) return;
  if (!job->Profile) {
    // The pick went to another item (the picker opened from a row); the current one still has none.
    ResetControlsState(false, false);
    return;
  }
  // A converting current item kept its settings; its lists stay disabled.
  ResetControlsState(true, !job->Converting);
  FillControlData();
}

profiles::TMediaInfo* TQuickParamsFrm::EditableJob() const {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  return job && job->Profile && !job->Converting ? job : nullptr;
}

// The signal comes in as a member function pointer; emit expands to nothing, so this is an
// ordinary call of the signal function.
void TQuickParamsFrm::AfterChange(void (TQuickParamsFrm::*sectionChanged)()) {
  emit sizeEstimatesChanged();
  emit(this->*sectionChanged)();
}

// Expects current to have passed EditableJob already and does not test it again. Without a
// SelectedJobs callback just the current job is changed.
std::vector<profiles::TMediaInfo*> TQuickParamsFrm::Targets(profiles::TMediaInfo& current) const {
  std::vector<profiles::TMediaInfo*> jobs{&current};
  if (!SelectedJobs) return jobs;
  for (profiles::TMediaInfo* job : SelectedJobs())
    if (job && job != &current && job->Profile && !job->Converting) jobs.push_back(job);
  return jobs;
}

// A choice is applied by its text (or quality position) to each target's own codec entry, so items of other
// profiles take it where their lists offer it and keep their value where they do not.
void TQuickParamsFrm::cbbScreenChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc || index < 0) return;
  const std::string text = S(cbbScreen->itemText(index));
  for (profiles::TMediaInfo* t : Targets(*job)) {
    std::string value;
    if (t->VideoCodc && ValueOfText(t->VideoCodc->AspectItems, t->VideoCodc->AspectData, text, value)) t->Aspect = value;
  }
  // Runs even when no target offered the text, so receivers must accept a refresh without a
  // change.
  AfterChange(&TQuickParamsFrm::videoSectionChanged);
}

void TQuickParamsFrm::cbbFrmSizeChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc || index < 0) return;
  const std::string text = S(cbbFrmSize->itemText(index));
  for (profiles::TMediaInfo* t : Targets(*job)) {
    std::string value;
    if (t->VideoCodc && ValueOfText(t->VideoCodc->SizeItems, t->VideoCodc->SizeData, text, value)) t->FrameSize = value;
  }
  AfterChange(&TQuickParamsFrm::videoSectionChanged);
}

// The guard looks at the current job's bitrate list alone; ApplyQuality copes with a missing list
// in the other targets. High writes a target's own last entry, so two codecs can end up with
// different bitrates. Custom writes nothing, yet the signals still go out.
void TQuickParamsFrm::cbbVQualityChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->VideoCodc || !job->VideoCodc->BitrateItems || job->VideoCodc->BitrateItems->empty()) {
    // No bitrate list to choose from: the choice must not look as if it took effect.
    SelectPosition(cbbVQuality, -1);
    return;
  }
  for (profiles::TMediaInfo* t : Targets(*job))
    if (t->VideoCodc) ApplyQuality(t->VideoCodc->BitrateItems, index, t->VBitrate);
  AfterChange(&TQuickParamsFrm::videoSectionChanged);
}

void TQuickParamsFrm::cbbAQualityChange(int index) {
  profiles::TMediaInfo* job = EditableJob();
  if (!job || !job->AudioCodc || !job->AudioCodc->BitrateItems || job->AudioCodc->BitrateItems->empty()) {
    // The selection is cleared as for video, and returning here keeps the other selected jobs
    // unchanged too.
    SelectPosition(cbbAQuality, -1);
    return;
  }
  for (profiles::TMediaInfo* t : Targets(*job))
    if (t->AudioCodc) ApplyQuality(t->AudioCodc->BitrateItems, index, t->ABitrate);
  AfterChange(&TQuickParamsFrm::audioSectionChanged);
}
