/*
 * Builds a scrolling column of four collapsible sections and passes the adapter's item and profile
 * changes on to the frames inside them. AddSection makes a header with an empty body, and
 * SetSectionOpen puts the frame into that body the first time the section opens. Until then the
 * frame pointer is null, so the code that fills or clears the frames tests it first. A listener
 * call updates the metadata section, then sets the enabled state, then fills the lists. Signals
 * from the frames are re-emitted as the panel's own.
 */
#include "FRMAllParams.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
constexpr int kTitleHeight = 26;
}  // namespace

TAllParamsFrm::TAllParamsFrm(profiles::TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), Adapter(adapter) {
  setObjectName("TAllParamsFrm");
  setMinimumWidth(234);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panelAPHeader = new QLabel(QStringLiteral("详细转换参数设置"), this);
  panelAPHeader->setObjectName("panelAPHeader");
  panelAPHeader->setFixedHeight(33);
  panelAPHeader->setContentsMargins(8, 0, 0, 0);
  QFont title = panelAPHeader->font();
  title.setBold(true);
  panelAPHeader->setFont(title);
  layout->addWidget(panelAPHeader);

  scrlbxAPContent = new QScrollArea(this);
  scrlbxAPContent->setObjectName("scrlbxAPContent");
  scrlbxAPContent->setWidgetResizable(true);
  scrlbxAPContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrlbxAPContent->setFrameShape(QFrame::NoFrame);
  // Created without a parent because setWidget below hands ownership to the scroll area.
  sfrmbrParams = new QWidget;
  sfrmbrParams->setObjectName("sfrmbrParams");
  auto* bar = new QVBoxLayout(sfrmbrParams);
  bar->setContentsMargins(2, 2, 2, 2);
  bar->setSpacing(2);
  bar->addStretch(1);
  scrlbxAPContent->setWidget(sfrmbrParams);
  layout->addWidget(scrlbxAPContent, 1);

  panelAPFooter = new QFrame(this);
  panelAPFooter->setObjectName("panelAPFooter");
  panelAPFooter->setFixedHeight(24);
  layout->addWidget(panelAPFooter);

  AddSection(secCommen, QStringLiteral(" 一般设置"));
  AddSection(secVideo, QStringLiteral(" 视频设置"));
  AddSection(secAudio, QStringLiteral(" 音频设置"));
  AddSection(secMetadata, QStringLiteral(" 标签数据设置"));
  // The metadata section stays hidden until UpdateMetadataSection meets a profile that has
  // metadata.
  Sections[secMetadata].Shown = false;
  Sections[secMetadata].Header->hide();

  // Registration comes after AddSection because the callbacks go through UpdateMetadataSection,
  // which uses the metadata header and body.
  Adapter.RegisterItemListener(5, [this](profiles::TMediaInfo* item) { CurrentItemChanged(item); });
  Adapter.RegisterProfileListener(5, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
  // Opening a section also builds its frame. Metadata is left out, so its frame is not built
  // before that section is first opened.
  for (int i : {secCommen, secVideo, secAudio}) SetSectionOpen(i, true);
}

// The registered callbacks capture this, so both slots are emptied here; otherwise the adapter's
// next change would call into a destroyed panel.
TAllParamsFrm::~TAllParamsFrm() {
  Adapter.RegisterItemListener(5, nullptr);
  Adapter.RegisterProfileListener(5, nullptr);
}

// Call once per index: a second call would overwrite the stored pointers and leave the earlier
// widgets in the bar.
void TAllParamsFrm::AddSection(int index, const QString& title) {
  auto* bar = static_cast<QVBoxLayout*>(sfrmbrParams->layout());
  TSection& s = Sections[static_cast<size_t>(index)];
  s.Header = new QToolButton(sfrmbrParams);
  s.Header->setObjectName(QString("sfrmbrParamsTitle%1").arg(index));
  s.Header->setText(title);
  s.Header->setCheckable(true);
  s.Header->setArrowType(Qt::RightArrow);
  s.Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  s.Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  s.Header->setFixedHeight(kTitleHeight);
  s.Body = new QWidget(sfrmbrParams);
  auto* body = new QVBoxLayout(s.Body);
  body->setContentsMargins(0, 0, 0, 0);
  s.Body->hide();
  // Before the stretch that keeps the sections at the top.
  bar->insertWidget(bar->count() - 1, s.Header);
  // The count has grown by one, so the body lands directly under its header. For the first section
  // the header goes in at 0 (count 1) and the body at 1 (count 2), with the stretch still last.
  bar->insertWidget(bar->count() - 1, s.Body);
  connect(s.Header, &QToolButton::toggled, this, [this, index](bool open) { SetSectionOpen(index, open); });
}

// Builds the frame for a section and connects its signals to the panel's. SetSectionOpen calls it
// only while the body is empty; another call would add a second frame and replace the stored
// pointer.
QWidget* TAllParamsFrm::CreateFrame(int index) {
  QWidget* body = Sections[static_cast<size_t>(index)].Body;
  QWidget* frame = nullptr;
  switch (index) {
    case secCommen:
      Commen = new TParamCommenFrm(Adapter, body);
      connect(Commen, &TParamCommenFrm::sizeEstimatesChanged, this, &TAllParamsFrm::sizeEstimatesChanged);
      frame = Commen;
      break;
    case secVideo:
      Video = new TParamVideoFrm(Adapter, body);
      connect(Video, &TParamVideoFrm::sizeEstimatesChanged, this, &TAllParamsFrm::sizeEstimatesChanged);
      connect(Video, &TParamVideoFrm::quickParamsChanged, this, &TAllParamsFrm::quickParamsChanged);
      frame = Video;
      break;
    case secAudio:
      Audio = new TParamAudioFrm(Adapter, body);
      connect(Audio, &TParamAudioFrm::sizeEstimatesChanged, this, &TAllParamsFrm::sizeEstimatesChanged);
      connect(Audio, &TParamAudioFrm::quickParamsChanged, this, &TAllParamsFrm::quickParamsChanged);
      frame = Audio;
      break;
    default:
      Metadata = new TParamMetadataFrm(body);
      frame = Metadata;
      break;
  }
  body->layout()->addWidget(frame);
  // Must follow the frame's construction, since only lists that already exist are found.
  WireLists(frame);
  return frame;
}

// The wheel over a list that the user has not clicked scrolls the panel instead of changing a choice.
void TAllParamsFrm::WireLists(QWidget* frame) {
  for (QComboBox* cb : frame->findChildren<QComboBox*>()) {
    // StrongFocus accepts focus by click or Tab but not by wheel, so turning the wheel cannot give
    // a list the focus that eventFilter tests for.
    cb->setFocusPolicy(Qt::StrongFocus);
    cb->installEventFilter(this);
  }
}

bool TAllParamsFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* cb = qobject_cast<QComboBox*>(watched);
    if (cb && !cb->hasFocus()) {
      // The event goes straight to the scroll bar, and returning true keeps the list from handling
      // it as well.
      QCoreApplication::sendEvent(scrlbxAPContent->verticalScrollBar(), event);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

bool TAllParamsFrm::SectionShown(int index) const { return Sections.at(static_cast<size_t>(index)).Shown; }

// The header's checked state is the only record of open or closed, so a hidden section can still
// count as open.
bool TAllParamsFrm::SectionOpen(int index) const {
  const TSection& s = Sections.at(static_cast<size_t>(index));
  return s.Header->isChecked();
}

// Serves both header clicks and direct calls. After a click the header already has the new state;
// after a direct call it is brought into line here.
void TAllParamsFrm::SetSectionOpen(int index, bool open) {
  TSection& s = Sections.at(static_cast<size_t>(index));
  if (open && s.Body->layout()->count() == 0) CreateFrame(index);
  if (s.Header->isChecked() != open) {
    // Without the blocker, setChecked would emit toggled and enter this method again.
    const QSignalBlocker block(s.Header);
    s.Header->setChecked(open);
  }
  s.Header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  // A section that is not shown keeps its body hidden even when opened; UpdateMetadataSection
  // reveals the body once the section is shown.
  s.Body->setVisible(open && s.Shown);
}

// Without a current item or profile the section stays as it last was. The header's checked state
// is not touched, so a section that was open comes back open when a later profile has metadata.
void TAllParamsFrm::UpdateMetadataSection() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !job->Profile) return;
  TSection& s = Sections[secMetadata];
  s.Shown = job->Profile->Metadata != nullptr;
  s.Header->setVisible(s.Shown);
  s.Body->setVisible(s.Shown && s.Header->isChecked());
}

