#pragma once
// Shared set-up of the logic editor tests: the process editor's fixture (temporary folders,
// scripted dialogs, the tables at their defaults, the simulator on 127.0.0.1 on request), the
// logic editor built and loaded, and the moves a user makes in it.
#include "editors/process/ProcessEditorFixture.h"
#include "editors/setup/LogicCodes.h"
#include "editors/setup/frmLogic.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <initializer_list>
#include <memory>

namespace logic_test {

// A statement with its name, IF codes and THEN code.
inline LogicRecord Statement(const QString& name, std::initializer_list<int32_t> codes, int32_t then) {
    LogicRecord s;
    s.Name = name;
    size_t k = 1;
    for (int32_t c : codes) s.IfTerms[k++] = c;
    s.Then = then;
    s.Defined = codes.size() > 0 || then != 0 ? 1 : 0;
    return s;
}

class LogicTest : public editor_test::EditorTest {
protected:
    void TearDown() override {
        logic.reset();
        editor_test::EditorTest::TearDown();
    }

    frmLogic& openLogic() {
        logic = std::make_unique<frmLogic>();
        logic->Form_Load();
        return *logic;
    }

    static void pickIfCategory(frmLogic& f, const QString& name) {
        const auto items = f.lstIfCategory->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        f.lstIfCategory->setCurrentItem(items.first());
    }
    static void pickThenCategory(frmLogic& f, const QString& name) {
        const auto items = f.lstThenCategory->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        f.lstThenCategory->setCurrentItem(items.first());
    }
    // Item `row` (from 0) of the category, then Add.
    static void addItem(frmLogic& f, const QString& category, int row) {
        pickIfCategory(f, category);
        f.lstIfSelect->setCurrentRow(row);
        f.cmdAdd->click();
    }
    static void pickAction(frmLogic& f, const QString& category, int row) {
        pickThenCategory(f, category);
        f.lstThenSelect->setCurrentRow(row);
    }
    // Types a name into the names box and leaves it (the box loses the focus).
    static void typeName(frmLogic& f, const QString& text) {
        f.cboNames->setEditText(text);
        f.cboNames_LostFocus();
    }

    std::unique_ptr<frmLogic> logic;
};

}  // namespace logic_test
