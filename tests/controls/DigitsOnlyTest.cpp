// A count box: what it takes while the user types and pastes.
#include "controls/DigitsOnly.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace controls;

// Feeds a QLineEdit limited by DigitsOnly to five characters, first by key clicks and then by
// paste. Typed characters are judged one by one, so the digits around a refused one still arrive,
// while a paste containing anything else is dropped whole.
TEST(DigitsOnly, ACountBoxTakesDigitsOnlyUpToItsLength) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"3x5", "35"}, {"-12", "12"},           {"1e3", "13"}, {"abc", ""},
                 {" 7 ", "7"},  {"9999999999", "99999"}, {"+0.5", "05"}};
    for (const Case& c : cases) {
        QLineEdit e;
        DigitsOnly(&e, 5);
        QTest::keyClicks(&e, c.typed);
        EXPECT_EQ(e.text().toStdString(), c.shown) << c.typed;
    }
}

// The box starts with "1" and the caret behind it, so a refused paste leaves "1" and 42 gives 142.
// Too many digits are cut, not refused: 1 plus 1234567890 gives 11234.
TEST(DigitsOnly, APastedTextWithAnythingButDigitsIsNotTaken) {
    struct Case {
        const char* pasted;
        const char* shown;
    } cases[] = {{"3x5", "1"}, {"12\n34", "1"}, {"-5", "1"}, {"42", "142"}, {"1234567890", "11234"}};
    for (const Case& c : cases) {
        QLineEdit e;
        DigitsOnly(&e, 5);
        e.setText("1");
        e.end(false);
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        e.paste();
        EXPECT_EQ(e.text().toStdString(), c.shown) << c.pasted;
    }
}
