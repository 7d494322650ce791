/*
 * Turns a job's information text into track choices and writes the user's choices back to the job.
 * ShowTracks remembers the job, parses its text with TracksOf and builds a check box or list entry
 * for each track, with the stream numbers kept in parallel lists. The two change handlers go
 * through these lists to set AudioTracks and BurnSubtitle, and do nothing without a job or while
 * it is converting. CurrentItemChanged rebuilds the choices of the remembered job or drops it, so
 * the pointer, which is not owned here, is not used for another item.
 */
#include "FMItmDetail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdlib>
#include <sstream>
#include <string>

#include "EntyMediaInfo.h"
#include "UiCommon.h"

namespace {

struct TTrackLine {
  int number = -1;      // as the information text numbers it (files after the last stream)
  bool audio = false;   // else a subtitle
  bool isDefault = false;
  std::string shown;    // the line after "Stream "
};

// The sound and subtitle tracks the information text lists: "Stream #0:N(lang): Audio: ..." and
// "Stream file NAME(lang): Subtitle: codec" for the files beside the source.
std::vector<TTrackLine> TracksOf(const std::string& info) {
  std::vector<TTrackLine> out;
  std::vector<TTrackLine> files;
  int streams = 0;
  std::istringstream in(info);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const bool stream = l.rfind("Stream #0:", 0) == 0, file = l.rfind("Stream file ", 0) == 0;
    if (!stream && !file) continue;
    TTrackLine t;
    // Counts each "Stream #0:" line, video included, so the number is the line's place and not the
    // N printed in it. With a video, a sound and a subtitle line followed by one subtitle file,
    // the sound is 1, the subtitle 2 and the file 3.
    if (stream) t.number = streams++;
    t.shown = l.substr(7);
    const size_t a = l.find(": Audio: "), s = l.find(": Subtitle: ");
    if (a != std::string::npos) {
      t.audio = true;
      t.isDefault = l.find(", default") != std::string::npos;
    } else if (s == std::string::npos) {
      // A line that is neither sound nor subtitle is left out only here, after a stream has used
      // up its number.
      continue;
    }
    (file ? files : out).push_back(t);
  }
  for (TTrackLine& f : files) {
    f.number = streams++;
    out.push_back(f);
  }
  return out;
}

}  // namespace

TItmDetailFM::TItmDetailFM(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("TItmDetailFM");
  setWindowTitle("媒体文件信息");
  resize(464, 262);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mmoMdInfo = new QPlainTextEdit(this);
  mmoMdInfo->setObjectName("mmoMdInfo");
  mmoMdInfo->setFrameShape(QFrame::NoFrame);
  // Shows only: read-only, yet still scrollable and selectable for copying.
  mmoMdInfo->setReadOnly(true);
  mmoMdInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  mmoMdInfo->setFont(ui::PixelFont("Microsoft Sans Serif", 12));
  QPalette pal = mmoMdInfo->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    pal.setColor(g, QPalette::Text, QColor(128, 0, 0));
  mmoMdInfo->setPalette(pal);
  mmoMdInfo->setStyleSheet("color: rgb(128, 0, 0);");
  mmoMdInfo->setPlainText("暂无信息");
  layout->addWidget(mmoMdInfo, 1);

  spnlTracks = new QWidget(this);
  spnlTracks->setObjectName("spnlTracks");
  auto* tracks = new QVBoxLayout(spnlTracks);
  tracks->setContentsMargins(8, 4, 8, 6);
  tracks->setSpacing(2);
  tracks->addWidget(new QLabel("保留的音轨:", spnlTracks));
  tracks->addStretch();
  tracks->addWidget(new QLabel("烧录字幕:", spnlTracks));
  cbbBurnSub = new QComboBox(spnlTracks);
  cbbBurnSub->setObjectName("cbbBurnSub");
  tracks->addWidget(cbbBurnSub);
  // activated comes from the user's choice only, so refilling the list in ShowTracks does not
  // write to the job.
  connect(cbbBurnSub, &QComboBox::activated, this, &TItmDetailFM::cbbBurnSubChange);
  spnlTracks->hide();
  layout->addWidget(spnlTracks);
}