void TAllParamsFrm::CurrentItemChanged(profiles::TMediaInfo* item) {
  UpdateMetadataSection();
  if (item && item->Profile) {
    // The state is set before the fill because a frame whose profile has no codecs clears and
    // disables itself while filling. In the reverse order this call would enable it again.
    SetSectionsState(false, !item->Converting);
    FillSections();
  } else {
    SetSectionsState(true, false);
  }
}

// Reads the job from the adapter; the profile argument is only tested for null, and a null one
// leaves the three main sections unchanged.
void TAllParamsFrm::CurrentProfileChanged(profiles::TProfile* profile) {
  UpdateMetadataSection();
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !profile) return;
  if (!job->Profile) {
    // The pick went to another item; the current one still has nothing to show.
    SetSectionsState(true, false);
    return;
  }
  // Same order as in CurrentItemChanged: enable first, then let a frame without codecs disable
  // itself.
  SetSectionsState(false, !job->Converting);
  FillSections();
}

void TAllParamsFrm::FillSections() {
  if (Commen) Commen->FillControlData();
  if (Video) Video->FillControlData();
  if (Audio) Audio->FillControlData();
}

// With clear set, the frames drop their choices. A job that is converting gets false, false: its
// values stay visible but cannot be changed.
void TAllParamsFrm::SetSectionsState(bool clear, bool enabled) {
  if (Commen) Commen->SetControlsState(clear, enabled);
  if (Video) Video->SetControlsState(clear, enabled);
  if (Audio) Audio->SetControlsState(clear, enabled);
}

// Refills only the lists that depend on the job's video entry; the codec list keeps its selection.
void TAllParamsFrm::RefreshVideoSection() {
  if (Video) Video->FillVideoSubItemData();
}

void TAllParamsFrm::RefreshAudioSection() {
  if (Audio) Audio->FillAudioSubItemData();
}

