/*
 * Shows a floating picker with two lists: pointing at a category on the left fills the right list
 * with its profiles, and clicking a profile makes it the adapter's current one and hides the
 * window. Showing the window reloads the categories. Mouse input comes through eventFilter,
 * installed on the list viewports, the scroll buttons and the whole application; it asks
 * Dismissing first, so a press outside or Esc closes the picker before another widget acts on it.
 * CategoryText and ProfileText remember the row last pointed at, so repeated moves over it do no
 * work.
 */
#include "FMFloatConvert.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "CommaText.h"
#include "UnitPfDataAdapter.h"

namespace {

const QColor kSelectedFill(127, 193, 255);
constexpr int kPictureFallbackWidth = 36;  // where mp4.jpg is missing, the texts keep their column

// Paints a category row from its comma text: the second field is the picture's index, the third
// the caption. The first is the lookup name, which lstCatelogMouseAt uses.
class TCategoryDelegate : public QStyledItemDelegate {
 public:
  TCategoryDelegate(const TFloatConvertForm& form, QObject* parent) : QStyledItemDelegate(parent), Form(form) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), 34);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const profiles::TTextList fields = profiles::ReadCommaList(ui::S(index.data().toString()));
    // Without a second field this stays -1, for which Get returns a null pixmap, and the row shows
    // its caption alone.
    long long icon = -1;
    if (fields.size() > 1) profiles::TryParseInt(fields[1], icon);
    const QPixmap pm = Form.CategoryIcons().Get(static_cast<int>(icon));
    p->save();
    p->fillRect(r, Qt::white);
    QColor text(119, 119, 119);
    if (option.state & QStyle::State_Selected) {
      p->fillRect(QRect(QPoint(r.left() + 24, r.top()), r.bottomRight()), kSelectedFill);
      text = Qt::black;
    }
    if (!pm.isNull()) p->drawPixmap(r.left() + 4, r.top() + 5, pm);
    p->setPen(text);
    p->setFont(option.font);
    const QFontMetrics fm(option.font);
    const QString name = fields.size() > 2 ? ui::Q(fields[2]) : QString();
    // drawText takes the baseline, hence the added ascent: the text's top sits 7 pixels below the
    // row's. A null pixmap has width 0, so a caption without a picture starts at 14.
    p->drawText(QPoint(r.left() + pm.width() + 14, r.top() + 7 + fm.ascent()), name);
    p->restore();
  }

 private:
  const TFloatConvertForm& Form;
};

class TProfileDelegate : public QStyledItemDelegate {
 public:
  TProfileDelegate(const TFloatConvertForm& form, QObject* parent) : QStyledItemDelegate(parent), Form(form) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), 44);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // FillProfiles stores the profile's address as a void pointer under UserRole; the item's own
    // text is just "Profile0", "Profile1" and so on, and is not drawn.
    auto* profile = static_cast<profiles::TProfile*>(index.data(Qt::UserRole).value<void*>());
    const QRect r = option.rect;
    p->save();
    p->fillRect(r, Qt::white);
    if (!profile) {
      p->restore();
      return;
    }
    QColor text(91, 91, 91);
    if (option.state & QStyle::State_Selected) {
      p->fillRect(QRect(QPoint(r.left() + 40, r.top()), r.bottomRight()), kSelectedFill);
      text = Qt::black;
    }
    const QPixmap& pm = Form.ProfilePicture();
    const int picWidth = pm.isNull() ? kPictureFallbackWidth : pm.width();
    if (!pm.isNull()) p->drawPixmap(r.left() + 4, r.top() + 4, pm);
    p->setPen(text);
    p->setFont(option.font);
    const QFontMetrics fm(option.font);
    // Texts wider than the room left in the row end in an ellipsis rather than being cut off mid-letter.
    const int left = r.left() + picWidth + 10;
    // In a row 300 pixels wide with the fallback width of 36, left is 46 and right() is 299, which
    // leaves 251. The max keeps a very narrow row from giving a negative width.
    const int room = std::max(0, r.right() - left - 2);
    p->drawText(QPoint(left, r.top() + 6 + fm.ascent()), fm.elidedText(ui::Q(profile->FullName), Qt::ElideRight, room));
    // The cut is measured in the form's font, but the row is drawn in the list's, so elidedText
    // still has to fit the result to the room.
    const QString desc = TFloatConvertForm::CutDescription(ui::Q(profile->Desc), QFontMetrics(Form.font()));
    p->drawText(QPoint(left, r.top() + 25 + fm.ascent()), fm.elidedText(desc, Qt::ElideRight, room));
    p->restore();
  }

 private:
  const TFloatConvertForm& Form;
};

