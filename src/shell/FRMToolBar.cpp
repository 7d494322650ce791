/*
 * Assembles the bar in one pass in the constructor, left to right, from fixed-size gaps and
 * buttons. Each button mirrors a QAction, which supplies its picture and enabled state and
 * receives its clicks, so no click is handled here. The actions and menus stay the caller's.
 */
#include "FRMToolBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "UiCommon.h"

namespace {

// With width 16 the divider starts at 16 / 2 - 1 = 7 and is 2 wide, which leaves 7 pixels on
// either side.
QWidget* Gap(QWidget* parent, int width, bool divider) {
  auto* w = new QFrame(parent);
  w->setFixedSize(width, 49);
  if (divider) {
    // A thin line in the middle of the gap.
    auto* line = new QFrame(w);
    line->setObjectName("tbDivider");
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(width / 2 - 1, 8, 2, 33);
  }
  return w;
}

QToolButton* Button(QWidget* parent, const char* name, QAction* action, QMenu* dropDown) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setIconSize(QSize(43, 43));
  b->setAutoRaise(true);
  // A click leaves the keyboard focus where it was, so Space cannot press a button.
  b->setFocusPolicy(Qt::NoFocus);
  if (dropDown) {
    b->setMenu(dropDown);
    // The main part triggers the action and only the arrow opens the menu.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setFixedSize(50 + 14, 49);  // the drop-down arrow comes beside the 50-pixel button
  } else {
    b->setFixedSize(50, 49);
  }
  return b;
}

}  // namespace

TToolBarFrm::TToolBarFrm(QWidget* parent, const TCommands& c) : QFrame(parent) {
  setObjectName("TToolBarFrm");
  setFixedHeight(60);
  auto* outer = new QHBoxLayout(this);
  // 5 above and 6 below leave 49 of the frame's 60 pixels, the height of every button and gap.
  outer->setContentsMargins(0, 5, 0, 6);
  outer->setSpacing(0);
  stlbrOpps = new QToolBar(this);
  stlbrOpps->setObjectName("stlbrOpps");
  stlbrOpps->setMovable(false);
  stlbrOpps->setFloatable(false);
  stlbrOpps->setIconSize(QSize(43, 43));
  stlbrOpps->setContentsMargins(0, 0, 0, 0);
  // Without spacing, positions follow from the fixed widths alone: with both menus given, the info
  // panel starts at 12 + 64 + 64 + 16 + 50 + 16 + 150 = 372.
  stlbrOpps->layout()->setSpacing(0);
  stlbrOpps->layout()->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stlbrOpps);

  stlbrOpps->addWidget(Gap(stlbrOpps, 12, false));
  tbtnAddFile = Button(stlbrOpps, "tbtnAddFile", c.actAddFile, c.pmMainFile);
  stlbrOpps->addWidget(tbtnAddFile);
  tbtnRmvFile = Button(stlbrOpps, "tbtnRmvFile", c.actRmvItem, c.pmMainRmv);
  stlbrOpps->addWidget(tbtnRmvFile);
  stlbrOpps->addWidget(Gap(stlbrOpps, 16, true));
  tbtnClip = Button(stlbrOpps, "tbtnClip", c.actClip, nullptr);
  stlbrOpps->addWidget(tbtnClip);
  stlbrOpps->addWidget(Gap(stlbrOpps, 16, true));
  tbtnConvert = Button(stlbrOpps, "tbtnConvert", c.actConvert, nullptr);
  stlbrOpps->addWidget(tbtnConvert);
  tbtnPause = Button(stlbrOpps, "tbtnPause", c.actCvtPause, nullptr);
  stlbrOpps->addWidget(tbtnPause);
  tbtnStop = Button(stlbrOpps, "tbtnStop", c.actCvtStop, nullptr);
  stlbrOpps->addWidget(tbtnStop);

  spnlInfo = new QFrame(stlbrOpps);
  spnlInfo->setObjectName("spnlInfo");
  spnlInfo->setFixedSize(600, 49);
  lblTipInfo = new QLabel("非常感谢您使用Zelvano系列视频转换软件!", spnlInfo);
  lblTipInfo->setObjectName("lblTipInfo");
  lblTipInfo->setFont(ui::PixelFont("微软雅黑", 13, true));
  lblTipInfo->setStyleSheet("color: black;");
  lblTipInfo->move(24, 5);
  // No layout manages the labels inside the panel, so each is placed and sized to its text by
  // hand.
  lblTipInfo->adjustSize();
  lblTipInfo1 = new QLabel("小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换", spnlInfo);
  lblTipInfo1->setObjectName("lblTipInfo1");
  lblTipInfo1->setFont(ui::PixelFont("微软雅黑", 12, true));
  lblTipInfo1->setStyleSheet("color: black;");
  lblTipInfo1->move(24, 27);
  lblTipInfo1->adjustSize();
  stlbrOpps->addWidget(spnlInfo);
}
