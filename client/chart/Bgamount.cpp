// The big-amount dialog.
#include "chart/Bgamount.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// Every control is created with the dialog as its parent, so Qt places it in the dialog and
// deletes it with it; the member pointers own nothing.
TBigAmount::TBigAmount(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("大单提取"));
    setFixedSize(280, 138);
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(12);
    setFont(f);
    auto* l2 = new QLabel(QString::fromUtf8("现手大于等于以下标准时才在明细中显示:"), this);
    l2->setObjectName(QStringLiteral("Label2"));
    l2->setGeometry(16, 12, 260, 18);
    auto* l1 = new QLabel(QString::fromUtf8("大单标准:"), this);
    l1->setObjectName(QStringLiteral("Label1"));
    l1->setGeometry(16, 42, 70, 20);
    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(90, 40, 90, 22);
    UpDown1 = new QSpinBox(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // Starts at 0 like the text of Edit1, so the first step up writes "1"; the arrows stop at 0
    // and 32767.
    UpDown1->setRange(0, 32767);
    // Only 20 pixels wide, enough for the arrows: the number itself is shown in Edit1 beside it.
    UpDown1->setGeometry(182, 40, 20, 22);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    QObject::connect(UpDown1, qOverload<int>(&QSpinBox::valueChanged),
                     [this](int v) { Edit1->setText(QString::number(v)); });
    XPCheckBox1 = new QCheckBox(QString::fromUtf8("大单提取功能始终有效"), this);
    XPCheckBox1->setObjectName(QStringLiteral("XPCheckBox1"));
    XPCheckBox1->setGeometry(16, 74, 200, 20);
    // Any nonzero kBVEnabled ticks the box; the setting is only read here, and ticking the box
    // does not store it.
    XPCheckBox1->setChecked(ConfigureMgr::Instance()->GetInt(kBVEnabled) != 0);
    Button1 = new QPushButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(100, 104, 80, 24);
    // Closes the dialog with result 1, QDialog's Accepted; Escape gives 0.
    QObject::connect(Button1, &QPushButton::clicked, [this] { done(1); });
}

TBigAmount::~TBigAmount() = default;
