#pragma once
// The logic statement editor "Edit Logic Statements": names the instrument's 32 logic
// statements, builds each IF condition item by item from category lists and operator buttons,
// picks the THEN action, copies, pastes and clears statements, and downloads or uploads one
// statement or all 32. It works on copies of the statements, inputs and relays (the instrument
// assigns inputs and relays to the logic that uses them, so they are read back after every
// transfer) and writes them back to the program's tables on OK.
//
// While a transfer runs (the link lets window events run while it waits), the transfer buttons,
// OK, Cancel, Escape and the close box are refused and the statement list and the editing
// controls are disabled; a transfer of one statement works on the statement that was shown
// when it started.
#include "editors/grid/EditorDialog.h"
#include "editors/setup/LogicTransfer.h"
#include "params/Model.h"

#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;

class frmLogic : public EditorDialog {
    Q_OBJECT
public:
    explicit frmLogic(QWidget* owner = nullptr);
    ~frmLogic() override;

    // Loading: working copies, transfer buttons (on line only), category lists, the names,
    // statement 1.
    void Form_Load();

    // ---- Its own operations.
    void GetGlobalData();
    void PutGlobalData();
    void SaveFormData();
    void RestoreFormData();
    void InitCategories();
    void SetStatementNumber(int n);
    int GetStatementNumber() const { return current_; }
    // The IF text of statement n; also sets the IF item count.
    QString IfString(int n);
    int IfItemCount() const { return ifCount_; }

    // ---- Window state.
    LogicWorkSet working;
    LogicWorkSet backup;
    bool DataChanged = false;
    bool Downloading = false;
    static constexpr int kHelpContextID = 350;

    // ---- Controls (names as the window's designer gave them; each also its object name).
    QLabel* lblNumber = nullptr;
    QComboBox* cboNames = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdPaste = nullptr;
    std::array<QPushButton*, 2> cmdClear{};  // 0 Clear, 1 Clear All
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QGroupBox* fraIf = nullptr;
    QLabel* lblIf = nullptr;
    QScrollArea* scrIf = nullptr;  // the box the IF text shows in (it scrolls a longer text)
    QListWidget* lstIfCategory = nullptr;
    QListWidget* lstIfSelect = nullptr;
    QLabel* lblIfSelect = nullptr;  // "Condition:"
    // The timer value box: the spinner's own text field is the value's text box.
    QSpinBox* spnValue = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdBack = nullptr;
    std::array<QPushButton*, 7> cmdOp{};  // And, Or, Not, (, ), >, <
    QGroupBox* fraThen = nullptr;
    QLabel* lblThen = nullptr;
    QListWidget* lstThenCategory = nullptr;
    QListWidget* lstThenSelect = nullptr;
    QGroupBox* fraTransfer = nullptr;
    std::array<QPushButton*, 2> cmdDnLoad{};  // 0 the shown statement, 1 all
    std::array<QPushButton*, 2> cmdUpLoad{};
    QProgressBar* prgStatus = nullptr;

public slots:
    void cboNames_Click(int index);
    // The names box opens its list or loses the focus: a typed name renames the statement.
    void cboNames_DropDown();
    void cboNames_LostFocus();
    void lstIfCategory_Click();
    void lstThenCategory_Click();
    void lstThenSelect_Click();
    void cmdAdd_Click();
    void cmdBack_Click();
    void cmdOp_Click(int k);
    void cmdClear_Click(int index);
    void cmdCopy_Click();
    void cmdPaste_Click();
    void cmdDnLoad_Click(int index);
    void cmdUpLoad_Click(int index);
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    void escapePressed() override { cmdCancel_Click(); }
    bool closeBoxPressed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Sizes the IF text's box once, for 16 items of the longest names.
    void fitIfBox();
    void renameFromTypedText();
    // Stores an IF code at the next position; false (after the message) when 16 are there.
    bool appendIfCode(int32_t code);
    void markChanged(bool evenWhileDownloading = false);
    void clearStatement(LogicRecord& s);
    void setTransferring(bool on);
    int32_t selectedFirstCode(const QListWidget* categories) const;

    int current_ = 1;
    int ifCount_ = 0;
    bool online_ = false;
    bool renaming_ = false;
    std::unique_ptr<LogicRecord> copyBuffer_;
};

// Shows the logic editor modally over the owner (the process editor's Edit|Logic...).
void ShowLogicEditor(QWidget* owner);