void TItmDetailFM::ShowTracks(profiles::TMediaInfo* job) {
  Job = job;
  for (QCheckBox* c : chkAudio) delete c;
  chkAudio.clear();
  AudioNumbers.clear();
  SubNumbers.clear();
  cbbBurnSub->clear();
  if (!job) {
    spnlTracks->hide();
    return;
  }
  const std::vector<TTrackLine> lines = TracksOf(job->InfoText);
  // Which tracks are kept: all ("" or "all"), the default one, or the numbers given.
  const std::string& keep = job->AudioTracks;
  std::vector<int> listed;
  if (keep != "" && keep != "all" && keep != "default") {
    std::istringstream in(keep);
    std::string n;
    while (std::getline(in, n, ','))
      if (!n.empty()) listed.push_back(std::atoi(n.c_str()));
  }
  bool anyDefault = false;
  for (const TTrackLine& t : lines) anyDefault = anyDefault || (t.audio && t.isDefault);
  auto* layout = static_cast<QVBoxLayout*>(spnlTracks->layout());
  // The label has layout index 0; the boxes go in from 1 on, ahead of the stretch and in stream
  // order.
  int row = 1;
  cbbBurnSub->addItem("不烧录");
  for (const TTrackLine& t : lines) {
    if (t.audio) {
      auto* c = new QCheckBox(QString::fromStdString(t.shown), spnlTracks);
      c->setObjectName("chkAudio" + QString::number(t.number));
      bool on = keep == "" || keep == "all";
      // With no track marked default the first sound track is taken: AudioNumbers is still empty
      // for that one and filled for those after it.
      if (keep == "default") on = anyDefault ? t.isDefault : AudioNumbers.empty();
      for (int n : listed) on = on || n == t.number;
      c->setChecked(on);
      connect(c, &QCheckBox::clicked, this, &TItmDetailFM::chkAudioClick);
      layout->insertWidget(row++, c);
      chkAudio.push_back(c);
      AudioNumbers.push_back(t.number);
    } else {
      cbbBurnSub->addItem(QString::fromStdString(t.shown));
      SubNumbers.push_back(t.number);
      if (t.number == job->BurnSubtitle) cbbBurnSub->setCurrentIndex(cbbBurnSub->count() - 1);
    }
  }
  const bool enabled = !job->Converting;
  // A lone sound track cannot be unticked, since at least one has to stay.
  for (QCheckBox* c : chkAudio) c->setEnabled(enabled && chkAudio.size() > 1);
  cbbBurnSub->setEnabled(enabled && !SubNumbers.empty());
  spnlTracks->setVisible(!chkAudio.empty() || !SubNumbers.empty());
}

void TItmDetailFM::CurrentItemChanged(profiles::TMediaInfo* job) {
  // Passing nullptr also clears Job, so coming back to the earlier item leaves the choices hidden
  // until ShowTracks is called for it again.
  ShowTracks(job == Job ? job : nullptr);
}

void TItmDetailFM::chkAudioClick() {
  if (!Job || Job->Converting) return;
  std::string numbers;
  size_t on = 0;
  for (size_t i = 0; i < chkAudio.size(); ++i)
    if (chkAudio[i]->isChecked()) {
      numbers += (numbers.empty() ? "" : ",") + std::to_string(AudioNumbers[i]);
      ++on;
    }
  // At least one track stays: the box just cleared is ticked again.
  if (on == 0) {
    // setChecked does not emit clicked, so this does not lead back here; the job keeps its former
    // choice.
    if (QCheckBox* c = qobject_cast<QCheckBox*>(sender())) c->setChecked(true);
    return;
  }
  // All boxes ticked is stored as the empty text, which ShowTracks reads as all; ticking only
  // tracks 1 and 3 of three gives "1,3".
  Job->AudioTracks = on == chkAudio.size() ? std::string() : numbers;
}

void TItmDetailFM::cbbBurnSubChange(int index) {
  if (!Job || Job->Converting) return;
  // Entry 0 burns no subtitle and stores -1; entry 1 stands for SubNumbers[0].
  Job->BurnSubtitle = index >= 1 && index <= static_cast<int>(SubNumbers.size()) ? SubNumbers[index - 1] : -1;
}

void TItmDetailFM::ShowInfo(const QString& text) {
  // The text's CR LF line ends are shown as plain line breaks.
  QString shown = text;
  shown.replace("\r\n", "\n");
  mmoMdInfo->setPlainText(text.isEmpty() ? QStringLiteral("No Datas") : shown);
}

void TItmDetailFM::ShowNonModal() {
  if (!Placed && parentWidget()) {
    Placed = true;
    const QRect owner = parentWidget()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
}

bool TItmDetailFM::event(QEvent* event) {
  // Qt keeps the owner's window shortcuts working while its tool window is active. Accepting the
  // override turns Esc into an ordinary key press, which keyPressEvent then gets.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TItmDetailFM::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}
