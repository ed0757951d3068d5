/*
 * Drives cFileDialog and cPrintDialog without a user. A test queues answers in
 * ScriptedDialogs::fileAnswers, calls Show(), and then compares both what the dialog was asked
 * (fileDialogs) and what the object holds afterwards. An empty queue acts as Cancel, so a test
 * must queue an answer before a Show() that is meant to succeed. Message boxes land in
 * dialogs.boxes, where the tests look for errors or for their absence.
 */
#include "SupportTestEnv.h"

#include "platform/ScriptedDialogs.h"
#include "support/Dialogs.h"

#include <gtest/gtest.h>

namespace {
TEST(FileDialog, ShowPassesThePropertiesAndReadsTheChoiceBack) {
    ScriptedDialogs dialogs;
    cFileDialog dlg;
    EXPECT_EQ(dlg.FilterIndex(), 0);
    EXPECT_EQ(dlg.Flags(), 0);
    EXPECT_TRUE(dlg.FileName().isEmpty());
    dlg.setDialogTitle("New Log File");
    dlg.setDefaultExt("txt");
    dlg.setFilter("Data Files (*.txt)|*.txt");
    dlg.setFilterIndex(1);
    dlg.setFlags(6);
    dlg.setMaxFileSize(10);   // kept only: it does not limit the chosen path
    dlg.setInitialDir("/data");
    dlg.setFileName("/data/KDX740.txt");

    // The answer has no extension, so the default "txt" is added: run_2024_07_01 comes back as
    // run_2024_07_01.txt in both FileName and FileTitle.
    dialogs.fileAnswers << QString("/data/logs/a-rather-long-folder-name/run_2024_07_01");
    ASSERT_TRUE(dlg.Show(true));
    EXPECT_EQ(dlg.FileName(), "/data/logs/a-rather-long-folder-name/run_2024_07_01.txt");
    EXPECT_EQ(dlg.FileTitle(), "run_2024_07_01.txt");
    EXPECT_EQ(dlg.MaxFileSize(), 10);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    // This refers to the recorded entry itself, so it is read before a later Show() adds another.
    const FileDialogCall& call = dialogs.fileDialogs.first();
    EXPECT_EQ(call.kind, FileDialogCall::Open);
    EXPECT_EQ(call.title, "New Log File");
    EXPECT_EQ(call.initialDir, "/data");
    EXPECT_EQ(call.fileName, "/data/KDX740.txt");
    EXPECT_EQ(call.filter, "Data Files (*.txt)|*.txt");
    EXPECT_EQ(call.filterIndex, 1);
    EXPECT_EQ(QtFilterFromPairs(call.filter), "Data Files (*.txt)");
    // Flags 6 (ask before overwrite, hide read-only) without "file must exist": a new name may be typed.
    EXPECT_TRUE(call.mayTypeNewName);
    EXPECT_TRUE(call.confirmOverwrite);
    EXPECT_EQ(call.defaultSuffix, "txt");

    // A name with an extension keeps it; the Save form is the other kind.
    dialogs.fileAnswers << QString("/data/b.log");
    ASSERT_TRUE(dlg.Show(false));
    EXPECT_EQ(dlg.FileName(), "/data/b.log");
    EXPECT_EQ(dialogs.fileDialogs.at(1).kind, FileDialogCall::Save);

    // Cancel: false, nothing changes, no message.
    ASSERT_FALSE(dlg.Show(true));
    EXPECT_EQ(dlg.FileName(), "/data/b.log");
    EXPECT_EQ(dlg.FileTitle(), "b.log");
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // "File must exist" without "ask before overwrite".
    dlg.setFlags(cFileDialog::ofnFileMustExist);
    dialogs.fileAnswers << QString("/data/c.txt");
    ASSERT_TRUE(dlg.Show(true));
    const FileDialogCall& mustExist = dialogs.fileDialogs.last();
    EXPECT_FALSE(mustExist.mayTypeNewName);
    EXPECT_FALSE(mustExist.confirmOverwrite);
}

TEST(FileDialog, OverlongNameFailsBeforeAnyDialog) {
    ScriptedDialogs dialogs;
    cFileDialog dlg;
    dlg.setFileName(QString(260, QLatin1Char('n')));
    dialogs.fileAnswers << QString("/x");
    // This call takes the queued answer; the name is then set anew to 261 characters, one over the
    // limit.
    EXPECT_TRUE(dlg.Show(true));   // 260 characters still fit
    dlg.setFileName(QString(261, QLatin1Char('n')));
    EXPECT_FALSE(dlg.Show(true));
    // Still one dialog, the one from the 260-character name: the longer name was refused before a
    // dialog was asked for.
    EXPECT_EQ(dialogs.fileDialogs.size(), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().title, "Show");
    EXPECT_EQ(dialogs.boxes.first().text, "Error: 5. Invalid procedure call or argument");
    // The refused name stays in the object uncut.
    EXPECT_EQ(dlg.FileName().size(), 261);
}

TEST(FileDialog, TrimNulls) {
    EXPECT_EQ(TrimNulls("plain"), "plain");
    // The cut is at the first null, so "cd" is lost too; a leading null, as in the next check,
    // leaves nothing.
    EXPECT_EQ(TrimNulls(QString("ab") + QChar(0) + "cd" + QChar(0)), "ab");
    EXPECT_EQ(TrimNulls(QString(QChar(0)) + "x"), "");
    EXPECT_EQ(TrimNulls(""), "");
}

TEST(PrintDialog, DefaultsAndConfirmation) {
    ScriptedDialogs dialogs;
    cPrintDialog p;
    EXPECT_EQ(p.Min(), 1);
    EXPECT_EQ(p.Max(), 9999);
    EXPECT_EQ(p.Copies(), 0);
    EXPECT_EQ(p.FromPage(), 0);
    EXPECT_EQ(p.ToPage(), 0);
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.hdc(), 0);
    EXPECT_EQ(p.hWndParent(), nullptr);
    p.setFromPage(2);
    p.setToPage(3);
    EXPECT_FALSE(p.Show());   // cancelled
    // For printing, the presence of an answer is the confirmation, so an empty string will do.
    dialogs.fileAnswers << QString();
    EXPECT_TRUE(p.Show());
    EXPECT_EQ(p.FromPage(), 2);
    EXPECT_EQ(p.ToPage(), 3);
    // The cancelled call was recorded as well, so the confirmed one stands at index 1.
    ASSERT_EQ(dialogs.fileDialogs.size(), 2);
    EXPECT_EQ(dialogs.fileDialogs.at(1).kind, FileDialogCall::Print);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}
}  // namespace
