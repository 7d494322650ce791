/*
 * Shows the output extension and the start and end times of the current job. Only the extension
 * can be changed; the choice goes into the job and is announced for the size estimates. The times
 * come from the trim when one is enabled and otherwise run from zero to the item's length, with
 * ShowTimeText turning text into a picker time.
 */
#include "FRMParamCommen.h"

#include "ParamLists.h"
#include "ParamChoices.h"
#include "UnitTools.h"

using namespace params;

namespace {

QTimeEdit* MakePicker(QWidget* parent, const char* name, int x, int y) {
  auto* t = new QTimeEdit(parent);
  t->setObjectName(name);
  t->setDisplayFormat("HH:mm:ss");
  t->setTime(QTime(0, 0, 0));
  t->setGeometry(x, y, 90, 22);
  t->setEnabled(false);  // they only show times
  return t;
}

}  // namespace

void params::ShowTimeText(QTimeEdit* picker, const std::string& text) {
  const profiles::TTextList parts = profiles::ReadCommaList(text, ':');
  long long h = 0, m = 0, s = 0;
  // All three parts must be numbers, with minutes and seconds below 60; hours have no upper limit
  // here. "01:75:00" fails and shows 00:00:00, while "25:00:00" passes and goes to the branch for
  // a day or more.
  const bool ok = parts.size() == 3 && profiles::TryParseInt(parts[0], h) && profiles::TryParseInt(parts[1], m) &&
                  profiles::TryParseInt(parts[2], s) && h >= 0 && m >= 0 && m < 60 && s >= 0 && s < 60;
  // Cleared first, so the tool tip of an earlier long text does not stay on a picker that now
  // shows an ordinary time.
  picker->setToolTip(QString());
  if (!ok) {
    picker->setTime(QTime(0, 0, 0));
  } else if (h >= 24) {
    // QTime cannot hold 24 hours or more, so the last second of the day is shown instead.
    picker->setTime(QTime(23, 59, 59));
    picker->setToolTip(Q(text));
  } else {
    picker->setTime(QTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s)));
  }
}

TParamCommenFrm::TParamCommenFrm(profiles::TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), Adapter(adapter) {
  setObjectName("TParamCommenFrm");
  setFixedHeight(90);
  setMinimumWidth(200);
  MakeLabel(this, QStringLiteral("文件扩展名:"), 5, 9);
  MakeLabel(this, QStringLiteral("开始时间:"), 5, 36);
  MakeLabel(this, QStringLiteral("结束时间:"), 5, 65);
  cbbExtName = MakeList(this, "cbbExtName", 97, 5, 90);
  sTimePickerStart = MakePicker(this, "sTimePickerStart", 97, 33);
  sTimePickerEnd = MakePicker(this, "sTimePickerEnd", 97, 63);
  connect(cbbExtName, qOverload<int>(&QComboBox::activated), this, &TParamCommenFrm::cbbExtNameChange);
}

void TParamCommenFrm::FillControlData() {
  const profiles::TMediaInfo* job = Adapter.CurrentItem;
  if (!job || !job->Profile) return;
  const profiles::TProfile& p = *job->Profile;
  FillList(cbbExtName, p.ExtItems, profiles::IndexOfText(p.ExtItems, p.DefaultExt));
  // A trimmed item is converted from its trim's start to its end: those are its times.
  const profiles::TDurationEft* trim = job->DurationEft.get();
  if (trim && trim->Enabled) {
    ShowTimeText(sTimePickerStart, profiles::TPFTools::MicrosecondsToText(trim->StartTime).substr(0, 8));
    // The trim holds a start and a duration, so the end is their sum: 5,000,000 plus 10,000,000
    // microseconds ends at 15 seconds. Only the first eight characters are kept, the length of
    // "HH:MM:SS".
    ShowTimeText(sTimePickerEnd, profiles::TPFTools::MicrosecondsToText(trim->StartTime + trim->Duration).substr(0, 8));
  } else {
    sTimePickerStart->setTime(QTime(0, 0, 0));
    ShowTimeText(sTimePickerEnd, job->LengthText);
  }
}

void TParamCommenFrm::SetControlsState(bool clear, bool enabled) {
  if (clear) {
    ClearList(cbbExtName);
    sTimePickerStart->setTime(QTime(0, 0, 0));
    sTimePickerEnd->setTime(QTime(0, 0, 0));
    sTimePickerEnd->setToolTip(QString());
  }
  // The pickers are left out because they stay disabled for good.
  cbbExtName->setEnabled(enabled);
}

void TParamCommenFrm::cbbExtNameChange(int index) {
  profiles::TMediaInfo* job = Adapter.CurrentItem;
  // A job that is converting keeps its extension, even if a choice still arrives.
  if (!job || !job->Profile || job->Converting || index < 0) return;
  job->OutExt = S(cbbExtName->itemText(index));
  emit sizeEstimatesChanged();
}