// Set-up shared by both lists. Mouse tracking delivers moves while no button is held, which
// selection by pointing depends on. Uniform sizes hold because each delegate returns one fixed
// height; a delegate with varying heights would need that setting off.
QListWidget* MakeList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setItemDelegate(delegate);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setUniformItemSizes(true);
  l->setMouseTracking(true);
  l->viewport()->setMouseTracking(true);
  l->setFont(ui::PixelFont("Microsoft Sans Serif", 12));
  l->setFrameShape(QFrame::NoFrame);
  l->setFocusPolicy(Qt::NoFocus);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setStyleSheet("QListWidget { background: white; }");
  return l;
}

}  // namespace

TFloatConvertForm::TFloatConvertForm(QWidget* owner, profiles::TPfDataAdapter& adapter)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), Adapter(adapter) {
  setObjectName("TFloatConvertForm");
  setFixedSize(492, 409);
  setFont(ui::PixelFont("宋体", 13));
  // Loads category_0 to category_8; a category whose index lies outside that range shows no
  // picture.
  slphmglstFCvt.Load(Adapter.AppDir, "category", 9);
  Mp4Picture = QPixmap(ui::Q(Adapter.AppDir) + "Resource/mp4.jpg");

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);

  scrlbxCatelog = new QWidget(this);
  scrlbxCatelog->setObjectName("scrlbxCatelog");
  scrlbxCatelog->setFixedWidth(153);
  auto* left = new QVBoxLayout(scrlbxCatelog);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  spnlCattitle = new QLabel("转换分类", scrlbxCatelog);
  spnlCattitle->setObjectName("spnlCattitle");
  spnlCattitle->setFixedHeight(26);
  spnlCattitle->setAlignment(Qt::AlignCenter);
  left->addWidget(spnlCattitle);
  // A view does not own its delegate, so the form is given as the parent that deletes it.
  lstCatelog = MakeList(scrlbxCatelog, "lstCatelog", new TCategoryDelegate(*this, this));
  left->addWidget(lstCatelog, 1);
  layout->addWidget(scrlbxCatelog);

  scrlbxProList = new QWidget(this);
  scrlbxProList->setObjectName("scrlbxProList");
  scrlbxProList->setFocusPolicy(Qt::StrongFocus);
  auto* right = new QVBoxLayout(scrlbxProList);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  btnScrollUP = new QPushButton("上一项", scrlbxProList);
  btnScrollUP->setObjectName("btnScrollUP");
  btnScrollUP->setFlat(true);
  btnScrollUP->setFixedHeight(24);
  btnScrollUP->setFocusPolicy(Qt::NoFocus);
  lstProfiles = MakeList(scrlbxProList, "lstProfiles", new TProfileDelegate(*this, this));
  btnScrollDown = new QPushButton("下一项", scrlbxProList);
  btnScrollDown->setObjectName("btnScrollDown");
  btnScrollDown->setFlat(true);
  btnScrollDown->setFixedHeight(24);
  btnScrollDown->setFocusPolicy(Qt::NoFocus);
  right->addWidget(btnScrollUP);
  right->addWidget(lstProfiles, 1);
  right->addWidget(btnScrollDown);
  layout->addWidget(scrlbxProList, 1);
  btnScrollUP->setEnabled(false);
  btnScrollDown->setEnabled(false);

  tmrScrollUP = new QTimer(this);
  tmrScrollUP->setObjectName("tmrScrollUP");
  // Ten steps a second for as long as the pointer rests on the button.
  tmrScrollUP->setInterval(100);
  tmrSrollDown = new QTimer(this);
  tmrSrollDown->setObjectName("tmrSrollDown");
  tmrSrollDown->setInterval(100);
  connect(tmrScrollUP, &QTimer::timeout, this, [this] { tmrScrollUPTimer(); });
  connect(tmrSrollDown, &QTimer::timeout, this, [this] { tmrSrollDownTimer(); });

  // Item views receive their mouse events on the viewport, not on the list widget itself.
  lstCatelog->viewport()->installEventFilter(this);
  lstProfiles->viewport()->installEventFilter(this);
  btnScrollUP->installEventFilter(this);
  btnScrollDown->installEventFilter(this);
  connect(lstProfiles, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { lstProfilesClick(); });
  // An application filter runs before the filters of single objects and sees events for other
  // windows too, which Dismissing needs. The viewports and buttons are therefore filtered twice
  // for an event that the first pass lets through, so the handlers must bear being repeated.
  qApp->installEventFilter(this);
}

