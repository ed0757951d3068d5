/*
 * Puts message, input and file dialog calls to one scripted object, then checks the answers they
 * return and what it recorded of each call.
 */
#include "platform/ScriptedDialogs.h"

#include <gtest/gtest.h>

TEST(DialogSeams, RecordsBoxesAndAnswersFromTheScriptOrTheDefaultButton) {
    ScriptedDialogs d;
    d.boxAnswers = {vbNo};
    EXPECT_EQ(MsgBox("Question?", vbYesNo | vbQuestion, "T"), vbNo);
    // The single scripted answer is spent, so the default button decides: the second here, the
    // first (Retry) below.
    EXPECT_EQ(MsgBox("Again?", vbYesNo | vbQuestion | vbDefaultButton2), vbNo);
    EXPECT_EQ(MsgBox("Retry?", vbRetryCancel), vbRetry);
    ASSERT_EQ(d.boxes.size(), 3);
    EXPECT_EQ(d.boxes[0].title, "T");
    EXPECT_EQ(d.boxes[0].icon, vbQuestion);
    EXPECT_EQ(d.boxes[0].buttons, vbYesNo);
    EXPECT_EQ(d.boxes[1].title, "KDX740 Comm");

    // A nullopt entry makes InputBox return empty text, not the offered "old".
    d.inputAnswers = {QString("typed"), std::nullopt};
    EXPECT_EQ(InputBox("Name?", "", "old"), "typed");
    EXPECT_EQ(InputBox("Name?", "", "old"), "");
    EXPECT_EQ(d.inputs[0].defaultText, "old");

    d.fileAnswers = {QString("/tmp/x.mdb")};
    FileDialogCall c;
    c.filter = "Database (*.mdb)|*.mdb";
    EXPECT_EQ(ShowOpenFileDialog(c).value_or(""), "/tmp/x.mdb");
    // The one path is used up, so no value comes back.
    EXPECT_FALSE(ShowSaveFileDialog(c).has_value());
    EXPECT_EQ(d.fileDialogs[1].kind, FileDialogCall::Save);
    // A label already showing its pattern stays as it is, while "All" gains "(*.*)".
    EXPECT_EQ(QtFilterFromPairs("Database (*.mdb)|*.mdb|All|*.*"), "Database (*.mdb);;All (*.*)");
}
