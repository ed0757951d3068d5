/*
 * Checks frmAbout through its widgets: captions, version line, maker details, icon and the ways to
 * close it. The labels are filled while the box is built, so a test puts the Maker settings in
 * place before it creates one. Those settings lie in a store that the tests share, so a test that
 * writes them deletes them again; otherwise the first test's plain "Quenvar" would depend on the
 * order of the tests. ScriptedDialogs records the message boxes that would otherwise wait for a
 * user.
 */
#include "SupportTestEnv.h"

#include "platform/AppInfo.h"
#include "platform/ScriptedDialogs.h"
#include "platform/UserSettings.h"
#include "support/AboutBox.h"
#include "support/AppIcon.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
TEST(AboutBox, CaptionsFollowTheApplication) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About KDX740 Comm");
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), "KDX740 Comm");

    // Version, two blanks, the executable's last write (UTC) in the short date format.
    const QDateTime written = QFileInfo(GetExePath()).lastModified().toUTC();
    // The expected date goes through the same system locale, so the test does not depend on the
    // machine's date format.
    const QString date = QLocale::system().toString(written.date(), QLocale::ShortFormat);
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version 6.4.3  " + date);
    EXPECT_EQ(about.findChild<QLabel*>("lblDescription")->text(), "Quenvar");  // no maker details set

    QPushButton* ok = about.findChild<QPushButton*>("cmdOK");
    QPushButton* sys = about.findChild<QPushButton*>("cmdSysInfo");
    ASSERT_TRUE(ok && sys && about.findChild<QLabel*>("picIcon"));
    EXPECT_EQ(ok->text(), "&Close");
    EXPECT_TRUE(ok->font().bold());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sys->text(), "&System Info...");
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(AboutBox, MakerDetailsComeFromTheSettings) {
    SaveSetting(kAppTitle, "Maker", "Phone", "+1 555 0100");
    SaveSetting(kAppTitle, "Maker", "WebSite", "www.example.invalid");
    frmAbout about;
    // Deleting the settings before the check also shows that the box read them while it was built,
    // not when its text is asked for.
    DeleteSetting(kAppTitle, "Maker", "Phone");
    DeleteSetting(kAppTitle, "Maker", "WebSite");
    EXPECT_EQ(about.lblDescription->text(), "Quenvar\r\nPhone: +1 555 0100\r\nWeb Site: www.example.invalid");
}

// A detail that is not set leaves out its line: no caption stands there with nothing after it.
TEST(AboutBox, OnlyTheMakerDetailsThatAreSetHaveALine) {
    struct Case {
        const char* phone;
        const char* fax;
        const char* web;
        const char* text;
    };
    // In the fourth row the phone number is two blanks, which counts as not set. The last row
    // fixes the order: phone, fax, web site.
    const Case cases[] = {
        {"", "", "", "Quenvar"},
        {"+1 555 0100", "", "", "Quenvar\r\nPhone: +1 555 0100"},
        {"", "+1 555 0101", "", "Quenvar\r\nFax: +1 555 0101"},
        {"  ", "", "www.example.invalid", "Quenvar\r\nWeb Site: www.example.invalid"},
        {"+1 555 0100", "+1 555 0101", "www.example.invalid",
         "Quenvar\r\nPhone: +1 555 0100\r\nFax: +1 555 0101\r\nWeb Site: www.example.invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveSetting(kAppTitle, "Maker", "Phone", c.phone);
        SaveSetting(kAppTitle, "Maker", "Fax", c.fax);
        SaveSetting(kAppTitle, "Maker", "WebSite", c.web);
        frmAbout about;
        EXPECT_EQ(about.lblDescription->text(), QString::fromLatin1(c.text));
    }
    // The last row leaves all three details set, so they must go before another test builds a box.
    for (const char* key : {"Phone", "Fax", "WebSite"}) DeleteSetting(kAppTitle, "Maker", key);
}

// Without a parent or an application icon the box still shows the program's own.
TEST(AboutBox, TheIconAreaShowsTheProgramsIcon) {
    frmAbout about;
    const QPixmap shown = about.picIcon->pixmap();
    ASSERT_FALSE(shown.isNull());
    // Compared as images, pixel by pixel, at the 32 by 32 size the box shows.
    EXPECT_EQ(shown.toImage(), AppIcon().pixmap(32, 32).toImage());
    // Not an empty picture: the tile and the crystal are drawn.
    const QImage img = shown.toImage();
    EXPECT_NE(img.pixelColor(16, 4).alpha(), 0);
    EXPECT_NE(img.pixelColor(16, 11), img.pixelColor(16, 4));
}

TEST(AboutBox, CloseEscEnterAndSystemInfo) {
    ScriptedDialogs dialogs;
    // Each way of closing gets a new box, since the one before is already hidden; 0 stands for a
    // click on the button instead of a key.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), 0}) {
        frmAbout about;
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        if (key == 0) about.cmdOK->click();
        else QTest::keyClick(&about, static_cast<Qt::Key>(key));
        EXPECT_FALSE(about.isVisible()) << key;
    }

    frmAbout about;
    about.show();
    about.cmdSysInfo->click();
    // A count of exactly one also proves that the three closings above raised no message.
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().text, "System Information Is Unavailable At This Time");
    EXPECT_EQ(dialogs.boxes.first().title, kAppTitle);
    EXPECT_EQ(dialogs.boxes.first().icon, 0);
    EXPECT_EQ(dialogs.boxes.first().buttons, vbOKOnly);
    EXPECT_TRUE(about.isVisible());

    // A failed lookup must empty the value, not leave the caller's old text in it.
    QString value = "before";
    EXPECT_FALSE(GetKeyValue(0, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", value));
    EXPECT_TRUE(value.isEmpty());
}
}  // namespace