// Returns a text that fits maxWidth unchanged. Otherwise keeps characters until the next would
// exceed maxUnits, then adds "..", without measuring again. With maxUnits 5, "转换mp4" keeps 2 + 2 +
// 1 units and becomes "转换m..".
QString TFloatConvertForm::CutDescription(const QString& desc, const QFontMetrics& metrics, int maxWidth,
                                          int maxUnits) {
  if (metrics.horizontalAdvance(desc) <= maxWidth) return desc;
  QString cut;
  int units = 0;
  // Whole code points, so a character outside the basic plane counts once and is never split
  // between its surrogates.
  const QList<uint> codes = desc.toUcs4();
  for (uint c : codes) {
    const int w = c < 0x80 ? 1 : 2;  // outside ASCII every character is double-byte in the original code page
    if (units + w > maxUnits) break;
    units += w;
    cut += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
  }
  return cut + "..";
}

// Places the picker at the given point for an item, just above profileBox when one is given, or
// else leaves it where it was. If it is already visible and active, nothing moves.
void TFloatConvertForm::Popup(bool forItem, int left, int top, QWidget* profileBox) {
  if (QApplication::activeWindow() == this && isVisible()) return;
  QPoint wanted = pos();
  if (forItem) {
    wanted = QPoint(left, top);
  } else if (profileBox) {
    const QPoint box = profileBox->mapToGlobal(QPoint(0, 0));
    // For a box whose top is at 600 and a height of 409, the picker's top lands at 187, leaving a
    // gap of 4 pixels.
    wanted = QPoint(box.x() - 4, box.y() - height() - 4);
  }
  // Wholly on the screen that holds the main window, so that every category and profile can be reached.
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) wanted = PlaceOnScreen(wanted, frameGeometry().size().expandedTo(size()), screen->availableGeometry());
  move(wanted);
  show();
  raise();
  activateWindow();
}

// In an area from 0 to 1920 a picker 492 wide asked for x = 1600 goes to 1428, and one asked for
// -30 goes to 0. The max is applied last, so in an area smaller than the picker its top left
// corner stays visible.
QPoint TFloatConvertForm::PlaceOnScreen(const QPoint& wanted, const QSize& size, const QRect& area) {
  const int x = std::max(area.left(), std::min(wanted.x(), area.left() + area.width() - size.width()));
  const int y = std::max(area.top(), std::min(wanted.y(), area.top() + area.height() - size.height()));
  return QPoint(x, y);
}

void TFloatConvertForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  LoadCategories();
}

// Leaves no category current: one is selected only once the mouse reaches it. The profile list is
// not touched.
void TFloatConvertForm::LoadCategories() {
  lstCatelog->clear();
  for (const std::string& entry : Adapter.GetCategoryList()) lstCatelog->addItem(ui::Q(entry));
  lstCatelog->clearSelection();
  lstCatelog->setCurrentRow(-1, QItemSelectionModel::Clear);
}

// Rebuilds the right list; a name the adapter does not know leaves it empty.
void TFloatConvertForm::FillProfiles(const std::string& categoryName) {
  lstProfiles->setUpdatesEnabled(false);
  lstProfiles->clear();
  int count = 0;
  if (auto* list = Adapter.FindCategoryProfiles(categoryName)) {
    for (const auto& profile : *list) {
      auto* item = new QListWidgetItem("Profile" + QString::number(count++));
      // The row does not own the profile, so the adapter must keep it alive for as long as the row
      // can be painted or clicked.
      item->setData(Qt::UserRole, QVariant::fromValue<void*>(profile.get()));
      lstProfiles->addItem(item);
    }
  }
  lstProfiles->setUpdatesEnabled(true);
  // The form's 409 pixels less margins and both buttons leave 359, room for eight rows of 44; the
  // ninth needs scrolling.
  const bool scroll = count >= 9;
  btnScrollUP->setEnabled(scroll);
  btnScrollDown->setEnabled(scroll);
  if (!scroll) {
    // Disabling a button does not stop a timer that is already running.
    tmrScrollUP->stop();
    tmrSrollDown->stop();
  }
}

void TFloatConvertForm::lstCatelogMouseAt(const QPoint& pos) {
  QListWidgetItem* item = lstCatelog->itemAt(pos);
  // The whole comma text is compared, so moves within the same row do not rebuild the profile
  // list.
  if (!item || item->text() == CategoryText) return;
  lstCatelog->setCurrentItem(item);
  CategoryText = item->text();
  const profiles::TTextList fields = profiles::ReadCommaList(ui::S(CategoryText));
  FillProfiles(fields.empty() ? std::string() : fields[0]);
}

void TFloatConvertForm::lstProfilesMouseMove(const QPoint& pos) {
  QListWidgetItem* item = lstProfiles->itemAt(pos);
  if (item && item->text() != ProfileText) {
    ProfileText = item->text();
    lstProfiles->setCurrentItem(item);
  }
  // The lists refuse focus, so their container takes it.
  scrlbxProList->setFocus();
}

void TFloatConvertForm::lstProfilesClick() {
  const QList<QListWidgetItem*> selected = lstProfiles->selectedItems();
  if (selected.isEmpty()) return;
  auto* profile = static_cast<profiles::TProfile*>(selected.front()->data(Qt::UserRole).value<void*>());
  if (!profile) return;
  Adapter.SetCurrentProfile(profile);
  hide();
}

// Expects a row that exists; both timer handlers check the range first.
void TFloatConvertForm::SelectRow(int row) {
  lstProfiles->setCurrentRow(row);
  lstProfiles->scrollToItem(lstProfiles->item(row));
}

void TFloatConvertForm::tmrScrollUPTimer() {
  if (lstProfiles->count() == 0) return;
  const int row = lstProfiles->currentRow();
  if (row > 0) SelectRow(row - 1);
}

// With nothing current it starts at the first row, and it stops at the last without wrapping
// round.
void TFloatConvertForm::tmrSrollDownTimer() {
  if (lstProfiles->count() == 0) return;
  const int row = lstProfiles->currentRow();
  if (row < 0) SelectRow(0);
  else if (row < lstProfiles->count() - 1) SelectRow(row + 1);
}

// Closes the picker on an outside press or plain Esc and returns true for events to be swallowed.
// The two flags are tested before visibility because the matching release or key press arrives
// when the window is already hidden.
bool TFloatConvertForm::Dismissing(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // Qt sends a mouse event to the native window object before the widget; isWidgetType lets the
  // first pass, so the flag is spent on the widget's.
  if (t == QEvent::MouseButtonRelease && SwallowRelease && watched->isWidgetType()) {
    SwallowRelease = false;
    return true;
  }
  if (t == QEvent::KeyPress && SwallowEscape && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    SwallowEscape = false;
    return true;
  }
  if (!isVisible()) return false;
  // The second press of a fast pair arrives as a double-click, not a press. Comparing window()
  // counts the picker's own children as inside.
  if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() != this) {
    // Swallowed whole: the click that closes the picker neither picks, nor selects rows, nor reopens it.
    hide();
    SwallowRelease = true;
    return true;
  }
  if (t == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      // Taken before the main window's Esc command (which deselects every row) can see it.
      hide();
      SwallowEscape = true;
      // An accepted override keeps Qt from matching shortcuts; the key then comes as an ordinary
      // KeyPress, which SwallowEscape catches above.
      event->accept();
      return true;
    }
  }
  return false;
}

bool TFloatConvertForm::eventFilter(QObject* watched, QEvent* event) {
  if (Dismissing(watched, event)) return true;
  const QEvent::Type t = event->type();
  if (watched == lstCatelog->viewport() && (t == QEvent::MouseMove || t == QEvent::MouseButtonPress)) {
    lstCatelogMouseAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A press is not stopped here: it goes on to the list after its category is loaded.
    if (t == QEvent::MouseMove) return true;  // no rubber-band selection while the mouse moves
  } else if (watched == lstProfiles->viewport() && t == QEvent::MouseMove) {
    lstProfilesMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    return true;
  } else if (watched == btnScrollUP || watched == btnScrollDown) {
    QTimer* timer = watched == btnScrollUP ? tmrScrollUP : tmrSrollDown;
    // Entering starts the steps and leaving ends them; no click is needed.
    if (t == QEvent::Enter && static_cast<QWidget*>(watched)->isEnabled()) timer->start();
    else if (t == QEvent::Leave) timer->stop();
  }
  return QWidget::eventFilter(watched, event);
}
